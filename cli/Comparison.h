#pragma once

// The populations parvex-measure compares (measurement/Comparison.h measures them): those of
// one file by a populations file, or one per file.

#include "measurement/Comparison.h"
#include "readers/PopulationAssignment.h"
#include "readers/PopulationReader.h"

#include <cstddef>
#include <string>
#include <vector>

namespace measure {

// The populations of `file`, read with its names, as `assignment` groups them, in the order the
// populations first appear in it; `leftOut` is set to the individuals it does not list. Throws
// readers::TInputError naming what cannot be grouped.
[[nodiscard]] std::vector<TNamedPopulation>
populationsByAssignment(readers::TPopulationFile file,
                        const readers::TPopulationAssignment& assignment, std::size_t& leftOut);

// One population per file, named `names[f]`.
[[nodiscard]] std::vector<TNamedPopulation>
populationsOfFiles(std::vector<readers::TPopulationFile> files,
                   const std::vector<std::string>& names);

// Why these populations cannot be compared as asked, or an empty text when they can: windows
// need individuals of one length in all of them, bytes or genes of any alphabet alike. Without
// windows, the statistics of aligned columns are not defined for individuals of different
// lengths, and the substring differentiation takes any lengths.
[[nodiscard]] std::string comparisonRefusal(const std::vector<TNamedPopulation>& populations,
                                            bool windows);

} // namespace measure
