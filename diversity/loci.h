#pragma once

// Diversity measured locus by locus, and by the individuals that differ, for populations of
// discrete genes: bytes or integer symbols. What genetic-algorithm studies report beside the
// pairwise distances: the Shannon entropy of each locus's gene values and the number of
// distinct individuals.

#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <cstddef>
#include <vector>

namespace diversity {

// The Shannon entropy of each locus's gene values, in units of log(base) (bits for 2): for a
// locus whose N genes hold the values v with counts c(v), -sum over v of p log p / log(base),
// p = c(v) / N. 0 where all individuals agree, log(N) / log(base) where all differ. One value per
// locus, none for an empty population. Throws std::invalid_argument when the individuals differ
// in length (naming the first that differs from the first individual) or when `base` is not a
// finite number above 0 other than 1. O(N x L).
[[nodiscard]] std::vector<double> locusEntropies(const Population& population, double base = 2);
[[nodiscard]] std::vector<double> locusEntropies(const SymbolPopulation& population,
                                                 double base = 2);

// The mean of locusEntropies; a quiet NaN when there is no locus (no individuals, or empty
// ones). Throws as locusEntropies.
[[nodiscard]] double meanLocusEntropy(const Population& population, double base = 2);
[[nodiscard]] double meanLocusEntropy(const SymbolPopulation& population, double base = 2);

// How many different individuals the population holds, each set of equal ones counted once;
// individuals of any lengths. O(N x L) expected: each individual is hashed once and compared
// whole only with those of the same hash.
[[nodiscard]] std::size_t distinctIndividuals(const Population& population);
[[nodiscard]] std::size_t distinctIndividuals(const SymbolPopulation& population);

} // namespace diversity
