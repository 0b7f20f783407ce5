#pragma once

// What the measures of pairs share, for rows of bytes and rows of renumbered symbols alike: the
// Hamming and Jaccard distances of a pair, the pairwise Hamming sum and the nucleotide values
// made from it.

#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace diversity::detail {

// The length of the longest individual; 0 for none.
template <class Individuals> std::size_t longestOf(const Individuals& population) {
    std::size_t longest = 0;
    for (const auto& individual : population)
        longest = std::max(longest, individual.size());
    return longest;
}

// Whether all individuals have one length; true for none.
template <class Individuals> bool allOfOneLength(const Individuals& population) {
    return std::adjacent_find(population.begin(), population.end(),
                              [](const auto& a, const auto& b) { return a.size() != b.size(); }) ==
           population.end();
}

// 1 - |S(a) and S(b)| / |S(a) or S(b)| from the counts of a's, b's and both's distinct
// substrings; 0 when neither has a substring.
inline double jaccardDistance(std::int64_t ofA, std::int64_t ofB, std::int64_t ofUnion) {
    if (ofUnion == 0)
        return 0;
    const std::int64_t ofIntersection = ofA + ofB - ofUnion;
    return 1.0 - static_cast<double>(ofIntersection) / static_cast<double>(ofUnion);
}

// The positions at which a and b differ, each past the end of the shorter one included, as a
// Count.
template <class Count, class Individual>
Count differingPositions(const Individual& a, const Individual& b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    auto differences = static_cast<Count>(std::max(a.size(), b.size()) - shorter);
    for (std::size_t i = 0; i < shorter; ++i)
        differences += a[i] != b[i] ? 1 : 0;
    return differences;
}

// The same as a double: the Hamming distance of a and b.
template <class Individual> double hammingDistanceOf(const Individual& a, const Individual& b) {
    return static_cast<double>(differingPositions<std::size_t>(a, b));
}

// N(N - 1) / 2 pairs less those that agree at each column, where two rows agree when both hold
// the same value there or both end before it; every value is below `alphabet`. The values of a
// block of columns are counted in a table, so that the work is one pass over the rows.
template <class Value>
std::int64_t sumOfDifferences(std::span<const std::span<const Value>> rows, std::size_t alphabet) {
    // A table of about 2 MiB: 2,048 columns of bytes, one column of a large alphabet.
    const std::size_t tableEntries = std::max<std::size_t>(alphabet, 2048 * 256);
    const std::size_t blockColumns = std::max<std::size_t>(1, tableEntries / alphabet);
    const std::int64_t individuals = static_cast<std::int64_t>(rows.size());
    std::size_t longest = 0;
    for (const std::span<const Value> row : rows)
        longest = std::max(longest, row.size());

    std::vector<std::uint32_t> counts(std::min(longest, blockColumns) * alphabet);
    std::vector<std::uint32_t> present(std::min(longest, blockColumns));
    std::int64_t differences = 0;
    for (std::size_t first = 0; first < longest; first += blockColumns) {
        const std::size_t columns = std::min(blockColumns, longest - first);
        std::fill_n(present.begin(), columns, 0);
        std::int64_t agreeing = 0;
        for (const std::span<const Value> row : rows) {
            const std::size_t end = std::min(row.size(), first + columns);
            for (std::size_t column = first; column < end; ++column)
                // Each earlier row with this value here agrees with this one.
                agreeing += counts[(column - first) * alphabet + row[column]]++;
            for (std::size_t column = first; column < end; ++column)
                ++present[column - first];
        }
        for (std::size_t column = 0; column < columns; ++column) {
            const std::int64_t absent = individuals - present[column];
            agreeing += absent * (absent - 1) / 2;
        }
        differences +=
            static_cast<std::int64_t>(columns) * individuals * (individuals - 1) / 2 - agreeing;
        // Clearing what the rows touched costs less than clearing a large alphabet's table.
        if (columns * alphabet <= rows.size() * columns) {
            std::fill_n(counts.begin(), columns * alphabet, 0);
        } else {
            for (const std::span<const Value> row : rows)
                for (std::size_t column = first; column < std::min(row.size(), first + columns);
                     ++column)
                    counts[(column - first) * alphabet + row[column]] = 0;
        }
    }
    return differences;
}

// Both nucleotide values of a population of bytes or of symbols: nothing when it is empty, its
// individuals differ in length or all are empty.
template <class Individuals>
TNucleotideDiversity nucleotideDiversitiesOfPopulation(const Individuals& population) {
    if (population.empty() || !allOfOneLength(population))
        return {};
    return nucleotideDiversitiesOf(population.size(), population.front().size(),
                                   sumPairwiseDistances(population));
}

} // namespace diversity::detail
