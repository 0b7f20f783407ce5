#pragma once

// Reading one population from a file: FASTA or FASTQ records, an alignment (PHYLIP, Clustal,
// Stockholm, NEXUS), or one individual per line, plain or compressed with gzip, bzip2, xz or
// zstd.

#include "InputError.h"
#include "PopulationFile.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace readers {

struct TReadOptions {
    TInputFormat format = TInputFormat::Guess;
    // Record names (FASTA and FASTQ ids, or line numbers) are kept only when asked for.
    bool keepNames = false;
    // Counts the bytes read, decompressed, for a progress display; may be null.
    std::atomic<std::uint64_t>* bytesRead = nullptr;
};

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
