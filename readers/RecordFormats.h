#pragma once

// The formats read line by line, as the bytes arrive: FASTA, FASTQ and one individual per
// line; a line ends at LF, CR LF or a CR alone. Each throws TInputError naming the record or line
// where the file goes wrong.

#include "DecompressedInput.h"
#include "InputError.h"
#include "PopulationFile.h"

namespace readers {

// FASTA records: a '>' header line whose first word is the name, then sequence lines, in
// which blanks are no part of the sequence.
void readFasta(TDecompressedInput& input, bool keepNames, TPopulationFile& population);

// FASTQ records, each whole: an '@' header, sequence lines, a '+' line (repeating the header
// or not), and quality lines exactly as long as the sequence, of the characters '!' to '~'.
void readFastq(TDecompressedInput& input, bool keepNames, TPopulationFile& population);

// One individual per line, its bytes as they are; lines of white space only are skipped, and
// the names are the line numbers.
void readLines(TDecompressedInput& input, bool keepNames, TPopulationFile& population);

} // namespace readers
