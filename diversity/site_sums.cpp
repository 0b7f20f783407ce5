/*
 * Turns the tally of one site into additive sums, merges sums, and reads pi, theta and Tajima's D
 * from the merged result. A site enters through siteSums, the span overload first tallying its
 * allele counts, and repeated scales it to a run of like sites. Since operator+= only adds and
 * reconciles the copy number, partial sums can be merged in any order before diversityOf divides.
 */
#include "diversity/site_sums.h"

#include <cmath>

namespace diversity {

namespace {

// Zero is the neutral value and MIXED_COPIES absorbs: 0 with 8 gives 8, 8 with 10 gives -1, and -1
// with 8 stays -1, so a disagreement survives every later merge.
std::int64_t combinedCopies(std::int64_t a, std::int64_t b) {
    if (a == 0)
        return b;
    if (b == 0 || a == b)
        return a;
    return TDiversitySums::MIXED_COPIES;
}

// 1 + 1/2^power + ... + 1/terms^power, each power a product of whole numbers.
double harmonic(std::int64_t terms, int power = 1) {
    double sum = 0;
    for (std::int64_t i = 1; i <= terms; ++i) {
        double term = 1;
        for (int factor = 0; factor < power; ++factor)
            term *= static_cast<double>(i);
        sum += 1.0 / term;
    }
    return sum;
}

// Tajima (1989): (k - S / a1) / sqrt(e1 S + e2 S (S - 1)) for n copies.
double tajimasD(std::int64_t copies, double k, std::int64_t segregating) {
    const double n = static_cast<double>(copies);
    const double a1 = harmonic(copies - 1);
    const double a2 = harmonic(copies - 1, 2);
    const double b1 = (n + 1) / (3 * (n - 1));
    const double b2 = 2 * (n * n + n + 3) / (9 * n * (n - 1));
    const double c1 = b1 - 1 / a1;
    const double c2 = b2 - (n + 2) / (a1 * n) + a2 / (a1 * a1);
    const double e1 = c1 / a1;
    const double e2 = c2 / (a1 * a1 + a2);
    const double s = static_cast<double>(segregating);
    return (k - s / a1) / std::sqrt(e1 * s + e2 * s * (s - 1));
}

} // namespace

std::string decimalOf(TPairCount count) {
    const bool negative = count < 0;
    // Taken negative, the most negative count has no positive twin to overflow into.
    TPairCount rest = negative ? count : -count;
    std::string digits;
    do {
        // The remainder of a negative number is zero or negative, so subtracting it gives the
        // digit: -42 leaves -2, hence '2'.
        digits.insert(digits.begin(), static_cast<char>('0' - static_cast<int>(rest % 10)));
        rest /= 10;
    } while (rest != 0);
    return negative ? "-" + digits : digits;
}

TDiversitySums& TDiversitySums::operator+=(const TDiversitySums& other) {
    sites += other.sites;
    differences += other.differences;
    comparisons += other.comparisons;
    missingComparisons += other.missingComparisons;
    completeSites += other.completeSites;
    segregatingSites += other.segregatingSites;
    completeDifferences += other.completeDifferences;
    singletons += other.singletons;
    completeCopies = combinedCopies(completeCopies, other.completeCopies);
    return *this;
}

TDiversitySums siteSums(const TSiteTally& tally, std::int64_t missing) {
    TDiversitySums sums;
    sums.comparisons = pairsOf(tally.called);
    // Counts 3 and 1 give 6 called pairs, 3 of them agreeing, so 3 differ. One missing copy more
    // makes 10 pairs, 4 of them missing.
    sums.differences = sums.comparisons - tally.agreeingPairs;
    sums.sites = sums.comparisons > 0 ? 1 : 0;
    sums.missingComparisons = pairsOf(tally.called + missing) - sums.comparisons;
    if (missing == 0 && tally.called > 0) {
        sums.completeSites = 1;
        sums.segregatingSites = tally.alleles >= 2 ? 1 : 0;
        sums.completeDifferences = sums.differences;
        // Four copies with four alleles count 3 singletons; counts 3 and 1 count 1.
        sums.singletons = tally.singleAlleles - (tally.singleAlleles == tally.called ? 1 : 0);
        sums.completeCopies = tally.called;
    }
    return sums;
}

TDiversitySums siteSums(std::span<const std::uint32_t> alleleCounts, std::uint32_t missing) {
    TSiteTally tally;
    for (const std::uint32_t count : alleleCounts)
        tally.addAllele(count);
    return siteSums(tally, missing);
}

TDiversitySums repeated(const TDiversitySums& site, std::int64_t times) {
    TDiversitySums sums;
    sums.sites = site.sites * times;
    sums.differences = site.differences * times;
    sums.comparisons = site.comparisons * times;
    sums.missingComparisons = site.missingComparisons * times;
    sums.completeSites = site.completeSites * times;
    sums.segregatingSites = site.segregatingSites * times;
    sums.completeDifferences = site.completeDifferences * times;
    sums.singletons = site.singletons * times;
    // Zero repeats must leave the neutral 0, or a copy number without any site behind it could
    // turn a later merge into MIXED_COPIES.
    sums.completeCopies = times > 0 ? site.completeCopies : 0;
    return sums;
}

TDiversity diversityOf(const TDiversitySums& sums) {
    TDiversity result;
    result.segregatingSites = sums.segregatingSites;
    if (sums.comparisons > 0)
        result.pi = static_cast<double>(sums.differences) / static_cast<double>(sums.comparisons);
    const std::int64_t n = sums.completeCopies;
    // MIXED_COPIES is -1, so n < 2 rejects it too; pi, which needs no common copy number, is
    // already set.
    if (sums.completeSites == 0 || n < 2)
        return result;
    // With n = 4, a1 is 11/6, so 11 segregating sites among 100 complete ones give 0.06.
    result.thetaWatterson = static_cast<double>(sums.segregatingSites) / harmonic(n - 1) /
                            static_cast<double>(sums.completeSites);
    // For two or three copies c1 and c2 are both zero, and tajimasD would divide by a zero root.
    if (n >= 4 && sums.segregatingSites > 0)
        result.tajimasD = tajimasD(
            n, static_cast<double>(sums.completeDifferences) / static_cast<double>(pairsOf(n)),
            sums.segregatingSites);
    return result;
}

} // namespace diversity
