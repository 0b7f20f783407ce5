/*
 * Checks the distance-based diversity measures for real-valued genes: mean pairwise distance,
 * moment of inertia and centroid distance. Random populations of several shapes are measured
 * through TGenes::view and compared with direct computations over the same genes, with tolerances
 * relative to the expected value. Small cases worked by hand cover populations without
 * individuals, pairs or loci, and a last group expects NaN and infinite genes to be refused with
 * an exact message.
 */
#include "diversity/real_valued.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using diversity::TRealMetric;
using diversity::TRealPopulation;
using support::PrintTo;

// Genes held with the view the measures take.
struct TGenes {
    // Stored individual by individual: the gene of individual i at locus k is at i * loci + k, so
    // the size must be individuals * loci.
    std::vector<double> genes;
    std::size_t individuals, loci;

    TRealPopulation view() const { return {genes, individuals, loci}; }
    double at(std::size_t i, std::size_t k) const { return genes[i * loci + k]; }
};

TGenes randomGenes(std::size_t individuals, std::size_t loci, double offset, std::mt19937& random) {
    // The standard fixes the generator's output but not how this distribution uses it, so the
    // genes can differ between standard libraries. The tests therefore compute what they expect
    // from the genes drawn and hold no stored results.
    std::normal_distribution<double> gene(offset, 3.0);
    TGenes made{std::vector<double>(individuals * loci), individuals, loci};
    for (double& value : made.genes)
        value = gene(random);
    return made;
}

double pairDistance(const TGenes& population, std::size_t i, std::size_t j, TRealMetric metric) {
    double sum = 0;
    for (std::size_t k = 0; k < population.loci; ++k) {
        const double difference = population.at(i, k) - population.at(j, k);
        sum += metric == TRealMetric::Euclidean ? difference * difference : std::abs(difference);
    }
    // The Euclidean root is taken once, over the sum of all loci; Manhattan adds absolute
    // differences and needs none.
    return metric == TRealMetric::Euclidean ? std::sqrt(sum) : sum;
}

// Needs at least two individuals, as the division by the number of pairs would otherwise be 0 / 0.
// The smallest shape below has exactly two.
double bruteForceMean(const TGenes& population, TRealMetric metric) {
    double sum = 0;
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < population.individuals; ++i)
        for (std::size_t j = i + 1; j < population.individuals; ++j, ++pairs)
            sum += pairDistance(population, i, j, metric);
    return sum / static_cast<double>(pairs);
}

// Shapes around the kernel's four genes per step, one individual beside many.
struct TShape {
    const char* why;
    std::size_t individuals, loci;
    double offset; // a common offset, far larger than the spread, tests the precision
};

// In steps of four genes, 1 and 3 loci never fill a step, 4 and 12 divide evenly, and 9 and 17
// leave one gene over. The last shape has 1500 * 1499 / 2 = 1124250 pairs.
const TShape shapes[] = {{"2 x 1", 2, 1, 0},
                         {"7 x 3", 7, 3, 0},
                         {"40 x 4 about 5", 40, 4, 5},
                         {"33 x 9 about a million", 33, 9, 1e6},
                         {"120 x 17 about minus 40", 120, 17, -40},
                         {"1500 x 12 about 3, enough for threads", 1500, 12, 3}};

class ShapesAndMetrics : public testing::TestWithParam<std::tuple<TShape, TRealMetric>> {};

INSTANTIATE_TEST_SUITE_P(
    RealValued, ShapesAndMetrics,
    testing::Combine(testing::ValuesIn(shapes),
                     testing::Values(TRealMetric::Euclidean, TRealMetric::Manhattan)),
    [](const auto& info) {
        // The suffix keeps the names unique, because every shape is run once with each metric.
        return support::testName(std::get<0>(info.param).why) +
               (std::get<1>(info.param) == TRealMetric::Euclidean ? "_Euclidean" : "_Manhattan");
    });

TEST_P(ShapesAndMetrics, MeanPairwiseDistancesMatchEveryPairComputed) {
    const auto& [shape, metric] = GetParam();
    std::mt19937 random(11);
    const TGenes population = randomGenes(shape.individuals, shape.loci, shape.offset, random);
    const double expected = bruteForceMean(population, metric);
    const double one = diversity::meanPairwiseDistance(population.view(), metric, 1);
    // The tolerance scales with the expected mean, which differs widely between shapes and
    // metrics.
    EXPECT_NEAR(one, expected, 1e-12 * expected);
    // Any number of threads adds in the same order.
    EXPECT_EQ(diversity::meanPairwiseDistance(population.view(), metric, 3), one);
}

// These measures take no metric, so this suite runs over the shapes alone.
class Shapes : public testing::TestWithParam<TShape> {};

INSTANTIATE_TEST_SUITE_P(RealValued, Shapes, testing::ValuesIn(shapes), support::NamedByWhy());

// The moment of inertia is also the sum of the squared distances over the pairs, divided by
// N; the centroid distance, the mean of the distances to the mean.
TEST_P(Shapes, InertiaAndCentroidDistanceMatchTheirDefinitions) {
    const TShape& shape = GetParam();
    std::mt19937 random(12);
    const TGenes population = randomGenes(shape.individuals, shape.loci, shape.offset, random);
    double sumOfSquaredPairs = 0;
    for (std::size_t i = 0; i < shape.individuals; ++i)
        for (std::size_t j = i + 1; j < shape.individuals; ++j)
            sumOfSquaredPairs +=
                std::pow(pairDistance(population, i, j, TRealMetric::Euclidean), 2);
    const double inertia = sumOfSquaredPairs / static_cast<double>(shape.individuals);
    // Pairwise differences lose nothing to the offset; the relative error allowed is what
    // a centroid of 1e6 leaves in a spread of 3.
    const double tolerance = shape.offset == 1e6 ? 1e-8 : 1e-11;
    EXPECT_NEAR(diversity::momentOfInertia(population.view()), inertia, tolerance * inertia);

    std::vector<double> centroid(shape.loci, 0);
    for (std::size_t i = 0; i < shape.individuals; ++i)
        for (std::size_t k = 0; k < shape.loci; ++k)
            centroid[k] += population.at(i, k) / static_cast<double>(shape.individuals);
    double sumOfDistances = 0;
    for (std::size_t i = 0; i < shape.individuals; ++i) {
        double squared = 0;
        for (std::size_t k = 0; k < shape.loci; ++k)
            squared += std::pow(population.at(i, k) - centroid[k], 2);
        // The root is taken for each individual before adding, because the measure is a mean of
        // distances and not the root of a mean square.
        sumOfDistances += std::sqrt(squared);
    }
    const double meanDistance = sumOfDistances / static_cast<double>(shape.individuals);
    EXPECT_NEAR(diversity::centroidDistance(population.view()), meanDistance,
                tolerance * meanDistance);
}

TEST(RealValued, WorkedExamplesAndEdges) {
    // The corners of a unit square: centroid (0.5, 0.5), each corner at sqrt(0.5) from it;
    // four sides of 1 and two diagonals of sqrt(2) (Manhattan 2).
    const TGenes square{{0, 0, 1, 0, 0, 1, 1, 1}, 4, 2};
    // Four corners at a squared distance of 0.5 add up to 2. The route over pairs agrees: four
    // sides of 1 and two squared diagonals of 2 make 8, divided by 4 individuals.
    EXPECT_DOUBLE_EQ(diversity::momentOfInertia(square.view()), 2.0);
    EXPECT_DOUBLE_EQ(diversity::centroidDistance(square.view()), std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(diversity::meanPairwiseDistance(square.view(), TRealMetric::Euclidean),
                     (4 + 2 * std::sqrt(2.0)) / 6);
    EXPECT_DOUBLE_EQ(diversity::meanPairwiseDistance(square.view(), TRealMetric::Manhattan),
                     8.0 / 6);

    const TGenes one{{1.5, -2}, 1, 2};
    EXPECT_EQ(diversity::momentOfInertia(one.view()), 0.0);
    EXPECT_EQ(diversity::centroidDistance(one.view()), 0.0);
    // One individual has no pairs, so the mean is NaN. It has to be tested with isnan, as NaN
    // equals nothing, not even itself.
    EXPECT_TRUE(std::isnan(diversity::meanPairwiseDistance(one.view(), TRealMetric::Euclidean)));
    const TGenes none{{}, 0, 3};
    EXPECT_EQ(diversity::momentOfInertia(none.view()), 0.0);
    // The centroid distance is a mean over individuals and has no value without them, while the
    // inertia above is a sum and is 0 when empty.
    EXPECT_TRUE(std::isnan(diversity::centroidDistance(none.view())));
    // Five individuals without loci still form 10 pairs, each at distance 0, so the mean is 0 and
    // not NaN.
    const TGenes noLoci{{}, 5, 0};
    EXPECT_EQ(diversity::meanPairwiseDistance(noLoci.view(), TRealMetric::Manhattan), 0.0);
    EXPECT_EQ(diversity::meanPairwiseDistance(noLoci.view(), TRealMetric::Euclidean), 0.0);
}

struct TNoNumber {
    const char* why;
    double gene;
    const char* message;
};

class GenesThatAreNoNumbers : public testing::TestWithParam<TNoNumber> {};

INSTANTIATE_TEST_SUITE_P(
    RealValued, GenesThatAreNoNumbers,
    testing::Values(
        TNoNumber{"nan", std::nan(""),
                  "individual 2 holds nan at locus 1; real-valued genes must be finite numbers"},
        TNoNumber{"inf", INFINITY,
                  "individual 2 holds inf at locus 1; real-valued genes must be finite numbers"},
        TNoNumber{"minus inf", -INFINITY,
                  "individual 2 holds -inf at locus 1; real-valued genes must be finite numbers"}),
    support::NamedByWhy());

TEST_P(GenesThatAreNoNumbers, AreNamedByEveryMeasure) {
    const TNoNumber& test = GetParam();
    TGenes population{std::vector<double>(12, 1.0), 4, 3};
    // Index 7 is individual 2, locus 1, both counted from zero as in the expected messages.
    population.genes[2 * 3 + 1] = test.gene;
    // This gene is at a lower locus but in a later individual, so the message must follow the
    // order of individuals first.
    population.genes[3 * 3 + 0] = test.gene; // only the first is named
    const std::function<void()> measures[] = {
        [&] { (void)diversity::momentOfInertia(population.view()); },
        [&] { (void)diversity::centroidDistance(population.view()); },
        [&] { (void)diversity::meanPairwiseDistance(population.view(), TRealMetric::Euclidean); },
        [&] { (void)diversity::meanPairwiseDistance(population.view(), TRealMetric::Manhattan); },
    };
    for (const auto& measure : measures) {
        try {
            measure();
            // Reached only if the measure did not throw. It records the failure and lets the loop
            // go on to the other measures.
            ADD_FAILURE() << "no error for " << test.message;
        } catch (const std::invalid_argument& error) {
            // Compares the characters of the whole message, not the pointers. An exception of
            // another type is not caught here and fails the test.
            EXPECT_STREQ(error.what(), test.message);
        }
    }
}

} // namespace
