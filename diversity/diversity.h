#pragma once

// Measures of how diverse a population of byte strings is. Pure functions: they read their
// arguments, keep nothing between calls and report no errors (but for texts too long to count).

#include "diversity/suffix_tree.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace diversity {

using Individual = std::vector<std::uint8_t>;
using Population = std::vector<Individual>;

// Joins the individuals when their substrings are counted together, so that no substring
// spans two of them. The same byte inside an individual cuts it there.
inline constexpr std::uint8_t SEPARATOR_BYTE = 0xFF;

// Number of distinct non-empty substrings of `text` that contain no `separator` byte: "abab"
// gives 7 (a, b, ab, ba, aba, bab, abab); "ab", 0xFF, "ab" with separator 0xFF gives 3. The
// empty text gives 0. Exact for any text that fits in memory (the result is a whole number
// below 2^63, which a long double holds exactly); a text too large for memory throws
// std::length_error or std::bad_alloc.
[[nodiscard]] long double countDistinctSubstrings(std::span<const std::uint8_t> text,
                                                  std::uint8_t separator);

// The same on `threads` threads (see ALL_HARDWARE_THREADS): long texts share the passes over
// their suffix array out by ranges. The same result.
[[nodiscard]] long double countDistinctSubstrings(std::span<const std::uint8_t> text,
                                                  std::uint8_t separator, unsigned threads);

// The individuals joined into one text, SEPARATOR_BYTE between each two: the text whose
// distinct substrings are those of the whole population.
[[nodiscard]] Individual joinWithSeparators(const Population& population);

// The two counts behind the substring diversity.
struct TSubstringCounts {
    // Distinct substrings of the whole population: each found in any individual counts once.
    std::int64_t ofPopulation = 0;
    // The sum over the individuals of the distinct substrings of each one alone.
    std::int64_t sumOfIndividuals = 0;

    friend bool operator==(const TSubstringCounts&, const TSubstringCounts&) = default;
};

// `threads` is how many threads a computation may use; 0 means one per hardware thread (see
// resolvedThreads). A small computation uses fewer, where starting a thread would cost more
// than it shares. Results never depend on it.
inline constexpr unsigned ALL_HARDWARE_THREADS = 0;

// Counts the population's distinct substrings (its individuals joined by SEPARATOR_BYTE) and
// those of each individual. With more than one thread, the individuals are counted beside the
// count of the joined text.
[[nodiscard]] TSubstringCounts countPopulationSubstrings(const Population& population,
                                                         unsigned threads = 1);

// N x D(all) / (D(individual 1) + ... + D(individual N)), where D counts distinct substrings
// and D(all) counts every substring found in any individual once: 1 when all individuals are
// equal, N when no two share a byte. A quiet NaN when the denominator is 0, which happens only
// for an empty population or one whose individuals hold nothing but SEPARATOR_BYTE.
// Single-threaded, as the window calls it.
[[nodiscard]] double substringDiversity(const Population& population);
// The same on `threads` threads (see ALL_HARDWARE_THREADS); the same result.
[[nodiscard]] double substringDiversity(const Population& population, unsigned threads);
// The same from counts already taken, for a population of `individuals` individuals.
[[nodiscard]] double substringDiversity(std::size_t individuals, const TSubstringCounts& counts);

// 1 - |S(a) and S(b)| / |S(a) or S(b)|, the Jaccard distance between the sets of distinct
// substrings of a and b: 0 for equal individuals, 1 when they share no byte, 0 for two that
// have no substring at all. |S(a) or S(b)| is the count of a and b joined by SEPARATOR_BYTE.
[[nodiscard]] double substringDistance(const Individual& a, const Individual& b);
// The same from the individuals' own counts, ofA and ofB, already taken (by
// countDistinctSubstrings with SEPARATOR_BYTE): a matrix counts each individual once.
[[nodiscard]] double substringDistance(const Individual& a, std::int64_t ofA, const Individual& b,
                                       std::int64_t ofB);

// Number of positions at which a and b differ; positions past the end of the shorter one all
// count as differences, so the distance is defined for any two individuals and symmetric.
[[nodiscard]] double hammingDistance(const Individual& a, const Individual& b);

// Sum of hammingDistance over all unordered pairs of individuals; 0 for fewer than two.
// O(N x L) for N individuals of at most L bytes: it counts the bytes of each column. Exact:
// the sum is a whole number below 2^53.
[[nodiscard]] double sumPairwiseDistances(const Population& population);

// sumPairwiseDistances / (L x N x N) for N individuals of the common length L, as the window
// shows it, or nothing when the population is empty, its individuals differ in length or all
// are empty.
[[nodiscard]] std::optional<double> nucleotideDiversity(const Population& population);

// The usual estimator of nucleotide diversity, sumPairwiseDistances / (L x N(N - 1) / 2):
// the mean proportion of differing positions over the pairs. Nothing where
// nucleotideDiversity gives nothing, and for fewer than two individuals.
[[nodiscard]] std::optional<double> nucleotideDiversityPerPair(const Population& population);

// Both nucleotide values from one pairwise sum.
struct TNucleotideDiversity {
    std::optional<double> perSquare; // nucleotideDiversity
    std::optional<double> perPair;   // nucleotideDiversityPerPair
};
[[nodiscard]] TNucleotideDiversity nucleotideDiversities(const Population& population);

// Both nucleotide values of `individuals` individuals of the common length `length`, whose
// pairwise Hamming sum is `sum` (a sum over positions, as windows add it up); nothing for no
// individuals or a length of 0.
[[nodiscard]] TNucleotideDiversity nucleotideDiversitiesOf(std::size_t individuals,
                                                           std::size_t length, double sum);

} // namespace diversity
