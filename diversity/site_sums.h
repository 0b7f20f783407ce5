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
    // The singletons of the complete sites: the alleles a single copy carries, one fewer at a
    // site where every copy carries an allele of its own, which is then taken as the original
    // one (Fu and Li's eta_s, folded).
    std::int64_t singletons = 0;
    // The copies of every complete site, 0 before the first, MIXED_COPIES when they differ.
    std::int64_t completeCopies = 0;

    TDiversitySums& operator+=(const TDiversitySums& other);
    friend bool operator==(const TDiversitySums&, const TDiversitySums&) = default;
};

// What a site's called copies hold, as far as its sums need it: every sum a site adds is read
// from here, whether the copies were counted allele by allele (variant calls) or copy by copy
// (the bytes of an alignment's column).
struct TSiteTally {
    std::int64_t called = 0;
    // Pairs of called copies that carry the same allele.
    std::int64_t agreeingPairs = 0;
    // The distinct alleles among the called copies, and those a single copy carries.
    std::int64_t alleles = 0;
    std::int64_t singleAlleles = 0;

    // One more called copy, of an allele that `before` copies tallied already carry.
    constexpr void addCopy(std::int64_t before) {
        ++called;
        agreeingPairs += before;
        alleles += before == 0 ? 1 : 0;
        singleAlleles += before == 0 ? 1 : before == 1 ? -1 : 0;
    }

    // `copies` called copies of one allele (0 allowed), none of them tallied before.
    constexpr void addAllele(std::int64_t copies) {
        called += copies;
        agreeingPairs += pairsOf(copies);
        alleles += copies > 0 ? 1 : 0;
        singleAlleles += copies == 1 ? 1 : 0;
    }
};

// What one site adds, from the tally of its called copies and the number of its copies that
// are not called.
[[nodiscard]] TDiversitySums siteSums(const TSiteTally& tally, std::int64_t missing);

// The same from how many copies carry each allele (in any order, zeros allowed). O(alleles).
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
