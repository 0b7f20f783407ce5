#pragma once

// The statistics population geneticists take of a set of aligned sequences, with missing data
// and case folding, and the sums of each column that windows along an alignment add up. Pure
// functions over a Population, like the measures of diversity.h.

#include "diversity/diversity.h"
#include "diversity/site_sums.h"
#include "diversity/symbols.h"
#include "diversity/windows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// What each column of the alignment adds to the sums of diversity, handed to
// add(column, sums) in order of columns, 1-based, with the reading of polymorphism(): a column
// is complete when its sums count one complete site. Windows add these up as a genome's sites.
using TAddColumn = std::function<void(std::int64_t column, const TDiversitySums& sums)>;
void addColumnSums(const Population& population, const TAlignmentReading& reading,
                   const TAddColumn& add);
void addColumnSums(const SymbolPopulation& population, const TAddColumn& add);

// The statistics polymorphism() gives of `columns` (individuals of one length, at least one)
// from the sums addColumnSums handed for them and the flags of their complete columns (one per
// column, 1 where complete), which the haplotypes read.
[[nodiscard]] TPolymorphism polymorphismOf(const Population& columns, const TDiversitySums& sums,
                                           std::span<const std::uint8_t> complete);
[[nodiscard]] TPolymorphism polymorphismOf(const SymbolPopulation& columns,
                                           const TDiversitySums& sums,
                                           std::span<const std::uint8_t> complete);

// The window's columns of every individual, which must all reach window.end.
[[nodiscard]] Population columnsOf(const Population& population, TWindow window);
[[nodiscard]] SymbolPopulation columnsOf(const SymbolPopulation& population, TWindow window);

} // namespace diversity
