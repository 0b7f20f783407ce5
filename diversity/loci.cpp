/*
 * Measures a population of discrete genes by the Shannon entropy at each locus and by how many
 * individuals differ. The public overloads for bytes and for symbols forward to shared templates,
 * so both kinds follow the same path. For entropies, the base and the lengths are checked first,
 * then each column is turned into codes, counted and summed, and the mean is taken over those
 * results. Counting distinct individuals is separate and accepts mixed lengths.
 */
#include "diversity/loci.h"

#include "diversity/column_codes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace diversity {

namespace {

// Starting at 1 lets an empty population or a single individual pass without front() being read.
template <class Individuals> void requireOneLength(const Individuals& population) {
    for (std::size_t i = 1; i < population.size(); ++i)
        if (population[i].size() != population.front().size())
            throw std::invalid_argument(
                "individual " + std::to_string(i) + " has " + std::to_string(population[i].size()) +
                " genes and individual 0 has " + std::to_string(population.front().size()) +
                "; the entropy of each locus needs individuals of one length");
}

// A base of 1 would make entropyOf divide by log(1) = 0.
void requireLogarithmBase(double base) {
    if (std::isfinite(base) && base > 0 && base != 1)
        return;
    char shown[32];
    // to_chars writes no terminating zero, so the message is cut at the pointer it returns.
    const auto end = std::to_chars(shown, shown + sizeof shown, base).ptr;
    throw std::invalid_argument("the base of the logarithm must be a finite number above 0 "
                                "other than 1; got " +
                                std::string(shown, end));
}

// -sum of p log p over the counts, p = count / total, in units of log(base).
double entropyOf(const std::vector<std::uint32_t>& counts, std::size_t values, std::size_t total,
                 double base) {
    // Every count below `values` must be above 0, as 0 * log(0) is NaN. Counts 3 and 1 of 4 in
    // base 2 give 0.311 + 0.5 = 0.811.
    double sum = 0;
    for (std::size_t value = 0; value < values; ++value) {
        const double p = static_cast<double>(counts[value]) / static_cast<double>(total);
        sum -= p * std::log(p);
    }
    return sum / std::log(base);
}

template <class Individuals>
std::vector<double> entropiesOf(const Individuals& population, double base) {
    // Checked before the empty return, so a bad base throws even without individuals.
    requireLogarithmBase(base);
    requireOneLength(population);
    if (population.empty())
        return {};
    const std::size_t loci = population.front().size();
    detail::TColumnCodes<Individuals> codes(population.size());
    std::vector<std::uint32_t> counts(population.size(), 0);
    std::vector<double> entropies(loci);
    for (std::size_t locus = 0; locus < loci; ++locus) {
        codes.startColumn();
        for (const auto& individual : population)
            ++counts[codes.code(individual, locus)];
        entropies[locus] = entropyOf(counts, codes.count(), population.size(), base);
        // Only the counters this locus used are cleared, which leaves all of them zero for the
        // next one.
        std::fill_n(counts.begin(), codes.count(), 0);
    }
    return entropies;
}

template <class Individuals> double meanOfEntropies(const Individuals& population, double base) {
    const std::vector<double> entropies = entropiesOf(population, base);
    if (entropies.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (const double entropy : entropies)
        sum += entropy;
    return sum / static_cast<double>(entropies.size());
}

// Seeded with the length and dependent on gene order. Unequal individuals may still collide, so a
// match needs a full comparison.
template <class Individual> std::uint64_t hashOf(const Individual& individual) {
    std::uint64_t hash = individual.size();
    for (const auto gene : individual)
        hash = (hash ^ static_cast<std::uint64_t>(gene)) * 0x9E3779B97F4A7C15ULL + (hash >> 29);
    return hash;
}

template <class Individuals> std::size_t distinctOf(const Individuals& population) {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(population.size());
    for (const auto& individual : population)
        hashes.push_back(hashOf(individual));
    const auto hashAt = [&](std::size_t i) { return static_cast<std::size_t>(hashes[i]); };
    const auto equalAt = [&](std::size_t i, std::size_t j) {
        return population[i] == population[j];
    };
    // The set holds indices, hashed and compared through `hashes` and `population`, so no
    // individual is copied. For A, B, A, index 2 equals index 0 and is not inserted, giving 2.
    std::unordered_set<std::size_t, decltype(hashAt), decltype(equalAt)> seen(population.size(),
                                                                              hashAt, equalAt);
    for (std::size_t i = 0; i < population.size(); ++i)
        seen.insert(i);
    return seen.size();
}

} // namespace

std::vector<double> locusEntropies(const Population& population, double base) {
    return entropiesOf(population, base);
}

std::vector<double> locusEntropies(const SymbolPopulation& population, double base) {
    return entropiesOf(population, base);
}

double meanLocusEntropy(const Population& population, double base) {
    return meanOfEntropies(population, base);
}

double meanLocusEntropy(const SymbolPopulation& population, double base) {
    return meanOfEntropies(population, base);
}

std::size_t distinctIndividuals(const Population& population) {
    return distinctOf(population);
}

std::size_t distinctIndividuals(const SymbolPopulation& population) {
    return distinctOf(population);
}

} // namespace diversity
