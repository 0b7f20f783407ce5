// Distinct substrings from a suffix array. The array is built over the whole text, separators
// included as ordinary bytes. With d(i) the distance from position i to the end of its segment
// (0 on a separator), the distinct substrings are the distinct non-empty prefixes of the
// suffixes cut at their segment ends, text[i, i + d(i)). The suffixes that start with any
// separator-free string stand together in suffix-array order, whatever the separator's value,
// so each cut suffix adds d(i) less its common prefix with the suffix before it in that order,
// the prefix stopping at the segment's end. The common prefixes come from the predecessor of
// each position (the Phi array) in text order, where each is at least the previous one less 1.

#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "diversity/large_buffer.h"
#include "diversity/parallel.h"
#include "diversity/prefix_doubling.h"
#include "diversity/suffix_array.h"

#include <algorithm>
#include <divsufsort.h>
#include <divsufsort64.h>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>
#include <vector>

// The 64-bit sort comes from a library of its own, needed only for texts of 2^31 bytes and
// more. Binding it weakly lets programs that never count such texts link without it; where it
// is missing, those texts are refused.
extern "C" saint_t divsufsort64(const sauchar_t* text, saidx64_t* suffixArray, saidx64_t length)
    __attribute__((weak));

namespace diversity::detail {
namespace {

// The pass over the Phi array reads the text at places scattered over it, one per position,
// each known this many steps ahead: fetching them early lets the misses overlap. Measured on
// 8 MiB of random DNA, it saves a third of the time besides the sort.
constexpr std::ptrdiff_t prefetchDistance = 16;

// Bytes of memory a count takes per byte of text, besides the text: the suffix array and the
// Phi array, one index each.
template <class Index> constexpr std::size_t workingBytesPerByte = 2 * sizeof(Index);

std::size_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize)
               : SIZE_MAX;
}

template <class Index> void refuseTextsBeyondMemory(std::size_t length) {
    const std::size_t memory = physicalMemoryBytes();
    if (length > memory / workingBytesPerByte<Index>)
        throw std::length_error("countDistinctSubstrings: counting a text of " +
                                std::to_string(length) + " bytes needs about " +
                                std::to_string(length / (1 << 20) * workingBytesPerByte<Index>) +
                                " MiB, more than this machine's " + std::to_string(memory >> 20) +
                                " MiB of memory");
}

template <class Index> Index librarySort(const std::uint8_t* text, Index* suffixArray, Index n);

template <>
saidx_t librarySort<saidx_t>(const std::uint8_t* text, saidx_t* suffixArray, saidx_t n) {
    return divsufsort(text, suffixArray, n);
}

template <>
saidx64_t librarySort<saidx64_t>(const std::uint8_t* text, saidx64_t* suffixArray, saidx64_t n) {
    if (divsufsort64 == nullptr)
        throw std::length_error("countDistinctSubstrings: this build cannot count texts of "
                                "2^31 bytes or more");
    return static_cast<saidx64_t>(divsufsort64(text, suffixArray, n));
}

// Below this many bytes the library's sort is as fast or faster on English-like text (whose
// suffixes' buckets stay in cache), as measured by bench/long_bench (BM_LongSortInduced beside
// BM_LongSortLibrary, medians of 5 on a busy machine): on English-like text 0.87 times as fast
// at 64 KiB, level at 256 KiB, 1.1 times as fast at 512 KiB; on random DNA 1.15 times as fast
// at 64 KiB and 1.3 at 512 KiB; on repetitive texts 1.3 at every length.
constexpr std::size_t measuredInducedSortThreshold = std::size_t{512} << 10;

TLengthSetting inducedThreshold{measuredInducedSortThreshold};

// From this many bytes on, a text is counted with 64-bit indices.
constexpr std::size_t firstWideLength = std::size_t{std::numeric_limits<saidx_t>::max()} + 1;

TLengthSetting wideIndexThreshold{firstWideLength};

// The suffix array of the text, and Phi from it.
template <class Index>
void sortSuffixes(std::span<const std::uint8_t> text, Index* suffixArray, Index* phi,
                  unsigned threads) {
    const std::span<Index> sorted(suffixArray, text.size());
    const std::span<Index> predecessors(phi, text.size());
    if (text.size() >= inducedSortThreshold())
        return sortSuffixesInduced(text, sorted, predecessors, threads);
    if (librarySort<Index>(text.data(), suffixArray, static_cast<Index>(text.size())) != 0)
        throw std::bad_alloc(); // the sort fails only when it cannot get its working memory
    writePredecessors(std::span<const Index>(sorted), predecessors, threads);
}

// Has the system map every page of `bytes` bytes from `memory` now, as writing to each would:
// each first touch of a page of fresh memory is a fault, in which the system clears the page,
// and on a virtual machine a 64 MiB count spends about a tenth of its time so. Nothing is
// written, as the sort may already be writing there; where the system cannot (before Linux
// 5.14), the pages are mapped as they are first written.
void faultIn(void* memory, std::size_t bytes) {
    madvise(memory, bytes, MADV_POPULATE_WRITE); // advice only
}

// Phi[i] is the position of the suffix just before suffix i in sorted order, -1 for the
// first. Where threads are offered, the Phi array's pages are faulted in by a thread of their
// own while the suffixes are sorted, whose passes on one thread leave a core free: all but an
// eighth of them, half a byte per byte of text, as much as the sort holds at most besides its
// array, so that the count's peak stays where writing Phi sets it, at the two arrays. The suffix
// array is freed before it returns, so only one of the two is ever held beside the other for the
// length of that.
template <class Index>
TLargeBuffer<Index> predecessors(std::span<const std::uint8_t> text, unsigned threads) {
    auto phi = makeLargeBuffer<Index>(text.size());
    auto suffixArray = makeLargeBuffer<Index>(text.size());
    {
        std::jthread faulting;
        if (threads > 1) {
            try {
                faulting = std::jthread(faultIn, phi.get(), text.size() * sizeof(Index) / 8 * 7);
            } catch (const std::system_error&) {
                // No thread to spare: writing Phi faults the pages in itself.
            }
        }
        sortSuffixes<Index>(text, suffixArray.get(), phi.get(), threads);
    }
    return phi;
}

// The count over the positions [begin, end) of a text of n symbols whose suffixes'
// predecessors are `phi`: each position's distance to its segment's end less its common
// prefix with its predecessor. The common prefix at one position is at least the one before
// less 1; a range starts from 0 and finds its first one by comparing.
template <class Index, class Symbol>
std::int64_t countFromPredecessors(const Symbol* symbols, Index n, const Index* phi,
                                   Symbol separator, Index begin, Index end) {
    std::int64_t count = 0;
    Index common = 0; // of the cut suffix at i and its predecessor
    Index segmentEnd = 0;
    for (Index i = begin; i < end; ++i) {
        if (symbols[i] == separator) {
            common = 0;
            continue;
        }
        if (segmentEnd <= i) {
            segmentEnd = i;
            while (segmentEnd < n && symbols[segmentEnd] != separator)
                ++segmentEnd;
        }
        count += segmentEnd - i;
        if (i + prefetchDistance < end && phi[i + prefetchDistance] >= 0)
            __builtin_prefetch(&symbols[phi[i + prefetchDistance] + common]);
        const Index previous = phi[i];
        if (previous < 0) {
            common = 0;
            continue;
        }
        // Equal symbols up to i's segment end keep the predecessor inside its own segment too.
        while (i + common < segmentEnd && previous + common < n &&
               symbols[i + common] == symbols[previous + common])
            ++common;
        count -= common;
        if (common > 0)
            --common;
    }
    return count;
}

// The same over the whole text, its ranges shared by `threads` threads.
template <class Index, class Symbol>
std::int64_t countFromPredecessors(const Symbol* symbols, Index n, const Index* phi,
                                   Symbol separator, unsigned threads) {
    std::vector<std::int64_t> counts(threads, 0);
    onRanges(Index{0}, n, threads, [&](Index begin, Index end, unsigned part) {
        counts[part] = countFromPredecessors(symbols, n, phi, separator, begin, end);
    });
    return std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
}

template <class Index>
std::int64_t countWithIndices(std::span<const std::uint8_t> text, std::uint8_t separator,
                              unsigned threads) {
    refuseTextsBeyondMemory<Index>(text.size());
    const auto n = static_cast<Index>(text.size());
    if (n == 0)
        return 0;
    // Measured in the count of 64 MiB of English-like text, 4.5 percent faster on one thread
    // and on two, the collapse included; level on packed DNA, which is read at random only
    // packed, and at 8 MiB.
    collapseIntoHugePages(text.data(), text.size());
    const TLargeBuffer<Index> phi = predecessors<Index>(text, threads);
    return countFromPredecessors<Index, std::uint8_t>(text.data(), n, phi.get(), separator,
                                                      threads);
}

// Below this many symbols, the suffix array of a text of symbols is sorted by prefix doubling.
constexpr std::size_t measuredDoublingThreshold = 16 * 1024;

// Phi of a text of symbols whose values are all below `alphabetSize`.
template <class Index>
TLargeBuffer<Index> symbolPredecessors(std::span<const std::uint32_t> symbols,
                                       std::uint32_t alphabetSize) {
    auto phi = makeLargeBuffer<Index>(symbols.size());
    auto suffixArray = makeLargeBuffer<Index>(symbols.size());
    const std::span<Index> sorted(suffixArray.get(), symbols.size());
    sortSuffixesInduced(symbols, alphabetSize, sorted);
    writePredecessors(std::span<const Index>(sorted), std::span<Index>(phi.get(), symbols.size()));
    return phi;
}

template <class Index>
std::int64_t countSymbolsWithIndices(std::span<const std::uint32_t> symbols,
                                     std::uint32_t separator, std::uint32_t alphabetSize) {
    refuseTextsBeyondMemory<Index>(symbols.size() * 2);
    const auto n = static_cast<Index>(symbols.size());
    const TLargeBuffer<Index> phi = symbolPredecessors<Index>(symbols, alphabetSize);
    return countFromPredecessors<Index, std::uint32_t>(symbols.data(), n, phi.get(), separator, 1);
}

// The symbols renumbered 0, 1, ... in the order of their values, the separator among them, so
// that the sort's buckets are as many as the distinct symbols.
std::vector<std::uint32_t> denseCodes(std::span<const std::uint32_t> symbols,
                                      std::uint32_t& separator) {
    std::vector<std::uint32_t> values(symbols.begin(), symbols.end());
    values.push_back(separator);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const auto code = [&](std::uint32_t symbol) {
        return static_cast<std::uint32_t>(std::lower_bound(values.begin(), values.end(), symbol) -
                                          values.begin());
    };
    std::vector<std::uint32_t> codes(symbols.size());
    std::transform(symbols.begin(), symbols.end(), codes.begin(), code);
    separator = code(separator);
    return codes;
}

TLengthSetting doublingThreshold{measuredDoublingThreshold};

} // namespace

std::size_t symbolDoublingThreshold() noexcept {
    return doublingThreshold.get();
}

void setSymbolDoublingThreshold(std::size_t symbols) noexcept {
    doublingThreshold.set(symbols);
}

std::size_t inducedSortThreshold() noexcept {
    return inducedThreshold.get();
}

void setInducedSortThreshold(std::size_t bytes) noexcept {
    inducedThreshold.set(bytes);
}

std::size_t wideIndexLength() noexcept {
    return wideIndexThreshold.get();
}

void setWideIndexLength(std::size_t length) noexcept {
    wideIndexThreshold.set(std::max<std::size_t>(1, std::min(length, firstWideLength)));
}

std::int64_t countWithSuffixArray(std::span<const std::uint8_t> text, std::uint8_t separator,
                                  unsigned threads) {
    threads = resolvedThreads(threads);
    if (text.size() < wideIndexLength())
        return countWithIndices<saidx_t>(text, separator, threads);
    return countWithIndices<saidx64_t>(text, separator, threads);
}

std::int64_t countWithSuffixArray64(std::span<const std::uint8_t> text, std::uint8_t separator) {
    return countWithIndices<saidx64_t>(text, separator, 1);
}

std::int64_t countSymbolsWithSuffixArray(std::span<const std::uint32_t> symbols,
                                         std::uint32_t separator) {
    if (symbols.empty())
        return 0;
    if (symbols.size() < symbolDoublingThreshold()) {
        const std::vector<std::int32_t> phi = predecessorsByDoubling(symbols);
        return countFromPredecessors<std::int32_t, std::uint32_t>(
            symbols.data(), static_cast<std::int32_t>(symbols.size()), phi.data(), separator, 1);
    }
    const std::uint64_t alphabetSize =
        std::uint64_t{std::max(separator, *std::max_element(symbols.begin(), symbols.end()))} + 1;
    // Codes as dense as the measures make them leave no room to gain; sparse ones are renumbered.
    if (alphabetSize > symbols.size() + 1) {
        const std::vector<std::uint32_t> codes = denseCodes(symbols, separator);
        return countSymbolsWithSuffixArray(codes, separator);
    }
    if (symbols.size() < wideIndexThreshold.get())
        return countSymbolsWithIndices<std::int32_t>(symbols, separator,
                                                     static_cast<std::uint32_t>(alphabetSize));
    return countSymbolsWithIndices<std::int64_t>(symbols, separator,
                                                 static_cast<std::uint32_t>(alphabetSize));
}

} // namespace diversity::detail
