#pragma once

// The two engines behind countDistinctSubstrings, for the measures and the tests. Short texts
// are counted on a suffix tree held in storage that can be reused from count to count; long
// ones on a suffix array, whose sequential passes are far kinder to memory than the tree's
// pointer chasing.

#include "diversity/suffix_tree.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace diversity::detail {

// A suffix tree node of the counting engine. Its children hang in a row of a table with a
// column per byte value that occurs in the text. Plain, so that room for nodes costs nothing
// until they are made.
struct TCountNode {
    std::int32_t suffixLink;
    std::int32_t parent;
    std::int32_t edgeStart;
    std::int32_t edgeLength;
    // Offset of the node's row in the child table, or -1 while it has none. (Over a small
    // alphabet every node has a row, found from its index alone.)
    std::int32_t row;
};

// A buffer that only grows and whose new elements are not initialised. The first
// `inlineCapacity` elements live inside the object, so that short texts allocate nothing.
template <class T, std::size_t inlineCapacity> class TGrowingBuffer {
public:
    TGrowingBuffer() = default;
    TGrowingBuffer(const TGrowingBuffer&) = delete;
    TGrowingBuffer& operator=(const TGrowingBuffer&) = delete;

    T* data() noexcept { return onHeap_ ? onHeap_.get() : inline_.data(); }
    std::size_t capacity() const noexcept { return onHeap_ ? capacity_ : inlineCapacity; }

    // Makes room for `capacity` elements, keeping the first `kept`.
    void reserve(std::size_t capacity, std::size_t kept = 0) {
        if (capacity <= this->capacity())
            return;
        auto larger = std::make_unique_for_overwrite<T[]>(capacity);
        std::copy_n(data(), kept, larger.get());
        onHeap_ = std::move(larger);
        capacity_ = capacity;
    }

private:
    std::array<T, inlineCapacity> inline_;
    std::unique_ptr<T[]> onHeap_;
    std::size_t capacity_ = 0;
};

// Everything a suffix tree count allocates. One scratch serves any number of counts, one at a
// time, so that the counts of one measure allocate once; it holds nothing a count reads. Its
// own room fits the window's individuals, which it counts without touching the heap.
struct TCountScratch {
    static constexpr std::size_t inlineTextLength = 64;
    static constexpr std::size_t inlineNodes = 2 * inlineTextLength + 1;

    // The text with its bytes renumbered 0, 1, ... and the separator 255, so that a row needs
    // only a column per byte that occurs.
    TGrowingBuffer<std::uint8_t, inlineTextLength> codes;
    TGrowingBuffer<TCountNode, inlineNodes> nodes;
    // The rows of children: a column per byte that occurs (8 for alphabets of up to 8).
    TGrowingBuffer<std::int32_t, 8 * inlineNodes> children;
};

// Counts on the suffix tree, for texts of at most MAX_TEXT_LENGTH bytes.
[[nodiscard]] std::int64_t countWithSuffixTree(std::span<const std::uint8_t> text,
                                               std::uint8_t separator, TCountScratch& scratch);

// The longest text the tree can count, the suffix tree's own limit under the name that the
// distance matrix reads.
inline constexpr std::size_t MAX_TREE_TEXT_LENGTH = MAX_TEXT_LENGTH;

// Counts on a suffix array with the common prefixes of neighbouring suffixes: 32-bit indices
// when the text allows them, else 64-bit. With more than one thread (ALL_HARDWARE_THREADS for
// all), the passes after the sort share the text out by ranges. Throws std::length_error for
// a text that would need more than the machine's memory, std::bad_alloc when the memory runs
// out anyway.
[[nodiscard]] std::int64_t countWithSuffixArray(std::span<const std::uint8_t> text,
                                                std::uint8_t separator, unsigned threads = 1);
// Always with 64-bit indices.
[[nodiscard]] std::int64_t countWithSuffixArray64(std::span<const std::uint8_t> text,
                                                  std::uint8_t separator);

// Texts of at least this many bytes are sorted by induced sorting, shorter ones by the
// library's sort. Tests move it to run either sort.
[[nodiscard]] std::size_t inducedSortThreshold() noexcept;
void setInducedSortThreshold(std::size_t bytes) noexcept;

// Texts of at least this many symbols are counted with 64-bit indices: 2^31 unless a test
// lowers it (never raised beyond that).
[[nodiscard]] std::size_t wideIndexLength() noexcept;
void setWideIndexLength(std::size_t length) noexcept;

// The same count over a text of symbols of up to 32 bits, each compared as a whole, with
// `separator` ending a segment. Fastest for codes 0, 1, ... as dense as the text allows.
[[nodiscard]] std::int64_t countSymbolsWithSuffixArray(std::span<const std::uint32_t> symbols,
                                                       std::uint32_t separator);

// Texts of symbols shorter than this are sorted by prefix doubling, whose cost grows as
// n log n from nothing; longer ones by induced sorting. Tests move it to run either sort.
[[nodiscard]] std::size_t symbolDoublingThreshold() noexcept;
void setSymbolDoublingThreshold(std::size_t symbols) noexcept;

// The engine for a text of this length: the tree below the threshold, the suffix array from it.
[[nodiscard]] std::int64_t countDistinct(std::span<const std::uint8_t> text, std::uint8_t separator,
                                         TCountScratch& scratch);
// The same, on the suffix array with its passes shared by `threads` threads.
[[nodiscard]] std::int64_t countDistinct(std::span<const std::uint8_t> text, std::uint8_t separator,
                                         TCountScratch& scratch, unsigned threads);
// Whether a text of this length is counted on the suffix array.
[[nodiscard]] bool countsOnSuffixArray(std::size_t length) noexcept;

// Texts of at least this many bytes are counted on the suffix array (but every text longer
// than MAX_TREE_TEXT_LENGTH). Tests move it to run either engine on any input.
[[nodiscard]] std::size_t suffixArrayThreshold() noexcept;
void setSuffixArrayThreshold(std::size_t bytes) noexcept;

} // namespace diversity::detail
