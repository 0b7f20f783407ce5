/*
 * Turns genotype counts of one site into Weir and Cockerham's variance components, and their sums
 * into theta. TDiploidSiteCounter runs through start, add for the genotypes, finish and then
 * pairSite, which passes the counts of two populations to weirCockerhamSite; that works out the
 * sample sizes once and adds up the alleles' components. The caller adds the returned sums over
 * sites, and fstWeirCockerham divides only at the end.
 */
#include "diversity/weir_cockerham.h"

namespace diversity {

namespace {

// The sample sizes of the populations that hold a counted sample.
struct TSampleSizes {
    double r = 0;
    // Sum of n_i, and of n_i^2.
    double total = 0;
    double sumOfSquares = 0;

    // Needs r above 0: weirCockerhamSite tests r first, so 0 / 0 is not reached there.
    [[nodiscard]] double mean() const { return total / r; }
    // n_c = (r n-bar - sum of n_i^2 / (r n-bar)) / (r - 1).
    [[nodiscard]] double nc() const { return (total - sumOfSquares / total) / (r - 1); }
};

// Sizes 10 and 20 give r = 2, total = 30 and sumOfSquares = 500: n-bar is 15 and n_c is 30 - 500 /
// 30 = 13.33.
TSampleSizes sampleSizesOf(std::span<const TDiploidCounts> populations) {
    TSampleSizes sizes;
    for (const TDiploidCounts& population : populations) {
        if (population.individuals == 0)
            continue;
        const double n = population.individuals;
        sizes.r += 1;
        sizes.total += n;
        sizes.sumOfSquares += n * n;
    }
    return sizes;
}

// a and a + b + c of one allele.
struct TComponents {
    double a = 0;
    double all = 0;
};

// Needs r of at least 2 and n-bar above 1. With two populations of 10 homozygous samples, one
// holding 20 copies of the allele and the other none, p-bar, s^2 and a are 0.5, and b and c are 0:
// the ratio is 1.
TComponents alleleComponents(std::span<const TDiploidCounts> populations, const TSampleSizes& sizes,
                             std::size_t allele) {
    const double r = sizes.r;
    const double nBar = sizes.mean();
    // p-bar = sum of n_i p_i / (r n-bar), p_i = copies / (2 n_i); h-bar likewise of h_i, the
    // share of heterozygotes.
    double copies = 0;
    double heterozygotes = 0;
    for (const TDiploidCounts& population : populations) {
        copies += population.copies[allele];
        heterozygotes += population.heterozygotes[allele];
    }
    const double pBar = copies / (2 * sizes.total);
    const double hBar = heterozygotes / sizes.total;
    // s^2 = sum of n_i (p_i - p-bar)^2 / ((r - 1) n-bar).
    double s2 = 0;
    for (const TDiploidCounts& population : populations) {
        // The frequency would be 0 / 0, and the NaN would spread to every component.
        if (population.individuals == 0)
            continue;
        const double n = population.individuals;
        const double deviation = population.copies[allele] / (2 * n) - pBar;
        s2 += n * deviation * deviation;
    }
    s2 /= (r - 1) * nBar;
    const double pq = pBar * (1 - pBar);
    const double a = nBar / sizes.nc() * (s2 - (pq - (r - 1) / r * s2 - hBar / 4) / (nBar - 1));
    const double b =
        nBar / (nBar - 1) * (pq - (r - 1) / r * s2 - (2 * nBar - 1) / (4 * nBar) * hBar);
    const double c = hBar / 2;
    return {a, a + b + c};
}

} // namespace

TWeirCockerhamSums& TWeirCockerhamSums::operator+=(const TWeirCockerhamSums& other) {
    numerator += other.numerator;
    denominator += other.denominator;
    notDiploidSites += other.notDiploidSites;
    return *this;
}

TWeirCockerhamSums weirCockerhamSite(std::span<const TDiploidCounts> populations) {
    TWeirCockerhamSums sums;
    const TSampleSizes sizes = sampleSizesOf(populations);
    if (sizes.r < 2 || sizes.mean() <= 1)
        return sums;
    const std::size_t alleles = populations.front().copies.size();
    for (std::size_t allele = 0; allele < alleles; ++allele) {
        const TComponents components = alleleComponents(populations, sizes, allele);
        sums.numerator += components.a;
        sums.denominator += components.all;
    }
    return sums;
}

TWeirCockerhamSums notDiploidSite() {
    TWeirCockerhamSums sums;
    sums.notDiploidSites = 1;
    return sums;
}

// Clears the counts add writes to; diploidCopies_ and diploids_ keep the last varying site's
// values until finish replaces them.
void TDiploidSiteCounter::start(std::size_t populations, int alleles) {
    varies_ = alleles >= 2;
    heterozygotes_.resize(populations);
    leftOutCopies_.resize(populations);
    for (std::size_t p = 0; p < populations; ++p) {
        heterozygotes_[p].assign(static_cast<std::size_t>(alleles), 0);
        leftOutCopies_[p].assign(static_cast<std::size_t>(alleles), 0);
    }
    notDiploid_.assign(populations, 0);
}

void TDiploidSiteCounter::finish(std::span<const std::vector<std::uint32_t>> copies) {
    // A site of one allele adds nothing: every component is 0.
    if (!varies_)
        return;
    diploidCopies_.resize(copies.size());
    diploids_.assign(copies.size(), 0);
    for (std::size_t p = 0; p < copies.size(); ++p) {
        diploidCopies_[p].resize(copies[p].size());
        std::uint32_t called = 0;
        for (std::size_t allele = 0; allele < copies[p].size(); ++allele) {
            // Genotypes 0/1, 1/1 and 1/. give copies {1, 4} and left-out copies {0, 1}: {1, 3}
            // remain, of 4 / 2 = 2 samples. `copies` must include the left-out ones, or the
            // unsigned difference wraps.
            diploidCopies_[p][allele] = copies[p][allele] - leftOutCopies_[p][allele];
            called += diploidCopies_[p][allele];
        }
        diploids_[p] = called / 2;
    }
}

TWeirCockerhamSums TDiploidSiteCounter::pairSite(std::size_t a, std::size_t b) const {
    // Tested before varies_, so that a site of one allele with a haploid sample still makes theta
    // undefined.
    if (notDiploid_[a] != 0 || notDiploid_[b] != 0)
        return notDiploidSite();
    // finish returned early for this site, so the diploid counts may be an earlier site's.
    if (!varies_)
        return {};
    const TDiploidCounts pair[] = {{diploids_[a], diploidCopies_[a], heterozygotes_[a]},
                                   {diploids_[b], diploidCopies_[b], heterozygotes_[b]}};
    return weirCockerhamSite(pair);
}

std::optional<double> fstWeirCockerham(const TWeirCockerhamSums& sums) {
    if (sums.notDiploidSites > 0 || sums.denominator == 0)
        return std::nullopt;
    // Not clipped at 0: a, and so theta, can be negative where populations differ less than their
    // samples vary.
    return sums.numerator / sums.denominator;
}

} // namespace diversity
