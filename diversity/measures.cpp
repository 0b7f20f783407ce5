/*
 * Computes the diversity and distance measures for populations of bytes, leaving the counting to
 * the templates in `detail`. Substring measures join the individuals with a separator and count
 * distinct substrings of the joined text, so that one found in several individuals counts once and
 * none spans two. Hamming and nucleotide measures compare individuals position by position, the
 * nucleotide values being the pairwise sum scaled by `nucleotideDiversitiesOf`.
 */
#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "diversity/pairwise.h"
#include "diversity/parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace diversity {

namespace {

using detail::TCountScratch;

// S x (1 / divisor), the reciprocal and the product in extended precision, rounded once.
double perPosition(double sum, long double divisor) {
    return static_cast<double>(static_cast<long double>(sum) * (1.0L / divisor));
}

} // namespace

TSubstringCounts countPopulationSubstrings(const Population& population, unsigned threads) {
    const Individual joined = joinWithSeparators(population);
    // Both callbacks capture by reference and may run at once on different threads, each with its
    // own scratch. That works because every thread has ended before this call returns, while
    // `joined` is still alive.
    return detail::countJoinedAndIndividuals<TCountScratch>(
        population.size(), joined.size(), threads, detail::countsOnSuffixArray(joined.size()),
        [&](TCountScratch& scratch, unsigned joinedThreads) {
            return detail::countDistinct(joined, SEPARATOR_BYTE, scratch, joinedThreads);
        },
        [&](std::size_t i, TCountScratch& scratch) {
            return detail::countDistinct(population[i], SEPARATOR_BYTE, scratch);
        });
}

// The mean count per individual divides the population's count: for AB and AC the counts are 5 (A,
// B, C, AB, AC) and 3 + 3, giving 2 x 5 / 6 = 1.67. Identical individuals give 1.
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

// `ofA` and `ofB` must be the distinct counts of `a` and `b` themselves, as the intersection is
// derived from them. For AB and AC, 3 + 3 - 5 = 1 shared substring gives 1 - 1/5 = 0.8.
double substringDistance(const Individual& a, std::int64_t ofA, const Individual& b,
                         std::int64_t ofB) {
    TCountScratch scratch;
    return detail::jaccardDistance(
        ofA, ofB, detail::countDistinct(joinWithSeparators({a, b}), SEPARATOR_BYTE, scratch));
}

double substringDistance(const Individual& a, const Individual& b) {
    TCountScratch scratch;
    return substringDistance(a, detail::countDistinct(a, SEPARATOR_BYTE, scratch), b,
                             detail::countDistinct(b, SEPARATOR_BYTE, scratch));
}

double hammingDistance(const Individual& a, const Individual& b) {
    return detail::hammingDistanceOf(a, b);
}

double sumPairwiseDistances(const Population& population) {
    // Views only, so no individual is copied.
    const std::vector<std::span<const std::uint8_t>> rows(population.begin(), population.end());
    return static_cast<double>(detail::sumOfDifferences<std::uint8_t>(rows, 256));
}

Individual joinWithSeparators(const Population& population) {
    // Without the test, an empty population would wrap the unsigned size.
    std::size_t length = population.empty() ? 0 : population.size() - 1;
    for (const Individual& individual : population)
        length += individual.size();
    Individual joined;
    joined.reserve(length);
    for (const Individual& individual : population) {
        // Compared by address, so a later individual equal to the first still gets its separator.
        if (&individual != &population.front())
            joined.push_back(SEPARATOR_BYTE);
        joined.insert(joined.end(), individual.begin(), individual.end());
    }
    return joined;
}

TNucleotideDiversity nucleotideDiversitiesOf(std::size_t individuals, std::size_t length,
                                             double sum) {
    // Empty individuals have no position to compare: 0 differences over 0 positions.
    if (individuals == 0 || length == 0)
        return {};
    // Converted before multiplying, so that length x N x N can't overflow an integer.
    const auto positions = static_cast<long double>(length);
    const auto count = static_cast<long double>(individuals);
    TNucleotideDiversity values;
    values.perSquare = perPosition(sum, positions * count * count);
    // A single individual would make this divisor 0. With N = 2, length 4 and sum 1, perSquare is
    // 1/16 and perPair 1/4.
    if (individuals >= 2)
        values.perPair = perPosition(sum, positions * count * (count - 1) / 2);
    return values;
}

TNucleotideDiversity nucleotideDiversities(const Population& population) {
    return detail::nucleotideDiversitiesOfPopulation(population);
}

std::optional<double> nucleotideDiversity(const Population& population) {
    return nucleotideDiversities(population).perSquare;
}

std::optional<double> nucleotideDiversityPerPair(const Population& population) {
    return nucleotideDiversities(population).perPair;
}

} // namespace diversity
