#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "diversity/mccreight.h"

#include <array>
#include <atomic>
#include <cassert>
#include <memory>

namespace diversity {
namespace detail {
namespace {

// Measured on random DNA, English-like text and random bytes: below 32 KiB the tree, which
// stays in cache, takes 0.2 to 0.85 of the suffix array's time; at 64 KiB it takes 0.95 to
// 2.3 times as long, and more beyond.
constexpr std::size_t measuredSuffixArrayThreshold = 32 * 1024;

std::atomic<std::size_t> threshold{measuredSuffixArrayThreshold};

// Makes room for `capacity` entries in the table of children, keeping the rows made so far.
// The table is kept from count to count and only grows; new entries are filled row by row.
void growChildren(TCountScratch& scratch, std::size_t capacity) {
    if (capacity <= scratch.childrenCapacity)
        return;
    auto larger = std::make_unique_for_overwrite<std::int32_t[]>(capacity);
    std::copy_n(scratch.children.get(), scratch.rowsEnd, larger.get());
    scratch.children = std::move(larger);
    scratch.childrenCapacity = capacity;
}

// The scratch seen as the node storage that the construction works on.
class CountNodes {
public:
    explicit CountNodes(TCountScratch& scratch) : scratch_(scratch) {}

    std::int32_t appendNode() {
        scratch_.nodes.emplace_back();
        return static_cast<std::int32_t>(scratch_.nodes.size() - 1);
    }
    TCountNode& node(std::int32_t index) { return scratch_.nodes[static_cast<std::size_t>(index)]; }
    std::int32_t child(std::int32_t index, std::uint8_t code) const {
        const std::int32_t row = scratch_.nodes[static_cast<std::size_t>(index)].row;
        return row < 0 ? -1 : scratch_.children[static_cast<std::size_t>(row + code)];
    }
    void addChild(std::int32_t index, std::uint8_t code, std::int32_t child) {
        std::int32_t& row = node(index).row;
        if (row < 0)
            row = appendRow();
        scratch_.children[static_cast<std::size_t>(row + code)] = child;
    }
    void replaceChild(std::int32_t index, std::uint8_t code, std::int32_t child) {
        assert(this->child(index, code) != -1);
        scratch_.children[static_cast<std::size_t>(node(index).row + code)] = child;
    }

private:
    // A row of no children at the end of the table.
    std::int32_t appendRow() {
        const auto width = static_cast<std::size_t>(scratch_.rowWidth);
        if (scratch_.rowsEnd + width > scratch_.childrenCapacity)
            growChildren(scratch_,
                         std::max(2 * scratch_.childrenCapacity, scratch_.rowsEnd + width));
        std::fill_n(&scratch_.children[scratch_.rowsEnd], width, -1);
        const auto row = static_cast<std::int32_t>(scratch_.rowsEnd);
        scratch_.rowsEnd += width;
        return row;
    }

    TCountScratch& scratch_;
};

// The separator's number: above every byte's, as a text holds at most 255 other byte values.
constexpr std::uint8_t codedSeparator = 255;

// Renumbers the text's bytes into scratch.codes, 0, 1, ... in the order they first occur, and
// returns how many there are.
std::int32_t compactAlphabet(std::span<const std::uint8_t> text, std::uint8_t separator,
                             TCountScratch& scratch) {
    constexpr std::uint16_t unseen = 0xFFFF;
    std::array<std::uint16_t, 256> code;
    code.fill(unseen);
    code[separator] = codedSeparator;
    std::uint16_t next = 0;
    scratch.codes.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint16_t& byteCode = code[text[i]];
        if (byteCode == unseen)
            byteCode = next++;
        scratch.codes[i] = static_cast<std::uint8_t>(byteCode);
    }
    return next;
}

} // namespace

std::int64_t countWithSuffixTree(std::span<const std::uint8_t> text, std::uint8_t separator,
                                 TCountScratch& scratch) {
    assert(text.size() <= MAX_TREE_TEXT_LENGTH);
    scratch.rowWidth = compactAlphabet(text, separator, scratch);
    scratch.nodes.clear();
    scratch.nodes.reserve(2 * text.size() + 1);
    scratch.rowsEnd = 0;
    // Room for a row at about every other position, which most texts stay within.
    growChildren(scratch, (text.size() / 2 + 2) * static_cast<std::size_t>(scratch.rowWidth));
    CountNodes nodes(scratch);
    return McCreight<CountNodes>(scratch.codes, codedSeparator, nodes).run();
}

std::size_t suffixArrayThreshold() noexcept {
    return threshold.load(std::memory_order_relaxed);
}

void setSuffixArrayThreshold(std::size_t bytes) noexcept {
    threshold.store(bytes, std::memory_order_relaxed);
}

std::int64_t countDistinct(std::span<const std::uint8_t> text, std::uint8_t separator,
                           TCountScratch& scratch) {
    if (text.size() >= suffixArrayThreshold() || text.size() > MAX_TREE_TEXT_LENGTH)
        return countWithSuffixArray(text, separator);
    return countWithSuffixTree(text, separator, scratch);
}

} // namespace detail

long double countDistinctSubstrings(std::span<const std::uint8_t> text, std::uint8_t separator) {
    detail::TCountScratch scratch;
    return static_cast<long double>(detail::countDistinct(text, separator, scratch));
}

} // namespace diversity
