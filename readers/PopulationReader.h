#pragma once

// Reading one population from a file: FASTA or FASTQ records, or one individual per line,
// plain or gzip-compressed.

#include "diversity/diversity.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace readers {

enum class TInputFormat { Guess, Fasta, Fastq, Lines, Tokens };

// Why a file gave no population, in one line that names the record or line where there is
// one ("record 3 (seq7): ..."), but not the file: the caller knows which file it read.
class TInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TReadOptions {
    TInputFormat format = TInputFormat::Guess;
    // Record names (FASTA and FASTQ ids, or line numbers) are kept only when asked for.
    bool keepNames = false;
    // Counts the bytes read, decompressed, for a progress display; may be null.
    std::atomic<std::uint64_t>* bytesRead = nullptr;
};

struct TPopulationFile {
    diversity::Population individuals;
    // One per individual when TReadOptions::keepNames is set, else empty.
    std::vector<std::string> names;
};

// The most bytes one file may hold once decompressed. Record and line lengths are `int` in
// the FASTA reader, and no larger population could be counted in memory anyway.
inline constexpr std::uint64_t MAX_INPUT_BYTES = 0x7FFF'0000;

// Reads the population in `path`, or in standard input for "-". The format is guessed from
// the first byte that is not white space (after decompression): '>' FASTA, '@' FASTQ,
// anything else one individual per line; `options.format` overrides the guess. Bytes are kept
// as they are. Lines: a final CR is dropped, lines of only spaces, tabs and CRs are skipped,
// and the names are the line numbers in the file.
//
// Throws TInputError for a file that cannot be read, is not what its format says, or holds
// no individual, and std::bad_alloc when it does not fit in memory.
[[nodiscard]] TPopulationFile readPopulation(const std::string& path, const TReadOptions& options);

} // namespace readers
