#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "diversity/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <thread>
#include <vector>

namespace diversity {

namespace {

using detail::onThreads;
using detail::TCountScratch;

bool allOfOneLength(const Population& population) {
    return std::adjacent_find(population.begin(), population.end(),
                              [](const Individual& a, const Individual& b) {
                                  return a.size() != b.size();
                              }) == population.end();
}

// Individuals that one thread takes at a time from those still to count.
constexpr std::size_t individualsPerBatch = 64;

// The threads worth starting: one for the joined text and one per batch of individuals at
// most, and never so many more than the hardware runs at once that starting them would cost
// more than they share (all hardware threads for ALL_HARDWARE_THREADS).
unsigned threadsToUse(unsigned threads, std::size_t individuals) {
    if (threads == 1)
        return 1; // without asking the system how many threads it runs, which takes a call
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t batches = (individuals + individualsPerBatch - 1) / individualsPerBatch;
    const std::size_t ceiling =
        threads == ALL_HARDWARE_THREADS ? hardware : std::min(threads, 4 * hardware);
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min(ceiling, batches + 1)));
}

// The sum of the individuals' own counts, taken by `workers` threads that share the
// individuals out in small batches. Integer sums: the result is the same for any split.
std::int64_t sumOfIndividualCounts(const Population& population, unsigned workers) {
    constexpr std::size_t batch = individualsPerBatch;
    std::atomic<std::size_t> nextBatch{0};
    std::vector<std::int64_t> sums(workers, 0);
    onThreads(workers, [&](unsigned worker) {
        TCountScratch scratch;
        for (std::size_t first = nextBatch.fetch_add(batch); first < population.size();
             first = nextBatch.fetch_add(batch)) {
            const std::size_t last = std::min(first + batch, population.size());
            for (std::size_t i = first; i < last; ++i)
                sums[worker] += detail::countDistinct(population[i], SEPARATOR_BYTE, scratch);
        }
    });
    std::int64_t sum = 0;
    for (std::int64_t part : sums)
        sum += part;
    return sum;
}

// N(N - 1) / 2 pairs less those that agree at each column, where two individuals agree when
// both hold the same byte there or both end before it. The bytes of a block of columns are
// counted in a table, so that the work is one pass over the population.
std::int64_t sumOfDifferences(const Population& population) {
    constexpr std::size_t blockColumns = 2048;
    const std::int64_t individuals = static_cast<std::int64_t>(population.size());
    std::size_t longest = 0;
    for (const Individual& individual : population)
        longest = std::max(longest, individual.size());

    std::vector<std::uint32_t> byteCounts(std::min(longest, blockColumns) * 256);
    std::vector<std::uint32_t> present(std::min(longest, blockColumns));
    std::int64_t differences = 0;
    for (std::size_t first = 0; first < longest; first += blockColumns) {
        const std::size_t columns = std::min(blockColumns, longest - first);
        std::fill_n(byteCounts.begin(), columns * 256, 0);
        std::fill_n(present.begin(), columns, 0);
        std::int64_t agreeing = 0;
        for (const Individual& individual : population) {
            const std::size_t end = std::min(individual.size(), first + columns);
            for (std::size_t column = first; column < end; ++column)
                // Each earlier individual with this byte here agrees with this one.
                agreeing += byteCounts[(column - first) * 256 + individual[column]]++;
            for (std::size_t column = first; column < end; ++column)
                ++present[column - first];
        }
        for (std::size_t column = 0; column < columns; ++column) {
            const std::int64_t absent = individuals - present[column];
            agreeing += absent * (absent - 1) / 2;
        }
        differences +=
            static_cast<std::int64_t>(columns) * individuals * (individuals - 1) / 2 - agreeing;
    }
    return differences;
}

// S x (1 / divisor), the reciprocal and the product in extended precision, rounded once.
double perPosition(double sum, long double divisor) {
    return static_cast<double>(static_cast<long double>(sum) * (1.0L / divisor));
}

} // namespace

TSubstringCounts countPopulationSubstrings(const Population& population, unsigned threads) {
    threads = threadsToUse(threads, population.size());
    const Individual joined = joinWithSeparators(population);
    TSubstringCounts counts;
    if (threads == 1) {
        TCountScratch scratch;
        for (const Individual& individual : population)
            counts.sumOfIndividuals += detail::countDistinct(individual, SEPARATOR_BYTE, scratch);
        counts.ofPopulation = detail::countDistinct(joined, SEPARATOR_BYTE, scratch);
        return counts;
    }
    // The joined text takes the longest by far: one thread counts it while the others count
    // the individuals.
    onThreads(2, [&](unsigned worker) {
        if (worker == 1) {
            TCountScratch scratch;
            counts.ofPopulation = detail::countDistinct(joined, SEPARATOR_BYTE, scratch);
        } else {
            counts.sumOfIndividuals = sumOfIndividualCounts(population, threads - 1);
        }
    });
    return counts;
}

double substringDiversity(std::size_t individuals, const TSubstringCounts& counts) {
    if (counts.sumOfIndividuals == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Both counts are far below 2^53 in the window, so the only rounding is the division's.
    return static_cast<double>(individuals) * static_cast<double>(counts.ofPopulation) /
           static_cast<double>(counts.sumOfIndividuals);
}

double substringDiversity(const Population& population, unsigned threads) {
    return substringDiversity(population.size(), countPopulationSubstrings(population, threads));
}

double substringDiversity(const Population& population) {
    return substringDiversity(population, 1);
}

double substringDistance(const Individual& a, std::int64_t ofA, const Individual& b,
                         std::int64_t ofB) {
    TCountScratch scratch;
    const std::int64_t ofUnion =
        detail::countDistinct(joinWithSeparators({a, b}), SEPARATOR_BYTE, scratch);
    if (ofUnion == 0)
        return 0;
    const std::int64_t ofIntersection = ofA + ofB - ofUnion;
    return 1.0 - static_cast<double>(ofIntersection) / static_cast<double>(ofUnion);
}

double substringDistance(const Individual& a, const Individual& b) {
    TCountScratch scratch;
    return substringDistance(a, detail::countDistinct(a, SEPARATOR_BYTE, scratch), b,
                             detail::countDistinct(b, SEPARATOR_BYTE, scratch));
}

double hammingDistance(const Individual& a, const Individual& b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t differences = std::max(a.size(), b.size()) - shorter;
    for (std::size_t i = 0; i < shorter; ++i)
        differences += a[i] != b[i] ? 1 : 0;
    return static_cast<double>(differences);
}

double sumPairwiseDistances(const Population& population) {
    return static_cast<double>(sumOfDifferences(population));
}

Individual joinWithSeparators(const Population& population) {
    std::size_t length = population.empty() ? 0 : population.size() - 1;
    for (const Individual& individual : population)
        length += individual.size();
    Individual joined;
    joined.reserve(length);
    for (const Individual& individual : population) {
        if (&individual != &population.front())
            joined.push_back(SEPARATOR_BYTE);
        joined.insert(joined.end(), individual.begin(), individual.end());
    }
    return joined;
}

TNucleotideDiversity nucleotideDiversities(const Population& population) {
    // Empty individuals have no position to compare: 0 differences over 0 positions.
    if (population.empty() || population.front().empty() || !allOfOneLength(population))
        return {};
    const double sum = sumPairwiseDistances(population);
    const long double length = static_cast<long double>(population.front().size());
    const long double count = static_cast<long double>(population.size());
    TNucleotideDiversity values;
    values.perSquare = perPosition(sum, length * count * count);
    if (population.size() >= 2)
        values.perPair = perPosition(sum, length * count * (count - 1) / 2);
    return values;
}

std::optional<double> nucleotideDiversity(const Population& population) {
    return nucleotideDiversities(population).perSquare;
}

std::optional<double> nucleotideDiversityPerPair(const Population& population) {
    return nucleotideDiversities(population).perPair;
}

} // namespace diversity
