/*
 * Checks the entropy of each locus, the mean entropy and the number of distinct individuals
 * against slow recounts with maps and sets, and against small populations worked out by hand.
 * populationOf draws the same population on each call for a shape, once as bytes and once as wide
 * symbols with the same pattern of equal genes, so one recount on the bytes gives the expected
 * value for both forms. The entropy test crosses the shapes with three logarithm bases, and the
 * last tests cover empty input, unequal lengths and refused bases.
 */
#include "diversity/loci.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace {

using diversity::Population;
using diversity::SymbolPopulation;
using support::PrintTo;

// Needs at least one individual, and none shorter than the first, because front() and
// individual[k] are not checked.
template <class Individuals>
std::vector<double> bruteForceEntropies(const Individuals& population, double base) {
    std::vector<double> entropies;
    for (std::size_t k = 0; k < population.front().size(); ++k) {
        std::map<std::uint64_t, double> counts;
        for (const auto& individual : population)
            ++counts[individual[k]];
        double entropy = 0;
        // The map holds only values that occur, so p is above 0 and its logarithm finite.
        for (const auto& [value, count] : counts) {
            const double p = count / static_cast<double>(population.size());
            entropy -= p * std::log2(p);
        }
        // The sum is in bits, and dividing by log2(base) changes the base: four equally frequent
        // values give 2 bits, which is 2 / 2 = 1 in base 4.
        entropies.push_back(entropy / std::log2(base));
    }
    return entropies;
}

std::size_t bruteForceDistinct(const Population& population) {
    std::set<std::string> distinct;
    for (const auto& individual : population)
        distinct.emplace(individual.begin(), individual.end());
    return distinct.size();
}

// Random populations over few and many values, with many duplicates, as bytes and as the same
// values shifted beyond bytes.
struct TShape {
    const char* why;
    // Neither these nor parents may be 0 for populationOf, which takes remainders by length and
    // parents.
    std::size_t individuals, length;
    // Genes run from 0 to values - 1 and are cast to a byte, so more than 256 would wrap.
    unsigned values;
    unsigned parents; // individuals are copies of this many, mutated at one locus half the time
};

const TShape shapes[] = {{"one individual", 1, 5, 4, 1},
                         {"30 of 2 values, each its own parent", 30, 8, 2, 30},
                         {"200 of 250 values from 20 parents", 200, 12, 250, 20},
                         {"64 of 255 values at 3 loci", 64, 3, 255, 64}};

// The population of a shape as bytes and as symbols, the same whichever test draws it.
std::pair<Population, SymbolPopulation> populationOf(const TShape& shape) {
    // Seeded afresh on each call, which is what makes repeated draws of a shape equal.
    std::mt19937 random(4);
    Population parents(shape.parents, diversity::Individual(shape.length));
    for (auto& parent : parents)
        for (auto& gene : parent)
            gene = static_cast<std::uint8_t>(random() % shape.values);
    Population bytes;
    for (std::size_t i = 0; i < shape.individuals; ++i) {
        bytes.push_back(parents[random() % shape.parents]);
        if (random() % 2)
            bytes.back()[random() % shape.length] =
                static_cast<std::uint8_t>(random() % shape.values);
    }
    SymbolPopulation symbols;
    for (const auto& individual : bytes) {
        symbols.emplace_back(individual.begin(), individual.end());
        // The mapping is one-to-one, 0 to 2^40 and 1 to 2^40 + 1000003, so entropies and distinct
        // counts must not change.
        for (auto& gene : symbols.back())
            gene = gene * 1'000'003 + (1ULL << 40);
    }
    return {std::move(bytes), std::move(symbols)};
}

class ShapesAndBases : public testing::TestWithParam<std::tuple<TShape, double>> {};

INSTANTIATE_TEST_SUITE_P(Loci, ShapesAndBases,
                         testing::Combine(testing::ValuesIn(shapes),
                                          testing::Values(2.0, std::exp(1.0), 10.0)),
                         [](const auto& info) {
                             // Test names must be unique within a suite; any base other than 2 and
                             // 10 is named "e", so a further base needs its own branch here.
                             const double base = std::get<1>(info.param);
                             return support::testName(std::get<0>(info.param).why) + "_base_" +
                                    (base == 2    ? "2"
                                     : base == 10 ? "10"
                                                  : "e");
                         });

TEST_P(ShapesAndBases, EntropiesMatchBruteForce) {
    const auto& [shape, base] = GetParam();
    const auto [bytes, symbols] = populationOf(shape);
    const std::vector<double> expected = bruteForceEntropies(bytes, base);
    const std::vector<double> ofBytes = diversity::locusEntropies(bytes, base);
    ASSERT_EQ(ofBytes.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(ofBytes[k], expected[k], 1e-12) << "locus " << k;
    // Compared exactly, unlike the recount above, which may add its terms in another order and
    // round differently.
    EXPECT_EQ(diversity::locusEntropies(symbols, base), ofBytes);
    double mean = 0;
    for (const double entropy : ofBytes)
        mean += entropy / static_cast<double>(ofBytes.size());
    EXPECT_NEAR(diversity::meanLocusEntropy(symbols, base), mean, 1e-12);
}

class Shapes : public testing::TestWithParam<TShape> {};

INSTANTIATE_TEST_SUITE_P(Loci, Shapes, testing::ValuesIn(shapes), support::NamedByWhy());

TEST_P(Shapes, DistinctIndividualsMatchBruteForce) {
    const auto [bytes, symbols] = populationOf(GetParam());
    EXPECT_EQ(diversity::distinctIndividuals(bytes), bruteForceDistinct(bytes));
    EXPECT_EQ(diversity::distinctIndividuals(symbols), bruteForceDistinct(bytes));
}

TEST(Loci, WorkedExamplesAndEdges) {
    // Locus 0 all equal; locus 1 half and half; locus 2 four values.
    const Population four = {{'a', 'x', '1'}, {'a', 'x', '2'}, {'a', 'y', '3'}, {'a', 'y', '4'}};
    // With the default base, locus 1 gives 2 x 0.5 x 1 = 1 and locus 2 gives 4 x 0.25 x 2 = 2;
    // base 4 below halves each.
    EXPECT_EQ(diversity::locusEntropies(four), (std::vector<double>{0, 1, 2}));
    EXPECT_DOUBLE_EQ(diversity::meanLocusEntropy(four), 1.0);
    EXPECT_EQ(diversity::locusEntropies(four, 4), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(diversity::distinctIndividuals(four), 4u);
    // Lengths may differ for distinct individuals: a prefix is another individual.
    EXPECT_EQ(diversity::distinctIndividuals(Population{{1, 2}, {1}, {1, 2}, {}, {}}), 3u);
    EXPECT_EQ(diversity::distinctIndividuals(SymbolPopulation{}), 0u);
    EXPECT_EQ(diversity::locusEntropies(Population{}), std::vector<double>{});
    EXPECT_TRUE(std::isnan(diversity::meanLocusEntropy(Population{})));
    // Two individuals without genes have no locus to average over, just like an empty population.
    EXPECT_TRUE(std::isnan(diversity::meanLocusEntropy(SymbolPopulation{{}, {}})));
}

TEST(Loci, RefusalsSayWhatIsWrong) {
    const SymbolPopulation ragged = {{1, 2, 3}, {1, 2, 3}, {4, 5}};
    try {
        (void)diversity::locusEntropies(ragged);
        // Without this, a call that throws nothing would pass the test unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "individual 2 has 2 genes and individual 0 has 3; the entropy "
                                   "of each locus needs individuals of one length");
    }
}

struct TBadBase {
    const char* why;
    double base;
};

class BadBases : public testing::TestWithParam<TBadBase> {};

// The logarithm of each of these is zero, infinite or not a number, so none can serve as a
// divisor.
INSTANTIATE_TEST_SUITE_P(Loci, BadBases,
                         testing::Values(TBadBase{"one", 1.0}, TBadBase{"zero", 0.0},
                                         TBadBase{"negative", -2.0},
                                         TBadBase{"not a number", std::nan("")},
                                         TBadBase{"infinite", HUGE_VAL}),
                         support::NamedByWhy());

TEST_P(BadBases, AreRefused) {
    // One individual with one gene is valid input, which leaves the base as the reason to throw.
    EXPECT_THROW((void)diversity::meanLocusEntropy(Population{{1}}, GetParam().base),
                 std::invalid_argument);
}

} // namespace
