#pragma once

// The statistics population geneticists take of a set of aligned sequences, with missing data
// and case folding, and the sliding windows along an alignment. Pure functions over a
// Population, like the measures of diversity.h.

#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace diversity {

// How an alignment's bytes are read: whether they are folded (see foldCase), and which bytes
// are missing data (a gap, N, ?) rather than a called base. `missing` is indexed by the byte
// after folding.
struct TAlignmentReading {
    bool foldCase = false;
    std::array<bool, 256> missing{};

    // Whether any byte is missing data.
    [[nodiscard]] bool anyMissing() const;
};

// The bytes of `missing` as missing data, without folding. With `dna`, the bytes are folded
// (the listed bytes too) and every byte other than A, C, G and T is missing as well: N, the
// IUPAC ambiguity codes, '-', '.', '?' and anything else; foldCase reads RNA's U as T.
[[nodiscard]] TAlignmentReading alignmentReading(std::span<const std::uint8_t> missing, bool dna);

// Turns a to z into A to Z in every individual, and then U into T, so that RNA reads as the
// DNA it pairs like; no other byte changes.
void foldCase(Population& population);

// Replaces every missing byte by SEPARATOR_BYTE, so that the substring counts cut the
// individuals there: no substring spans missing data.
void cutAtMissing(Population& population, const TAlignmentReading& reading);

// The standard statistics of an alignment of N individuals over L columns. A column is
// complete when no individual is missing there; a pair is called at a column when neither of
// its two individuals is missing there. Values are nothing where they are not defined, and all
// are nothing when the individuals differ in length.
struct TPolymorphism {
    // L, and the complete columns among them.
    std::optional<std::int64_t> sites;
    std::optional<std::int64_t> completeSites;
    // Pairwise deletion: the differing called pairs summed over all columns, divided by the
    // called pairs summed over all columns. Nothing when no column has a called pair.
    std::optional<double> pi;
    // k: the differing called pairs summed over all columns, divided by N(N - 1) / 2. Nothing
    // for N < 2.
    std::optional<double> meanPairwiseDifferences;
    // k over the complete columns alone, the k of Tajima's D. Nothing for N < 2 or no complete
    // column.
    std::optional<double> meanPairwiseDifferencesComplete;
    // S: complete columns that hold at least two different bytes.
    std::optional<std::int64_t> segregatingSites;
    // S / a1 / complete columns with a1 = 1 + 1/2 + ... + 1/(N - 1), per site. Nothing for
    // N < 2 or no complete column.
    std::optional<double> thetaWatterson;
    // Tajima's D (1989) from S and from k over the complete columns alone. Nothing when
    // S = 0 or N < 4.
    std::optional<double> tajimasD;
    // Distinct individuals when only the complete columns are read. Nothing for no complete
    // column, where no individual can be told from another.
    std::optional<std::int64_t> haplotypes;
    // N / (N - 1) x (1 - sum of p^2) over those haplotypes' frequencies p (Nei 1987).
    // Nothing for N < 2 or no complete column.
    std::optional<double> haplotypeDiversity;

    friend bool operator==(const TPolymorphism&, const TPolymorphism&) = default;
};

// The statistics of the alignment, after folding (which the reading's caller has done) with
// the reading's missing bytes skipped. O(N x L): counts of the bytes of each column, never
// pairs of individuals; the haplotypes by hashing the complete columns of each individual.
[[nodiscard]] TPolymorphism polymorphism(const Population& population,
                                         const TAlignmentReading& reading);

// The same statistics of individuals of integer symbols, which have no missing data: every
// column is complete. Each column's symbols are renumbered on their own, so the speed does not
// depend on the alphabet.
[[nodiscard]] TPolymorphism polymorphism(const SymbolPopulation& population);

// The columns first to last - 1 (0-based) of an alignment.
struct TWindow {
    std::size_t first = 0;
    std::size_t last = 0;

    friend bool operator==(const TWindow&, const TWindow&) = default;
};

// The windows of `size` columns that start every `step` columns from the first, while the
// start lies within `length`; the last ones are cut short at `length`. None for length 0.
// Both size and step are at least 1.
[[nodiscard]] std::vector<TWindow> slidingWindows(std::size_t length, std::size_t size,
                                                  std::size_t step);

// The window's columns of every individual, which must all reach window.last.
[[nodiscard]] Population columnsOf(const Population& population, TWindow window);
[[nodiscard]] SymbolPopulation columnsOf(const SymbolPopulation& population, TWindow window);

} // namespace diversity
