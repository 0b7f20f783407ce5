/*
 * Measures an alignment window by window without recounting the columns that overlapping windows
 * share. columnParts first works out what single columns add, then reduceWindowsOf feeds the
 * columns in order to a TWindowReducer, which hands out each window's sums once it is past.
 * windowRow turns those sums into a row and reads the window's own columns for haplotypes,
 * distinct individuals and substrings. The templates serve both byte and symbol populations, and
 * small overloads hold what differs between the two. The flags in `complete` are shared by all
 * windows and filled as the columns go by.
 */
#include "measurement/AlignmentWindows.h"

#include "diversity/loci.h"

namespace measure {

namespace {

// Each column's sums to add(column, sums) as polymorphism() reads the bytes.
void addColumns(const diversity::Population& population,
                const diversity::TAlignmentReading& reading, const diversity::TAddColumn& add) {
    // With the overload below, gives the templates one call for both kinds of population; only
    // this one heeds the reading.
    diversity::addColumnSums(population, reading, add);
}

// Symbols, which have no missing data, for any reading.
void addColumns(const diversity::SymbolPopulation& population, const diversity::TAlignmentReading&,
                const diversity::TAddColumn& add) {
    diversity::addColumnSums(population, add);
}

// Tells columnParts whether the sums of polymorphism() may differ from a comparison of all values
// as read, and so whether a separate count is needed.
bool anyMissing(const diversity::Population&, const TMeasureOptions& options) {
    return options.reading.anyMissing();
}

bool anyMissing(const diversity::SymbolPopulation&, const TMeasureOptions&) {
    return false;
}

// What each column adds to the windows that hold it, but the sums of polymorphism(): its part
// of the nucleotide values' pairwise sum, and its entropy when options.loci asks for it.
struct TColumnParts {
    std::vector<std::int64_t> differingPairs;
    std::vector<double> entropies;
};

// The columns' parts; the differing pairs are left empty where the sums of polymorphism()
// count them already, every value being called.
template <class Individuals>
TColumnParts columnParts(const Individuals& population, const TMeasureOptions& options) {
    TColumnParts parts;
    if (options.loci)
        parts.entropies = diversity::locusEntropies(population);
    // Must follow the entropies, which are wanted in either case. An empty differingPairs tells
    // reduceWindowsOf to take the differences from the polymorphism sums instead, which saves a
    // second pass over the columns.
    if (options.polymorphism && !anyMissing(population, options))
        return parts;
    parts.differingPairs.resize(population.front().size());
    // Every value called: the differences of all pairs, as the nucleotide values compare them.
    addColumns(population, diversity::TAlignmentReading{},
               [&](std::int64_t column, const diversity::TDiversitySums& sums) {
                   parts.differingPairs[static_cast<std::size_t>(column - 1)] = sums.differences;
               });
    return parts;
}

// Needs at least one individual, whose length stands for all. With 6 columns, size 3 and step 2,
// the windows are 1-3, 3-5 and 5-6, the last clipped from 5-7. Column 3 is added to the first two;
// column 4 causes 1-3 to be emitted, column 6 causes 3-5, and finish emits 5-6.
template <class Individuals>
void reduceWindowsOf(const Individuals& population, const diversity::TWindowLayout& layout,
                     const TMeasureOptions& options, std::vector<std::uint8_t>& complete,
                     const TEmitWindow& emit) {
    const auto length = static_cast<std::int64_t>(population.front().size());
    // Sized once, before any window is emitted, so views of it taken in emit stay valid; the flags
    // stay 0 when options.polymorphism is off.
    complete.assign(static_cast<std::size_t>(length), 0);
    const TColumnParts parts = columnParts(population, options);
    diversity::TWindowReducer<TWindowSums> reducer(
        layout, {1, length}, {},
        [&](const diversity::TWindow& window, TWindowSums& sums) { emit(window, sums); });
    // Adds the column to every window that holds it, in order of columns.
    const auto addColumn = [&](std::int64_t column, const diversity::TDiversitySums* counted) {
        const auto at = static_cast<std::size_t>(column - 1);
        // The range is a single column, so the count of positions passed to the callback is 1 and
        // is ignored.
        reducer.add(column, column, [&](TWindowSums& sums, std::int64_t) {
            if (counted)
                sums.polymorphism += *counted;
            // `counted` is null only when options.polymorphism is off, and columnParts then fills
            // differingPairs, so the null pointer is not read.
            sums.differingPairs +=
                parts.differingPairs.empty() ? counted->differences : parts.differingPairs[at];
            if (!parts.entropies.empty())
                sums.entropies += parts.entropies[at];
        });
    };
    if (!options.polymorphism) {
        for (std::int64_t column = 1; column <= length; ++column)
            addColumn(column, nullptr);
    } else {
        addColumns(population, options.reading,
                   [&](std::int64_t column, const diversity::TDiversitySums& counted) {
                       // addColumn may emit windows that end before this column; their flags are
                       // already set, while those of later columns are still 0.
                       complete[static_cast<std::size_t>(column - 1)] =
                           static_cast<std::uint8_t>(counted.completeSites);
                       addColumn(column, &counted);
                   });
    }
    // Without this the windows that reach the last column would not be emitted, as no later column
    // pushes them out.
    reducer.finish(length);
}

// The substrings of a window's own columns, cut in place at missing bytes.
template <class Individuals>
void countSubstrings(const Individuals& columns, unsigned threads, TRow& result) {
    result.counts = diversity::countPopulationSubstrings(columns, threads);
    result.substringDiversity = diversity::substringDiversity(columns.size(), result.counts);
}

// Changes `columns`, so whatever needs the uncut individuals has to be read from them before this
// call.
void countWindowSubstrings(diversity::Population& columns, const TMeasureOptions& options,
                           TRow& result) {
    diversity::cutAtMissing(columns, options.reading);
    countSubstrings(columns, options.threads, result);
}

void countWindowSubstrings(const diversity::SymbolPopulation& columns,
                           const TMeasureOptions& options, TRow& result) {
    countSubstrings(columns, options.threads, result);
}

// What sizesAndNucleotideValues gives, from the window's sums: the columns give only the
// distinct individuals, which are no sum.
template <class Individuals>
TRow windowSizesAndNucleotideValues(const Individuals& columns, const TWindowSums& sums,
                                    const TMeasureOptions& options) {
    TRow result;
    result.individuals = columns.size();
    // Length of the window after clipping, not the layout's size: the last window 5-6 of the
    // example has 2 columns, and its sums are divided accordingly.
    result.shortest = result.longest = columns.front().size();
    const diversity::TNucleotideDiversity nucleotide = diversity::nucleotideDiversitiesOf(
        result.individuals, result.longest, static_cast<double>(sums.differingPairs));
    result.nucleotideDiversity = nucleotide.perSquare;
    if (options.perPair)
        result.nucleotideDiversityPerPair = nucleotide.perPair;
    if (options.loci) {
        result.distinctIndividuals = diversity::distinctIndividuals(columns);
        // Entropies of 1, 0 and 0.5 bits over three columns give a mean of 0.5.
        result.meanLocusEntropy = sums.entropies / static_cast<double>(result.longest);
    }
    return result;
}

// Takes `columns` by value because the substring count cuts them in place. The sizes, distinct
// individuals and polymorphism values come first, from whole columns, and the cut comes last.
template <class Individuals>
TRow windowRow(Individuals columns, const diversity::TWindow& window, const TWindowSums& sums,
               std::span<const std::uint8_t> complete, const TMeasureOptions& options) {
    TRow result = windowSizesAndNucleotideValues(columns, sums, options);
    // `complete` covers the whole population, so the window's flags are sliced out here: window
    // 3-5 takes 3 flags from index 2.
    if (options.polymorphism)
        setPolymorphism(
            result, sums.polymorphism,
            diversity::polymorphismOf(
                columns, sums.polymorphism,
                complete.subspan(static_cast<std::size_t>(window.start - 1),
                                 static_cast<std::size_t>(window.end - window.start + 1))));
    countWindowSubstrings(columns, options, result);
    result.window = window;
    return result;
}

template <class Individuals>
void measureWindowsOf(const Individuals& population, const diversity::TWindowLayout& layout,
                      const TMeasureOptions& options, const TRowOutput& rows) {
    // windowsIn runs the same reducer without sums, so the count matches the rows to come, with
    // clipped windows included and those outside the alignment left out.
    const std::size_t count =
        diversity::windowsIn(layout, {1, static_cast<std::int64_t>(population.front().size())})
            .size();
    std::size_t index = 0;
    std::vector<std::uint8_t> complete;
    reduceWindowsOf(population, layout, options, complete,
                    [&](const diversity::TWindow& window, const TWindowSums& sums) {
                        // The step callback is optional, but rows.row is called untested and has
                        // to be set.
                        if (rows.step)
                            rows.step(index, count);
                        ++index;
                        rows.row(windowRow(diversity::columnsOf(population, window), window, sums,
                                           complete, options));
                    });
}

} // namespace

void measureWindows(const diversity::Population& population, const diversity::TWindowLayout& layout,
                    const TMeasureOptions& options, const TRowOutput& rows) {
    measureWindowsOf(population, layout, options, rows);
}

void measureWindows(const diversity::SymbolPopulation& population,
                    const diversity::TWindowLayout& layout, const TMeasureOptions& options,
                    const TRowOutput& rows) {
    measureWindowsOf(population, layout, options, rows);
}

// The caller owns `complete` and should read in emit only the flags of the window at hand, since
// later columns may not be counted yet.
void reduceWindows(const diversity::Population& population, const diversity::TWindowLayout& layout,
                   const TMeasureOptions& options, std::vector<std::uint8_t>& complete,
                   const TEmitWindow& emit) {
    reduceWindowsOf(population, layout, options, complete, emit);
}

void reduceWindows(const diversity::SymbolPopulation& population,
                   const diversity::TWindowLayout& layout, const TMeasureOptions& options,
                   std::vector<std::uint8_t>& complete, const TEmitWindow& emit) {
    reduceWindowsOf(population, layout, options, complete, emit);
}

// Pass the flags of the whole population, not of the window: windowRow slices them by the window's
// positions. The caller's `columns` object is const and is copied for the cut.
TRow measureWindow(const diversity::Population& columns, const diversity::TWindow& window,
                   const TWindowSums& sums, std::span<const std::uint8_t> complete,
                   const TMeasureOptions& options) {
    return windowRow(columns, window, sums, complete, options);
}

TRow measureWindow(const diversity::SymbolPopulation& columns, const diversity::TWindow& window,
                   const TWindowSums& sums, std::span<const std::uint8_t> complete,
                   const TMeasureOptions& options) {
    return windowRow(columns, window, sums, complete, options);
}

} // namespace measure
