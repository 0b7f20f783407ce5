#include "measurement/Measurement.h"

#include "diversity/loci.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

namespace measure {

namespace {

// The shortest and the longest individual's lengths.
template <class Individuals>
std::pair<std::size_t, std::size_t> lengthRange(const Individuals& population) {
    const auto [shortest, longest] =
        std::minmax_element(population.begin(), population.end(),
                            [](const auto& a, const auto& b) { return a.size() < b.size(); });
    return {shortest->size(), longest->size()};
}

// The values of each locus and of the distinct individuals, every byte or symbol a value as it
// was read.
template <class Individuals> void lociValues(const Individuals& population, TMeasurement& result) {
    result.distinctIndividuals = diversity::distinctIndividuals(population);
    if (result.shortest == result.longest && result.longest > 0)
        result.meanLocusEntropy = diversity::meanLocusEntropy(population);
}

// What every population gives, of bytes or of symbols: its size, its lengths and its nucleotide
// values, which compare every position as it was read, and the values of each locus.
template <class Individuals>
TMeasurement sizesAndNucleotideValues(const Individuals& population,
                                      const TMeasureOptions& options) {
    TMeasurement result;
    result.individuals = population.size();
    std::tie(result.shortest, result.longest) = lengthRange(population);
    const diversity::TNucleotideDiversity nucleotide = diversity::nucleotideDiversities(population);
    result.nucleotideDiversity = nucleotide.perSquare;
    if (options.perPair)
        result.nucleotideDiversityPerPair = nucleotide.perPair;
    if (options.loci)
        lociValues(population, result);
    return result;
}

template <class Individuals>
void countSubstrings(const Individuals& population, unsigned threads, TMeasurement& result) {
    result.counts = diversity::countPopulationSubstrings(population, threads);
    result.substringDiversity = diversity::substringDiversity(population.size(), result.counts);
}

// The byte values and statistics, which read the bytes as they are, then the substrings.
TMeasurement valuesBeforeSubstrings(const diversity::Population& population,
                                    const TMeasureOptions& options) {
    TMeasurement result = sizesAndNucleotideValues(population, options);
    if (options.polymorphism)
        result.polymorphism = diversity::polymorphism(population, options.reading);
    return result;
}

// measurePopulation for a population of the caller's own, which is cut in place.
TMeasurement measureOwnPopulation(diversity::Population population,
                                  const TMeasureOptions& options) {
    TMeasurement result = valuesBeforeSubstrings(population, options);
    diversity::cutAtMissing(population, options.reading);
    countSubstrings(population, options.threads, result);
    return result;
}

} // namespace

TMeasurement measurePopulation(const diversity::Population& population,
                               const TMeasureOptions& options) {
    if (options.reading.anyMissing())
        return measureOwnPopulation(population, options);
    TMeasurement result = valuesBeforeSubstrings(population, options);
    countSubstrings(population, options.threads, result);
    return result;
}

TMeasurement measurePopulation(const diversity::SymbolPopulation& population,
                               const TMeasureOptions& options) {
    TMeasurement result = sizesAndNucleotideValues(population, options);
    if (options.polymorphism)
        result.polymorphism = diversity::polymorphism(population);
    countSubstrings(population, options.threads, result);
    return result;
}

namespace {

// Each column's sums to add(column, sums) as polymorphism() reads the bytes.
void addColumns(const diversity::Population& population,
                const diversity::TAlignmentReading& reading, const diversity::TAddColumn& add) {
    diversity::addColumnSums(population, reading, add);
}

// Symbols, which have no missing data, for any reading.
void addColumns(const diversity::SymbolPopulation& population, const diversity::TAlignmentReading&,
                const diversity::TAddColumn& add) {
    diversity::addColumnSums(population, add);
}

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

template <class Individuals>
void reduceWindowsOf(const Individuals& population, const diversity::TWindowLayout& layout,
                     const TMeasureOptions& options, std::vector<std::uint8_t>& complete,
                     const TEmitWindow& emit) {
    const auto length = static_cast<std::int64_t>(population.front().size());
    complete.assign(static_cast<std::size_t>(length), 0);
    const TColumnParts parts = columnParts(population, options);
    diversity::TWindowReducer<TWindowSums> reducer(
        layout, {1, length}, {},
        [&](const diversity::TWindow& window, TWindowSums& sums) { emit(window, sums); });
    // Adds the column to every window that holds it, in order of columns.
    const auto addColumn = [&](std::int64_t column, const diversity::TDiversitySums* counted) {
        const auto at = static_cast<std::size_t>(column - 1);
        reducer.add(column, column, [&](TWindowSums& sums, std::int64_t) {
            if (counted)
                sums.polymorphism += *counted;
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
                       complete[static_cast<std::size_t>(column - 1)] =
                           static_cast<std::uint8_t>(counted.completeSites);
                       addColumn(column, &counted);
                   });
    }
    reducer.finish(length);
}

// The substrings of a window's own columns, cut in place at missing bytes.
void countWindowSubstrings(diversity::Population& columns, const TMeasureOptions& options,
                           TMeasurement& result) {
    diversity::cutAtMissing(columns, options.reading);
    countSubstrings(columns, options.threads, result);
}

void countWindowSubstrings(const diversity::SymbolPopulation& columns,
                           const TMeasureOptions& options, TMeasurement& result) {
    countSubstrings(columns, options.threads, result);
}

// What sizesAndNucleotideValues gives, from the window's sums: the columns give only the
// distinct individuals, which are no sum.
template <class Individuals>
TMeasurement windowSizesAndNucleotideValues(const Individuals& columns, const TWindowSums& sums,
                                            const TMeasureOptions& options) {
    TMeasurement result;
    result.individuals = columns.size();
    result.shortest = result.longest = columns.front().size();
    const diversity::TNucleotideDiversity nucleotide = diversity::nucleotideDiversitiesOf(
        result.individuals, result.longest, static_cast<double>(sums.differingPairs));
    result.nucleotideDiversity = nucleotide.perSquare;
    if (options.perPair)
        result.nucleotideDiversityPerPair = nucleotide.perPair;
    if (options.loci) {
        result.distinctIndividuals = diversity::distinctIndividuals(columns);
        result.meanLocusEntropy = sums.entropies / static_cast<double>(result.longest);
    }
    return result;
}

template <class Individuals>
TMeasurement windowRow(Individuals columns, const diversity::TWindow& window,
                       const TWindowSums& sums, std::span<const std::uint8_t> complete,
                       const TMeasureOptions& options) {
    TMeasurement result = windowSizesAndNucleotideValues(columns, sums, options);
    if (options.polymorphism)
        result.polymorphism = diversity::polymorphismOf(
            columns, sums.polymorphism,
            complete.subspan(static_cast<std::size_t>(window.start - 1),
                             static_cast<std::size_t>(window.end - window.start + 1)));
    countWindowSubstrings(columns, options, result);
    result.window = window;
    return result;
}

template <class Individuals>
void measureWindowsOf(const Individuals& population, const diversity::TWindowLayout& layout,
                      const TMeasureOptions& options, const TRowOutput& rows) {
    const std::size_t count =
        diversity::windowsIn(layout, {1, static_cast<std::int64_t>(population.front().size())})
            .size();
    std::size_t index = 0;
    std::vector<std::uint8_t> complete;
    reduceWindowsOf(population, layout, options, complete,
                    [&](const diversity::TWindow& window, const TWindowSums& sums) {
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

TMeasurement measureWindow(const diversity::Population& columns, const diversity::TWindow& window,
                           const TWindowSums& sums, std::span<const std::uint8_t> complete,
                           const TMeasureOptions& options) {
    return windowRow(columns, window, sums, complete, options);
}

TMeasurement measureWindow(const diversity::SymbolPopulation& columns,
                           const diversity::TWindow& window, const TWindowSums& sums,
                           std::span<const std::uint8_t> complete, const TMeasureOptions& options) {
    return windowRow(columns, window, sums, complete, options);
}

diversity::Population withMissingCut(const diversity::Population& population,
                                     const diversity::TAlignmentReading& reading) {
    diversity::Population cut = population;
    diversity::cutAtMissing(cut, reading);
    return cut;
}

namespace {

template <class Individuals> std::string refusalOfWindows(const Individuals& population) {
    const auto [shortest, longest] = lengthRange(population);
    if (longest == 0)
        return "windows need alignment columns; the individuals are empty";
    if (shortest == longest)
        return {};
    return "windows need aligned individuals of one length; their lengths run from " +
           std::to_string(shortest) + " to " + std::to_string(longest);
}

} // namespace

std::string windowRefusal(const diversity::Population& population) {
    return refusalOfWindows(population);
}

std::string windowRefusal(const diversity::SymbolPopulation& population) {
    return refusalOfWindows(population);
}

} // namespace measure
