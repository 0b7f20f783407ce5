#pragma once

// The diversity of one population as sums over sites: what each site adds, and the statistics
// read from the sums. Sums of windows, regions or machines add up to the sums of their union,
// so a statistic is never averaged from other statistics. Alignments (columns of bytes) and
// variant calls (alleles of chromosome copies) fill the same sums, so pi, S, theta W and
// Tajima's D have one definition.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace diversity {

// A sum of pairs over sites: 140,000 diploid samples give 3.9e10 pairs a site, which a
// chromosome's 2.5e8 sites take past 2^63. 128 bits hold any genome of any population.
__extension__ typedef __int128 TPairCount;

// A pair count in decimal, exactly.
[[nodiscard]] std::string decimalOf(TPairCount count);

// The number of unordered pairs of n things.
[[nodiscard]] constexpr std::int64_t pairsOf(std::int64_t n) {
    return n * (n - 1) / 2;
}

// Sums over sites of one population. A site's copies are its called alleles and its missing
// ones; a pair is called when both of its copies are; a site is complete when no copy is
// missing.
struct TDiversitySums {
    // completeCopies when the complete sites do not all have the same number of copies.
    static constexpr std::int64_t MIXED_COPIES = -1;

    // Sites with at least one called pair.
    std::int64_t sites = 0;
    // Called pairs whose two alleles differ, and all called pairs.
    TPairCount differences = 0;
    TPairCount comparisons = 0;
    // Pairs with at least one missing copy.
    TPairCount missingComparisons = 0;
    // Complete sites, those of them holding two alleles or more, and their differing pairs.
    std::int64_t completeSites = 0;
    std::int64_t segregatingSites = 0;
    TPairCount completeDifferences = 0;
    // The copies of every complete site, 0 before the first, MIXED_COPIES when they differ.
    std::int64_t completeCopies = 0;

    TDiversitySums& operator+=(const TDiversitySums& other);
    friend bool operator==(const TDiversitySums&, const TDiversitySums&) = default;
};

// What one site adds: `alleleCounts` holds how many copies carry each allele (in any order,
// zeros allowed), `missing` how many copies are not called. O(alleles).
[[nodiscard]] TDiversitySums siteSums(std::span<const std::uint32_t> alleleCounts,
                                      std::uint32_t missing);

// `times` sites alike, each adding `site`: an interval of positions known to be invariant.
[[nodiscard]] TDiversitySums repeated(const TDiversitySums& site, std::int64_t times);

// The statistics of a population read from its sums; each is nothing where not defined.
struct TDiversity {
    // differences / comparisons (pairwise deletion). Nothing without a called pair.
    std::optional<double> pi;
    std::int64_t segregatingSites = 0;
    // S / a1 / complete sites, a1 = 1 + 1/2 + ... + 1/(n - 1) for the n copies of the
    // complete sites. Nothing without a complete site, for n < 2, or when n differs between
    // them.
    std::optional<double> thetaWatterson;
    // Tajima (1989) from S and k = completeDifferences / (n(n - 1)/2). Nothing where theta W
    // is, for S = 0 and for n < 4.
    std::optional<double> tajimasD;

    friend bool operator==(const TDiversity&, const TDiversity&) = default;
};

[[nodiscard]] TDiversity diversityOf(const TDiversitySums& sums);

} // namespace diversity
