#pragma once

// How far apart two populations X and Y are: the divergence of their sequences and how much of
// their diversity lies between them rather than within each. Pure functions, like the
// measures of diversity.h and polymorphism.h, for populations of bytes and of symbols.

#include "diversity/diversity.h"
#include "diversity/polymorphism.h"
#include "diversity/site_sums.h"
#include "diversity/symbols.h"

#include <cstdint>
#include <optional>

namespace diversity {

// The statistics between two populations; each is nothing where it is not defined.
struct TDivergence {
    // The pairs (x, y) whose two bytes are called and differ, summed over all columns, divided
    // by the pairs whose two bytes are called (pairwise deletion; Nei 1987). Nothing when no
    // pair is called at any column.
    std::optional<double> dxy;
    // Net divergence dxy - (pi1 + pi2) / 2 (Nei and Li 1979).
    std::optional<double> da;
    // 1 - ((pi1 + pi2) / 2) / dxy (Hudson, Slatkin and Maddison 1992), a ratio of sums over
    // the columns, not a mean of per-column ratios (Bhatia et al. 2013). Nothing where dxy
    // is 0.
    std::optional<double> fstHudson;
    // Hudson's (2000) nearest-neighbour statistic over the columns complete in X and Y
    // together: the mean over all individuals of the share of each one's nearest neighbours
    // (ties shared) that lie in its own population. Near 0.5 for one panmictic population, 1
    // for two that never mix.
    std::optional<double> snn;
    // 2 D(X and Y) / (D(X) + D(Y)) with D the distinct substrings of a population as the
    // substring diversity counts them: 1 when both hold the same substrings, 2 when they
    // share none. Nothing when neither holds a substring.
    std::optional<double> substringDifferentiation;
    // The nucleotide diversity pi of X and of Y alone (TPolymorphism::pi).
    std::optional<double> pi1;
    std::optional<double> pi2;

    friend bool operator==(const TDivergence&, const TDivergence&) = default;
};

// The pairs of one copy of X and one of Y, summed over sites: those whose two alleles are
// called and differ, all those called, and those with a missing copy.
struct TBetweenSums {
    TPairCount differences = 0;
    TPairCount comparisons = 0;
    TPairCount missingComparisons = 0;

    TBetweenSums& operator+=(const TBetweenSums& other);
    friend bool operator==(const TBetweenSums&, const TBetweenSums&) = default;
};

// What one site adds between X and Y, from the copies of each allele in each (the same allele
// at the same index) and the missing copies of each. O(alleles).
[[nodiscard]] TBetweenSums betweenSiteSums(std::span<const std::uint32_t> ofX,
                                           std::uint32_t missingX,
                                           std::span<const std::uint32_t> ofY,
                                           std::uint32_t missingY);

// dxy, da, fstHudson, pi1 and pi2 read from the sums within X, within Y and between them: the
// one definition behind alignments and the windows of a genome alike. snn and
// substringDifferentiation are left nothing.
[[nodiscard]] TDivergence divergenceOf(const TDiversitySums& x, const TDiversitySums& y,
                                       const TBetweenSums& between);

// Every statistic of TDivergence between x and y, whose bytes the caller has folded when the
// reading folds case; the reading's missing bytes are skipped by the column statistics and
// cut the substrings. The statistics of aligned columns (all but substringDifferentiation)
// need all individuals of both populations to have one length and are nothing otherwise;
// substringDifferentiation takes any lengths. `threads` share the distances behind snn (see
// ALL_HARDWARE_THREADS); results never depend on it.
[[nodiscard]] TDivergence divergence(const Population& x, const Population& y,
                                     const TAlignmentReading& reading, unsigned threads = 1);

// The same for populations of symbols, which have no missing data: every gene is called.
[[nodiscard]] TDivergence divergence(const SymbolPopulation& x, const SymbolPopulation& y,
                                     unsigned threads = 1);

// dxy, da, fstHudson, pi1 and pi2 alone, from the bytes counted in each column:
// O((|X| + |Y|) x L), never pairs of individuals. snn and substringDifferentiation are left
// nothing.
[[nodiscard]] TDivergence columnDivergence(const Population& x, const Population& y,
                                           const TAlignmentReading& reading);
[[nodiscard]] TDivergence columnDivergence(const SymbolPopulation& x, const SymbolPopulation& y);

// snn alone: the Hamming distance matrix of the individuals of x and y over the columns
// complete in both, each row read for its nearest neighbours as it comes.
[[nodiscard]] std::optional<double> nearestNeighbourStatistic(const Population& x,
                                                              const Population& y,
                                                              const TAlignmentReading& reading,
                                                              unsigned threads = 1);
[[nodiscard]] std::optional<double> nearestNeighbourStatistic(const SymbolPopulation& x,
                                                              const SymbolPopulation& y,
                                                              unsigned threads = 1);

// substringDifferentiation alone; individuals of any lengths.
[[nodiscard]] std::optional<double> substringDifferentiation(const Population& x,
                                                             const Population& y,
                                                             const TAlignmentReading& reading);
[[nodiscard]] std::optional<double> substringDifferentiation(const SymbolPopulation& x,
                                                             const SymbolPopulation& y);

} // namespace diversity
