#include "diversity/distance_matrix.h"

#include "diversity/byte_codes.h"
#include "diversity/count_engines.h"
#include "diversity/hamming_lanes.h"
#include "diversity/hamming_planes.h"
#include "diversity/matrix_rows.h"
#include "diversity/pairwise.h"
#include "diversity/suffix_automaton.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace diversity {

namespace {

using detail::forEachTask;
using detail::TNoScratch;
using detail::TTile;

// Hamming distances compared a vector of codes at a time. Each row is computed whole, as with
// the bit planes: for 5,000 x 200 genes of 1,001 values, keeping each unordered pair's distance
// until its mirrored row is written took three times as long.
template <class Individuals>
void streamHammingLanes(const Individuals& population, unsigned workers,
                        const std::function<void(const TDistanceRows&)>& consume) {
    detail::THammingLanesMatrix matrix(population);
    detail::streamWholeRows(matrix, population.size(), workers, consume);
}

// Substring distances from each individual's own count, taken once, and the shared count of
// a pair, found by running the column's individual through the row's automaton. The automata
// of a block of rows are built when the block begins, as many at once as fit in a budget.
class TSubstringMatrix {
public:
    using TValue = double;
    using TScratch = std::vector<std::int32_t>;
    static constexpr std::size_t columnsPerTask = 16;

    TSubstringMatrix(const Population& population, unsigned workers)
        : population_(population), codes_(detail::codesOf(population)),
          longest_(detail::longestOf(population)), ownCounts_(population.size()) {
        if (longest_ > detail::MAX_TREE_TEXT_LENGTH)
            throw std::length_error("a substring distance matrix of individuals of 2^30 bytes "
                                    "or more");
        forEachTask(
            population.size(), workers, [] { return detail::TCountScratch{}; },
            [&](std::size_t i, detail::TCountScratch& scratch) {
                ownCounts_[i] = detail::countDistinct(population[i], SEPARATOR_BYTE, scratch);
            });
    }

    std::size_t blockRows() const {
        constexpr std::size_t budget = std::size_t{64} << 20;
        const std::size_t perAutomaton = (2 * longest_ + 1) * (codes_.count + 3) * 4;
        return std::clamp<std::size_t>(budget / perAutomaton, 1, 64);
    }

    void prepareRows(std::size_t first, std::size_t last, unsigned workers) {
        first_ = first;
        automata_.clear();
        automata_.resize(last - first);
        forEachTask(
            last - first, workers, [] { return TNoScratch{}; },
            [&](std::size_t r, TNoScratch&) {
                automata_[r].emplace(population_[first + r], codes_);
            });
    }

    TScratch makeScratch() const { return TScratch(2 * longest_ + 2, 0); }

    void fill(const TTile<TValue>& tile, TScratch& longestMatch) const {
        tile.fillByRows([&](std::size_t i, std::size_t j) {
            const std::int64_t shared =
                automata_[i - first_]->sharedSubstrings(population_[j], codes_, longestMatch);
            const std::int64_t ofUnion = ownCounts_[i] + ownCounts_[j] - shared;
            if (ofUnion == 0)
                return 0.0;
            return 1.0 - static_cast<double>(shared) / static_cast<double>(ofUnion);
        });
    }

private:
    const Population& population_;
    detail::TByteCodes codes_;
    std::size_t longest_;
    std::vector<std::int64_t> ownCounts_;
    std::size_t first_ = 0;
    std::vector<std::optional<detail::TSuffixAutomaton>> automata_;
};

// The threads worth starting for the distances of every pair of `population`.
template <class Individuals>
unsigned workersFor(const Individuals& population, unsigned threads,
                    std::uint64_t pairBytesPerThread) {
    std::uint64_t bytes = 0;
    for (const auto& individual : population)
        bytes += individual.size();
    return threadsForWork(threads, bytes * population.size(), pairBytesPerThread);
}

} // namespace

void computeDistanceMatrix(const Population& population, TDistance distance, unsigned threads,
                           const std::function<void(const TDistanceRows&)>& consume) {
    if (distance == TDistance::Hamming) {
        const unsigned workers = workersFor(population, threads, detail::hammingPairBytesPerThread);
        if (detail::THammingPlanesMatrix::planesFor(population) == 0) {
            streamHammingLanes(population, workers, consume);
            return;
        }
        // Compared 64 positions at a time, a pair costs less than keeping its distance until
        // its mirrored row is written (a third less time for 10,000 x 1,000 DNA).
        detail::THammingPlanesMatrix matrix(population);
        detail::streamWholeRows(matrix, population.size(), workers, consume);
    } else {
        const unsigned workers =
            workersFor(population, threads, detail::substringPairBytesPerThread);
        TSubstringMatrix matrix(population, workers);
        detail::streamRowsKeepingMirror(matrix, population.size(), workers, consume);
    }
}

namespace {

// Every pair of a population with too many symbols for bytes: the task of row i computes the
// pairs (i, j) with j > i and mirrors them into row j.
std::vector<double> wideSymbolMatrix(const SymbolPopulation& population, TDistance distance,
                                     unsigned workers) {
    const std::size_t n = population.size();
    std::vector<std::int64_t> ownCounts;
    if (distance == TDistance::Substring)
        for (const SymbolIndividual& individual : population)
            ownCounts.push_back(countJoinedSubstrings({individual}));
    std::vector<double> values(n * n, 0.0);
    forEachTask(
        n, workers, [] { return TNoScratch{}; },
        [&](std::size_t i, TNoScratch&) {
            for (std::size_t j = i + 1; j < n; ++j) {
                const double value =
                    distance == TDistance::Hamming
                        ? detail::hammingDistanceOf(population[i], population[j])
                        : detail::jaccardDistance(
                              ownCounts[i], ownCounts[j],
                              countJoinedSubstrings({population[i], population[j]}));
                values[i * n + j] = value;
                values[j * n + i] = value;
            }
        });
    return values;
}

} // namespace

void computeDistanceMatrix(const SymbolPopulation& population, TDistance distance, unsigned threads,
                           const std::function<void(const TDistanceRows&)>& consume) {
    if (const std::optional<Population> bytes = renumberOntoBytes(population)) {
        computeDistanceMatrix(*bytes, distance, threads, consume);
        return;
    }
    if (population.empty())
        return;
    if (distance == TDistance::Hamming) {
        streamHammingLanes(population,
                           workersFor(population, threads, detail::hammingPairBytesPerThread),
                           consume);
        return;
    }
    const std::vector<double> values = wideSymbolMatrix(
        population, distance, workersFor(population, threads, detail::substringPairBytesPerThread));
    consume(TDistanceRows{0, population.size(), {}, values});
}

} // namespace diversity
