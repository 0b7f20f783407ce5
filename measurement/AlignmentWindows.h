#pragma once

// The rows of an alignment's windows: each column's part of every sum is counted once and
// added up, window by window, in the reducer that adds up the sites of a genome's windows; a
// window's columns are read only for what is not a sum.

#include "diversity/polymorphism.h"
#include "diversity/site_sums.h"
#include "diversity/windows.h"
#include "measurement/Measurement.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace measure {

// Where rows go, each as soon as it is measured.
struct TRowOutput {
    std::function<void(const TRow& row)> row;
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
[[nodiscard]] TRow measureWindow(const diversity::Population& columns,
                                 const diversity::TWindow& window, const TWindowSums& sums,
                                 std::span<const std::uint8_t> complete,
                                 const TMeasureOptions& options);
[[nodiscard]] TRow measureWindow(const diversity::SymbolPopulation& columns,
                                 const diversity::TWindow& window, const TWindowSums& sums,
                                 std::span<const std::uint8_t> complete,
                                 const TMeasureOptions& options);

} // namespace measure
