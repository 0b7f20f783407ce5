#pragma once

// Populations compared with each other: each gives the row a population gives, and each pair
// its row of divergence and differentiation, for the whole alignment or window by window. The
// one comparison that parvex-measure and the Python module both make.

#include "diversity/divergence.h"
#include "diversity/windows.h"
#include "measurement/AlignmentWindows.h"
#include "measurement/Measurement.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace measure {

// One population of a comparison: its name and its individuals, bytes or, for gene tokens of
// more than 255 distinct symbols, symbols.
struct TNamedPopulation {
    std::string name;
    diversity::Population individuals;
    diversity::SymbolPopulation symbols;
};

// What a comparison measures.
struct TComparing {
    // The windows along the alignment (TWindowLayout::columns); nothing for the whole of it.
    std::optional<diversity::TWindowLayout> windows;
    // Whether each population has its own row before the pairs' rows.
    bool populationRows = true;
};

// The pairs of `count` populations by their index, in the order of their rows: (0, 1), (0, 2),
// ... (1, 2), ..., in each window again.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> pairsInOrder(std::size_t count);

// The divergence and differentiation between x and y, their bytes read as options.reading
// reads them, on options.threads.
[[nodiscard]] diversity::TDivergence divergenceOf(const diversity::Population& x,
                                                  const diversity::Population& y,
                                                  const TMeasureOptions& options);
[[nodiscard]] diversity::TDivergence divergenceOf(const diversity::SymbolPopulation& x,
                                                  const diversity::SymbolPopulation& y,
                                                  const TMeasureOptions& options);

// Measures every population (when comparing.populationRows; TRow::population set) and
// then every pair (first, second) with first before second in `populations`
// (TRow::pair set), for the whole alignment or for each window of comparing.windows,
// which need individuals of one length in all populations. All populations hold bytes, or all
// symbols; the bytes have been folded when options.reading folds case.
void measureComparison(const std::vector<TNamedPopulation>& populations,
                       const TMeasureOptions& options, const TComparing& comparing,
                       const TRowOutput& rows);

} // namespace measure
