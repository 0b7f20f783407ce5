#pragma once

// NEXUS files, of which the characters of the first DATA or CHARACTERS block are read.

#include "InputError.h"
#include "PopulationFile.h"

#include <string_view>

namespace readers {

// Whether `line`, without blanks around it, starts with "#NEXUS", in any case.
[[nodiscard]] bool isNexusHeader(std::string_view line);

// The MATRIX of the first DATA or CHARACTERS block that is not continuous data, interleaved
// or not as its FORMAT says. Comments are dropped, the MATCHCHAR is replaced by the first
// row's byte, and a set of states at one position ("(AG)" or "{01}") becomes the IUPAC code
// for nucleotide data and the MISSING symbol for other data, since a position holds one byte.
// Errors are TInputError with one line that starts "line N: ".
[[nodiscard]] TPopulationFile readNexus(std::string_view text);

} // namespace readers
