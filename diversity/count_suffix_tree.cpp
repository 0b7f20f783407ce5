#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "diversity/mccreight.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cstring>
#include <memory>

namespace diversity {
namespace detail {
namespace {

// Measured on random DNA, English-like text and random bytes: below 32 KiB the tree, which
// stays in cache, takes 0.2 to 0.85 of the suffix array's time; at 64 KiB it takes 0.95 to
// 2.3 times as long, and more beyond.
constexpr std::size_t measuredSuffixArrayThreshold = 32 * 1024;

std::atomic<std::size_t> threshold{measuredSuffixArrayThreshold};

// Up to this many byte values, every node gets a row of children when it is made, found from
// its index alone; with more, rows go only to nodes that get children.
constexpr std::int32_t smallAlphabet = 8;

// The scratch seen as the node storage that the construction works on. Nodes go into room
// for every node the construction can make. Rows of children come with each node
// (`rowPerNode`) or as a node gets its first child, and then the table grows when a text
// needs more rows than most do.
template <bool rowPerNode> class CountNodes {
public:
    CountNodes(TCountScratch& scratch, std::size_t textLength, std::int32_t rowWidth)
        : scratch_(scratch), rowWidth_(rowWidth) {
        const std::size_t most = 2 * textLength + 1;
        scratch.nodes.reserve(most);
        nodes_ = scratch.nodes.data();
        // Room for a row at about every other position, which most texts stay within.
        scratch.children.reserve((rowPerNode ? most : textLength / 2 + 2) *
                                 static_cast<std::size_t>(stride()));
        children_ = scratch.children.data();
    }

    std::int32_t appendNode() {
        nodes_[nodeCount_] = TCountNode{-1, -1, -1, -1, -1};
        if constexpr (rowPerNode)
            std::fill_n(children_ + nodeCount_ * stride(), stride(), -1);
        return nodeCount_++;
    }
    TCountNode& node(std::int32_t index) { return nodes_[index]; }
    std::int32_t child(std::int32_t index, std::uint8_t code) const {
        if constexpr (rowPerNode)
            return children_[index * stride() + code];
        const std::int32_t row = nodes_[index].row;
        return row < 0 ? -1 : children_[row + code];
    }
    void addChild(std::int32_t index, std::uint8_t code, std::int32_t child) {
        if constexpr (rowPerNode) {
            children_[index * stride() + code] = child;
            return;
        }
        std::int32_t& row = nodes_[index].row;
        if (row < 0)
            row = appendRow();
        children_[row + code] = child;
    }
    void replaceChild(std::int32_t index, std::uint8_t code, std::int32_t child) {
        assert(this->child(index, code) != -1);
        children_[(rowPerNode ? index * stride() : nodes_[index].row) + code] = child;
    }

private:
    // Small alphabets get rows of a fixed width, which are filled with a few stores.
    std::int32_t stride() const {
        if constexpr (rowPerNode)
            return smallAlphabet;
        return rowWidth_;
    }

    // A row of no children at the end of the table.
    std::int32_t appendRow() {
        const auto width = static_cast<std::size_t>(rowWidth_);
        const std::size_t capacity = scratch_.children.capacity();
        if (rowsEnd_ + width > capacity) {
            scratch_.children.reserve(std::max(2 * capacity, rowsEnd_ + width), rowsEnd_);
            children_ = scratch_.children.data();
        }
        std::fill_n(children_ + rowsEnd_, width, -1);
        const auto row = static_cast<std::int32_t>(rowsEnd_);
        rowsEnd_ += width;
        return row;
    }

    TCountScratch& scratch_;
    std::int32_t rowWidth_;
    TCountNode* nodes_;
    std::int32_t nodeCount_ = 0;
    std::int32_t* children_;
    std::size_t rowsEnd_ = 0;
};

// The separator's number: above every byte's, as a text holds at most 255 other byte values.
constexpr std::uint8_t codedSeparator = 255;

// Renumbers the text's bytes into scratch.codes, 0, 1, ... in the order they first occur, and
// returns how many there are.
std::int32_t compactAlphabet(std::span<const std::uint8_t> text, std::uint8_t separator,
                             TCountScratch& scratch) {
    constexpr std::uint16_t unseen = 0xFFFF;
    std::array<std::uint16_t, 256> code;
    std::memset(code.data(), 0xFF, sizeof code); // every entry `unseen`, at memset's speed
    code[separator] = codedSeparator;
    std::uint16_t next = 0;
    scratch.codes.reserve(text.size());
    std::uint8_t* codes = scratch.codes.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint16_t& byteCode = code[text[i]];
        if (byteCode == unseen)
            byteCode = next++;
        codes[i] = static_cast<std::uint8_t>(byteCode);
    }
    return next;
}

} // namespace

std::int64_t countWithSuffixTree(std::span<const std::uint8_t> text, std::uint8_t separator,
                                 TCountScratch& scratch) {
    assert(text.size() <= MAX_TEXT_LENGTH);
    const std::int32_t alphabetSize = compactAlphabet(text, separator, scratch);
    const std::span<const std::uint8_t> codes(scratch.codes.data(), text.size());
    if (alphabetSize <= smallAlphabet) {
        CountNodes<true> nodes(scratch, text.size(), alphabetSize);
        return McCreight<CountNodes<true>>(codes, codedSeparator, nodes).run();
    }
    CountNodes<false> nodes(scratch, text.size(), alphabetSize);
    return McCreight<CountNodes<false>>(codes, codedSeparator, nodes).run();
}

std::size_t suffixArrayThreshold() noexcept {
    return threshold.load(std::memory_order_relaxed);
}

void setSuffixArrayThreshold(std::size_t bytes) noexcept {
    threshold.store(bytes, std::memory_order_relaxed);
}

bool countsOnSuffixArray(std::size_t length) noexcept {
    return length >= suffixArrayThreshold() || length > MAX_TEXT_LENGTH;
}

std::int64_t countDistinct(std::span<const std::uint8_t> text, std::uint8_t separator,
                           TCountScratch& scratch) {
    return countDistinct(text, separator, scratch, 1);
}

std::int64_t countDistinct(std::span<const std::uint8_t> text, std::uint8_t separator,
                           TCountScratch& scratch, unsigned threads) {
    if (countsOnSuffixArray(text.size()))
        return countWithSuffixArray(text, separator, threads);
    return countWithSuffixTree(text, separator, scratch);
}

} // namespace detail

long double countDistinctSubstrings(std::span<const std::uint8_t> text, std::uint8_t separator) {
    detail::TCountScratch scratch;
    return static_cast<long double>(detail::countDistinct(text, separator, scratch));
}

long double countDistinctSubstrings(std::span<const std::uint8_t> text, std::uint8_t separator,
                                    unsigned threads) {
    if (threads == 1 || (text.size() < detail::suffixArrayThreshold() &&
                         text.size() <= detail::MAX_TREE_TEXT_LENGTH))
        return countDistinctSubstrings(text, separator);
    return static_cast<long double>(detail::countWithSuffixArray(text, separator, threads));
}

} // namespace diversity
