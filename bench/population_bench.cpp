// A population far larger than the grid: 100,000 individuals of 1,000 random DNA bytes. Its
// substring diversity (each individual's count, then the joined text's) on both cores, beside
// the suffix-array count of the joined text alone; and the pairwise Hamming sum.

#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "inputs.h"

#include <benchmark/benchmark.h>

namespace {

using diversity::Population;

constexpr std::size_t individuals = 100'000;
constexpr std::size_t length = 1'000;

const Population& largePopulation() {
    static const Population population = [] {
        Population made;
        made.reserve(individuals);
        for (std::size_t i = 0; i < individuals; ++i)
            made.push_back(bench::randomText(length, "ACGT", static_cast<unsigned>(i)));
        return made;
    }();
    return population;
}

void BM_PopulationDiversity(benchmark::State& state) {
    const Population& population = largePopulation();
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(diversity::substringDiversity(population, threads));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * individuals * length));
}

void BM_JoinedTextSuffixArrayOnly(benchmark::State& state) {
    const bench::Bytes text = diversity::joinWithSeparators(largePopulation());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            diversity::detail::countWithSuffixArray(text, diversity::SEPARATOR_BYTE));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_PopulationHammingSum(benchmark::State& state) {
    const Population& population = largePopulation();
    for (auto _ : state)
        benchmark::DoNotOptimize(diversity::sumPairwiseDistances(population));
}

// Argument: threads. One iteration is many seconds; the repetitions give the spread.
BENCHMARK(BM_JoinedTextSuffixArrayOnly)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_PopulationDiversity)
    ->Arg(2)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PopulationHammingSum)->Unit(benchmark::kMillisecond);

} // namespace
