// The window's work after every edit, on its largest population: the substring diversity
// (27 distinct-substring counts) and the pairwise Hamming sum, beside the same work with a
// suffix automaton in place of the suffix tree.

#include "baselines.h"
#include "inputs.h"

#include <benchmark/benchmark.h>

namespace {

using diversity::Population;

// The order is part of the benchmarks' interface: the argument is cast straight to this type, so a
// new kind goes last and DenseRange must grow with it.
enum class Grid { Dna, Letters, Identical };

Population gridFor(Grid grid) {
    switch (grid) {
    case Grid::Dna:
        return bench::gridPopulation("ACGT", 1);
    case Grid::Letters:
        return bench::gridPopulation("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1);
    case Grid::Identical:
        // Copies of one row, so the pairwise sum is 0 and joining adds no new substrings.
        return Population(26, bench::randomText(33, "ACGT", 1));
    }
    return {};
}

// Divides the distinct count of the joined rows by the mean count of a single row. Separators keep
// substrings from running across rows. For 26 identical rows with D substrings each, this gives 26
// * D / (26 * D) = 1.
double automatonDiversity(const Population& population) {
    std::int64_t sumOfIndividuals = 0;
    for (const auto& individual : population)
        sumOfIndividuals += bench::countWithSuffixAutomaton(individual, diversity::SEPARATOR_BYTE);
    const auto ofPopulation = bench::countWithSuffixAutomaton(
        diversity::joinWithSeparators(population), diversity::SEPARATOR_BYTE);
    return static_cast<double>(population.size()) * static_cast<double>(ofPopulation) /
           static_cast<double>(sumOfIndividuals);
}

void BM_GridSuffixTree(benchmark::State& state) {
    const Population population = gridFor(static_cast<Grid>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(diversity::substringDiversity(population));
        benchmark::DoNotOptimize(diversity::sumPairwiseDistances(population));
    }
}

void BM_GridSuffixAutomaton(benchmark::State& state) {
    const Population population = gridFor(static_cast<Grid>(state.range(0)));
    // Checked once, before timing, and compared exactly without a tolerance, so even a rounding
    // difference between the two formulas would skip the benchmark.
    if (automatonDiversity(population) != diversity::substringDiversity(population)) {
        state.SkipWithError("the automaton disagrees with the suffix tree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(automatonDiversity(population));
        // The same call as in the suffix tree benchmark, so the two timings differ by the counting
        // alone.
        benchmark::DoNotOptimize(diversity::sumPairwiseDistances(population));
    }
}

// Argument: 0 = ACGT, 1 = 26 letters, 2 = 26 identical rows.
BENCHMARK(BM_GridSuffixTree)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridSuffixAutomaton)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace
