/*
 * Reads several files into one population each, in the order of the paths, and ties an input error
 * to the file that caused it. Formats other than tokens are read file by file. Token files are
 * read twice: alone, to check them and get their names and sizes, then joined into one text so
 * that they share one numbering, after which the result is cut back into files by those sizes.
 */
#include "ComparedPopulations.h"

#include "DecompressedInput.h"
#include "TokenFormat.h"

#include <string_view>

namespace readers {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The whole decompressed text of a token file, a byte-order mark skipped, and its population
// read alone, which checks it and counts its individuals.
std::string tokenText(const std::string& path, const TReadOptions& options,
                      TPopulationFile& alone) {
    TDecompressedInput input(path, options.bytesRead);
    // A mark left in place would end up in the middle of the joined text for any file but the
    // first.
    if (input.peek(BYTE_ORDER_MARK.size()).starts_with(BYTE_ORDER_MARK))
        input.skip(BYTE_ORDER_MARK.size());
    std::string text = readWholeText(input);
    readTokens(text, options.keepNames, alone);
    if (alone.individuals.empty() && alone.symbols.empty())
        throw TInputError("no individuals");
    return text;
}

std::size_t individualsOf(const TPopulationFile& population) {
    // Individuals are held in one of the two forms and the other list is empty, so the sum is the
    // count.
    return population.individuals.size() + population.symbols.size();
}

// The individuals first .. first + count - 1 of `all`, in whichever form all of them are held.
TPopulationFile slice(const TPopulationFile& all, std::size_t first, std::size_t count) {
    TPopulationFile part;
    const auto range = [&](const auto& individuals) {
        return std::vector(individuals.begin() + static_cast<std::ptrdiff_t>(first),
                           individuals.begin() + static_cast<std::ptrdiff_t>(first + count));
    };
    // The form is decided by `all`, not by the part, so that all the slices of one reading share
    // it.
    if (all.symbols.empty())
        part.individuals = range(all.individuals);
    else
        part.symbols = range(all.symbols);
    return part;
}

std::vector<TPopulationFile> readTokenFiles(const std::vector<std::string>& paths,
                                            const TReadOptions& options) {
    std::vector<TPopulationFile> populations(paths.size());
    std::string joined;
    for (std::size_t f = 0; f < paths.size(); ++f) {
        try {
            joined += tokenText(paths[f], options, populations[f]);
        } catch (const TInputError& error) {
            throw TComparedFileError(paths[f], error.what());
        }
        // Keeps files apart when one lacks a final newline: a last token 17 and a first token 4
        // would otherwise fuse into 174.
        joined += '\n';
    }
    TPopulationFile all;
    // Names are not kept here, since the first pass already holds them for each file.
    readTokens(joined, false, all);
    std::size_t first = 0;
    for (TPopulationFile& population : populations) {
        // Count and names must be taken before the slice overwrites the population. Files of 3 and
        // 2 individuals get 0 to 2 and 3 to 4, which relies on the joined text giving the same
        // individuals in the same order.
        const std::size_t count = individualsOf(population);
        std::vector<std::string> names = std::move(population.names);
        population = slice(all, first, count);
        population.names = std::move(names);
        first += count;
    }
    return populations;
}

} // namespace

std::vector<TPopulationFile> readComparedPopulations(const std::vector<std::string>& paths,
                                                     const TReadOptions& options) {
    if (options.format == TInputFormat::Tokens)
        return readTokenFiles(paths, options);
    std::vector<TPopulationFile> populations;
    for (const std::string& path : paths) {
        try {
            populations.push_back(readPopulation(path, options));
        } catch (const TInputError& error) {
            throw TComparedFileError(path, error.what());
        }
    }
    return populations;
}

} // namespace readers
