#pragma once

// PHYLIP alignments: a header of the number of taxa and of characters, then the taxa.

#include "InputError.h"
#include "PopulationFile.h"

#include <string_view>

namespace readers {

// Whether `line` is a PHYLIP header: two counts, as every PHYLIP file starts.
[[nodiscard]] bool isPhylipHeader(std::string_view line);

// Sequential or interleaved, names relaxed (up to the first white space) or in the strict
// 10-byte field; the layout that accounts for every row's announced length is taken. Spaces
// inside the sequences are dropped. Errors are TInputError with one line that starts "line N: ".
[[nodiscard]] TPopulationFile readPhylip(std::string_view text);

} // namespace readers
