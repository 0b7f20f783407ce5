#pragma once

// The pairwise distances of one population's individuals, as CSV.

#include "diversity/diversity.h"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace measure {

enum class TDistance { Hamming, Substring };

// The most individuals each distance is computed for: the matrix grows as N x N, and the
// substring distance builds suffix trees for every pair.
inline constexpr std::size_t MAX_HAMMING_INDIVIDUALS = 20'000;
inline constexpr std::size_t MAX_SUBSTRING_INDIVIDUALS = 5'000;

// Why the matrix of `population` cannot be computed with `distance` (too many individuals;
// for Hamming, lengths that differ, naming the first record that differs), or an empty text.
[[nodiscard]] std::string matrixRefusal(const diversity::Population& population,
                                        const std::vector<std::string>& names, TDistance distance);

// Writes a header line of the record names, then one line of N distances per individual in
// the header's order, at full precision; names are quoted where CSV needs it. Rows are
// computed on `threads` threads (0: one per hardware thread); `rowsDone` is told how many
// rows are written.
void writeDistanceMatrix(std::ostream& out, const diversity::Population& population,
                         const std::vector<std::string>& names, TDistance distance,
                         unsigned threads, const std::function<void(std::size_t)>& rowsDone);

// A CSV field: as it is, or quoted with its quotes doubled when it holds a comma, a quote or
// a line break.
[[nodiscard]] std::string csvField(const std::string& field);

} // namespace measure
