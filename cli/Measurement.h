#pragma once

// The values one result row shows for a population.

#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <cstddef>
#include <optional>

namespace measure {

struct TMeasurement {
    std::size_t individuals = 0;
    std::size_t shortest = 0;
    std::size_t longest = 0;
    // NaN when no individual has a substring (all hold only the separator byte).
    double substringDiversity = 0;
    // S / (L x N x N), as the window shows it; nothing when the lengths differ.
    std::optional<double> nucleotideDiversity;
    // S / (L x N(N - 1) / 2), taken only when asked for; nothing where undefined.
    std::optional<double> nucleotideDiversityPerPair;
    diversity::TSubstringCounts counts;
};

// Measures a non-empty population with the diversity library on `threads` threads (0: one
// per hardware thread). Throws what the library throws for a population too large to count.
[[nodiscard]] TMeasurement measurePopulation(const diversity::Population& population, bool perPair,
                                             unsigned threads);
// The same for individuals of symbols wider than a byte.
[[nodiscard]] TMeasurement measurePopulation(const diversity::SymbolPopulation& population,
                                             bool perPair, unsigned threads);

} // namespace measure
