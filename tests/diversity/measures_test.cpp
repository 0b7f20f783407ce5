#include "diversity/diversity.h"
#include "support/reference.h"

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

Population population(std::initializer_list<std::string> individuals) {
    Population result;
    for (const std::string& individual : individuals)
        result.emplace_back(individual.begin(), individual.end());
    return result;
}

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

// Both measures on random populations, of one length in every other round.
TEST(Measures, MatchTheirDefinitionsOnRandomPopulations) {
    std::mt19937 random(42);
    for (int round = 0; round < 2000; ++round) {
        const int alphabet = 1 + static_cast<int>(random() % 5);
        const std::size_t commonLength = 1 + random() % 12;
        Population individuals(1 + random() % 6);
        for (Individual& individual : individuals) {
            individual.resize(round % 2 == 0 ? commonLength : 1 + random() % 12);
            for (std::uint8_t& byte : individual)
                byte =
                    random() % 20 == 0 ? sep : static_cast<std::uint8_t>('a' + random() % alphabet);
        }
        EXPECT_EQ(diversity::sumPairwiseDistances(individuals),
                  reference::sumPairwiseDistances(individuals));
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
    }
}

} // namespace
