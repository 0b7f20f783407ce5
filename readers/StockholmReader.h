#pragma once

// Stockholm alignments, as protein and RNA family databases write them.

#include "InputError.h"
#include "PopulationFile.h"

#include <string_view>

namespace readers {

// Whether `line`, without blanks around it, is the "# STOCKHOLM" header of a Stockholm file.
[[nodiscard]] bool isStockholmHeader(std::string_view line);

// The first alignment, to its "//" line; markup lines ("#=GF" and the like) are skipped and a
// name that comes back continues its row. A second alignment in the file is an error. Errors
// are TInputError with one line that starts "line N: ".
[[nodiscard]] TPopulationFile readStockholm(std::string_view text);

} // namespace readers
