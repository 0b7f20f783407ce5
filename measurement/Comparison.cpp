/*
 * Hands the rows of a comparison to the caller's output one at a time instead of collecting them.
 * measureComparison chooses the field that holds the individuals, bytes or symbols, and passes it
 * on as a member pointer, so one set of templates serves both. compare then takes the alignment as
 * a whole or window by window. Either way the step callback runs first, then the populations' own
 * rows when they are wanted, then the pairs' rows of the same stretch.
 */
#include "measurement/Comparison.h"

#include <cstdint>

namespace measure {

namespace {

// The first population answers for all of them, so the list must not be empty and must not mix
// bytes with symbols.
bool holdsSymbols(const std::vector<TNamedPopulation>& populations) {
    return !populations.front().symbols.empty();
}

// The callback may be left unset. The index counts from 0 and is reported before that step's work,
// so the last call gives count - 1, not count.
void step(const TRowOutput& rows, std::size_t index, std::size_t count) {
    if (rows.step)
        rows.step(index, count);
}

// The pairs' rows of the whole alignment or of one window, `individuals[p]` those of
// population p there.
template <class Individuals>
void measurePairs(const std::vector<TNamedPopulation>& populations,
                  const std::vector<const Individuals*>& individuals,
                  const std::optional<diversity::TWindow>& window, const TMeasureOptions& options,
                  const TRowOutput& rows) {
    for (const auto& [a, b] : pairsInOrder(populations.size())) {
        rows.row(alignmentPairRow(populations[a].name, populations[b].name,
                                  divergenceOf(*individuals[a], *individuals[b], options), window));
    }
}

template <class Individuals>
void measureWhole(const std::vector<TNamedPopulation>& populations,
                  Individuals TNamedPopulation::*field, const TMeasureOptions& options,
                  const TComparing& comparing, const TRowOutput& rows) {
    step(rows, 0, 1);
    std::vector<const Individuals*> individuals;
    for (const TNamedPopulation& population : populations) {
        // Kept before the check below, because the pairs need every population even when the
        // populations' own rows are off.
        individuals.push_back(&(population.*field));
        if (!comparing.populationRows)
            continue;
        TRow row = measurePopulation(population.*field, options);
        row.population = population.name;
        rows.row(row);
    }
    measurePairs(populations, individuals, std::nullopt, options, rows);
}

// The sums of each window of one population, in order, and its complete columns.
struct TPopulationWindows {
    std::vector<TWindowSums> sums;
    std::vector<std::uint8_t> complete;
};

template <class Individuals>
void measureEachWindow(const std::vector<TNamedPopulation>& populations,
                       Individuals TNamedPopulation::*field, const TMeasureOptions& options,
                       const TComparing& comparing, const TRowOutput& rows) {
    const diversity::TWindowLayout& layout = *comparing.windows;
    // One individual's length stands for all, so every population needs individuals of that length
    // and the first population needs at least one.
    const auto length = static_cast<std::int64_t>((populations.front().*field).front().size());
    const std::vector<diversity::TWindow> windows = diversity::windowsIn(layout, {1, length});
    // Left empty when the populations' rows are not wanted, which leaves both loops over it with
    // nothing to do.
    std::vector<TPopulationWindows> reduced(comparing.populationRows ? populations.size() : 0);
    for (std::size_t p = 0; p < reduced.size(); ++p)
        reduceWindows(populations[p].*field, layout, options, reduced[p].complete,
                      [&](const diversity::TWindow&, const TWindowSums& sums) {
                          // Appended in window order, because entry w is later read together with
                          // windows[w]; both follow the same layout.
                          reduced[p].sums.push_back(sums);
                      });
    for (std::size_t w = 0; w < windows.size(); ++w) {
        step(rows, w, windows.size());
        std::vector<Individuals> columns;
        for (const TNamedPopulation& population : populations)
            columns.push_back(diversity::columnsOf(population.*field, windows[w]));
        for (std::size_t p = 0; p < reduced.size(); ++p) {
            TRow row = measureWindow(columns[p], windows[w], reduced[p].sums[w],
                                     reduced[p].complete, options);
            row.population = populations[p].name;
            rows.row(row);
        }
        // The pointers are taken only once columns is full, since a growing vector moves its
        // elements and would leave earlier pointers dangling.
        std::vector<const Individuals*> individuals;
        for (const Individuals& population : columns)
            individuals.push_back(&population);
        measurePairs(populations, individuals, windows[w], options, rows);
    }
}

template <class Individuals>
void compare(const std::vector<TNamedPopulation>& populations, Individuals TNamedPopulation::*field,
             const TMeasureOptions& options, const TComparing& comparing, const TRowOutput& rows) {
    if (comparing.windows)
        measureEachWindow(populations, field, options, comparing, rows);
    else
        measureWhole(populations, field, options, comparing, rows);
}

} // namespace

// Starting b after a leaves out self-pairs and mirrored pairs: 4 populations give 3 + 2 + 1 = 6
// pairs, and 0 or 1 give none.
std::vector<std::pair<std::size_t, std::size_t>> pairsInOrder(std::size_t count) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t a = 0; a < count; ++a)
        for (std::size_t b = a + 1; b < count; ++b)
            pairs.emplace_back(a, b);
    return pairs;
}

diversity::TDivergence divergenceOf(const diversity::Population& x, const diversity::Population& y,
                                    const TMeasureOptions& options) {
    return diversity::divergence(x, y, options.reading, options.threads);
}

diversity::TDivergence divergenceOf(const diversity::SymbolPopulation& x,
                                    const diversity::SymbolPopulation& y,
                                    const TMeasureOptions& options) {
    return diversity::divergence(x, y, options.threads);
}

void measureComparison(const std::vector<TNamedPopulation>& populations,
                       const TMeasureOptions& options, const TComparing& comparing,
                       const TRowOutput& rows) {
    if (holdsSymbols(populations))
        compare(populations, &TNamedPopulation::symbols, options, comparing, rows);
    else
        compare(populations, &TNamedPopulation::individuals, options, comparing, rows);
}

} // namespace measure
