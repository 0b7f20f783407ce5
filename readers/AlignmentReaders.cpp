/*
 * Picks the alignment format that a first line announces, and sends a whole text to the reader of
 * a given format. The two are separate calls: the caller passes the format in, and says whether it
 * was a guess. Whatever rows a reader returns then go through one shared check of their lengths
 * before the caller gets them.
 */
#include "AlignmentReaders.h"

#include "ClustalReader.h"
#include "NexusReader.h"
#include "PhylipReader.h"
#include "StockholmReader.h"
#include "TextUtilities.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace readers {

std::optional<TInputFormat> alignmentFormatOf(std::string_view firstLine) {
    const std::string_view line = trimmed(firstLine);
    if (isNexusHeader(line))
        return TInputFormat::Nexus;
    if (isStockholmHeader(line))
        return TInputFormat::Stockholm;
    if (isClustalBanner(line))
        return TInputFormat::Clustal;
    if (isPhylipHeader(line))
        return TInputFormat::Phylip;
    return std::nullopt;
}

namespace {

// An alignment's rows all end at one length; rows that do not are a file cut short, or a row
// left out of a block, which no statistic would tell.
void requireRowsOfOneLength(const TPopulationFile& file) {
    // One pass finds both extremes; rows of 8, 8 and 6 give 6 and 8 and are refused. Without rows
    // both iterators are the end, which the next test must catch before it asks for a size.
    const auto [shortest, longest] =
        std::minmax_element(file.individuals.begin(), file.individuals.end(),
                            [](const auto& a, const auto& b) { return a.size() < b.size(); });
    if (shortest == file.individuals.end() || shortest->size() == longest->size())
        return;
    const auto described = [&](auto row) {
        // The row's distance from the start picks its name, so `names` must run parallel to
        // `individuals`.
        return quoted(file.names[static_cast<std::size_t>(row - file.individuals.begin())]) +
               " with " + std::to_string(row->size());
    };
    throw TInputError("the rows end with different lengths, the shortest " + described(shortest) +
                      " characters and the longest " + described(longest) +
                      ": is the file cut short, or a row missing from a block?");
}

TPopulationFile readAlignmentOnly(TInputFormat format, std::string_view text, bool guessed) {
    switch (format) {
    case TInputFormat::Phylip:
        try {
            return readPhylip(text);
        } catch (const TInputError& error) {
            // A format the caller was sure of needs no hint, so the error goes on unchanged.
            if (!guessed)
                throw;
            throw TInputError(std::string(error.what()) +
                              " (read as PHYLIP, since the first line holds two counts)");
        }
    case TInputFormat::Clustal:
        return readClustal(text);
    case TInputFormat::Stockholm:
        return readStockholm(text);
    case TInputFormat::Nexus:
        return readNexus(text);
    default:
        // TInputFormat::Tokens, for one, ends here: a mistake of the call, not of the text.
        throw std::invalid_argument("readAlignment: not an alignment format");
    }
}

} // namespace

TPopulationFile readAlignment(TInputFormat format, std::string_view text, bool guessed) {
    TPopulationFile file = readAlignmentOnly(format, text, guessed);
    requireRowsOfOneLength(file);
    return file;
}
} // namespace readers
