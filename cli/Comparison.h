#pragma once

// Populations compared with each other: those of one file by a populations file, or one per
// file. Each gives the row a file gives, and each pair its row of divergence and
// differentiation, for the whole alignment or window by window.

#include "diversity/divergence.h"
#include "measurement/Measurement.h"
#include "readers/PopulationAssignment.h"
#include "readers/PopulationReader.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace measure {

// One population of a comparison: its name and its individuals, bytes or, for gene tokens of
// more than 255 distinct symbols, symbols.
struct TNamedPopulation {
    std::string name;
    diversity::Population individuals;
    diversity::SymbolPopulation symbols;
};

// The populations of `file`, read with its names, as `assignment` groups them, in the order the
// populations first appear in it; `leftOut` is set to the individuals it does not list. Throws
// readers::TInputError naming what cannot be grouped.
[[nodiscard]] std::vector<TNamedPopulation>
populationsByAssignment(readers::TPopulationFile file,
                        const readers::TPopulationAssignment& assignment, std::size_t& leftOut);

// One population per file, named `names[f]`.
[[nodiscard]] std::vector<TNamedPopulation>
populationsOfFiles(std::vector<readers::TPopulationFile> files,
                   const std::vector<std::string>& names);

// Why these populations cannot be compared as asked, or an empty text when they can: windows
// need individuals of one length in all of them, bytes or genes of any alphabet alike. Without
// windows, the statistics of aligned columns are not defined for individuals of different
// lengths, and the substring differentiation takes any lengths.
[[nodiscard]] std::string comparisonRefusal(const std::vector<TNamedPopulation>& populations,
                                            bool windows);

// Where the rows of a comparison go, as soon as each is measured.
struct TComparisonRows {
    // A population's row (TMeasurement::population set) or a pair's (TMeasurement::pair set).
    std::function<void(const TMeasurement& row)> row;
    // Called before each window (or once, for the whole) is measured: `index` of `count`.
    std::function<void(std::size_t index, std::size_t count)> step;
};

// Measures every population and then every pair (first, second) with first before second in
// `populations`; with window > 0, all of them for each window of `window` columns every `step`
// columns. The bytes have been folded when options.reading folds case.
void measureComparison(const std::vector<TNamedPopulation>& populations,
                       const TMeasureOptions& options, std::size_t window, std::size_t step,
                       const TComparisonRows& rows);

} // namespace measure
