#include "diversity/diversity.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace diversity {

namespace {

// The count is a whole number well inside 64 bits, so the conversion is exact.
std::int64_t distinctSubstrings(std::span<const std::uint8_t> text) {
    return static_cast<std::int64_t>(countDistinctSubstrings(text, SEPARATOR_BYTE));
}

Individual joinWithSeparators(const Population& population) {
    Individual joined;
    for (const Individual& individual : population) {
        joined.insert(joined.end(), individual.begin(), individual.end());
        joined.push_back(SEPARATOR_BYTE);
    }
    if (!joined.empty())
        joined.pop_back();
    return joined;
}

bool allOfOneLength(const Population& population) {
    return std::adjacent_find(population.begin(), population.end(),
                              [](const Individual& a, const Individual& b) {
                                  return a.size() != b.size();
                              }) == population.end();
}

// S x (1 / divisor), the reciprocal and the product in extended precision, rounded once.
double perPosition(double sum, long double divisor) {
    return static_cast<double>(static_cast<long double>(sum) * (1.0L / divisor));
}

} // namespace

TSubstringCounts countPopulationSubstrings(const Population& population, unsigned /*threads*/) {
    TSubstringCounts counts;
    for (const Individual& individual : population)
        counts.sumOfIndividuals += distinctSubstrings(individual);
    counts.ofPopulation = distinctSubstrings(joinWithSeparators(population));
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

double substringDistance(const Individual& a, const Individual& b) {
    const std::int64_t ofUnion = distinctSubstrings(joinWithSeparators({a, b}));
    if (ofUnion == 0)
        return 0;
    const std::int64_t ofIntersection = distinctSubstrings(a) + distinctSubstrings(b) - ofUnion;
    return 1.0 - static_cast<double>(ofIntersection) / static_cast<double>(ofUnion);
}

double hammingDistance(const Individual& a, const Individual& b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t differences = std::max(a.size(), b.size()) - shorter;
    for (std::size_t i = 0; i < shorter; ++i)
        differences += a[i] != b[i] ? 1 : 0;
    return static_cast<double>(differences);
}

double sumPairwiseDistances(const Population& population) {
    double sum = 0;
    for (std::size_t i = 0; i < population.size(); ++i)
        for (std::size_t j = i + 1; j < population.size(); ++j)
            sum += hammingDistance(population[i], population[j]);
    return sum;
}

std::optional<double> nucleotideDiversity(const Population& population) {
    // Empty individuals have no position to compare: 0 differences over 0 positions.
    if (population.empty() || population.front().empty() || !allOfOneLength(population))
        return std::nullopt;
    const long double length = static_cast<long double>(population.front().size());
    const long double count = static_cast<long double>(population.size());
    return perPosition(sumPairwiseDistances(population), length * count * count);
}

std::optional<double> nucleotideDiversityPerPair(const Population& population) {
    if (population.size() < 2 || population.front().empty() || !allOfOneLength(population))
        return std::nullopt;
    const long double length = static_cast<long double>(population.front().size());
    const long double count = static_cast<long double>(population.size());
    return perPosition(sumPairwiseDistances(population), length * count * (count - 1) / 2);
}

} // namespace diversity
