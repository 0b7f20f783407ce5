#pragma once

// Readers of the alignment formats of phylogenetics and population genetics: PHYLIP, Clustal,
// Stockholm and NEXUS. Each reads the whole decompressed text of one file and gives its rows
// as individuals, with their names, bytes kept as they are (no case folding, gaps and missing
// symbols kept). Errors are TInputError with one line that starts "line N: ".

#include "PopulationReader.h"

#include <optional>
#include <string_view>

namespace readers {

// Reads `text` in one of the alignment formats below. `guessed` says that the format was
// guessed from the first line, which the message of an error then says for PHYLIP, whose two
// counts may as well start a file of other individuals.
[[nodiscard]] TPopulationFile readAlignment(TInputFormat format, std::string_view text,
                                            bool guessed);

// The alignment format a file's first line that is not blank announces: a PHYLIP header (two
// counts), "CLUSTAL" or another Clustal aligner's banner (MUSCLE, PROBCONS, MSAPROBS, Kalign),
// "# STOCKHOLM" or "#NEXUS". Nothing for any other line.
[[nodiscard]] std::optional<TInputFormat> alignmentFormatOf(std::string_view firstLine);

// Sequential or interleaved, names relaxed (up to the first white space) or in the strict
// 10-byte field; the layout that accounts for every row's announced length is taken. Spaces
// inside the sequences are dropped.
[[nodiscard]] TPopulationFile readPhylip(std::string_view text);

// Blocks of "name sequence [count]" lines after the aligner's banner; consensus lines (those
// starting with white space) are skipped.
[[nodiscard]] TPopulationFile readClustal(std::string_view text);

// The first alignment, to its "//" line; markup lines ("#=GF" and the like) are skipped and a
// name that comes back continues its row. A second alignment in the file is an error.
[[nodiscard]] TPopulationFile readStockholm(std::string_view text);

// The MATRIX of the first DATA or CHARACTERS block that is not continuous data, interleaved
// or not as its FORMAT says. Comments are dropped, the MATCHCHAR is replaced by the first
// row's byte, and a set of states at one position ("(AG)" or "{01}") becomes the IUPAC code
// for nucleotide data and the MISSING symbol for other data, since a position holds one byte.
[[nodiscard]] TPopulationFile readNexus(std::string_view text);

} // namespace readers
