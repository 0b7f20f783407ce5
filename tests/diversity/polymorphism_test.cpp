/*
 * Checks the diversity statistics of aligned sequences, such as pi, Watterson's theta, Tajima's D
 * and the number of haplotypes, against small alignments worked by hand and slower reference
 * computations on random ones. Many tests go through measured, which builds the reading, folds
 * case if the reading asks for it and then calls the library. Genes wider than a byte take the
 * overload without a reading and are checked against the textbook D, against pairs counted in the
 * test and against the same genes held as bytes. Random inputs come from generators with fixed
 * seeds, so a failing round can be repeated.
 */
#include "diversity/polymorphism.h"
#include "support/expect_near.h"
#include "support/polymorphism_reference.h"
#include "support/population.h"
#include "support/random_alignment.h"
#include "support/tajima_reference.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using diversity::Population;
using diversity::TAlignmentReading;
using diversity::TPolymorphism;

using support::population;

TAlignmentReading reading(const std::string& missing, bool dna) {
    return diversity::alignmentReading(
        {reinterpret_cast<const std::uint8_t*>(missing.data()), missing.size()}, dna);
}

// The statistics as the library computes them, folding first as its callers do.
TPolymorphism measured(Population population, const std::string& missing, bool dna) {
    const TAlignmentReading how = reading(missing, dna);
    // The population is a by-value copy, so folding leaves the caller's alignment in its mixed
    // case; the random tests hand that unfolded alignment to the reference afterwards.
    if (how.foldCase)
        diversity::foldCase(population);
    return diversity::polymorphism(population, how);
}

TEST(AlignmentReading, DnaFoldsCaseAndKeepsOnlyTheFourBases) {
    const TAlignmentReading dna = reading("", true);
    EXPECT_TRUE(dna.foldCase);
    // The counter is an int because a byte-sized one would wrap at 255 and never end the loop.
    // Lower-case bases are expected to be marked missing too: the table describes bytes after
    // folding, so an 'a' that was not folded first would be dropped.
    for (int byte = 0; byte < 256; ++byte) {
        const bool base = byte == 'A' || byte == 'C' || byte == 'G' || byte == 'T';
        EXPECT_EQ(dna.missing[static_cast<std::size_t>(byte)], !base) << byte;
    }
    // Outside DNA mode nothing is folded, so the list is case-sensitive: 'n' is missing while 'N'
    // stays a value of its own.
    const TAlignmentReading listed = reading("-n", false);
    EXPECT_FALSE(listed.foldCase);
    EXPECT_TRUE(listed.missing['-'] && listed.missing['n']);
    EXPECT_FALSE(listed.missing['N']);
    EXPECT_FALSE(reading("", false).anyMissing());

    // '`' and '{' are the direct neighbours of 'a' and 'z', and 0xE1 is 'a' with the top bit set.
    // All three must come through unchanged, which a fold that merely cleared the case bit would
    // not manage.
    Population folded = {{'a', 'z', 'A', '-', '`', '{', 0xE1}};
    diversity::foldCase(folded);
    EXPECT_EQ(folded, Population({{'A', 'Z', 'A', '-', '`', '{', 0xE1}}));
}

TEST(AlignmentReading, MissingBytesCutTheSubstrings) {
    Population cut = population({"AC-GT", "N"});
    diversity::cutAtMissing(cut, reading("-N", false));
    // Each missing byte is replaced by 0xFF, not removed, so lengths and positions stay as they
    // were and no substring can join AC to GT across the gap.
    EXPECT_EQ(cut, Population({{'A', 'C', 0xFF, 'G', 'T'}, {0xFF}}));
}

TEST(Polymorphism, WorkedExamples) {
    // Three individuals: columns 3 and 4 each hold 2 differing pairs of 3.
    const TPolymorphism three = measured(population({"AAAA", "AAAT", "AATT"}), "", false);
    EXPECT_EQ(three.sites, 4);
    EXPECT_EQ(three.completeSites, 4);
    // The pairs differ in 1, 2 and 1 columns, together 4, out of 3 pairs times 4 columns.
    EXPECT_DOUBLE_EQ(*three.pi, 4.0 / 12.0);
    EXPECT_DOUBLE_EQ(*three.meanPairwiseDifferences, 4.0 / 3.0);
    EXPECT_EQ(three.segregatingSites, 2);
    // S = 2 is divided by 1 + 1/2 = 1.5 for three individuals, then by the 4 complete columns to
    // give a value per site.
    EXPECT_DOUBLE_EQ(*three.thetaWatterson, 2.0 / 1.5 / 4.0);
    EXPECT_FALSE(three.tajimasD) << "N < 4";
    EXPECT_EQ(three.haplotypes, 3);
    EXPECT_DOUBLE_EQ(*three.haplotypeDiversity, 1.0);

    // One haplotype in upper and lower case with gaps, N and ? in places: nothing differs.
    const TPolymorphism one = measured(
        population({"ACGTACGT", "acgtacgt", "AC--ACGT", "ACGTNNGT", "?CGTacg?"}), "", true);
    EXPECT_EQ(one.sites, 8);
    // Only columns 2 and 7 are called in all five lines; each of the others has a gap, N or ? in
    // at least one.
    EXPECT_EQ(one.completeSites, 2);
    EXPECT_EQ(*one.pi, 0.0);
    EXPECT_EQ(*one.meanPairwiseDifferences, 0.0);
    EXPECT_EQ(one.segregatingSites, 0);
    EXPECT_EQ(*one.thetaWatterson, 0.0);
    // Zero segregating sites leave D without a value, since its variance would be zero, whereas pi
    // and theta above are present and exactly 0.
    EXPECT_FALSE(one.tajimasD) << "S = 0";
    EXPECT_EQ(one.haplotypes, 1);
    EXPECT_EQ(*one.haplotypeDiversity, 0.0);

    // Read as bytes, the same lines differ almost everywhere.
    EXPECT_GT(*measured(population({"ACGT", "acgt"}), "", false).pi, 0.99);

    // The haplotypes are read over the complete columns only: the second column is missing in
    // one individual, so AC and AG are one haplotype.
    const TPolymorphism partly = measured(population({"AC", "AG", "A-"}), "-", false);
    EXPECT_EQ(partly.completeSites, 1);
    EXPECT_EQ(partly.segregatingSites, 0);
    EXPECT_EQ(partly.haplotypes, 1);
    // Column 1 has 3 called pairs and column 2 only the pair C and G, so pi divides by 4. The mean
    // pairwise difference below divides the same one difference by all 3 pairs of individuals.
    EXPECT_DOUBLE_EQ(*partly.pi, 1.0 / 4.0) << "1 differing pair of the 4 called";
    EXPECT_DOUBLE_EQ(*partly.meanPairwiseDifferences, 1.0 / 3.0);
}

TEST(Polymorphism, UndefinedValues) {
    EXPECT_EQ(measured(population({"ACGT", "ACG"}), "", false), TPolymorphism{})
        << "unequal lengths: nothing at all";
    EXPECT_EQ(diversity::polymorphism({}, reading("", false)), TPolymorphism{});

    const TPolymorphism single = measured(population({"ACGT"}), "", false);
    EXPECT_EQ(single.sites, 4);
    EXPECT_EQ(single.haplotypes, 1);
    // The test is for presence, not value: an optional holding 0.0 would count as true and fail
    // here. One individual forms no pair, so each of these has nothing to average or compare.
    EXPECT_FALSE(single.pi || single.meanPairwiseDifferences || single.thetaWatterson ||
                 single.tajimasD || single.haplotypeDiversity);

    // Nothing called in pairs, no complete column.
    const TPolymorphism gaps = measured(population({"A-", "-C"}), "-", false);
    EXPECT_EQ(gaps.completeSites, 0);
    EXPECT_FALSE(gaps.pi);
    // Pi has no called pair to divide by and stays empty, but this mean divides by the one pair of
    // individuals, so it is present and 0.
    EXPECT_EQ(*gaps.meanPairwiseDifferences, 0.0);
    EXPECT_FALSE(gaps.thetaWatterson);
    EXPECT_FALSE(gaps.meanPairwiseDifferencesComplete || gaps.haplotypes || gaps.haplotypeDiversity)
        << "without a complete column no individual is told from another";
}

using reference::expectNear;

// Random alignments in mixed case with gaps, N and ?, against the definitions pair by pair.
TEST(Polymorphism, MatchesTheDefinitionsOnRandomAlignments) {
    std::mt19937 random(20260613);
    const auto& alphabets = support::MIXED_ALPHABETS;
    const auto& readings = support::RANDOM_READINGS;
    for (int round = 0; round < 3000; ++round) {
        const std::string& alphabet = alphabets[random() % std::size(alphabets)];
        const support::TRandomReading& reading = readings[random() % std::size(readings)];
        const auto& [missing, dna] = reading;
        const std::size_t n = 1 + random() % 12;
        // About a third of the rounds draw a length of 0 to 2, so that empty and very short
        // alignments come up often; the others range from 0 to 39.
        const std::size_t length = random() % 3 == 0 ? random() % 3 : random() % 40;
        const Population alignment = support::randomAlignment(random, n, length, alphabet);
        const std::string why = support::roundName(round, reading);
        const TPolymorphism actual = measured(alignment, missing, dna);
        // The reference gets the raw list of missing characters and the flag instead of the
        // TAlignmentReading, and so has to apply case and missing data by itself.
        const reference::TPolymorphismReference expected =
            reference::polymorphism(alignment, missing, dna);
        // Counts must agree exactly; the averages further down are compared with a tolerance,
        // because the two sides may add in a different order.
        EXPECT_EQ(actual.sites, expected.sites) << why;
        EXPECT_EQ(actual.completeSites, expected.completeSites) << why;
        EXPECT_EQ(actual.segregatingSites, expected.segregatingSites) << why;
        EXPECT_EQ(actual.haplotypes, expected.haplotypes) << why;
        expectNear(actual.pi, expected.pi, why + ": pi");
        expectNear(actual.meanPairwiseDifferences, expected.meanPairwiseDifferences, why + ": k");
        expectNear(actual.meanPairwiseDifferencesComplete, expected.meanPairwiseDifferencesComplete,
                   why + ": k complete");
        expectNear(actual.thetaWatterson, expected.thetaWatterson, why + ": theta");
        expectNear(actual.tajimasD, expected.tajimasD, why + ": D");
        expectNear(actual.haplotypeDiversity, expected.haplotypeDiversity, why + ": Hd");
        // Stops at the first round that disagrees, so the output names one alignment instead of
        // repeating the failure for thousands.
        if (testing::Test::HasFailure())
            return;
    }
}

// Longer than one block of counted columns.
TEST(Polymorphism, LongAlignmentsAcrossBlocks) {
    std::mt19937 random(7);
    Population alignment(40, diversity::Individual(5000));
    // Two of the 25 characters, '-' and 'n', are missing in DNA mode. A column of 40 is therefore
    // complete with probability 0.92^40, about 3.6%, which leaves some 180 complete columns among
    // the 5000 to compare.
    for (auto& individual : alignment)
        for (auto& byte : individual)
            byte = static_cast<std::uint8_t>("ACGTTTTTTTTTTTTTTTTTTTT-n"[random() % 25]);
    const TPolymorphism actual = measured(alignment, "", true);
    const auto expected = reference::polymorphism(alignment, "", true);
    EXPECT_EQ(actual.completeSites, expected.completeSites);
    EXPECT_EQ(actual.segregatingSites, expected.segregatingSites);
    EXPECT_EQ(actual.haplotypes, expected.haplotypes);
    expectNear(actual.pi, expected.pi, "pi");
    expectNear(actual.tajimasD, expected.tajimasD, "D");
}

// The reference's constants for n = 4 as exact fractions worked out from the paper's
// definitions, and D of one alignment worked by hand: S = 3, k = 10/6, d = 1/33 and
// V = 3 e1 + 6 e2 = 336/10285.
TEST(TajimasD, TheReferenceGivesTheValuesWorkedOutByHand) {
    const reference::TTajimaConstants c = reference::tajimaConstants(4);
    // The constants are long double and are narrowed only for the comparison. The tolerance is
    // absolute, so it is relatively looser for the small constants such as e1 and e2.
    const auto expectFraction = [](long double value, double numerator, double denominator,
                                   const char* name) {
        EXPECT_NEAR(static_cast<double>(value), numerator / denominator, 1e-15) << name;
    };
    // With n = 4, a1 = 1 + 1/2 + 1/3 = 11/6 and a2 = 1 + 1/4 + 1/9 = 49/36. The later constants
    // build on these: c1 = b1 - 1/a1 = 5/9 - 6/11 = 1/99, and e1 = c1/a1 = 2/363.
    expectFraction(c.a1, 11, 6, "a1");
    expectFraction(c.a2, 49, 36, "a2");
    expectFraction(c.b1, 5, 9, "b1");
    expectFraction(c.b2, 23, 54, "b2");
    expectFraction(c.c1, 1, 99, "c1");
    expectFraction(c.c2, 83, 6534, "c2");
    expectFraction(c.e1, 2, 363, "e1");
    expectFraction(c.e2, 83, 30855, "e2");

    // Columns 2, 3 and 4 split the four sequences 3 to 1, 2 to 2 and 1 to 3, giving 3 + 4 + 3 = 10
    // differences over 6 pairs. Then d = 10/6 - 3/(11/6) = 1/33.
    const Population staircase = population({"AAAA", "AAAT", "AATT", "ATTT"});
    const double byHand = (1.0 / 33) / std::sqrt(336.0 / 10285);
    expectNear(reference::tajimasD(staircase), byHand, "reference");
    expectNear(measured(staircase, "", false).tajimasD, byHand, "core");
}

// Alignments of bytes, as the DNA bases, and of symbols beyond a byte, and the core's D of each.
struct TByteAlignments {
    static std::string values() { return "ACGT"; }
    static std::optional<double> tajimasD(const Population& alignment) {
        // The values are upper-case bases only, so the call needs no folding before it.
        return diversity::polymorphism(alignment, diversity::TAlignmentReading{}).tajimasD;
    }
};

struct TSymbolAlignments {
    static std::vector<diversity::Symbol> values() {
        // The values outgrow 8, 16 and 32 bits in turn. Cut to 32 bits, the last would become 0
        // and merge with the first. The shift starts from a Symbol because shifting a plain int by
        // 40 is undefined.
        return {0, 1, 300, 70'000, diversity::Symbol{1} << 40};
    }
    static std::optional<double> tajimasD(const diversity::SymbolPopulation& alignment) {
        return diversity::polymorphism(alignment).tajimasD;
    }
};

// The fixture holds no state; everything comes from the type parameter, which must offer static
// values() and tajimasD() that agree on the kind of alignment.
template <class Alignments> class TajimasDOf : public testing::Test {};

struct AlignmentNames {
    // Any type but TByteAlignments is named Symbols, so a third type in the list needs a branch of
    // its own.
    template <class Alignments> static std::string GetName(int) {
        return std::is_same_v<Alignments, TByteAlignments> ? "Bytes" : "Symbols";
    }
};

using BytesAndSymbols = testing::Types<TByteAlignments, TSymbolAlignments>;
TYPED_TEST_SUITE(TajimasDOf, BytesAndSymbols, AlignmentNames);

// The core's D against the textbook's on random alignments without missing data, from the
// fewest sequences D is defined for to more than one block of columns holds.
TYPED_TEST(TajimasDOf, MatchesTheTextbookOnRandomAlignments) {
    std::mt19937 random(1989);
    const auto values = TypeParam::values();
    for (int round = 0; round < 400; ++round) {
        // There are usually 4 to 33 sequences, and up to 203 in every tenth round. Lengths run to
        // 60, or to 3000 in every fiftieth round, which is also a tenth one and so may be large
        // both ways.
        const std::size_t n = 4 + random() % (round % 10 == 0 ? 200 : 30);
        const std::size_t length = 1 + random() % (round % 50 == 0 ? 3000 : 60);
        const std::string why = "round " + std::to_string(round) + ", " + std::to_string(n) +
                                " x " + std::to_string(length);
        const auto alignment = support::randomAlignment(random, n, length, values);
        expectNear(TypeParam::tajimasD(alignment), reference::tajimasD(alignment), why);
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(ColumnsOf, CutsTheWindowsColumnsCountedFromOne) {
    // The pair gives the first and the last column, both included: 2 to 3 of ACGTA is CG.
    EXPECT_EQ(diversity::columnsOf(population({"ACGTA", "TTTTT"}), {2, 3}),
              population({"CG", "TT"}));
}

} // namespace

namespace {

// Integer genes: without missing data every column is complete. Within 255 values they give
// the statistics of the same bytes; beyond, with columns of more than 256 values, those of the
// pairs and columns counted one by one.
class GenesOfPopulations : public testing::TestWithParam<std::tuple<std::size_t, std::uint64_t>> {};

INSTANTIATE_TEST_SUITE_P(SymbolPolymorphism, GenesOfPopulations,
                         testing::Combine(testing::Values<std::size_t>(1, 7, 300),
                                          testing::Values<std::uint64_t>(3, 200, 1'000)),
                         [](const auto& info) {
                             // The name gives the size before the repeated individual is added, so
                             // 300 here is a population of 301 in the failure messages.
                             return std::to_string(std::get<0>(info.param)) + "_individuals_of_" +
                                    std::to_string(std::get<1>(info.param)) + "_values";
                         });

TEST_P(GenesOfPopulations, GiveTheStatisticsOfTheirDefinitions) {
    const auto [individuals, values] = GetParam();
    std::mt19937_64 random(31);
    diversity::SymbolPopulation genes(individuals, diversity::SymbolIndividual(6));
    // The factor spreads the genes far beyond a byte, up to 199 * 7919 = 1575881 for 200 values,
    // while the number of distinct values stays the same.
    for (auto& individual : genes)
        for (auto& gene : individual)
            gene = random() % values * 7'919;
    // The copy also guarantees at least one pair. With a single individual the pair count below
    // would be 0 and the dereferenced averages would be empty.
    genes.push_back(genes.front()); // a haplotype twice
    const auto statistics = diversity::polymorphism(genes);
    const std::int64_t n = static_cast<std::int64_t>(genes.size());
    std::int64_t differing = 0;
    std::int64_t segregating = 0;
    for (std::size_t column = 0; column < 6; ++column) {
        std::set<std::uint64_t> seen;
        for (std::size_t i = 0; i < genes.size(); ++i) {
            seen.insert(genes[i][column]);
            for (std::size_t j = i + 1; j < genes.size(); ++j)
                differing += genes[i][column] != genes[j][column] ? 1 : 0;
        }
        segregating += seen.size() >= 2 ? 1 : 0;
    }
    // The integer division is exact, since one of n and n - 1 is even.
    const double pairs = static_cast<double>(n * (n - 1) / 2);
    const std::string why = std::to_string(n) + " x " + std::to_string(values);
    EXPECT_EQ(statistics.sites, 6) << why;
    EXPECT_EQ(statistics.completeSites, 6) << why;
    EXPECT_EQ(statistics.segregatingSites, segregating) << why;
    EXPECT_DOUBLE_EQ(*statistics.meanPairwiseDifferences, static_cast<double>(differing) / pairs)
        << why;
    // With all 6 columns complete, pi is just the mean pairwise difference per column.
    EXPECT_DOUBLE_EQ(*statistics.pi, static_cast<double>(differing) / pairs / 6) << why;
    const std::set<diversity::SymbolIndividual> haplotypes(genes.begin(), genes.end());
    EXPECT_EQ(statistics.haplotypes, static_cast<std::int64_t>(haplotypes.size())) << why;
    // Dividing by the factor gives back labels that fit a byte, 0 to 199 at most. Relabelling
    // keeps which genes are equal, so the whole result must match exactly, floating-point fields
    // included. 1000 values would not fit and are left out.
    if (values <= 255) {
        diversity::Population bytes;
        for (const auto& individual : genes) {
            bytes.emplace_back();
            for (const auto gene : individual)
                bytes.back().push_back(static_cast<std::uint8_t>(gene / 7'919));
        }
        EXPECT_EQ(statistics,
                  diversity::polymorphism(bytes, diversity::alignmentReading({}, false)))
            << why;
    }
}

} // namespace
