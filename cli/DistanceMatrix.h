#pragma once

// The pairwise distances of one population's individuals, as CSV or as a PHYLIP distance
// matrix.

#include "diversity/distance_matrix.h"
#include "measurement/Names.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace measure {

using TDistance = diversity::TDistance;

enum class TMatrixFormat {
    // A header of the record names after an empty cell, then per individual its name and its
    // distances.
    Csv,
    // The square distance format of the tree programs: N, then per individual its name and
    // its distances.
    Phylip,
};

inline constexpr TNamed<TMatrixFormat> MATRIX_FORMAT_NAMES[] = {
    {TMatrixFormat::Csv, "csv"},
    {TMatrixFormat::Phylip, "phylip"},
};

// The most individuals each distance is computed for: the matrix grows as N x N.
inline constexpr std::size_t MAX_HAMMING_INDIVIDUALS = 20'000;
inline constexpr std::size_t MAX_SUBSTRING_INDIVIDUALS = 5'000;

// Why the matrix of `population` cannot be computed with `distance` (too many individuals;
// for Hamming, lengths that differ, naming the first record that differs), or an empty text.
[[nodiscard]] std::string matrixRefusal(const diversity::Population& population,
                                        const std::vector<std::string>& names, TDistance distance);

// Computes the matrix on `threads` threads (0: one per hardware thread) and hands its text to
// `write` in order, a block of rows at a time, at full precision (whole numbers as such);
// `rowsDone` is told how many rows are written.
void writeDistanceMatrix(const diversity::Population& population,
                         const std::vector<std::string>& names, TDistance distance,
                         TMatrixFormat format, unsigned threads,
                         const std::function<void(std::string_view)>& write,
                         const std::function<void(std::size_t)>& rowsDone);

// A CSV field: as it is, or quoted with its quotes doubled when it holds a comma, a quote or
// a line break.
[[nodiscard]] std::string csvField(const std::string& field);

// A name as a PHYLIP row starts with it: white space, which ends a name there, becomes '_',
// and names shorter than 10 characters are padded with blanks to 10, the column where strict
// readers expect the distances.
[[nodiscard]] std::string phylipName(const std::string& name);

} // namespace measure
