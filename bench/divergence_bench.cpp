// The statistics between two populations beside what they are measured against. dxy, da and
// Fst of two populations of 5,000 random DNA individuals of 10,000 columns beside the
// statistics of --popgen of the same 10,000 individuals as one population; Snn of 2 x 2,500
// individuals of 1,000 columns beside the Hamming distance matrix of the same 5,000, rows
// consumed and dropped. Both sides read the bytes with --dna.

#include "diversity/distance_matrix.h"
#include "diversity/divergence.h"
#include "diversity/polymorphism.h"
#include "inputs.h"

#include <benchmark/benchmark.h>

namespace {

using diversity::Population;

constexpr unsigned threads = 2;

// X's individuals, then Y's, from one reproducible stream of seeds, of the bytes of
// `alphabet`.
struct TTwoPopulations {
    Population x;
    Population y;
    Population both;
};

TTwoPopulations twoPopulations(std::size_t each, std::size_t length, const char* alphabet) {
    TTwoPopulations made;
    for (std::size_t i = 0; i < 2 * each; ++i) {
        diversity::Individual individual =
            bench::randomText(length, alphabet, static_cast<unsigned>(i));
        made.both.push_back(individual);
        (i < each ? made.x : made.y).push_back(std::move(individual));
    }
    return made;
}

const TTwoPopulations& columnPopulations() {
    static const TTwoPopulations populations =
        twoPopulations(5'000, 10'000, "ACGTACGTACGTACGTACGTACGTACGTACGTN"); // a few N
    return populations;
}

const TTwoPopulations& neighbourPopulations() {
    static const TTwoPopulations populations =
        twoPopulations(2'500, 1'000, "ACGT"); // all columns complete
    return populations;
}

const diversity::TAlignmentReading dna = diversity::alignmentReading({}, true);

void BM_PopgenOfBothAsOne(benchmark::State& state) {
    const Population& both = columnPopulations().both;
    for (auto _ : state)
        benchmark::DoNotOptimize(diversity::polymorphism(both, dna));
}

void BM_DxyDaFst(benchmark::State& state) {
    const TTwoPopulations& populations = columnPopulations();
    for (auto _ : state)
        benchmark::DoNotOptimize(diversity::columnDivergence(populations.x, populations.y, dna));
}

void BM_HammingMatrixOfBoth(benchmark::State& state) {
    const Population& both = neighbourPopulations().both;
    for (auto _ : state) {
        std::uint64_t first = 0;
        diversity::computeDistanceMatrix(
            both, diversity::TDistance::Hamming, threads,
            [&](const diversity::TDistanceRows& rows) { first += rows.counts.front(); });
        benchmark::DoNotOptimize(first);
    }
}

void BM_Snn(benchmark::State& state) {
    const TTwoPopulations& populations = neighbourPopulations();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            diversity::nearestNeighbourStatistic(populations.x, populations.y, dna, threads));
}

// Each baseline right before what is measured against it, on the same loaded machine.
BENCHMARK(BM_PopgenOfBothAsOne)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DxyDaFst)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_HammingMatrixOfBoth)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Snn)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace
