#include "diversity/polymorphism.h"
#include "diversity/site_sums.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using diversity::TDiversitySums;

// A site as its copies: an allele number each, -1 for a missing copy.
using Copies = std::vector<int>;

// The sums of one site pair by pair, from the definitions.
TDiversitySums bruteForce(const Copies& copies) {
    TDiversitySums sums;
    bool complete = true;
    int called = 0;
    std::vector<int> seen;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        complete = complete && copies[i] >= 0;
        called += copies[i] >= 0 ? 1 : 0;
        if (copies[i] >= 0 && std::find(seen.begin(), seen.end(), copies[i]) == seen.end())
            seen.push_back(copies[i]);
        for (std::size_t j = i + 1; j < copies.size(); ++j) {
            if (copies[i] < 0 || copies[j] < 0) {
                ++sums.missingComparisons;
                continue;
            }
            ++sums.comparisons;
            sums.differences += copies[i] != copies[j] ? 1 : 0;
        }
    }
    sums.sites = sums.comparisons > 0 ? 1 : 0;
    if (complete && called > 0) {
        sums.completeSites = 1;
        sums.segregatingSites = seen.size() >= 2 ? 1 : 0;
        // Each allele one copy carries, but for the one taken as the original where all are.
        for (const int allele : seen)
            sums.singletons += std::count(copies.begin(), copies.end(), allele) == 1 ? 1 : 0;
        if (sums.singletons == called)
            --sums.singletons;
        sums.completeDifferences = sums.differences;
        sums.completeCopies = called;
    }
    return sums;
}

TDiversitySums counted(const Copies& copies) {
    // Four counters, so the allele numbers must lie between 0 and 3.
    std::vector<std::uint32_t> counts(4, 0);
    std::uint32_t missing = 0;
    for (int allele : copies)
        (allele < 0 ? missing : counts[static_cast<std::size_t>(allele)]) += 1;
    return diversity::siteSums(counts, missing);
}

// The same site tallied copy by copy, as an alignment's column is.
TDiversitySums tallied(const Copies& copies) {
    std::vector<std::int64_t> seen(4, 0);
    diversity::TSiteTally tally;
    std::int64_t missing = 0;
    for (int allele : copies) {
        if (allele < 0)
            ++missing;
        else
            tally.addCopy(seen[static_cast<std::size_t>(allele)]++);
    }
    return diversity::siteSums(tally, missing);
}

class EveryCopyPattern : public testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(SiteSums, EveryCopyPattern, testing::Range<std::size_t>(0, 6),
                         support::namedAfter<std::size_t>("Copies"));

// Every site of n copies over the alleles 0 to 3 and missing.
TEST_P(EveryCopyPattern, MatchesThePairs) {
    const std::size_t n = GetParam();
    Copies copies(n, -1);
    for (;;) {
        EXPECT_EQ(counted(copies), bruteForce(copies)) << ::testing::PrintToString(copies);
        EXPECT_EQ(tallied(copies), bruteForce(copies)) << ::testing::PrintToString(copies);
        std::size_t i = 0;
        while (i < n && copies[i] == 3)
            copies[i++] = -1;
        if (i == n)
            break;
        ++copies[i];
    }
}

TEST(SiteSums, RepeatedIsTheSumOfThatManySites) {
    const TDiversitySums site = counted({0, 1, 1, -1});
    TDiversitySums sum;
    for (int i = 0; i < 7; ++i)
        sum += site;
    EXPECT_EQ(diversity::repeated(site, 7), sum);
    // Repeating a complete site zero times must also drop its number of copies, or adding the
    // result to other sites could make their counts look mixed.
    EXPECT_EQ(diversity::repeated(counted({0, 0, 0}), 0), TDiversitySums());
}

// Biobank scale: 140,000 diploid samples over chr1's 249 Mbp, and a million copies with some
// missing over a genome's 3.1 Gbp, whose sums pass 2^63 and 2^64. The expected sums are the
// exact products, written by Python's integers.
TEST(SiteSums, BiobankSumsOverAChromosomeAndAGenomeAreExact) {
    const TDiversitySums chr1 = diversity::repeated(
        diversity::siteSums(std::vector<std::uint32_t>{279'999, 1}, 0), 249'000'000);
    EXPECT_EQ(diversity::decimalOf(chr1.comparisons), "9760765140000000000");
    EXPECT_EQ(diversity::decimalOf(chr1.differences), "69719751000000");
    EXPECT_EQ(diversity::decimalOf(chr1.completeDifferences), "69719751000000");
    EXPECT_EQ(diversity::diversityOf(chr1).pi, 69719751000000.0 / 9760765140000000000.0);
    // Half the genome, twice: the sums of parts add up to the exact sums of the whole.
    const TDiversitySums half = diversity::repeated(
        diversity::siteSums(std::vector<std::uint32_t>{600'000, 399'000}, 1000), 1'550'000'000);
    TDiversitySums genome = half;
    genome += half;
    EXPECT_EQ(diversity::decimalOf(genome.comparisons), "1546900001550000000000");
    EXPECT_EQ(diversity::decimalOf(genome.differences), "742140000000000000000");
    EXPECT_EQ(diversity::decimalOf(genome.missingComparisons), "3098448450000000000");
    EXPECT_EQ(genome.sites, 3'100'000'000);
    EXPECT_NEAR(*diversity::diversityOf(genome).pi, 742140.0 / 1546900.00155, 1e-15);
}

TEST(SiteSums, PairCountsAreWrittenInFull) {
    const diversity::TPairCount most = ~(diversity::TPairCount{1} << 127);
    for (const auto& [count, text] : std::vector<std::pair<diversity::TPairCount, std::string>>{
             {0, "0"},
             {-7, "-7"},
             {diversity::TPairCount{1} << 64, "18446744073709551616"},
             {most, "170141183460469231731687303715884105727"},
             {-most - 1, "-170141183460469231731687303715884105728"}})
        EXPECT_EQ(diversity::decimalOf(count), text);
}

TEST(SiteSums, SitesOfDifferentCopiesLeaveThetaAndTajimaUndefined) {
    TDiversitySums sums = counted({0, 1, 0, 0});
    sums += counted({0, 1, 0, 0, 1, 1});
    const diversity::TDiversity values = diversity::diversityOf(sums);
    EXPECT_EQ(sums.completeCopies, TDiversitySums::MIXED_COPIES);
    // Pi needs no common number of copies: 3 differences in 6 pairs and 3 * 3 = 9 in 15 pool to 12
    // in 21.
    EXPECT_EQ(values.pi, 12.0 / 21.0);
    EXPECT_EQ(values.segregatingSites, 2);
    EXPECT_FALSE(values.thetaWatterson);
    EXPECT_FALSE(values.tajimasD);
    // A site with missing copies is not complete and does not mix the counts.
    TDiversitySums partly = counted({0, 1, 0, 0});
    // Five of these six copies are called, so the site adds its pairs but leaves the 4 copies of
    // the complete site standing.
    partly += counted({0, 1, -1, 0, 1, 1});
    EXPECT_EQ(partly.completeCopies, 4);
    EXPECT_TRUE(diversity::diversityOf(partly).thetaWatterson);
}

// The sums of any split of an alignment's columns add up to the statistics of the whole,
// which the alignment statistics give: the windows of a genome may be cut anywhere.
TEST(SiteSums, SplitColumnsAddUpToTheWholeAlignment) {
    std::mt19937 random(20);
    for (int round = 0; round < 200; ++round) {
        const std::size_t n = 1 + random() % 7;
        const std::size_t length = 1 + random() % 12;
        diversity::Population population(n, diversity::Individual(length));
        // Even rounds draw from A and C alone, so all their columns are complete; odd rounds draw
        // from all four letters and the gap.
        for (auto& individual : population)
            for (auto& byte : individual)
                byte = "ACGT-"[random() % (round % 2 == 0 ? 2 : 5)];
        const auto reading = diversity::alignmentReading(std::vector<std::uint8_t>{'-'}, false);
        TDiversitySums sums;
        // Each column is the smallest possible window, and its bytes become allele numbers by
        // their position in ACGT, with the gap as -1.
        for (std::size_t column = 0; column < length; ++column) {
            Copies copies;
            for (const auto& individual : population)
                copies.push_back(individual[column] == '-'
                                     ? -1
                                     : static_cast<int>(std::string("ACGT").find(
                                           static_cast<char>(individual[column]))));
            sums += counted(copies);
        }
        const diversity::TDiversity values = diversity::diversityOf(sums);
        const diversity::TPolymorphism whole = diversity::polymorphism(population, reading);
        // The statistics are compared without a tolerance, so both ways must end in the very same
        // floating-point values.
        EXPECT_EQ(values.pi, whole.pi) << "round " << round;
        EXPECT_EQ(values.segregatingSites, whole.segregatingSites) << "round " << round;
        EXPECT_EQ(values.thetaWatterson, whole.thetaWatterson) << "round " << round;
        EXPECT_EQ(values.tajimasD, whole.tajimasD) << "round " << round;
        EXPECT_EQ(sums.completeSites, whole.completeSites) << "round " << round;
    }
}

} // namespace
