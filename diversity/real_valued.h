#pragma once

// Diversity of a population of real-valued individuals, as evolution strategies and real-coded
// genetic algorithms hold them: each individual a point in L dimensions, one coordinate per
// locus. The measures are those of the moment of inertia around the population's centroid and
// of the distances between its points.

#include "diversity/diversity.h"

#include <cstddef>
#include <span>

namespace diversity {

// The genes of `individuals` individuals of `loci` loci each, row after row: individual i's gene
// at locus k is genes[i * loci + k]. A view: the caller keeps the genes alive.
struct TRealPopulation {
    std::span<const double> genes;
    std::size_t individuals = 0;
    std::size_t loci = 0;
};

// Throws std::invalid_argument naming the first gene that is NaN or infinite ("individual 3
// holds nan at locus 5"), and when genes.size() != individuals x loci. Every measure below
// checks its population so first.
void requireFiniteGenes(const TRealPopulation& population);

// The sum over individuals and loci of the squared distance of each gene to its locus's mean:
// the moment of inertia around the centroid (Morrison and De Jong, 2002). 0 when all
// individuals are equal or there are none. O(N x L), two passes over the genes, each locus's mean
// taken first, so that large common offsets do not cost precision.
[[nodiscard]] double momentOfInertia(const TRealPopulation& population);

// The mean over the individuals of their Euclidean distance to the centroid, O(N x L); a quiet
// NaN for no individuals.
[[nodiscard]] double centroidDistance(const TRealPopulation& population);

enum class TRealMetric {
    Euclidean, // the square root of the sum over the loci of the squared differences
    Manhattan, // the sum over the loci of the absolute differences
};

// The mean of `metric` over all N(N - 1) / 2 unordered pairs of individuals, exactly (no
// sampling); a quiet NaN for fewer than two individuals. Manhattan sorts each locus's genes and
// sums the gaps between neighbours, each weighted by the pairs it separates: O(N log N x L).
// Euclidean computes every pair: O(N^2 x L), its rows shared by up to `threads` threads (see
// ALL_HARDWARE_THREADS). The result never depends on `threads`: each row's sum is taken in one
// order and the rows are added in theirs.
[[nodiscard]] double meanPairwiseDistance(const TRealPopulation& population, TRealMetric metric,
                                          unsigned threads = 1);

} // namespace diversity
