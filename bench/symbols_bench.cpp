// The substring counts of populations of symbols beside populations of bytes of the same size.
// Permutations of 1,000 cities, counted on the suffix array over symbols, beside as many random
// strings of 1,000 letters (26 symbols); and a population of 200 symbols spread over 64 bits,
// renumbered onto bytes, beside the same population given as bytes. Arguments: individuals.

#include "diversity/symbols.h"
#include "inputs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

namespace {

using diversity::Population;
using diversity::SymbolPopulation;

constexpr std::size_t length = 1'000;

SymbolPopulation permutations(std::size_t individuals) {
    std::mt19937_64 random(individuals);
    SymbolPopulation tours(individuals, diversity::SymbolIndividual(length));
    for (diversity::SymbolIndividual& tour : tours) {
        std::iota(tour.begin(), tour.end(), diversity::Symbol{0});
        std::shuffle(tour.begin(), tour.end(), random);
    }
    return tours;
}

Population randomLetters(std::size_t individuals, const char* alphabet) {
    Population strings;
    strings.reserve(individuals);
    for (std::size_t i = 0; i < individuals; ++i)
        strings.push_back(bench::randomText(length, alphabet, static_cast<unsigned>(i)));
    return strings;
}

// The bytes 1 to 200, an alphabet for randomText; spread over 64 bits, 200 symbols far apart.
const std::string twoHundredBytes = [] {
    std::string bytes(200, '\0');
    std::iota(bytes.begin(), bytes.end(), '\1');
    return bytes;
}();

SymbolPopulation spreadOver64Bits(const Population& bytes) {
    SymbolPopulation symbols;
    symbols.reserve(bytes.size());
    for (const diversity::Individual& individual : bytes) {
        diversity::SymbolIndividual& spread = symbols.emplace_back();
        spread.reserve(individual.size());
        for (const std::uint8_t byte : individual)
            spread.push_back(byte * 0x0123456789ABCDEFULL);
    }
    return symbols;
}

template <class Population> void countAll(benchmark::State& state, const Population& population) {
    for (auto _ : state)
        benchmark::DoNotOptimize(diversity::countPopulationSubstrings(population, 1));
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * population.size() * length));
}

void BM_Permutations(benchmark::State& state) {
    countAll(state, permutations(static_cast<std::size_t>(state.range(0))));
}

void BM_RandomLetters(benchmark::State& state) {
    countAll(state,
             randomLetters(static_cast<std::size_t>(state.range(0)), "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
}

void BM_FewSymbolsAsSymbols(benchmark::State& state) {
    countAll(state, spreadOver64Bits(randomLetters(static_cast<std::size_t>(state.range(0)),
                                                   twoHundredBytes.c_str())));
}

void BM_FewSymbolsAsBytes(benchmark::State& state) {
    countAll(state,
             randomLetters(static_cast<std::size_t>(state.range(0)), twoHundredBytes.c_str()));
}

BENCHMARK(BM_Permutations)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomLetters)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FewSymbolsAsSymbols)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FewSymbolsAsBytes)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
