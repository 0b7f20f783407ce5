/*
 * Checks the sums behind the Weir-Cockerham estimate of Fst, then the haplotype statistics.
 * Genotypes written out by hand become allele and heterozygote counts, and siteOf passes one set
 * of counts per population to the library. The first tests hold the resulting sums to known values
 * and to changes that must not matter. The randomized test then uses siteOf as the reference for
 * the incremental counter, which is started, fed sample by sample, finished with the allele copies
 * and only then asked about pairs.
 */
#include "diversity/haplotype_strings.h"
#include "diversity/weir_cockerham.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using diversity::TDiploidCounts;
using diversity::TWeirCockerhamSums;

// A population's diploid genotypes at one site, as pairs of allele numbers.
struct TGenotypes {
    std::vector<std::pair<int, int>> genotypes;
    std::vector<std::uint32_t> copies;
    std::vector<std::uint32_t> heterozygotes;

    // Allele numbers index the two vectors unchecked, so each must lie in 0 to alleles - 1. A
    // homozygote adds two copies and no heterozygote; a heterozygote adds one of each to both its
    // alleles. {0, 1}, {1, 1} with two alleles gives copies {1, 3} and heterozygotes {1, 1}. The
    // loop reads the member, because the parameter has been moved from.
    TGenotypes(std::vector<std::pair<int, int>> of, int alleles)
        : genotypes(std::move(of)), copies(alleles, 0), heterozygotes(alleles, 0) {
        for (const auto& [x, y] : genotypes) {
            ++copies[x];
            ++copies[y];
            if (x != y) {
                ++heterozygotes[x];
                ++heterozygotes[y];
            }
        }
    }

    [[nodiscard]] TDiploidCounts counts() const {
        // The first count is of samples, not of allele copies, which are twice as many.
        return {static_cast<std::uint32_t>(genotypes.size()), copies, heterozygotes};
    }
};

// Build the populations of one call with the same number of alleles, so that an index means the
// same allele in each of them.
TWeirCockerhamSums siteOf(const std::vector<TGenotypes>& populations) {
    std::vector<TDiploidCounts> counts;
    for (const TGenotypes& population : populations)
        counts.push_back(population.counts());
    return diversity::weirCockerhamSite(counts);
}

TEST(WeirCockerham, FixedDifferencesGiveThetaOne) {
    // p = 1 and 0, no heterozygote: s^2 = 1/2 = p(1 - p) x 2, b = c = 0, a = 1/2 per allele.
    const TWeirCockerhamSums site =
        siteOf({TGenotypes({{0, 0}, {0, 0}, {0, 0}}, 2), TGenotypes({{1, 1}, {1, 1}, {1, 1}}, 2)});
    EXPECT_DOUBLE_EQ(site.numerator, 1.0);
    EXPECT_DOUBLE_EQ(site.denominator, 1.0);
    EXPECT_EQ(diversity::fstWeirCockerham(site), 1.0);
}

TEST(WeirCockerham, WhatAddsNothing) {
    // A site where one allele is fixed everywhere.
    EXPECT_EQ(siteOf({TGenotypes({{1, 1}, {1, 1}}, 3), TGenotypes({{1, 1}}, 3)}),
              TWeirCockerhamSums{});
    // One population without a counted sample: no variance between populations to part.
    EXPECT_EQ(siteOf({TGenotypes({{0, 1}, {1, 1}}, 2), TGenotypes({}, 2)}), TWeirCockerhamSums{});
    // n-bar = 1: the components divide by n-bar - 1.
    EXPECT_EQ(siteOf({TGenotypes({{0, 1}}, 2), TGenotypes({{1, 1}}, 2)}), TWeirCockerhamSums{});
}

TEST(WeirCockerham, AnEmptyPopulationOrAnUnseenAlleleChangesNothing) {
    // Allele 0 has 4 of 8 copies here and 1 of 6 in the next population. Sizes, frequencies and
    // heterozygotes all differ, so no component drops out by symmetry.
    const std::vector<std::pair<int, int>> x = {{0, 1}, {1, 1}, {0, 0}, {0, 1}};
    const std::vector<std::pair<int, int>> y = {{1, 1}, {1, 1}, {0, 1}};
    const TWeirCockerhamSums two = siteOf({TGenotypes(x, 2), TGenotypes(y, 2)});
    // With a zero denominator the comparisons below could hold for sums that are merely empty.
    ASSERT_NE(two.denominator, 0.0);
    const TWeirCockerhamSums withEmpty =
        siteOf({TGenotypes(x, 2), TGenotypes({}, 2), TGenotypes(y, 2)});
    EXPECT_DOUBLE_EQ(withEmpty.numerator, two.numerator);
    EXPECT_DOUBLE_EQ(withEmpty.denominator, two.denominator);
    // A third allele that no sample carries, and the alleles numbered the other way round.
    const TWeirCockerhamSums unseen = siteOf({TGenotypes(x, 3), TGenotypes(y, 3)});
    EXPECT_DOUBLE_EQ(unseen.numerator, two.numerator);
    EXPECT_DOUBLE_EQ(unseen.denominator, two.denominator);
    // Takes its argument by value, so x and y stay as they are. 1 - a swaps 0 and 1 and therefore
    // suits sites of two alleles only.
    const auto swapped = [](std::vector<std::pair<int, int>> genotypes) {
        for (auto& [a, b] : genotypes)
            std::tie(a, b) = std::pair(1 - a, 1 - b);
        return genotypes;
    };
    const TWeirCockerhamSums relabelled =
        siteOf({TGenotypes(swapped(x), 2), TGenotypes(swapped(y), 2)});
    // Taking the alleles in another order may round differently, so equality is asked within a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(relabelled.numerator, two.numerator);
    EXPECT_DOUBLE_EQ(relabelled.denominator, two.denominator);
}

TEST(WeirCockerham, SumsAddAndANonDiploidSiteLeavesThetaUndefined) {
    TWeirCockerhamSums window =
        siteOf({TGenotypes({{0, 0}, {0, 0}}, 2), TGenotypes({{1, 1}, {0, 1}}, 2)});
    const TWeirCockerhamSums first = window;
    window += siteOf({TGenotypes({{0, 1}, {0, 0}}, 2), TGenotypes({{1, 1}, {1, 1}}, 2)});
    EXPECT_GT(window.denominator, first.denominator);
    // Theta of a window is the ratio of the summed parts, not the mean of the sites' ratios.
    EXPECT_EQ(diversity::fstWeirCockerham(window), window.numerator / window.denominator);
    // One such site is enough to withhold theta, although the numerator and denominator gathered
    // before it are still there.
    window += diversity::notDiploidSite();
    EXPECT_EQ(window.notDiploidSites, 1);
    EXPECT_FALSE(diversity::fstWeirCockerham(window));
    EXPECT_FALSE(diversity::fstWeirCockerham(TWeirCockerhamSums{}));
}

// The counter fed genotype by genotype, as a reader meets them (half-called ones, and samples
// that are not diploid, among them), against the counts of the fully called diploid genotypes
// alone: the same sums for every pair, and a site not diploid wherever one of the pair's samples
// is not.
TEST(WeirCockerham, TheDiploidCounterGivesTheSumsOfTheFullyCalledGenotypes) {
    // The fixed seed repeats the same sites in every run, so the site number in a failure's trace
    // is enough to find it again.
    std::mt19937 random(7);
    constexpr std::int32_t missing = -1;
    for (int site = 0; site < 300; ++site) {
        const int alleles = 1 + static_cast<int>(random() % 4);
        const std::size_t populations = 2 + random() % 2;
        const bool withOtherPloidy = random() % 4 == 0;
        diversity::TDiploidSiteCounter counter;
        counter.start(populations, alleles);
        std::vector<std::vector<std::pair<int, int>>> called(populations);
        std::vector<std::vector<std::uint32_t>> copies(
            populations, std::vector<std::uint32_t>(static_cast<std::size_t>(alleles), 0));
        std::vector<bool> notDiploid(populations, false);
        for (std::size_t p = 0; p < populations; ++p) {
            // The bound is drawn anew before each sample: the first is always made, and there are
            // at most six.
            for (int sample = 0; sample < 1 + static_cast<int>(random() % 6); ++sample) {
                // Other ploidies are haploid or triploid: 1 + 2 x 0 = 1 copy or 1 + 2 x 1 = 3.
                const int present =
                    withOtherPloidy && random() % 5 == 0 ? 1 + 2 * (random() % 2) : 2;
                std::vector<std::int32_t> genotype;
                int missingCopies = 0;
                for (int c = 0; c < present; ++c) {
                    const bool miss = random() % 6 == 0;
                    genotype.push_back(miss ? missing
                                            : static_cast<std::int32_t>(random() % alleles));
                    missingCopies += miss ? 1 : 0;
                    // Every called copy counts here, even from a half-called or non-diploid
                    // genotype. A sample with allele 0 and a missing copy raises copies[p][0] but
                    // never reaches called[p], so the counter has to leave it out of its sums by
                    // itself.
                    if (!miss)
                        ++copies[p][static_cast<std::size_t>(genotype.back())];
                }
                // A lone '.' is not passed.
                if (present == 1 && missingCopies == 1)
                    continue;
                counter.add(p, genotype.data(), present, missingCopies);
                // Ploidy alone decides: three copies mark the population even if all are missing.
                // A skipped lone '.' marks nothing.
                notDiploid[p] = notDiploid[p] || present != 2;
                if (present == 2 && missingCopies == 0)
                    called[p].emplace_back(genotype[0], genotype[1]);
            }
        }
        // The copies are complete only once every population has been fed, so this follows the
        // last add.
        counter.finish(copies);
        for (std::size_t a = 0; a < populations; ++a) {
            for (std::size_t b = a + 1; b < populations; ++b) {
                SCOPED_TRACE("site " + std::to_string(site));
                // A population may end up with no fully called genotype; the reference then gives
                // empty sums, and the counter must too.
                const TWeirCockerhamSums expected =
                    notDiploid[a] || notDiploid[b]
                        ? diversity::notDiploidSite()
                        : siteOf({TGenotypes(called[a], alleles), TGenotypes(called[b], alleles)});
                const TWeirCockerhamSums counted = counter.pairSite(a, b);
                EXPECT_DOUBLE_EQ(counted.numerator, expected.numerator);
                EXPECT_DOUBLE_EQ(counted.denominator, expected.denominator);
                EXPECT_EQ(counted.notDiploidSites, expected.notDiploidSites);
            }
        }
    }
}

TEST(HaplotypeStrings, BytesAndSymbolsGiveTheAlignmentsHaplotypes) {
    const diversity::THaplotypeStatistics bytes =
        diversity::haplotypeStatistics(diversity::Population{{0, 1}, {0, 1}, {1, 0}});
    EXPECT_EQ(bytes.haplotypes, 2);
    EXPECT_DOUBLE_EQ(*bytes.haplotypeDiversity, 2.0 / 3.0); // 3/2 x (1 - 5/9)
    EXPECT_TRUE(bytes.substringDiversity);
    // The same pattern with 7 for 0 and 1000 for 1. The second does not fit in a byte, and the
    // whole result must still match.
    const diversity::THaplotypeStatistics symbols = diversity::haplotypeStatistics(
        diversity::SymbolPopulation{{7, 1000}, {7, 1000}, {1000, 7}});
    EXPECT_EQ(symbols, bytes);
    EXPECT_EQ(diversity::haplotypeStatistics(diversity::Population{{}, {}}),
              diversity::THaplotypeStatistics{});
    // A single individual is one haplotype, but the factor n / (n - 1) would divide by zero, so
    // the diversity has no value.
    const diversity::THaplotypeStatistics one =
        diversity::haplotypeStatistics(diversity::Population{{3, 4}});
    EXPECT_EQ(one.haplotypes, 1);
    EXPECT_FALSE(one.haplotypeDiversity);
}

} // namespace
