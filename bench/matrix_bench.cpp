// The distance matrix as parvex-measure --matrix writes it, CSV into a file, beside the
// straightforward ways: Hamming on 10,000 random DNA individuals of 1,000 bytes beside the
// single-threaded loop that compares each unordered pair byte by byte once, mirrors it and
// writes with std::to_chars; substring on 2,000 of 200 bytes beside the method before the
// suffix automata, which counted the joined text of every ordered pair on both cores.
// Hamming without writing, on random integer genes of wide alphabets and on bytes of alphabets
// around the bit planes' limit of 16, beside each unordered pair compared position by position
// once and mirrored, on the same threads. bench/matrix_scipy.py times the module beside SciPy.

#include "DistanceMatrix.h"
#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "diversity/pairwise.h"
#include "diversity/parallel.h"
#include "diversity/symbols.h"
#include "inputs.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using diversity::Population;

constexpr unsigned threads = 2;

Population randomPopulation(std::size_t individuals, std::size_t length) {
    Population population;
    for (std::size_t i = 0; i < individuals; ++i)
        population.push_back(bench::randomText(length, "ACGT", static_cast<unsigned>(i)));
    return population;
}

const Population& hammingPopulation() {
    static const Population population = randomPopulation(10'000, 1'000);
    return population;
}

const Population& substringPopulation() {
    static const Population population = randomPopulation(2'000, 200);
    return population;
}

std::vector<std::string> names(std::size_t n) {
    std::vector<std::string> made;
    for (std::size_t i = 0; i < n; ++i)
        made.push_back(std::to_string(i + 1).insert(0, 1, 'r'));
    return made;
}

// A temporary file that the matrix is written into, as the program writes its own.
struct TOutput {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), std::fclose};
    void write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), file.get()); }
    std::size_t bytes() { return static_cast<std::size_t>(std::ftell(file.get())); }
};

template <class Value> void appendNumber(std::string& line, Value value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    line.append(buffer, end);
}

// Rows of names and distances, as the program writes them.
template <class Value>
void writeRows(TOutput& out, const std::vector<Value>& matrix,
               const std::vector<std::string>& names) {
    const std::size_t n = names.size();
    std::string line;
    for (const std::string& name : names) {
        line += ',';
        line += name;
    }
    line += '\n';
    out.write(line);
    for (std::size_t i = 0; i < n; ++i) {
        line = names[i];
        for (std::size_t j = 0; j < n; ++j) {
            line += ',';
            appendNumber(line, matrix[i * n + j]);
        }
        line += '\n';
        out.write(line);
    }
}

void BM_HammingStraightforwardLoop(benchmark::State& state) {
    const Population& population = hammingPopulation();
    const std::size_t n = population.size();
    const std::vector<std::string> rowNames = names(n);
    for (auto _ : state) {
        TOutput out;
        std::vector<std::uint32_t> matrix(n * n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                std::uint32_t differences = 0;
                for (std::size_t k = 0; k < population[i].size(); ++k)
                    differences += population[i][k] != population[j][k] ? 1 : 0;
                matrix[i * n + j] = matrix[j * n + i] = differences;
            }
        writeRows(out, matrix, rowNames);
        state.counters["MB"] = static_cast<double>(out.bytes()) / 1e6;
    }
}

void BM_HammingMatrix(benchmark::State& state) {
    const Population& population = hammingPopulation();
    const std::vector<std::string> rowNames = names(population.size());
    for (auto _ : state) {
        TOutput out;
        measure::writeDistanceMatrix(
            population, rowNames, diversity::TDistance::Hamming, measure::TMatrixFormat::Csv,
            threads, [&](std::string_view text) { out.write(text); }, [](std::size_t) {});
        state.counters["MB"] = static_cast<double>(out.bytes()) / 1e6;
    }
}

// Every ordered pair's joined text counted, a few rows per thread at a time, from each
// individual's own count taken once.
void BM_SubstringJoinedPairs(benchmark::State& state) {
    const Population& population = substringPopulation();
    const std::size_t n = population.size();
    const std::vector<std::string> rowNames = names(n);
    for (auto _ : state) {
        TOutput out;
        std::vector<std::int64_t> counts;
        for (const auto& individual : population)
            counts.push_back(static_cast<std::int64_t>(
                diversity::countDistinctSubstrings(individual, diversity::SEPARATOR_BYTE)));
        std::vector<double> matrix(n * n);
        diversity::detail::onThreads(threads, [&](unsigned worker) {
            for (std::size_t i = worker; i < n; i += threads)
                for (std::size_t j = 0; j < n; ++j)
                    matrix[i * n + j] = diversity::substringDistance(population[i], counts[i],
                                                                     population[j], counts[j]);
        });
        writeRows(out, matrix, rowNames);
    }
}

void BM_SubstringMatrix(benchmark::State& state) {
    const Population& population = substringPopulation();
    const std::vector<std::string> rowNames = names(population.size());
    for (auto _ : state) {
        TOutput out;
        measure::writeDistanceMatrix(
            population, rowNames, diversity::TDistance::Substring, measure::TMatrixFormat::Csv,
            threads, [&](std::string_view text) { out.write(text); }, [](std::size_t) {});
    }
}

// Integer genes 0 .. values - 1 uniformly at random.
diversity::SymbolPopulation randomGenes(std::size_t individuals, std::size_t length,
                                        diversity::Symbol values) {
    std::mt19937_64 random(values);
    diversity::SymbolPopulation genes(individuals, diversity::SymbolIndividual(length));
    for (auto& individual : genes)
        for (auto& gene : individual)
            gene = random() % values;
    return genes;
}

// The rows are taken as they come and dropped: the computation alone is timed.
template <class Individuals> void computeMatrix(const Individuals& population) {
    diversity::computeDistanceMatrix(
        population, diversity::TDistance::Hamming, threads,
        [](const diversity::TDistanceRows& rows) { benchmark::DoNotOptimize(rows.counts.data()); });
}

// Arguments: individuals, length, values.
void BM_HammingGenes(benchmark::State& state) {
    const auto population = randomGenes(static_cast<std::size_t>(state.range(0)),
                                        static_cast<std::size_t>(state.range(1)), state.range(2));
    for (auto _ : state)
        computeMatrix(population);
}

void BM_HammingGenesPairByPair(benchmark::State& state) {
    const auto population = randomGenes(static_cast<std::size_t>(state.range(0)),
                                        static_cast<std::size_t>(state.range(1)), state.range(2));
    const std::size_t n = population.size();
    for (auto _ : state) {
        std::vector<double> matrix(n * n);
        diversity::detail::onThreads(threads, [&](unsigned worker) {
            for (std::size_t i = worker; i < n; i += threads)
                for (std::size_t j = i + 1; j < n; ++j)
                    matrix[i * n + j] = matrix[j * n + i] =
                        diversity::detail::hammingDistanceOf(population[i], population[j]);
        });
        benchmark::DoNotOptimize(matrix.data());
    }
}

// Arguments: individuals, length, bytes in the alphabet.
void BM_HammingBytes(benchmark::State& state) {
    std::string alphabet;
    for (int byte = 0; byte < state.range(2); ++byte)
        alphabet += static_cast<char>('!' + byte);
    Population population;
    for (int i = 0; i < state.range(0); ++i)
        population.push_back(bench::randomText(static_cast<std::size_t>(state.range(1)),
                                               alphabet.c_str(), static_cast<unsigned>(i)));
    for (auto _ : state)
        computeMatrix(population);
}

// One iteration is seconds; the repetitions, interleaved, give the spread.
BENCHMARK(BM_HammingStraightforwardLoop)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HammingMatrix)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SubstringJoinedPairs)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SubstringMatrix)->Iterations(1)->Unit(benchmark::kSecond);
// 255 values go through bytes and 256 through symbols: the same speed.
BENCHMARK(BM_HammingGenes)
    ->Args({5'000, 200, 255})
    ->Args({5'000, 200, 256})
    ->Args({5'000, 200, 1'001})
    ->Args({2'000, 1'000, 1'001})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_HammingGenesPairByPair)
    ->Args({5'000, 200, 1'001})
    ->Args({2'000, 1'000, 1'001})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_HammingBytes)
    ->Args({5'000, 200, 4})
    ->Args({5'000, 200, 8})
    ->Args({5'000, 200, 16})
    ->Args({5'000, 200, 17})
    ->Args({5'000, 200, 200})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
