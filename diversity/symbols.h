#pragma once

// The measures of diversity.h for individuals of symbols of any alphabet: the integer genes of a
// genetic algorithm, a permutation of a thousand cities. Symbols are compared as whole values,
// and a population's alphabet is the set of values its individuals hold. Unlike the byte
// measures, no symbol cuts an individual: the individuals are joined, when their substrings are
// counted together, by a value that none of them holds.

#include "diversity/diversity.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace diversity {

using Symbol = std::uint64_t;
using SymbolIndividual = std::vector<Symbol>;
using SymbolPopulation = std::vector<SymbolIndividual>;

// The same population over bytes when it holds at most 255 distinct symbols: each symbol
// becomes a byte below SEPARATOR_BYTE, equal symbols the same byte, so that every measure gives
// the same value on both. Symbols that are all below 255 keep their values. Nothing when the
// population holds more than 255 distinct symbols.
[[nodiscard]] std::optional<Population> renumberOntoBytes(const SymbolPopulation& population);

// The two counts behind the substring diversity: the distinct substrings of the whole
// population, each found in any individual counted once, and the sum over the individuals of
// each one's own. With more than one thread, the individuals are counted beside the whole.
[[nodiscard]] TSubstringCounts countPopulationSubstrings(const SymbolPopulation& population,
                                                         unsigned threads = 1);

// The first of those counts alone, countPopulationSubstrings(population).ofPopulation, without
// counting each individual: the distinct substrings of the individuals joined by a symbol that
// none of them holds.
[[nodiscard]] std::int64_t countJoinedSubstrings(const SymbolPopulation& population);

// N x D(all) / (D(individual 1) + ... + D(individual N)), as for bytes: 1 when all individuals
// are equal, N when no two share a symbol; a quiet NaN when the population is empty or all its
// individuals are. Results never depend on `threads` (see ALL_HARDWARE_THREADS).
[[nodiscard]] double substringDiversity(const SymbolPopulation& population, unsigned threads = 1);

// Sum over all unordered pairs of the positions at which the two differ, positions past the end
// of the shorter one counting as differences; 0 for fewer than two individuals.
[[nodiscard]] double sumPairwiseDistances(const SymbolPopulation& population);

// The nucleotide diversity as the window shows it and the usual per-pair estimator, nothing
// where diversity.h's give nothing (individuals of different lengths, empty ones).
[[nodiscard]] TNucleotideDiversity nucleotideDiversities(const SymbolPopulation& population);
[[nodiscard]] std::optional<double> nucleotideDiversity(const SymbolPopulation& population);
[[nodiscard]] std::optional<double> nucleotideDiversityPerPair(const SymbolPopulation& population);

} // namespace diversity
