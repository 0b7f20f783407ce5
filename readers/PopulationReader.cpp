#include "PopulationReader.h"

#include "AlignmentReaders.h"
#include "DecompressedInput.h"
#include "FileSignatures.h"
#include "RecordFormats.h"
#include "TextUtilities.h"
#include "TokenFormat.h"
#include "VcfReader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace readers {
namespace {

// Enough of the start of a file to recognise every binary format and to guess the text format.
constexpr std::size_t HEAD_BYTES = 4096;

void skipByteOrderMark(TDecompressedInput& input) {
    constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    if (input.peek(UTF8_BYTE_ORDER_MARK.size()).starts_with(UTF8_BYTE_ORDER_MARK))
        input.skip(UTF8_BYTE_ORDER_MARK.size());
}

// The start of the data, long enough to hold its first byte that is not white space, if any.
std::string_view headOf(TDecompressedInput& input) {
    for (std::size_t size = HEAD_BYTES;; size *= 2) {
        const std::string_view head = input.peek(size);
        if (head.size() < size || !std::all_of(head.begin(), head.end(), isBlank))
            return head;
    }
}

void refuseBinaryFormat(std::string_view head, TCompression compression) {
    const char* const format = binaryFormatOf(head);
    if (format == nullptr)
        return;
    const std::string inside =
        compression == TCompression::None
            ? ""
            : std::string(" inside the ") + compressionName(compression) + " compression";
    throw TInputError(
        TInputErrorKind::UnsupportedFormat,
        std::string("not a population file: it is ") + format + inside +
            " (naming a format, such as --format-in lines or format=\"lines\", reads it "
            "as text all the same)");
}

std::optional<char> firstNonBlankByte(std::string_view head) {
    const auto found = std::find_if_not(head.begin(), head.end(), isBlank);
    return found == head.end() ? std::nullopt : std::optional<char>(*found);
}

// The line that starts at the first byte that is not white space, as far as `head` holds it.
std::string_view firstLine(std::string_view head) {
    const std::size_t start = std::min(head.find_first_not_of(" \t\r\n\v\f"), head.size());
    return head.substr(start, lineEndOf(head.substr(start)));
}

// The format named, checked against the first byte where the format tells what it must be,
// or else the format the first byte or, for the alignments, the first line suggests.
TInputFormat formatOf(std::string_view head, TInputFormat requested) {
    const std::optional<char> first = firstNonBlankByte(head);
    const auto header = [&](char expected, const char* name) {
        if (first && *first != expected)
            throw TInputError(std::string("not ") + name + ": it starts with " + shownByte(*first) +
                              " where a record starts with '" + expected + "'");
    };
    switch (requested) {
    case TInputFormat::Fasta:
        header('>', "FASTA");
        return requested;
    case TInputFormat::Fastq:
        header('@', "FASTQ");
        return requested;
    case TInputFormat::Guess:
        break;
    default:
        return requested;
    }
    if (first == '>')
        return TInputFormat::Fasta;
    if (first == '@')
        return TInputFormat::Fastq;
    return alignmentFormatOf(firstLine(head)).value_or(TInputFormat::Lines);
}

// Reads the data in `format`, which `guessed` says was guessed rather than named. Line formats
// read as the bytes arrive; a format that needs the whole file at once takes it from
// readWholeText(input).
void readFormat(TDecompressedInput& input, TInputFormat format, bool guessed, bool keepNames,
                TPopulationFile& population) {
    switch (format) {
    case TInputFormat::Fasta:
        readFasta(input, keepNames, population);
        return;
    case TInputFormat::Fastq:
        readFastq(input, keepNames, population);
        return;
    case TInputFormat::Lines:
    case TInputFormat::Guess:
        readLines(input, keepNames, population);
        return;
    case TInputFormat::Tokens:
        readTokens(readWholeText(input), keepNames, population);
        return;
    case TInputFormat::Phylip:
    case TInputFormat::Clustal:
    case TInputFormat::Stockholm:
    case TInputFormat::Nexus:
        population = readAlignment(format, readWholeText(input), guessed);
        if (!keepNames)
            population.names.clear();
        return;
    }
}

} // namespace

TPopulationFile readPopulation(const std::string& path, const TReadOptions& options) {
    TDecompressedInput input(path, options.bytesRead);
    skipByteOrderMark(input);
    const std::string_view head = headOf(input);
    if (options.format == TInputFormat::Guess && looksLikeVariantCalls(head))
        throw TInputError("VCF or BCF is read from a named file, not from standard input");
    if (options.format == TInputFormat::Guess)
        refuseBinaryFormat(head, input.compression());
    const TInputFormat format = formatOf(head, options.format);

    TPopulationFile population;
    readFormat(input, format, options.format == TInputFormat::Guess, options.keepNames, population);
    if (population.individuals.empty() && population.symbols.empty())
        throw TInputError("no individuals");
    return population;
}

} // namespace readers
