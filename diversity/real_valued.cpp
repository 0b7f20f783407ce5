#include "diversity/real_valued.h"

#include "diversity/parallel.h"
#include "diversity/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace diversity {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

const double* individualAt(const TRealPopulation& population, std::size_t i) {
    return population.genes.data() + i * population.loci;
}

// Meant for genes that are not finite. NaN has to be tested first: it compares false with 0 and
// would otherwise be shown as "-inf".
std::string shown(double gene) {
    if (std::isnan(gene))
        return "nan";
    return gene > 0 ? "inf" : "-inf";
}

// Each locus's mean gene.
std::vector<double> centroidOf(const TRealPopulation& population) {
    std::vector<double> centroid(population.loci, 0.0);
    for (std::size_t i = 0; i < population.individuals; ++i) {
        const double* genes = individualAt(population, i);
        for (std::size_t k = 0; k < population.loci; ++k)
            centroid[k] += genes[k];
    }
    // Needs at least one individual, which the public measures ensure before they get here; with
    // none, each mean would be 0 / 0.
    for (double& sum : centroid)
        sum /= static_cast<double>(population.individuals);
    return centroid;
}

// The squared Euclidean distance of each individual to the centroid.
std::vector<double> squaredDistancesToCentroid(const TRealPopulation& population) {
    const std::vector<double> centroid = centroidOf(population);
    std::vector<double> squared(population.individuals, 0.0);
    for (std::size_t i = 0; i < population.individuals; ++i) {
        const double* genes = individualAt(population, i);
        double sum = 0;
        for (std::size_t k = 0; k < population.loci; ++k) {
            const double offset = genes[k] - centroid[k];
            sum += offset * offset;
        }
        squared[i] = sum;
    }
    return squared;
}

double sumOf(const std::vector<double>& terms) {
    double sum = 0;
    for (const double term : terms)
        sum += term;
    return sum;
}

// Multiplies as doubles, so a large count cannot wrap around. Callers pass at least 2, which keeps
// this divisor at 1 or more.
double pairsOf(std::size_t individuals) {
    const auto n = static_cast<double>(individuals);
    return n * (n - 1) / 2;
}

// The sum over all unordered pairs of |x_i - x_j| for one locus's genes, from their sorted
// order: the gap between the m-th and the (m + 1)-th smallest lies between m + 1 genes below
// and N - m - 1 above, so it counts that many times. All terms are positive: no cancellation.
double sumOfAbsoluteDifferences(std::vector<double>& genes) {
    // Reorders the caller's vector. For genes 4, 1, 2 the sorted gaps are 1 and 2, weighted 1 * 2
    // and 2 * 1, giving 6, the same as 3 + 2 + 1 over the pairs.
    std::sort(genes.begin(), genes.end());
    const std::size_t n = genes.size();
    double sum = 0;
    // Written as m + 1 < n because n - 1 would wrap around for an empty vector.
    for (std::size_t m = 0; m + 1 < n; ++m)
        sum += (genes[m + 1] - genes[m]) *
               (static_cast<double>(m + 1) * static_cast<double>(n - m - 1));
    return sum;
}

// Genes per thread started to sort the loci: below, a thread costs more than it shares
// (measured: at 1,000 genes two threads take five times as long as one, at 10,000 half).
constexpr std::uint64_t manhattanGenesPerThread = 4096;

double meanManhattanDistance(const TRealPopulation& population, unsigned threads) {
    std::vector<double> ofLocus(population.loci, 0.0);
    detail::forEachTask(
        population.loci,
        threadsForWork(threads, std::uint64_t{population.individuals} * population.loci,
                       manhattanGenesPerThread),
        [&] { return std::vector<double>(population.individuals); },
        [&](std::size_t k, std::vector<double>& genes) {
            for (std::size_t i = 0; i < population.individuals; ++i)
                genes[i] = individualAt(population, i)[k];
            ofLocus[k] = sumOfAbsoluteDifferences(genes);
        });
    return sumOf(ofLocus) / pairsOf(population.individuals);
}

using TFourDoubles [[gnu::vector_size(32)]] = double;

// The Euclidean distance of two individuals of `loci` genes: four running sums of squares, one
// per lane, added together at the end, then the genes left over.
[[gnu::always_inline]] inline double euclidean(const double* a, const double* b, std::size_t loci) {
    TFourDoubles sums = {0, 0, 0, 0};
    std::size_t k = 0;
    // With 10 loci, two rounds take genes 0 to 7 and the loop below takes genes 8 and 9.
    for (; k + 4 <= loci; k += 4) {
        TFourDoubles x;
        TFourDoubles y;
        // Copied rather than read through a vector pointer, since a row may start at an address
        // that is not a multiple of 32 bytes.
        std::memcpy(&x, a + k, sizeof x);
        std::memcpy(&y, b + k, sizeof y);
        const TFourDoubles difference = x - y;
        sums += difference * difference;
    }
    // This grouping is part of the result: floating-point sums round, so adding in another order
    // could change the last digits.
    double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    for (; k < loci; ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(sum);
}

// The sum of the distances of individual i to every later one.
PARVEX_VECTOR_CLONES double sumOfLaterDistances(const TRealPopulation& population, std::size_t i) {
    const double* a = individualAt(population, i);
    double sum = 0;
    // Starting after i counts each pair once and leaves out the distance of i to itself. The last
    // individual adds 0.
    for (std::size_t j = i + 1; j < population.individuals; ++j)
        sum += euclidean(a, individualAt(population, j), population.loci);
    return sum;
}

// Genes of pairs (pairs x loci) per thread started: below, a thread costs more than it shares
// (measured: two threads gain nothing at 800,000, a tenth at 4.5 million, a third at 5
// million).
constexpr std::uint64_t euclideanPairGenesPerThread = 2'000'000;

double meanEuclideanDistance(const TRealPopulation& population, unsigned threads) {
    std::vector<double> ofRow(population.individuals, 0.0);
    const std::uint64_t n = population.individuals;
    detail::forEachTask(
        population.individuals,
        threadsForWork(threads, n * (n - 1) / 2 * population.loci, euclideanPairGenesPerThread),
        [] { return 0; },
        [&](std::size_t i, int) { ofRow[i] = sumOfLaterDistances(population, i); });
    return sumOf(ofRow) / pairsOf(population.individuals);
}

} // namespace

void requireFiniteGenes(const TRealPopulation& population) {
    // Must come before any indexing: the helpers compute positions from individuals and loci, not
    // from the size of the span.
    if (population.genes.size() != population.individuals * population.loci)
        throw std::invalid_argument(std::to_string(population.genes.size()) + " genes are not " +
                                    std::to_string(population.individuals) + " individuals of " +
                                    std::to_string(population.loci) + " loci");
    const auto bad = std::find_if(population.genes.begin(), population.genes.end(),
                                  [](double gene) { return !std::isfinite(gene); });
    if (bad == population.genes.end())
        return;
    // Turns the flat position back into row and column: with 6 loci, position 23 is individual 3,
    // locus 5. A gene was found, so the sizes checked above imply that loci is not 0.
    const auto at = static_cast<std::size_t>(bad - population.genes.begin());
    throw std::invalid_argument("individual " + std::to_string(at / population.loci) + " holds " +
                                shown(*bad) + " at locus " + std::to_string(at % population.loci) +
                                "; real-valued genes must be finite numbers");
}

double momentOfInertia(const TRealPopulation& population) {
    requireFiniteGenes(population);
    if (population.individuals == 0)
        return 0;
    return sumOf(squaredDistancesToCentroid(population));
}

double centroidDistance(const TRealPopulation& population) {
    requireFiniteGenes(population);
    if (population.individuals == 0)
        return notANumber;
    // The root is taken per individual, before the mean. One-locus genes -1, -1 and 2 have squares
    // 1, 1 and 4 around their mean 0, giving (1 + 1 + 2) / 3.
    double sum = 0;
    for (const double squared : squaredDistancesToCentroid(population))
        sum += std::sqrt(squared);
    return sum / static_cast<double>(population.individuals);
}

double meanPairwiseDistance(const TRealPopulation& population, TRealMetric metric,
                            unsigned threads) {
    requireFiniteGenes(population);
    // A single individual has no pairs, and the mean would be 0 / 0.
    if (population.individuals < 2)
        return notANumber;
    return metric == TRealMetric::Manhattan ? meanManhattanDistance(population, threads)
                                            : meanEuclideanDistance(population, threads);
}

} // namespace diversity
