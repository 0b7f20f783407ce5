#pragma once

// The values one result row shows for a population, or for a window of its columns: the one
// measurement that parvex-measure and the Python module both make. It knows no options and no
// interpreter; Statistics.h names its values.

#include "diversity/divergence.h"
#include "diversity/diversity.h"
#include "diversity/polymorphism.h"
#include "diversity/site_sums.h"
#include "diversity/symbols.h"
#include "diversity/windows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace measure {

// The row of a pair of populations compared: their names and the statistics between them.
struct TPairOfPopulations {
    std::string first;
    std::string second;
    diversity::TDivergence values;
};

struct TMeasurement {
    std::size_t individuals = 0;
    std::size_t shortest = 0;
    std::size_t longest = 0;
    // NaN when no individual has a substring (all hold only the separator byte or missing data).
    double substringDiversity = 0;
    // S / (L x N x N), as the window shows it; nothing when the lengths differ.
    std::optional<double> nucleotideDiversity;
    // S / (L x N(N - 1) / 2), taken only when asked for; nothing where undefined.
    std::optional<double> nucleotideDiversityPerPair;
    diversity::TSubstringCounts counts;
    // The standard statistics of an alignment, taken only when asked for.
    diversity::TPolymorphism polymorphism;
    // The mean of the loci's Shannon entropies in bits, taken only when asked for; nothing when
    // the individuals differ in length or are empty.
    std::optional<double> meanLocusEntropy;
    // The individuals that differ, each set of equal ones counted once; taken only when asked.
    std::optional<std::size_t> distinctIndividuals;
    // The columns of a window's row; nothing for a row of a whole population.
    std::optional<diversity::TWindow> window;
    // Set on the row of one population of a comparison: its name.
    std::optional<std::string> population;
    // Set on the row of a pair of populations compared, which holds nothing else but `window`.
    std::optional<TPairOfPopulations> pair;
};

// What to measure beyond the values every row has.
struct TMeasureOptions {
    bool perPair = false;
    bool polymorphism = false;
    // The mean locus entropy and the distinct individuals.
    bool loci = false;
    // Folding has been done by the caller; the missing bytes cut the substrings and are skipped
    // by the polymorphism statistics.
    diversity::TAlignmentReading reading;
    // 0: one per hardware thread.
    unsigned threads = diversity::ALL_HARDWARE_THREADS;
};

// Measures a non-empty population with the diversity library, never changing it. The
// nucleotide values compare every byte; the substrings are counted as withMissingCut gives the
// population. Throws what the library throws for a population too large to count.
[[nodiscard]] TMeasurement measurePopulation(const diversity::Population& population,
                                             const TMeasureOptions& options);

// The same for individuals of symbols wider than a byte, which have no missing data: every
// column is complete for the polymorphism statistics, and options.reading does not apply.
[[nodiscard]] TMeasurement measurePopulation(const diversity::SymbolPopulation& population,
                                             const TMeasureOptions& options);

// Where rows go, each as soon as it is measured.
struct TRowOutput {
    std::function<void(const TMeasurement& row)> row;
    // Called, when set, before each window (or once, for a whole population) is measured:
    // `index` of `count`.
    std::function<void(std::size_t index, std::size_t count)> step;
};

// Measures each window of `layout` (TWindowLayout::columns) over the population's columns, in
// order, as measurePopulation measures a population, and marks its row with it: what is a sum
// over columns is added up from each column's part (TWindowSums), and only the haplotypes, the
// distinct individuals and the substrings are read from the window's columns. The individuals
// are of one length (windowRefusal).
void measureWindows(const diversity::Population& population, const diversity::TWindowLayout& layout,
                    const TMeasureOptions& options, const TRowOutput& rows);
void measureWindows(const diversity::SymbolPopulation& population,
                    const diversity::TWindowLayout& layout, const TMeasureOptions& options,
                    const TRowOutput& rows);

// What a window's row adds up over its columns; nothing of it is averaged.
struct TWindowSums {
    // What addColumnSums gives, when options.polymorphism asks for it.
    diversity::TDiversitySums polymorphism;
    // The pairs of individuals that differ, every value compared as read: the nucleotide
    // values' pairwise Hamming sum.
    std::int64_t differingPairs = 0;
    // The Shannon entropies of the loci in bits, when options.loci asks for them.
    double entropies = 0;
};

// The parts of measureWindows, for callers that measure several populations window by window.
// Hands each window of `layout` over the population's columns to emit(window, sums) in order,
// as soon as its last column is counted. `complete` is set to the flags of the complete
// columns, each before a window that holds it is emitted.
using TEmitWindow = std::function<void(const diversity::TWindow& window, const TWindowSums& sums)>;
void reduceWindows(const diversity::Population& population, const diversity::TWindowLayout& layout,
                   const TMeasureOptions& options, std::vector<std::uint8_t>& complete,
                   const TEmitWindow& emit);
void reduceWindows(const diversity::SymbolPopulation& population,
                   const diversity::TWindowLayout& layout, const TMeasureOptions& options,
                   std::vector<std::uint8_t>& complete, const TEmitWindow& emit);

// The row of `window` from `columns`, the window's columns of every individual (columnsOf),
// with the sums and the population's complete flags reduceWindows gave for it.
[[nodiscard]] TMeasurement measureWindow(const diversity::Population& columns,
                                         const diversity::TWindow& window, const TWindowSums& sums,
                                         std::span<const std::uint8_t> complete,
                                         const TMeasureOptions& options);
[[nodiscard]] TMeasurement measureWindow(const diversity::SymbolPopulation& columns,
                                         const diversity::TWindow& window, const TWindowSums& sums,
                                         std::span<const std::uint8_t> complete,
                                         const TMeasureOptions& options);

// The population as the substring measures read it: a copy in which every missing byte of
// `reading` is SEPARATOR_BYTE, so that no substring spans missing data.
[[nodiscard]] diversity::Population withMissingCut(const diversity::Population& population,
                                                   const diversity::TAlignmentReading& reading);

// Why the windows of this population cannot be measured, or an empty text when they can.
[[nodiscard]] std::string windowRefusal(const diversity::Population& population);
[[nodiscard]] std::string windowRefusal(const diversity::SymbolPopulation& population);

} // namespace measure
