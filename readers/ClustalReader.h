#pragma once

// Clustal alignments, as Clustal and the aligners that write its format leave them.

#include "InputError.h"
#include "PopulationFile.h"

#include <string_view>

namespace readers {

// Whether `line` is the banner that starts a Clustal file: "CLUSTAL" or another aligner's
// (MUSCLE, PROBCONS, MSAPROBS, Kalign) as its first word.
[[nodiscard]] bool isClustalBanner(std::string_view line);

// Blocks of "name sequence [count]" lines after the aligner's banner; consensus lines (those
// starting with white space) are skipped. Errors are TInputError with one line that starts
// "line N: ".
[[nodiscard]] TPopulationFile readClustal(std::string_view text);

} // namespace readers
