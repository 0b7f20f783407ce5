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

// Number of distinct non-empty substrings of `text` that contain no `separator` byte, counted
// with a suffix tree: "abab" gives 7 (a, b, ab, ba, aba, bab, abab); "ab", 0xFF, "ab" with
// separator 0xFF gives 3. The empty text gives 0. Exact for every text up to MAX_TEXT_LENGTH
// bytes; longer texts throw std::length_error.
[[nodiscard]] long double countDistinctSubstrings(std::span<const std::uint8_t> text,
                                                  std::uint8_t separator);

// N x D(all) / (D(individual 1) + ... + D(individual N)), where D counts distinct substrings
// and D(all) counts every substring found in any individual once: 1 when all individuals are
// equal, N when no two share a byte. A quiet NaN when the denominator is 0, which happens only
// for an empty population or one whose individuals hold nothing but SEPARATOR_BYTE.
[[nodiscard]] double substringDiversity(const Population& population);

// Number of positions at which a and b differ; positions past the end of the shorter one all
// count as differences, so the distance is defined for any two individuals and symmetric.
[[nodiscard]] double hammingDistance(const Individual& a, const Individual& b);

// Sum of hammingDistance over all unordered pairs of individuals; 0 for fewer than two.
[[nodiscard]] double sumPairwiseDistances(const Population& population);

// sumPairwiseDistances / (L x N x N) for N individuals of the common length L, or nothing
// when the population is empty, its individuals differ in length or all are empty.
[[nodiscard]] std::optional<double> nucleotideDiversity(const Population& population);

} // namespace diversity
