/*
 * Checks substring diversity and distance, Hamming distance and nucleotide diversity in two ways:
 * tables of examples worked out by hand, and seeded random input compared with the plain
 * computations in reference. Substrings can be counted on a suffix array or a suffix tree, chosen
 * by a length threshold that a test sets through SuffixArrayThreshold before it calls a measure.
 * The same random tests run once for each engine, and the thread test compares every thread count
 * with the result on one thread. The two pairwise distances are tested in both argument orders in
 * their example tables.
 */
#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "diversity/parallel.h"
#include "support/population.h"
#include "support/reference.h"
#include "support/scoped_setting.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using diversity::Individual;
using diversity::Population;
using support::PrintTo;

// No substring runs across this byte: 'a', sep, 'b' has the substrings a and b, but not ab.
constexpr std::uint8_t sep = diversity::SEPARATOR_BYTE;

using support::population;

// The expected value is the number of individuals times the distinct substrings of all together,
// divided by the sum of each one's own distinct substrings. For ab and ba the union is a, b, ab,
// ba and each has 3, so 2 x 4 / (3 + 3) = 8 / 6.
struct DiversityExample {
    const char* why;
    Population population;
    double expected;
};

class SubstringDiversityExamples : public testing::TestWithParam<DiversityExample> {};

TEST_P(SubstringDiversityExamples, GiveTheValueWorkedOutByHand) {
    EXPECT_DOUBLE_EQ(diversity::substringDiversity(GetParam().population), GetParam().expected);
}

// In the row 2 x 7 / 10, aab has a, b, aa, ab, aab and abb has a, b, ab, bb, abb: 5 each and 7
// together. In the row 2 x 16 / 20, ACGT and TGCA have 10 each and share just the four single
// letters.
INSTANTIATE_TEST_SUITE_P(
    SubstringDiversity, SubstringDiversityExamples,
    testing::Values(DiversityExample{"one individual", population({"banana"}), 1.0},
                    DiversityExample{"equal individuals: 2 x 3 / 6", population({"ab", "ab"}), 1.0},
                    DiversityExample{"nothing shared: 2 x 6 / 6", population({"ab", "cd"}), 2.0},
                    DiversityExample{"a, b, ab, ba: 2 x 4 / 6", population({"ab", "ba"}),
                                     8.0 / 6.0},
                    DiversityExample{"2 x 7 / 10", population({"aab", "abb"}), 1.4},
                    DiversityExample{"2 x 16 / 20", population({"ACGT", "TGCA"}), 1.6},
                    DiversityExample{"no case folding", population({"a", "A"}), 2.0},
                    DiversityExample{
                        "0xFF cuts an individual but it still counts once", {{'a', sep, 'b'}}, 1.0},
                    DiversityExample{"2 x 3 / (2 + 3)", {{'a', sep, 'b'}, {'a', 'b'}}, 1.2}),
    support::NamedByWhy());

// With no substring at all the quotient is 0 / 0; individuals made of separators alone count as
// having none.
TEST(SubstringDiversity, IsNaNWhenNoIndividualHasASubstring) {
    EXPECT_TRUE(std::isnan(diversity::substringDiversity({})));
    EXPECT_TRUE(std::isnan(diversity::substringDiversity({{sep}, {sep, sep}})));
}

// Moves the length from which texts are counted on the suffix array, for one test.
using SuffixArrayThreshold = reference::ScopedSetting<&diversity::detail::suffixArrayThreshold,
                                                      &diversity::detail::setSuffixArrayThreshold>;

// `count` individuals of up to `longest` bytes drawn from the first `alphabet` byte values
// after 'a' (all 256 values for 256), the separator byte now and then; one length for all
// when `equalLengths`.
Population randomPopulation(std::mt19937& random, std::size_t count, std::size_t longest,
                            int alphabet, bool equalLengths) {
    // Needs longest of at least 1. The draw is made even when lengths may differ, so it advances
    // the generator in both cases.
    const std::size_t commonLength = 1 + random() % longest;
    Population individuals(count);
    for (Individual& individual : individuals) {
        individual.resize(equalLengths ? commonLength : 1 + random() % longest);
        // About one byte in 20 becomes the separator, whatever the alphabet; with 256 values the
        // cast can yield it as well. The alphabet must not be 0, as it is a divisor.
        for (std::uint8_t& byte : individual)
            byte = random() % 20 == 0 ? sep
                   : alphabet == 256  ? static_cast<std::uint8_t>(random())
                                      : static_cast<std::uint8_t>('a' + random() % alphabet);
    }
    return individuals;
}

// Either engine counting the substrings: the suffix array from length 0 on, or the suffix
// tree for every length.
struct TEngine {
    const char* why;
    // Texts of at least this length go to the suffix array, so 0 selects it for all of them and
    // SIZE_MAX leaves them to the tree.
    std::size_t suffixArrayThreshold;
};

class BothEngines : public testing::TestWithParam<TEngine> {};

INSTANTIATE_TEST_SUITE_P(, BothEngines,
                         testing::Values(TEngine{"SuffixArray", 0},
                                         TEngine{"SuffixTree", SIZE_MAX}),
                         support::NamedByWhy());

// Both measures on random populations, of one length in every other round.
TEST_P(BothEngines, MatchTheDefinitionsOfTheMeasuresOnRandomPopulations) {
    // Needs a name: an unnamed temporary would be destroyed at the semicolon, before the first
    // measure is called.
    const SuffixArrayThreshold engine(GetParam().suffixArrayThreshold);
    // The fixed seed gives both engines the same 1000 populations, so a round number in a failure
    // message can be compared between them.
    std::mt19937 random(42);
    for (int round = 0; round < 1000; ++round) {
        // Rounds 0, 100, ..., 900 use all byte values. The others use 1 to 5, so that short
        // individuals share many substrings. The rounds with 256 are all even and thus have equal
        // lengths.
        const int alphabet = round % 100 == 0 ? 256 : 1 + static_cast<int>(random() % 5);
        const Population individuals =
            randomPopulation(random, 1 + random() % 6, 12, alphabet, round % 2 == 0);
        ASSERT_EQ(diversity::sumPairwiseDistances(individuals),
                  reference::sumPairwiseDistances(individuals))
            << "round " << round;
        EXPECT_TRUE(
            reference::sameNucleotideDiversity(diversity::nucleotideDiversity(individuals),
                                               reference::nucleotideDiversity(individuals)));
        const double expected = reference::substringDiversity(individuals);
        // NaN is unequal even to itself, so a round whose individuals hold nothing but separators
        // needs its own check.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(diversity::substringDiversity(individuals)));
        else
            ASSERT_DOUBLE_EQ(diversity::substringDiversity(individuals), expected)
                << "round " << round;
    }
}

// A shape of random population.
struct TLargePopulation {
    const char* why;
    std::size_t count, longest;
    int alphabet;
    bool equalLengths;
};

class LargePopulations : public testing::TestWithParam<TLargePopulation> {};

// The sum by column counts against the sum over pairs, where the table of counts is the
// point: many individuals, one or all 256 byte values, columns past a block of the table.
TEST_P(LargePopulations, SumPairwiseDistancesEqualsThePairwiseSum) {
    const TLargePopulation& c = GetParam();
    std::mt19937 random(8);
    const Population individuals =
        randomPopulation(random, c.count, c.longest, c.alphabet, c.equalLengths);
    // Exact equality is meant: both sides count differing positions, which are whole numbers.
    EXPECT_EQ(diversity::sumPairwiseDistances(individuals),
              reference::sumPairwiseDistances(individuals));
}

// A population "of one value" still has separators in it, so its columns are not all alike and the
// sum is not trivially 0. With 300 individuals one value can occur more than 255 times in a
// column, beyond what a single byte can count.
INSTANTIATE_TEST_SUITE_P(
    SumPairwiseDistances, LargePopulations,
    testing::Values(TLargePopulation{"300 of 40 bytes of one value", 300, 40, 1, true},
                    TLargePopulation{"300 of 40 bytes of all values", 300, 40, 256, true},
                    TLargePopulation{"200 of up to 60 bytes of 3 values", 200, 60, 3, false},
                    TLargePopulation{"5 of 5000 bytes of 4 values", 5, 5000, 4, true},
                    TLargePopulation{"5 of up to 5000 bytes of all values", 5, 5000, 256, false}),
    support::NamedByWhy());

class JoinedTextEngines : public testing::TestWithParam<TEngine> {};

// The joined texts reach the suffix array at the smaller threshold, the individuals never.
INSTANTIATE_TEST_SUITE_P(CountPopulationSubstrings, JoinedTextEngines,
                         testing::Values(TEngine{"JoinedTextsOnTheSuffixArray", 4096},
                                         TEngine{"AllOnTheSuffixTree", SIZE_MAX}),
                         support::NamedByWhy());

// A population whose joined text is `length` bytes long: 40 random individuals, the last cut
// to fit.
Population joinedInto(std::mt19937& random, std::size_t length) {
    Population individuals = randomPopulation(random, 40, length / 40, 4, true);
    // What the other 39 individuals and the separators take up. It must not exceed length, or the
    // unsigned subtraction below wraps round to a huge size.
    const std::size_t others =
        diversity::joinWithSeparators(individuals).size() - individuals.back().size();
    // The common length is random and often well below length / 40, so the last individual usually
    // grows, filled with a run of 'A', a byte that randomPopulation does not draw for this
    // alphabet.
    individuals.back().resize(length - others, 'A');
    return individuals;
}

// The threads share out the individuals, and count the joined text beside them or, on the
// suffix array, all together after them; the counts are integers, so any split gives the same
// result. Joined texts shorter than shortestJoinedForThreads take one thread, so most rounds
// are longer, and three lie at that edge.
TEST_P(JoinedTextEngines, GiveTheSameCountsOnAnyNumberOfThreads) {
    std::mt19937 random(99);
    // Set before any counting, so the single-thread result and those compared with it come from
    // the same engine setting.
    const SuffixArrayThreshold engine(GetParam().suffixArrayThreshold);
    const std::size_t edge = diversity::detail::shortestJoinedForThreads;
    std::vector<Population> populations;
    // Every fourth round stays at 50 bytes or fewer for each individual, the others go up to 600;
    // odd rounds have equal lengths.
    for (int round = 0; round < 20; ++round)
        populations.push_back(randomPopulation(
            random, 1 + random() % 400, 1 + random() % (round % 4 == 0 ? 50 : 600), 4, round % 2));
    // One byte below the edge, at it and one above, so that a comparison off by one there is
    // exercised on both sides.
    for (const std::size_t length : {edge - 1, edge, edge + 1})
        populations.push_back(joinedInto(random, length));
    for (std::size_t round = 0; round < populations.size(); ++round) {
        const Population& individuals = populations[round];
        const auto single = diversity::countPopulationSubstrings(individuals, 1);
        for (unsigned threads : {2U, 3U, 5U, diversity::ALL_HARDWARE_THREADS})
            ASSERT_EQ(diversity::countPopulationSubstrings(individuals, threads), single)
                << "round " << round << ", " << threads << " threads";
        // Equal to the last bit, not just nearly: the same integer counts lead to the same
        // quotient.
        EXPECT_EQ(diversity::substringDiversity(individuals, 2),
                  diversity::substringDiversity(individuals));
    }
}

TEST(CountPopulationSubstrings, OfNobodyAreNothingOnAnyNumberOfThreads) {
    EXPECT_EQ(diversity::countPopulationSubstrings({}, 2), diversity::TSubstringCounts{});
}

// Two individuals as text and their distance.
struct TPairExample {
    const char* why;
    std::string a, b;
    double expected;
};

class HammingExamples : public testing::TestWithParam<TPairExample> {};

TEST_P(HammingExamples, CountDifferingPositionsEitherWayRound) {
    const TPairExample& c = GetParam();
    const Individual a(c.a.begin(), c.a.end()), b(c.b.begin(), c.b.end());
    EXPECT_EQ(diversity::hammingDistance(a, b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(diversity::hammingDistance(b, a), c.expected) << c.b << " / " << c.a;
}

// In the last row AG and ACGT differ at position 1, G against C, and the two positions past the
// end of AG add 2, which makes 3.
INSTANTIATE_TEST_SUITE_P(HammingDistance, HammingExamples,
                         testing::Values(TPairExample{"equal", "ACGT", "ACGT", 0},
                                         TPairExample{"all differ", "ACGT", "TGCA", 4},
                                         TPairExample{"no case folding", "a", "A", 1},
                                         TPairExample{"both empty", "", "", 0},
                                         // Positions past the shorter individual all differ.
                                         TPairExample{"a prefix", "AC", "ACGT", 2},
                                         TPairExample{"one empty", "", "xyz", 3},
                                         TPairExample{"shorter and differing", "AG", "ACGT", 3}),
                         support::NamedByWhy());

// pairwiseSum adds the Hamming distances of the unordered pairs, and diversity divides it by
// length x n x n. AAAA, AAAT, AATT give 1 + 2 + 1 = 4, and 4 / (4 x 3 x 3) = 4 / 36.
struct NucleotideExample {
    const char* why;
    Population population;
    double pairwiseSum;
    double diversity;
};

class NucleotideDiversityExamples : public testing::TestWithParam<NucleotideExample> {};

TEST_P(NucleotideDiversityExamples, GiveTheValuesWorkedOutByHand) {
    EXPECT_EQ(diversity::sumPairwiseDistances(GetParam().population), GetParam().pairwiseSum);
    // The result is an optional, and an empty one is unequal to any number, so an undefined result
    // fails here too.
    EXPECT_EQ(diversity::nucleotideDiversity(GetParam().population), GetParam().diversity);
}

INSTANTIATE_TEST_SUITE_P(
    NucleotideDiversity, NucleotideDiversityExamples,
    testing::Values(NucleotideExample{"one individual", population({"ACGT"}), 0, 0.0},
                    NucleotideExample{"identical pair", population({"ACGT", "ACGT"}), 0, 0.0},
                    NucleotideExample{"differ everywhere: 4 / (4 x 2 x 2)",
                                      population({"ACGT", "TGCA"}), 4, 0.25},
                    NucleotideExample{"1 + 2 + 1 over 4 x 3 x 3",
                                      population({"AAAA", "AAAT", "AATT"}), 4, 4.0 / 36.0},
                    NucleotideExample{"largest value for four", population({"A", "C", "G", "T"}), 6,
                                      0.375},
                    NucleotideExample{"1 / (2 x 2 x 2)", population({"ab", "ac"}), 1, 0.125},
                    NucleotideExample{"exactly 1/16", population({"AAAA", "AAAT"}), 1, 0.0625}),
    support::NamedByWhy());

// The divisor is length x pairs instead of length x n x n: ACGT and TGCA give 4 / (4 x 1) = 1 here
// but 0.25 above. One individual has no pair and so no value, whereas nucleotideDiversity gives 0
// for it.
TEST(NucleotideDiversityPerPair, DividesByTheNumberOfPairs) {
    EXPECT_EQ(diversity::nucleotideDiversityPerPair(population({"ACGT", "TGCA"})), 1.0);
    EXPECT_EQ(diversity::nucleotideDiversityPerPair(population({"AAAA", "AAAT", "AATT"})),
              4.0 / 12.0);
    EXPECT_EQ(diversity::nucleotideDiversityPerPair(population({"ACGT"})), std::nullopt)
        << "no pair";
    EXPECT_EQ(diversity::nucleotideDiversityPerPair(population({"abc", "abcd"})), std::nullopt);
    EXPECT_EQ(diversity::nucleotideDiversityPerPair({{}, {}}), std::nullopt);
}

// Having no value is reported as nullopt, not as NaN as substringDiversity does. The sum of
// distances needs no division and is 0 for an empty population.
TEST(NucleotideDiversity, IsUndefinedForUnequalLengthsOrNothingToCompare) {
    EXPECT_EQ(diversity::nucleotideDiversity({{}}), std::nullopt) << "0 differences over 0 bytes";
    EXPECT_EQ(diversity::nucleotideDiversity({{}, {}}), std::nullopt);
    EXPECT_EQ(diversity::nucleotideDiversity(population({"abc", "abcd"})), std::nullopt);
    EXPECT_EQ(diversity::nucleotideDiversity(population({"ab", "cd", "e"})), std::nullopt);
    EXPECT_EQ(diversity::nucleotideDiversity({}), std::nullopt);
    EXPECT_EQ(diversity::sumPairwiseDistances({}), 0);
}

class SubstringDistanceExamples : public testing::TestWithParam<TPairExample> {};

TEST_P(SubstringDistanceExamples, GiveTheValueWorkedOutByHandEitherWayRound) {
    const TPairExample& c = GetParam();
    const Individual a(c.a.begin(), c.a.end()), b(c.b.begin(), c.b.end());
    EXPECT_DOUBLE_EQ(diversity::substringDistance(a, b), c.expected);
    EXPECT_DOUBLE_EQ(diversity::substringDistance(b, a), c.expected);
}

// The distance is 1 minus the shared share of the union: aab and abb share a, b, ab out of 7, so 1
// - 3 / 7 = 4 / 7. Two empty sets would give 0 / 0 and are defined as distance 0.
INSTANTIATE_TEST_SUITE_P(
    SubstringDistance, SubstringDistanceExamples,
    testing::Values(TPairExample{"equal individuals", "abab", "abab", 0.0},
                    TPairExample{"no byte shared: 1 - 0 / 6", "ab", "cd", 1.0},
                    TPairExample{"a, b shared of a, b, ab, ba: 1 - 2 / 4", "ab", "ba", 0.5},
                    TPairExample{"a, b, ab shared of 7: 1 - 3 / 7", "aab", "abb", 4.0 / 7.0},
                    TPairExample{"one empty: nothing shared of 3", "", "ab", 1.0},
                    TPairExample{"two empty sets", "", "", 0.0},
                    TPairExample{"no case folding", "a", "A", 1.0}),
    support::NamedByWhy());

// 1 - |S(a) and S(b)| / |S(a) or S(b)| over the two sets themselves, 0xFF cutting both.
TEST(SubstringDistance, MatchesTheJaccardDistanceOfTheSubstringSets) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const int alphabet = 1 + static_cast<int>(random() % 4);
        Individual pair[2];
        for (Individual& individual : pair) {
            // Lengths run from 0 to 9, so empty individuals, and pairs of them, come up among the
            // rounds.
            individual.resize(random() % 10);
            for (std::uint8_t& byte : individual)
                byte =
                    random() % 15 == 0 ? sep : static_cast<std::uint8_t>('a' + random() % alphabet);
        }
        const auto ofA = reference::distinctSubstrings(pair[0], sep);
        const auto ofB = reference::distinctSubstrings(pair[1], sep);
        // A copy, because the size of ofA alone is still needed below.
        std::set<std::string> both = ofA;
        both.insert(ofB.begin(), ofB.end());
        // Items in both sets are counted twice in the sum of the sizes and once in the union: for
        // ab and ba, 3 + 3 - 4 = 2 shared, and the distance is 1 - 2 / 4 = 0.5.
        const auto shared = static_cast<double>(ofA.size() + ofB.size() - both.size());
        const double expected =
            both.empty() ? 0.0 : 1.0 - shared / static_cast<double>(both.size());
        ASSERT_DOUBLE_EQ(diversity::substringDistance(pair[0], pair[1]), expected)
            << "round " << round;
        // This overload takes the number of distinct substrings after each individual, so a caller
        // comparing many pairs can count each individual once. The counts must use the same
        // separator rule, as ofA and ofB do.
        ASSERT_DOUBLE_EQ(
            diversity::substringDistance(pair[0], static_cast<std::int64_t>(ofA.size()), pair[1],
                                         static_cast<std::int64_t>(ofB.size())),
            expected)
            << "from counts taken before, round " << round;
    }
}

} // namespace
