#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "diversity/mccreight.h"

#include <array>
#include <atomic>
#include <cassert>

namespace diversity {
namespace detail {
namespace {

// Measured on random DNA and English-like text: up to here the tree, which lives in cache,
// beats the suffix array's fixed cost per call; beyond, the array's sequential passes win.
constexpr std::size_t measuredSuffixArrayThreshold = 64 * 1024;

std::atomic<std::size_t> threshold{measuredSuffixArrayThreshold};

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
        if (row < 0) {
            row = static_cast<std::int32_t>(scratch_.children.size());
            scratch_.children.resize(
                scratch_.children.size() + static_cast<std::size_t>(scratch_.rowWidth), -1);
        }
        scratch_.children[static_cast<std::size_t>(row + code)] = child;
    }
    void replaceChild(std::int32_t index, std::uint8_t code, std::int32_t child) {
        assert(this->child(index, code) != -1);
        scratch_.children[static_cast<std::size_t>(node(index).row + code)] = child;
    }

private:
    TCountScratch& scratch_;
};

// Renumbers the text's bytes into scratch.codes, keeping their order, and returns the
// separator's number, one past the last byte's.
std::uint8_t compactAlphabet(std::span<const std::uint8_t> text, std::uint8_t separator,
                             TCountScratch& scratch) {
    std::array<bool, 256> occurs{};
    for (std::uint8_t byte : text)
        occurs[byte] = true;
    occurs[separator] = false;
    std::array<std::uint8_t, 256> code{};
    std::uint8_t next = 0;
    for (std::size_t byte = 0; byte < occurs.size(); ++byte)
        if (occurs[byte])
            code[byte] = next++;
    // At most 255 bytes other than the separator occur, so its number still fits a byte.
    code[separator] = next;
    scratch.codes.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        scratch.codes[i] = code[text[i]];
    return next;
}

} // namespace

std::int64_t countWithSuffixTree(std::span<const std::uint8_t> text, std::uint8_t separator,
                                 TCountScratch& scratch) {
    assert(text.size() <= MAX_TREE_TEXT_LENGTH);
    const std::uint8_t codedSeparator = compactAlphabet(text, separator, scratch);
    scratch.rowWidth = codedSeparator;
    scratch.nodes.clear();
    scratch.nodes.reserve(2 * text.size() + 1);
    scratch.children.clear();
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
