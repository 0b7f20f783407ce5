// Counting the distinct substrings of long texts with the library's count (on a suffix array at
// these sizes), on one thread and on two, beside a plain suffix array with Phi-LCP (the
// library's sort of another library, then Phi) and beside the suffix tree alone; and the two
// suffix sorts alone, which set the length from which the count sorts by induced sorting.
// Counters: bytes per second, and peak memory per input byte, both as heap bytes allocated
// (which includes reserved but untouched capacity) and as resident memory.

#include "baselines.h"
#include "diversity/count_engines.h"
#include "diversity/suffix_array.h"
#include "inputs.h"
#include "memory_meter.h"

#include <benchmark/benchmark.h>

#include <divsufsort.h>
#include <malloc.h>
#include <map>
#include <utility>

namespace {

using bench::Bytes;

enum class Kind { Dna, English, Repetitive };

// Texts are made once and kept for all the benchmarks that read them.
const Bytes& textFor(Kind kind, std::size_t length) {
    static std::map<std::pair<Kind, std::size_t>, Bytes> texts;
    auto [place, added] = texts.try_emplace({kind, length});
    if (added) {
        switch (kind) {
        case Kind::Dna:
            place->second = bench::randomText(length, "ACGT", 3);
            break;
        case Kind::English:
            place->second = bench::englishLikeText(length, 3);
            break;
        case Kind::Repetitive:
            place->second = bench::repetitiveText(length, 3);
            break;
        }
    }
    return place->second;
}

template <typename Count> void measure(benchmark::State& state, Count count) {
    const Bytes& text =
        textFor(static_cast<Kind>(state.range(0)), static_cast<std::size_t>(state.range(1)) << 10);
    // Memory freed by earlier benchmarks goes back first, so that it is not counted as in use.
    malloc_trim(0);
    const std::size_t heapBefore = bench::currentHeapBytes();
    const std::size_t residentBefore = bench::currentResidentBytes();
    bench::resetPeakHeapBytes();
    bench::resetPeakResidentBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(count(text));
    const auto perByte = [&](std::size_t peak, std::size_t before) {
        return static_cast<double>(peak > before ? peak - before : 0) /
               static_cast<double>(text.size());
    };
    state.counters["heapPeak/B"] = perByte(bench::peakHeapBytes(), heapBefore);
    state.counters["rssPeak/B"] = perByte(bench::peakResidentBytes(), residentBefore);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LongCount(benchmark::State& state) {
    measure(state, [](const Bytes& text) {
        return diversity::countDistinctSubstrings(text, diversity::SEPARATOR_BYTE);
    });
}

void BM_LongCountTwoThreads(benchmark::State& state) {
    measure(state, [](const Bytes& text) {
        return diversity::countDistinctSubstrings(text, diversity::SEPARATOR_BYTE, 2);
    });
}

void BM_LongSuffixTreeOnly(benchmark::State& state) {
    measure(state, [](const Bytes& text) {
        diversity::detail::TCountScratch scratch;
        return diversity::detail::countWithSuffixTree(text, diversity::SEPARATOR_BYTE, scratch);
    });
}

void BM_LongSuffixArrayBaseline(benchmark::State& state) {
    measure(state, [](const Bytes& text) {
        return bench::countWithSuffixArray(text, diversity::SEPARATOR_BYTE);
    });
}

// The suffix sorts alone, each into an array made once.
void BM_LongSortInduced(benchmark::State& state) {
    std::vector<std::int32_t> suffixArray;
    measure(state, [&](const Bytes& text) {
        suffixArray.resize(text.size());
        diversity::detail::sortSuffixesInduced(text, suffixArray);
        return suffixArray[0];
    });
}

void BM_LongSortLibrary(benchmark::State& state) {
    std::vector<std::int32_t> suffixArray;
    measure(state, [&](const Bytes& text) {
        suffixArray.resize(text.size());
        return divsufsort(text.data(), suffixArray.data(), static_cast<std::int32_t>(text.size()));
    });
}

// Arguments: text kind (0 = random DNA, 1 = English-like, 2 = repetitive), size in KiB.
void textGrid(benchmark::internal::Benchmark* benchmark) {
    for (int kind = 0; kind <= 2; ++kind)
        for (int kibibytes : {1 << 10, 8 << 10})
            benchmark->Args({kind, kibibytes});
    benchmark->Unit(benchmark::kMillisecond);
}

// The count's goals are set at 8 and 64 MiB of DNA and English-like text.
void countGrid(benchmark::internal::Benchmark* benchmark) {
    textGrid(benchmark);
    for (int kind = 0; kind <= 1; ++kind)
        benchmark->Args({kind, 64 << 10});
}

// Around the length from which the count leaves the tree for the suffix array.
void sortGrid(benchmark::internal::Benchmark* benchmark) {
    for (int kind = 0; kind <= 2; ++kind)
        for (int kibibytes : {32, 64, 256, 512, 1 << 10, 2 << 10, 8 << 10})
            benchmark->Args({kind, kibibytes});
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LongCount)->Apply(countGrid);
BENCHMARK(BM_LongCountTwoThreads)->Apply(countGrid)->UseRealTime();
BENCHMARK(BM_LongSuffixArrayBaseline)->Apply(countGrid);
BENCHMARK(BM_LongSuffixTreeOnly)->Apply(textGrid);
BENCHMARK(BM_LongSortInduced)->Apply(sortGrid);
BENCHMARK(BM_LongSortLibrary)->Apply(sortGrid);

} // namespace
