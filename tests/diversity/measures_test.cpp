#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "support/population.h"
#include "support/reference.h"
#include "support/scoped_setting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using diversity::Individual;
using diversity::Population;

constexpr std::uint8_t sep = diversity::SEPARATOR_BYTE;

using support::population;

struct DiversityExample {
    const char* why;
    Population population;
    double expected;
};

TEST(SubstringDiversity, Examples) {
    const DiversityExample examples[] = {
        {"one individual", population({"banana"}), 1.0},
        {"equal individuals: 2 x 3 / 6", population({"ab", "ab"}), 1.0},
        {"nothing shared: 2 x 6 / 6", population({"ab", "cd"}), 2.0},
        {"a, b, ab, ba: 2 x 4 / 6", population({"ab", "ba"}), 8.0 / 6.0},
        {"2 x 7 / 10", population({"aab", "abb"}), 1.4},
        {"2 x 16 / 20", population({"ACGT", "TGCA"}), 1.6},
        {"no case folding", population({"a", "A"}), 2.0},
        {"0xFF cuts an individual but it still counts once", {{'a', sep, 'b'}}, 1.0},
        {"2 x 3 / (2 + 3)", {{'a', sep, 'b'}, {'a', 'b'}}, 1.2},
    };
    for (const auto& example : examples)
        EXPECT_DOUBLE_EQ(diversity::substringDiversity(example.population), example.expected)
            << example.why;
}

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
    const std::size_t commonLength = 1 + random() % longest;
    Population individuals(count);
    for (Individual& individual : individuals) {
        individual.resize(equalLengths ? commonLength : 1 + random() % longest);
        for (std::uint8_t& byte : individual)
            byte = random() % 20 == 0 ? sep
                   : alphabet == 256  ? static_cast<std::uint8_t>(random())
                                      : static_cast<std::uint8_t>('a' + random() % alphabet);
    }
    return individuals;
}

// Both measures on random populations, of one length in every other round, with either
// engine counting the substrings.
TEST(Measures, MatchTheirDefinitionsOnRandomPopulations) {
    for (std::size_t threshold : {std::size_t{0}, SIZE_MAX}) {
        SCOPED_TRACE(threshold == 0 ? "suffix array" : "suffix tree");
        const SuffixArrayThreshold engine(threshold);
        std::mt19937 random(42);
        for (int round = 0; round < 1000; ++round) {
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
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(diversity::substringDiversity(individuals)));
            else
                ASSERT_DOUBLE_EQ(diversity::substringDiversity(individuals), expected)
                    << "round " << round;
        }
    }
}

// The sum by column counts against the sum over pairs, where the table of counts is the
// point: many individuals, one or all 256 byte values, columns past a block of the table.
TEST(SumPairwiseDistances, EqualsThePairwiseSumOnLargePopulations) {
    std::mt19937 random(8);
    struct Case {
        std::size_t count, longest;
        int alphabet;
        bool equalLengths;
    };
    for (const Case& c : {Case{300, 40, 1, true}, Case{300, 40, 256, true}, Case{200, 60, 3, false},
                          Case{5, 5000, 4, true}, Case{5, 5000, 256, false}}) {
        const Population individuals =
            randomPopulation(random, c.count, c.longest, c.alphabet, c.equalLengths);
        EXPECT_EQ(diversity::sumPairwiseDistances(individuals),
                  reference::sumPairwiseDistances(individuals))
            << c.count << " individuals of up to " << c.longest << " over " << c.alphabet;
    }
}

// The threads share out the individuals, and count the joined text beside them or, on the
// suffix array, all together after them; the counts are integers, so any split gives the same
// result.
TEST(CountPopulationSubstrings, GivesTheSameCountsOnAnyNumberOfThreads) {
    std::mt19937 random(99);
    // The joined texts reach the suffix array at the smaller threshold, the individuals never.
    for (std::size_t threshold : {std::size_t{4096}, SIZE_MAX}) {
        const SuffixArrayThreshold engine(threshold);
        for (int round = 0; round < 20; ++round) {
            const Population individuals =
                randomPopulation(random, 1 + random() % 400, 1 + random() % 50, 4, round % 2);
            const auto single = diversity::countPopulationSubstrings(individuals, 1);
            for (unsigned threads : {2U, 3U, 5U, diversity::ALL_HARDWARE_THREADS})
                ASSERT_EQ(diversity::countPopulationSubstrings(individuals, threads), single)
                    << "round " << round << ", " << threads << " threads";
            EXPECT_EQ(diversity::substringDiversity(individuals, 2),
                      diversity::substringDiversity(individuals));
        }
    }
    EXPECT_EQ(diversity::countPopulationSubstrings({}, 2), diversity::TSubstringCounts{});
}

TEST(HammingDistance, CountsDifferingPositions) {
    struct Case {
        std::string a, b;
        double expected;
    };
    const Case cases[] = {
        {"ACGT", "ACGT", 0},
        {"ACGT", "TGCA", 4},
        {"a", "A", 1},
        {"", "", 0},
        // Positions past the shorter individual all differ.
        {"AC", "ACGT", 2},
        {"", "xyz", 3},
        {"AG", "ACGT", 3},
    };
    for (const Case& c : cases) {
        const Individual a(c.a.begin(), c.a.end()), b(c.b.begin(), c.b.end());
        EXPECT_EQ(diversity::hammingDistance(a, b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(diversity::hammingDistance(b, a), c.expected) << c.b << " / " << c.a;
    }
}

struct NucleotideExample {
    const char* why;
    Population population;
    double pairwiseSum;
    double diversity;
};

TEST(NucleotideDiversity, Examples) {
    const NucleotideExample examples[] = {
        {"one individual", population({"ACGT"}), 0, 0.0},
        {"identical pair", population({"ACGT", "ACGT"}), 0, 0.0},
        {"differ everywhere: 4 / (4 x 2 x 2)", population({"ACGT", "TGCA"}), 4, 0.25},
        {"1 + 2 + 1 over 4 x 3 x 3", population({"AAAA", "AAAT", "AATT"}), 4, 4.0 / 36.0},
        {"largest value for four", population({"A", "C", "G", "T"}), 6, 0.375},
        {"1 / (2 x 2 x 2)", population({"ab", "ac"}), 1, 0.125},
        {"exactly 1/16", population({"AAAA", "AAAT"}), 1, 0.0625},
    };
    for (const auto& example : examples) {
        EXPECT_EQ(diversity::sumPairwiseDistances(example.population), example.pairwiseSum)
            << example.why;
        EXPECT_EQ(diversity::nucleotideDiversity(example.population), example.diversity)
            << example.why;
    }
}

TEST(NucleotideDiversityPerPair, DividesByTheNumberOfPairs) {
    EXPECT_EQ(diversity::nucleotideDiversityPerPair(population({"ACGT", "TGCA"})), 1.0);
    EXPECT_EQ(diversity::nucleotideDiversityPerPair(population({"AAAA", "AAAT", "AATT"})),
              4.0 / 12.0);
    EXPECT_EQ(diversity::nucleotideDiversityPerPair(population({"ACGT"})), std::nullopt)
        << "no pair";
    EXPECT_EQ(diversity::nucleotideDiversityPerPair(population({"abc", "abcd"})), std::nullopt);
    EXPECT_EQ(diversity::nucleotideDiversityPerPair({{}, {}}), std::nullopt);
}

TEST(NucleotideDiversity, IsUndefinedForUnequalLengthsOrNothingToCompare) {
    EXPECT_EQ(diversity::nucleotideDiversity({{}}), std::nullopt) << "0 differences over 0 bytes";
    EXPECT_EQ(diversity::nucleotideDiversity({{}, {}}), std::nullopt);
    EXPECT_EQ(diversity::nucleotideDiversity(population({"abc", "abcd"})), std::nullopt);
    EXPECT_EQ(diversity::nucleotideDiversity(population({"ab", "cd", "e"})), std::nullopt);
    EXPECT_EQ(diversity::nucleotideDiversity({}), std::nullopt);
    EXPECT_EQ(diversity::sumPairwiseDistances({}), 0);
}

TEST(SubstringDistance, Examples) {
    struct Case {
        const char* why;
        std::string a, b;
        double expected;
    };
    const Case cases[] = {
        {"equal individuals", "abab", "abab", 0.0},
        {"no byte shared: 1 - 0 / 6", "ab", "cd", 1.0},
        {"a, b shared of a, b, ab, ba: 1 - 2 / 4", "ab", "ba", 0.5},
        {"a, b, ab shared of 7: 1 - 3 / 7", "aab", "abb", 4.0 / 7.0},
        {"one empty: nothing shared of 3", "", "ab", 1.0},
        {"two empty sets", "", "", 0.0},
        {"no case folding", "a", "A", 1.0},
    };
    for (const Case& c : cases) {
        const Individual a(c.a.begin(), c.a.end()), b(c.b.begin(), c.b.end());
        EXPECT_DOUBLE_EQ(diversity::substringDistance(a, b), c.expected) << c.why;
        EXPECT_DOUBLE_EQ(diversity::substringDistance(b, a), c.expected) << c.why;
    }
}

// 1 - |S(a) and S(b)| / |S(a) or S(b)| over the two sets themselves, 0xFF cutting both.
TEST(SubstringDistance, MatchesTheJaccardDistanceOfTheSubstringSets) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const int alphabet = 1 + static_cast<int>(random() % 4);
        Individual pair[2];
        for (Individual& individual : pair) {
            individual.resize(random() % 10);
            for (std::uint8_t& byte : individual)
                byte =
                    random() % 15 == 0 ? sep : static_cast<std::uint8_t>('a' + random() % alphabet);
        }
        const auto ofA = reference::distinctSubstrings(pair[0], sep);
        const auto ofB = reference::distinctSubstrings(pair[1], sep);
        std::set<std::string> both = ofA;
        both.insert(ofB.begin(), ofB.end());
        const auto shared = static_cast<double>(ofA.size() + ofB.size() - both.size());
        const double expected =
            both.empty() ? 0.0 : 1.0 - shared / static_cast<double>(both.size());
        ASSERT_DOUBLE_EQ(diversity::substringDistance(pair[0], pair[1]), expected)
            << "round " << round;
        ASSERT_DOUBLE_EQ(
            diversity::substringDistance(pair[0], static_cast<std::int64_t>(ofA.size()), pair[1],
                                         static_cast<std::int64_t>(ofB.size())),
            expected)
            << "from counts taken before, round " << round;
    }
}

} // namespace
