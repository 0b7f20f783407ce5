#pragma once

// Weir and Cockerham's (1984) theta, the Fst of diploid samples from an analysis of variance of
// allele frequencies, as sums over sites: each site adds the numerator and the denominator of
// its variance components, and a window's theta is the ratio of its summed numerators to its
// summed denominators (the ratio of averages the paper recommends over loci, not an average of
// ratios). Sums of windows, regions or machines add up to the sums of their union.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace diversity {

// What one population holds at a site, counted over its diploid samples with both copies
// called (those with a missing copy are left out, as the field does).
struct TDiploidCounts {
    // The diploid samples counted, n_i.
    std::uint32_t individuals = 0;
    // One entry per allele of the site: the copies carrying it among those samples, and the
    // samples heterozygous for it (carrying it on one copy only).
    std::span<const std::uint32_t> copies;
    std::span<const std::uint32_t> heterozygotes;
};

struct TWeirCockerhamSums {
    // Sum over sites and alleles of a, the between-population component.
    double numerator = 0;
    // Sum over sites and alleles of a + b + c, all components.
    double denominator = 0;
    // Sites where a sample of the populations is not diploid: theta is not defined where any
    // such site lies.
    std::int64_t notDiploidSites = 0;

    TWeirCockerhamSums& operator+=(const TWeirCockerhamSums& other);
    friend bool operator==(const TWeirCockerhamSums&, const TWeirCockerhamSums&) = default;
};

// What a site of diploid samples adds: a, b and c of Weir and Cockerham (1984), equations 2 to
// 4, for each allele over the r populations holding at least one counted sample, summed over
// the alleles of the site (every allele of a multi-allelic site, each against all others).
// Nothing is added where fewer than two populations hold a counted sample, or where the mean
// sample size n-bar is 1 or less (the components divide by n-bar - 1). Each population's
// `copies` and `heterozygotes` have one entry per allele, as many for every population.
// O(r x alleles).
[[nodiscard]] TWeirCockerhamSums weirCockerhamSite(std::span<const TDiploidCounts> populations);

// What a site where a sample is not diploid (haploid, polyploid) adds.
[[nodiscard]] TWeirCockerhamSums notDiploidSite();

// The diploid genotypes of one site in each population, taken genotype by genotype, from which
// what the site adds to the sums of each pair of populations is read. The copies of each allele
// over all of a population's called copies come from the caller, who counts them anyway: the
// counter keeps only what sets its diploid samples apart (the heterozygotes of each allele, the
// called copies of diploid samples with a missing copy, and whether a sample is not diploid).
class TDiploidSiteCounter {
public:
    // A new site of `alleles` alleles, in `populations` populations.
    void start(std::size_t populations, int alleles);

    // A genotype in population p of `present` copies, `missing` of them not called and the
    // others naming alleles of the site. A lone '.' tells nothing of the sample's ploidy: it is
    // not passed. O(1).
    void add(std::size_t p, const std::int32_t* copies, int present, int missing) {
        if (present != 2) {
            notDiploid_[p] = 1;
        } else if (missing == 0) {
            if (copies[0] != copies[1]) {
                ++heterozygotes_[p][static_cast<std::size_t>(copies[0])];
                ++heterozygotes_[p][static_cast<std::size_t>(copies[1])];
            }
        } else if (missing == 1) {
            ++leftOutCopies_[p][static_cast<std::size_t>(std::max(copies[0], copies[1]))];
        }
    }

    // Once every genotype of the site is in: `copies` holds each population's called copies of
    // each allele, over all its samples.
    void finish(std::span<const std::vector<std::uint32_t>> copies);

    // What the site adds to the sums of the pair of populations a and b.
    [[nodiscard]] TWeirCockerhamSums pairSite(std::size_t a, std::size_t b) const;

private:
    bool varies_ = false;
    std::vector<std::vector<std::uint32_t>> heterozygotes_;
    std::vector<std::vector<std::uint32_t>> leftOutCopies_;
    std::vector<std::uint8_t> notDiploid_;
    // Of the diploid samples with both copies called: the copies of each allele, and the
    // samples.
    std::vector<std::vector<std::uint32_t>> diploidCopies_;
    std::vector<std::uint32_t> diploids_;
};

// numerator / denominator. Nothing when a site was not diploid or the denominator is 0 (no
// site that varies).
[[nodiscard]] std::optional<double> fstWeirCockerham(const TWeirCockerhamSums& sums);

} // namespace diversity
