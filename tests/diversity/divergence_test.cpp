#include "diversity/divergence.h"
#include "support/divergence_reference.h"
#include "support/expect_divergence.h"
#include "support/population.h"
#include "support/random_alignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using diversity::Population;
using diversity::SymbolPopulation;
using diversity::TDivergence;

using support::population;
using support::randomAlignment;

// The statistics as the library computes them, folding first as its callers do.
TDivergence measured(Population x, Population y, const std::string& missing, bool dna,
                     unsigned threads = 1) {
    const diversity::TAlignmentReading reading = diversity::alignmentReading(
        {reinterpret_cast<const std::uint8_t*>(missing.data()), missing.size()}, dna);
    if (reading.foldCase) {
        diversity::foldCase(x);
        diversity::foldCase(y);
    }
    return diversity::divergence(x, y, reading, threads);
}

using reference::expectNear;
using reference::expectSameDivergence;

// Small populations worked out by hand.
struct TWorkedExample {
    const char* what;
    Population x;
    Population y;
    const char* missing;
    TDivergence expected;
};

class WorkedExamples : public testing::TestWithParam<TWorkedExample> {};

TEST_P(WorkedExamples, GiveTheValuesWorkedOutByHand) {
    const TWorkedExample& example = GetParam();
    expectSameDivergence(measured(example.x, example.y, example.missing, false), example.expected,
                         example.what);
}

constexpr std::nullopt_t NONE = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Divergence, WorkedExamples,
    testing::Values(
        // Never mixed: every pair between differs everywhere, none within.
        TWorkedExample{"apart",
                       population({"AAAA", "AAAA"}),
                       population({"TTTT", "TTTT"}),
                       "",
                       {1.0, 1.0, 1.0, 1.0, 2.0, 0.0, 0.0}},
        // The same two individuals in both: 2 of the 8 called pairs between differ, 1 of the 2
        // within. Each one's nearest neighbour is its copy in the other population.
        TWorkedExample{"copies",
                       population({"AC", "AG"}),
                       population({"AC", "AG"}),
                       "",
                       {0.25, -0.25, -1.0, 0.0, 1.0, 0.5, 0.5}},
        // Column 1 calls A-A within X and A-T twice between; column 2 calls only AC against TC.
        // Y's single individual has no pi, so neither da nor fst. Snn reads column 1 alone, where
        // the two A are each other's nearest and T's nearest are both A. Substrings: {A, C, AC}
        // and {T, C, TC}, five together.
        TWorkedExample{"missing",
                       population({"A-", "AC"}),
                       population({"TC"}),
                       "-",
                       {2.0 / 3.0, NONE, NONE, 2.0 / 3.0, 10.0 / 6.0, 0.0, NONE}},
        // No pair called anywhere, no complete column: all are at distance 0, and each one's
        // only neighbour lies in the other population.
        TWorkedExample{"nothing called",
                       population({"A-"}),
                       population({"-C"}),
                       "-",
                       {NONE, NONE, NONE, 0.0, 2.0, NONE, NONE}},
        // dxy 0: no fst, da 0.
        TWorkedExample{"equal",
                       population({"AA", "AA"}),
                       population({"AA", "AA"}),
                       "",
                       {0.0, 0.0, NONE, 1.0 / 3.0, 1.0, 0.0, 0.0}},
        // Different lengths: only the substrings, {A, C, G, AC, CG, ACG} and {A, C, AC}.
        TWorkedExample{"lengths",
                       population({"ACG"}),
                       population({"AC"}),
                       "",
                       {NONE, NONE, NONE, NONE, 12.0 / 9.0, NONE, NONE}}),
    [](const testing::TestParamInfo<TWorkedExample>& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Random alignments in mixed case with gaps, N and ?, against the definitions pair by pair;
// X and Y swapped give the same statistics between them.
TEST(Divergence, MatchesTheDefinitionsOnRandomAlignments) {
    std::mt19937 random(20261215);
    const auto& alphabets = support::MIXED_ALPHABETS;
    const auto& readings = support::RANDOM_READINGS;
    for (int round = 0; round < 1500; ++round) {
        const std::string& alphabet = alphabets[random() % std::size(alphabets)];
        const support::TRandomReading& reading = readings[random() % std::size(readings)];
        const auto& [missing, dna] = reading;
        const std::size_t length = random() % 4 == 0 ? random() % 3 : random() % 30;
        Population x = randomAlignment(random, 1 + random() % 7, length, alphabet);
        Population y = randomAlignment(random, 1 + random() % 7, length, alphabet);
        if (round % 5 == 0) // some individuals of Y close to some of X
            for (std::size_t i = 0; i < std::min(x.size(), y.size()); i += 2)
                y[i] = x[i];
        if (round % 7 == 0 && !y.front().empty()) // unequal lengths
            y.front().pop_back();
        const std::string why = support::roundName(round, reading);
        const TDivergence actual = measured(x, y, missing, dna, 1 + round % 2);
        expectSameDivergence(actual, reference::divergence(x, y, missing, dna), why);
        const TDivergence swapped = measured(y, x, missing, dna);
        expectNear(swapped.dxy, actual.dxy, why + ": dxy swapped");
        expectNear(swapped.snn, actual.snn, why + ": snn swapped");
        expectNear(swapped.pi1, actual.pi2, why + ": pi swapped");
        if (testing::Test::HasFailure())
            return;
    }
}

// Longer than one block of counted columns, and more individuals than one block of matrix rows.
TEST(Divergence, LongAlignmentsAcrossBlocks) {
    std::mt19937 random(5);
    const Population x = randomAlignment(random, 70, 4500, "ACGTTTTTTTTTTTTTTTTt-n");
    const Population y = randomAlignment(random, 9, 4500, "ACGTTTTTTTTTTTTTTTTt-n");
    TDivergence expected = reference::alignmentDivergence(reference::foldedForDna(x, true),
                                                          reference::foldedForDna(y, true),
                                                          reference::missingTest("", true));
    expected.substringDifferentiation = measured(x, y, "", true).substringDifferentiation;
    expectSameDivergence(measured(x, y, "", true, 2), expected, "4500 columns");
}

// The pi of each population is the one polymorphism() gives it alone.
TEST(Divergence, PiOfEachPopulationIsItsPolymorphismPi) {
    std::mt19937 random(11);
    const Population x = randomAlignment(random, 6, 50, "ACGT-");
    const Population y = randomAlignment(random, 4, 50, "ACGT-");
    const diversity::TAlignmentReading reading = diversity::alignmentReading({}, true);
    const TDivergence between = diversity::columnDivergence(x, y, reading);
    EXPECT_EQ(between.pi1, diversity::polymorphism(x, reading).pi);
    EXPECT_EQ(between.pi2, diversity::polymorphism(y, reading).pi);
    EXPECT_FALSE(between.snn || between.substringDifferentiation) << "left to the other calls";
}

// Symbols of a few values, some beyond a byte, and of more distinct values than bytes hold.
SymbolPopulation randomSymbols(std::mt19937& random, std::size_t n, std::size_t length,
                               const std::vector<diversity::Symbol>& values) {
    return randomAlignment(random, n, length, values);
}

std::size_t distinctSymbols(const SymbolPopulation& x, const SymbolPopulation& y) {
    std::set<diversity::Symbol> seen;
    for (const SymbolPopulation* population : {&x, &y})
        for (const auto& individual : *population)
            seen.insert(individual.begin(), individual.end());
    return seen.size();
}

TEST(Divergence, MatchesTheDefinitionsOnSymbols) {
    std::mt19937 random(42);
    const std::vector<diversity::Symbol> few = {0, 7, 255, 1000, diversity::Symbol{1} << 40};
    std::vector<diversity::Symbol> many(1000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = i * 1'000'003;
    for (int round = 0; round < 200; ++round) {
        const bool wide = round % 2 == 1;
        const std::size_t length = wide ? 45 + random() % 10 : random() % 25;
        SymbolPopulation x = randomSymbols(random, 3 + random() % 6, length, wide ? many : few);
        SymbolPopulation y = randomSymbols(random, 4 + random() % 6, length, wide ? many : few);
        if (wide) { // three individuals of each of distinct symbols, 270 at least
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t column = 0; column < length; ++column) {
                    x[i][column] = many[(2 * i) * length + column];
                    y[i][column] = many[(2 * i + 1) * length + column];
                }
        }
        if (round % 9 == 0)
            y.back().push_back(few[0]); // unequal lengths
        const std::string why = "round " + std::to_string(round);
        if (wide) {
            ASSERT_GT(distinctSymbols(x, y), 255U) << why << ": more symbols than bytes";
        }
        expectSameDivergence(diversity::divergence(x, y, 1 + round % 2),
                             reference::divergence(x, y), why);
        if (testing::Test::HasFailure())
            return;
    }
}

// More distinct symbols than fit in one block of counted columns.
TEST(Divergence, WideSymbolsAcrossBlocks) {
    std::mt19937 random(3);
    std::vector<diversity::Symbol> many(2000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = i * 7919;
    const SymbolPopulation x = randomSymbols(random, 5, 700, many);
    const SymbolPopulation y = randomSymbols(random, 4, 700, many);
    const auto never = [](diversity::Symbol) { return false; };
    TDivergence expected = reference::alignmentDivergence(x, y, never);
    expected.substringDifferentiation = diversity::substringDifferentiation(x, y);
    expectSameDivergence(diversity::divergence(x, y), expected, "700 columns of 2000 symbols");
}

// Gene tokens read as bytes give the values of the same genes as symbols.
TEST(Divergence, SymbolsAndTheirBytesAgree) {
    const SymbolPopulation x = {{3, 17, 42, 8}, {3, 17, 42, 9}, {3, 1, 42, 8}};
    const SymbolPopulation y = {{5, 17, 40, 8}, {5, 16, 40, 8}};
    const Population bytesOfX = {{3, 17, 42, 8}, {3, 17, 42, 9}, {3, 1, 42, 8}};
    const Population bytesOfY = {{5, 17, 40, 8}, {5, 16, 40, 8}};
    EXPECT_EQ(diversity::divergence(x, y),
              diversity::divergence(bytesOfX, bytesOfY, diversity::TAlignmentReading{}));
}

// Two islands that never mix have every individual's nearest neighbours at home, whatever
// the distances between them.
TEST(NearestNeighbours, IslandsThatNeverMixGiveOne) {
    std::mt19937 random(8);
    Population x = randomAlignment(random, 30, 200, "AC");
    Population y = randomAlignment(random, 20, 200, "GT");
    const diversity::TAlignmentReading nothingMissing;
    EXPECT_EQ(diversity::nearestNeighbourStatistic(x, y, nothingMissing, 2), 1.0);
    // One population split in two by alternate individuals: about one half.
    Population all = randomAlignment(random, 400, 60, "ACGT");
    Population even;
    Population odd;
    for (std::size_t i = 0; i < all.size(); ++i)
        (i % 2 == 0 ? even : odd).push_back(all[i]);
    EXPECT_NEAR(*diversity::nearestNeighbourStatistic(even, odd, nothingMissing), 0.5, 0.1);
}

} // namespace
