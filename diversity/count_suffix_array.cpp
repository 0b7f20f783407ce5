// Distinct substrings from a suffix array. The array is built over the whole text, separators
// included as ordinary bytes. With d(i) the distance from position i to the end of its segment
// (0 on a separator), the distinct substrings are the distinct non-empty prefixes of the
// suffixes cut at their segment ends, text[i, i + d(i)). The suffixes that start with any
// separator-free string stand together in suffix-array order, whatever the separator's value,
// so each cut suffix adds d(i) less its common prefix with the suffix before it in that order,
// the prefix stopping at the segment's end. The common prefixes come from the predecessor of
// each position (the Phi array) in text order, where each is at least the previous one less 1.

#include "diversity/count_engines.h"

#include <algorithm>
#include <atomic>
#include <divsufsort.h>
#include <divsufsort64.h>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// The 64-bit sort comes from a library of its own, needed only for texts of 2^31 bytes and
// more. Binding it weakly lets programs that never count such texts link without it; where it
// is missing, those texts are refused.
extern "C" saint_t divsufsort64(const sauchar_t* text, saidx64_t* suffixArray, saidx64_t length)
    __attribute__((weak));

namespace diversity::detail {
namespace {

// Both passes over the Phi array touch memory at places scattered over the text, one per
// position, each known this many steps ahead: fetching them early lets the misses overlap.
// Measured on 8 MiB of random DNA, it saves a third of the time besides the sort.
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

template <class Index> Index sortSuffixes(const std::uint8_t* text, Index* suffixArray, Index n);

template <>
saidx_t sortSuffixes<saidx_t>(const std::uint8_t* text, saidx_t* suffixArray, saidx_t n) {
    return divsufsort(text, suffixArray, n);
}

template <>
saidx64_t sortSuffixes<saidx64_t>(const std::uint8_t* text, saidx64_t* suffixArray, saidx64_t n) {
    if (divsufsort64 == nullptr)
        throw std::length_error("countDistinctSubstrings: this build cannot count texts of "
                                "2^31 bytes or more");
    return static_cast<saidx64_t>(divsufsort64(text, suffixArray, n));
}

// Phi[i] is the position of the suffix just before suffix i in sorted order, -1 for the
// first. The suffix array is freed before it returns, so only one of the two is ever held
// beside the other for the length of the scatter.
template <class Index> std::unique_ptr<Index[]> predecessors(std::span<const std::uint8_t> text) {
    const auto n = static_cast<Index>(text.size());
    auto phi = std::make_unique_for_overwrite<Index[]>(text.size());
    auto suffixArray = std::make_unique_for_overwrite<Index[]>(text.size());
    if (sortSuffixes<Index>(text.data(), suffixArray.get(), n) != 0)
        throw std::bad_alloc(); // the sort fails only when it cannot get its working memory
    phi[suffixArray[0]] = -1;
    for (Index rank = 1; rank < n; ++rank) {
        if (rank + prefetchDistance < n)
            __builtin_prefetch(&phi[suffixArray[rank + prefetchDistance]], 1);
        phi[suffixArray[rank]] = suffixArray[rank - 1];
    }
    return phi;
}

// The count over a text of n symbols whose suffixes' predecessors are `phi`.
template <class Index, class Symbol>
std::int64_t countFromPredecessors(const Symbol* symbols, Index n, const Index* phi,
                                   Symbol separator) {
    std::int64_t count = 0;
    Index common = 0; // of the cut suffix at i and its predecessor
    Index segmentEnd = 0;
    for (Index i = 0; i < n; ++i) {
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
        if (i + prefetchDistance < n && phi[i + prefetchDistance] >= 0)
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

template <class Index>
std::int64_t countWithIndices(std::span<const std::uint8_t> text, std::uint8_t separator) {
    refuseTextsBeyondMemory<Index>(text.size());
    const auto n = static_cast<Index>(text.size());
    if (n == 0)
        return 0;
    const std::unique_ptr<Index[]> phi = predecessors<Index>(text);
    return countFromPredecessors<Index, std::uint8_t>(text.data(), n, phi.get(), separator);
}

// Below this many symbols, the suffix array of a text of symbols is sorted by prefix doubling.
constexpr std::size_t measuredDoublingThreshold = 16 * 1024;

// Bytes per symbol that hold every value up to `largest`.
unsigned bytesPerSymbol(std::uint32_t largest) {
    unsigned width = 1;
    while (width < 4 && (largest >> (8 * width)) != 0)
        ++width;
    return width;
}

// The symbols written in `width` bytes each, the most significant first. Byte order then is
// symbol order, so the suffixes of this text that start at multiples of `width` sort as the
// suffixes of the symbols do.
std::unique_ptr<std::uint8_t[]> bigEndian(std::span<const std::uint32_t> symbols, unsigned width) {
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(symbols.size() * width);
    std::uint8_t* out = bytes.get();
    for (const std::uint32_t symbol : symbols)
        for (unsigned shift = 8 * width; shift > 0; shift -= 8)
            *out++ = static_cast<std::uint8_t>(symbol >> (shift - 8));
    return bytes;
}

// Phi of the symbols from the suffix array of their `width`-byte form: the suffixes at
// multiples of `width`, in the order the array gives them.
template <class Index, unsigned width>
void symbolPredecessors(const Index* byteSuffixArray, Index bytes, Index* phi) {
    Index previous = -1;
    for (Index rank = 0; rank < bytes; ++rank) {
        const Index position = byteSuffixArray[rank];
        if (position % width != 0)
            continue;
        phi[position / width] = previous;
        previous = position / width;
    }
}

template <class Index>
std::unique_ptr<Index[]> symbolPredecessors(std::span<const std::uint32_t> symbols,
                                            unsigned width) {
    const auto bytes = static_cast<Index>(symbols.size() * width);
    auto phi = std::make_unique_for_overwrite<Index[]>(symbols.size());
    auto suffixArray = std::make_unique_for_overwrite<Index[]>(symbols.size() * width);
    {
        const std::unique_ptr<std::uint8_t[]> text = bigEndian(symbols, width);
        if (sortSuffixes<Index>(text.get(), suffixArray.get(), bytes) != 0)
            throw std::bad_alloc();
    }
    switch (width) {
    case 1:
        symbolPredecessors<Index, 1>(suffixArray.get(), bytes, phi.get());
        break;
    case 2:
        symbolPredecessors<Index, 2>(suffixArray.get(), bytes, phi.get());
        break;
    case 3:
        symbolPredecessors<Index, 3>(suffixArray.get(), bytes, phi.get());
        break;
    default:
        symbolPredecessors<Index, 4>(suffixArray.get(), bytes, phi.get());
        break;
    }
    return phi;
}

// Phi of a short text of symbols, from its suffix array sorted by prefix doubling with
// counting sorts: each round orders the suffixes by twice as many symbols as the one before,
// and the rounds stop once no two suffixes share a rank. It has no fixed cost, where the
// byte sort clears tables over all pairs of byte values on every call.
std::vector<std::int32_t> predecessorsByDoubling(std::span<const std::uint32_t> symbols) {
    const auto n = static_cast<std::int32_t>(symbols.size());
    std::vector<std::int32_t> order(symbols.size()), rank(symbols.size()), previous(symbols.size());
    // Ranks 0, 1, ... by the first symbol.
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::int32_t a, std::int32_t b) { return symbols[a] < symbols[b]; });
    std::int32_t classes = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (i > 0 && symbols[order[i]] != symbols[order[i - 1]])
            ++classes;
        rank[order[i]] = classes;
    }
    ++classes;
    std::vector<std::int32_t> counts;
    for (std::int32_t half = 1; classes < n; half *= 2) {
        // By the rank `half` symbols on: the suffixes that end before come first.
        std::int32_t next = 0;
        for (std::int32_t i = n - half; i < n; ++i)
            previous[next++] = i;
        for (const std::int32_t position : order)
            if (position >= half)
                previous[next++] = position - half;
        // Then, stably, by their own rank.
        counts.assign(static_cast<std::size_t>(classes) + 1, 0);
        for (const std::int32_t position : previous)
            ++counts[rank[position] + 1];
        std::partial_sum(counts.begin(), counts.end(), counts.begin());
        for (const std::int32_t position : previous)
            order[counts[rank[position]]++] = position;
        // New ranks: equal pairs of old ranks share one.
        const auto second = [&](std::int32_t position) {
            return position + half < n ? rank[position + half] : -1;
        };
        previous[order[0]] = 0;
        classes = 0;
        for (std::int32_t i = 1; i < n; ++i) {
            const std::int32_t a = order[i - 1], b = order[i];
            if (rank[a] != rank[b] || second(a) != second(b))
                ++classes;
            previous[b] = classes;
        }
        ++classes;
        rank.swap(previous);
    }
    // `previous` becomes Phi.
    for (std::int32_t i = 0; i < n; ++i)
        previous[order[i]] = i == 0 ? -1 : order[i - 1];
    return previous;
}

template <class Index>
std::int64_t countSymbolsWithIndices(std::span<const std::uint32_t> symbols,
                                     std::uint32_t separator, unsigned width) {
    refuseTextsBeyondMemory<Index>(symbols.size() * (width + 1));
    const auto n = static_cast<Index>(symbols.size());
    const std::unique_ptr<Index[]> phi = symbolPredecessors<Index>(symbols, width);
    return countFromPredecessors<Index, std::uint32_t>(symbols.data(), n, phi.get(), separator);
}

std::atomic<std::size_t> doublingThreshold{measuredDoublingThreshold};

} // namespace

std::size_t symbolDoublingThreshold() noexcept {
    return doublingThreshold.load(std::memory_order_relaxed);
}

void setSymbolDoublingThreshold(std::size_t symbols) noexcept {
    doublingThreshold.store(symbols, std::memory_order_relaxed);
}

std::int64_t countWithSuffixArray(std::span<const std::uint8_t> text, std::uint8_t separator) {
    if (text.size() <= static_cast<std::size_t>(std::numeric_limits<saidx_t>::max()))
        return countWithIndices<saidx_t>(text, separator);
    return countWithIndices<saidx64_t>(text, separator);
}

std::int64_t countWithSuffixArray64(std::span<const std::uint8_t> text, std::uint8_t separator) {
    return countWithIndices<saidx64_t>(text, separator);
}

std::int64_t countSymbolsWithSuffixArray(std::span<const std::uint32_t> symbols,
                                         std::uint32_t separator) {
    if (symbols.empty())
        return 0;
    if (symbols.size() < symbolDoublingThreshold()) {
        const std::vector<std::int32_t> phi = predecessorsByDoubling(symbols);
        return countFromPredecessors<std::int32_t, std::uint32_t>(
            symbols.data(), static_cast<std::int32_t>(symbols.size()), phi.data(), separator);
    }
    const unsigned width =
        bytesPerSymbol(std::max(separator, *std::max_element(symbols.begin(), symbols.end())));
    if (symbols.size() * width <= static_cast<std::size_t>(std::numeric_limits<saidx_t>::max()))
        return countSymbolsWithIndices<saidx_t>(symbols, separator, width);
    return countSymbolsWithIndices<saidx64_t>(symbols, separator, width);
}

} // namespace diversity::detail
