#pragma once

// Reading one population from a file: FASTA or FASTQ records, an alignment (PHYLIP, Clustal,
// Stockholm, NEXUS), or one individual per line, plain or compressed with gzip, bzip2, xz or
// zstd.

#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace readers {

enum class TInputFormat { Guess, Fasta, Fastq, Lines, Phylip, Clustal, Stockholm, Nexus, Tokens };

// Every format a file can be read as, with the name users give it.
struct TInputFormatName {
    TInputFormat format;
    const char* name;
};
inline constexpr TInputFormatName INPUT_FORMATS[] = {
    {TInputFormat::Fasta, "fasta"},     {TInputFormat::Fastq, "fastq"},
    {TInputFormat::Lines, "lines"},     {TInputFormat::Phylip, "phylip"},
    {TInputFormat::Clustal, "clustal"}, {TInputFormat::Stockholm, "stockholm"},
    {TInputFormat::Nexus, "nexus"},     {TInputFormat::Tokens, "tokens"},
};

// What kind of fault kept a file from giving a population, for callers that answer each kind
// otherwise (the module raises OSError for the first two, ValueError for the others).
enum class TInputErrorKind {
    // The file cannot be opened or read: missing, a directory, not permitted, an I/O error.
    CannotOpen,
    // Its compressed data is corrupt, cut short, or followed by other data.
    CannotDecompress,
    // Its content is not what its format says, or holds no individual.
    Malformed,
    // It is something the readers do not take: a binary format, a layout of a format they do
    // not read, more bytes than they hold.
    UnsupportedFormat,
};

// Why a file gave no population, in one line that names the record or line where there is
// one ("record 3 (seq7): ..."), but not the file: the caller knows which file it read.
class TInputError : public std::runtime_error {
public:
    TInputError(TInputErrorKind kind, const std::string& why)
        : std::runtime_error(why), kind_(kind) {}
    // A malformed file.
    explicit TInputError(const std::string& why) : TInputError(TInputErrorKind::Malformed, why) {}

    [[nodiscard]] TInputErrorKind kind() const { return kind_; }

private:
    TInputErrorKind kind_;
};

// Text from a file or a file's name as a message or a row shows it, on one line and without
// tabs: a backslash, tab, newline and CR become \\, \t, \n and \r, any other control byte
// \xHH. Every other byte stays as it is.
[[nodiscard]] std::string escapedOnOneLine(std::string_view text);

struct TReadOptions {
    TInputFormat format = TInputFormat::Guess;
    // Record names (FASTA and FASTQ ids, or line numbers) are kept only when asked for.
    bool keepNames = false;
    // Counts the bytes read, decompressed, for a progress display; may be null.
    std::atomic<std::uint64_t>* bytesRead = nullptr;
};

struct TPopulationFile {
    diversity::Population individuals;
    // Instead of `individuals`, for gene tokens of more than 255 distinct symbols.
    diversity::SymbolPopulation symbols;
    // One per individual when TReadOptions::keepNames is set, else empty.
    std::vector<std::string> names;
};

// The most bytes one file may hold once decompressed: no larger population could be counted
// in memory anyway, and a small compressed file that would unpack to more is refused early.
inline constexpr std::uint64_t MAX_INPUT_BYTES = 0x7FFF'0000;

// Reads the population in `path`, or in standard input for "-". A compression is told by its
// magic bytes, and a UTF-8 byte-order mark at the start of the data is skipped. The format is
// guessed from the first byte that is not white space: '>' FASTA, '@' FASTQ; else from the
// first line: an alignment format's header (see alignmentFormatOf in AlignmentReaders.h), or
// else one individual per line; `options.format` overrides the guess. Data that starts like a
// known binary format (an archive, an executable, an image) is refused unless `options.format`
// names a format. Sequence bytes are kept as they are, but for blanks inside FASTA sequence
// lines and alignment rows; lines end at LF, CR LF or a CR alone, mixed as they come; in lines,
// lines of white space only are skipped, and the names are the line numbers in the file; alignments
// keep the names the file gives its rows. Gene tokens are read only when `options.format` names
// them (see TokenFormat.h).
//
// Throws TInputError for a file that cannot be read, is not what its format says, or holds
// no individual, and std::bad_alloc when it does not fit in memory.
[[nodiscard]] TPopulationFile readPopulation(const std::string& path, const TReadOptions& options);

} // namespace readers
