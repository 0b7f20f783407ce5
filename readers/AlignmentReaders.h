#pragma once

// The alignment formats of phylogenetics and population genetics: PHYLIP, Clustal, Stockholm
// and NEXUS, each in its own file, told apart by their first line and read through one entry.
// Each reads the whole decompressed text of one file and gives its rows as individuals, with
// their names, bytes kept as they are (no case folding, gaps and missing symbols kept).

#include "InputError.h"
#include "PopulationFile.h"

#include <optional>
#include <string_view>

namespace readers {

// Reads `text` in one of the alignment formats. `guessed` says that the format was guessed
// from the first line, which the message of an error then says for PHYLIP, whose two counts
// may as well start a file of other individuals. Rows that end with different lengths are an
// error. Errors are TInputError with one line that starts "line N: " where a line is at fault.
[[nodiscard]] TPopulationFile readAlignment(TInputFormat format, std::string_view text,
                                            bool guessed);

// The alignment format a file's first line that is not blank announces: a PHYLIP header (two
// counts), "CLUSTAL" or another Clustal aligner's banner (MUSCLE, PROBCONS, MSAPROBS, Kalign),
// "# STOCKHOLM" or "#NEXUS". Nothing for any other line.
[[nodiscard]] std::optional<TInputFormat> alignmentFormatOf(std::string_view firstLine);

} // namespace readers
