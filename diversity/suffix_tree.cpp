#include "diversity/suffix_tree.h"

#include "diversity/diversity.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <string>

namespace diversity {
namespace {

constexpr std::int32_t root = 0;

// The state of one construction. Positions and node indices are signed 32-bit, as in the
// nodes; the caller has checked that the text is short enough for both.
class McCreightBuilder {
public:
    McCreightBuilder(std::span<const std::uint8_t> text, std::uint8_t separator)
        : text_(text), length_(static_cast<std::int32_t>(text.size())), separator_(separator) {
        tree_.reserve(2 * text.size());
        tree_.emplace_back();
        tree_[root].suffixLink = root;
    }

    TSuffixTreeBuild run() && {
        std::int32_t segmentEnd = nextSeparator(0);
        std::int32_t matchedEnd = 0;
        std::int32_t current = root;
        for (std::int32_t j = 0; j < length_; ++j) {
            if (j == segmentEnd) {
                segmentEnd = nextSeparator(j + 1);
                continue;
            }
            matchedEnd = std::max(matchedEnd, j);
            if (tree_[current].suffixLink == -1)
                setSuffixLink(current, matchedEnd);
            // Here the suffix link names the node whose path label is text[j, matchedEnd).
            const auto [stop, stopEnd] = scan(tree_[current].suffixLink, matchedEnd, segmentEnd);
            current = stop;
            matchedEnd = stopEnd;
            if (matchedEnd != segmentEnd)
                addLeaf(current, matchedEnd, segmentEnd);
        }
        return {std::move(tree_), total_};
    }

private:
    struct ScanResult {
        std::int32_t node;
        std::int32_t matchedEnd;
    };

    std::uint8_t at(std::int32_t position) const {
        return text_[static_cast<std::size_t>(position)];
    }

    std::int32_t nextSeparator(std::int32_t from) const {
        const auto begin = text_.begin() + from;
        return from + static_cast<std::int32_t>(std::find(begin, text_.end(), separator_) - begin);
    }

    // The node's path label ends at matchedEnd. The node for that label less its first byte
    // lies below the parent's suffix link, along the node's edge label; when the parent is the
    // root, the byte dropped is the edge label's own first byte.
    void setSuffixLink(std::int32_t node, std::int32_t matchedEnd) {
        const std::int32_t parent = tree_[node].parent;
        const std::int32_t length = tree_[node].edgeLength - (parent == root ? 1 : 0);
        const std::int32_t link = rescan(tree_[parent].suffixLink, matchedEnd - length, matchedEnd);
        tree_[node].suffixLink = link;
    }

    // Descends byte by byte from `node`, matching text from `matchedEnd` up to `segmentEnd`.
    // Stops at the node where no child continues the match, or splits the edge where a byte
    // differs or the segment ends inside it.
    ScanResult scan(std::int32_t node, std::int32_t matchedEnd, std::int32_t segmentEnd) {
        while (matchedEnd < segmentEnd) {
            const std::int32_t child = tree_[node].children.find(at(matchedEnd));
            if (child == -1)
                return {node, matchedEnd};
            const std::int32_t edgeStart = tree_[child].edgeStart;
            const std::int32_t edgeEnd = edgeStart + tree_[child].edgeLength;
            std::int32_t k = edgeStart;
            do {
                ++k;
                ++matchedEnd;
            } while (k < edgeEnd && matchedEnd < segmentEnd && at(k) == at(matchedEnd));
            if (k < edgeEnd)
                return {splitEdge(node, child, k - edgeStart, edgeStart), matchedEnd};
            node = child;
        }
        return {node, matchedEnd};
    }

    // Follows text[from, to) down from `node`, skipping whole edges by their lengths: the
    // range is known to be readable from there. Returns the node where it ends, made by a
    // split if it ends inside an edge.
    std::int32_t rescan(std::int32_t node, std::int32_t from, std::int32_t to) {
        while (from < to) {
            const std::int32_t child = tree_[node].children.find(at(from));
            assert(child != -1);
            const std::int32_t edgeLength = tree_[child].edgeLength;
            if (from + edgeLength > to)
                return splitEdge(node, child, to - from, from);
            from += edgeLength;
            node = child;
        }
        return node;
    }

    // Puts a new node between `parent` and `child` after the first `depth` bytes of the
    // child's edge, 0 < depth < edge length. `labelStart` is any position where those bytes
    // stand in the text.
    std::int32_t splitEdge(std::int32_t parent, std::int32_t child, std::int32_t depth,
                           std::int32_t labelStart) {
        assert(0 < depth && depth < tree_[child].edgeLength);
        const std::int32_t middle = appendNode();
        const std::int32_t childStart = tree_[child].edgeStart;
        tree_[parent].children.assign(at(childStart), middle);
        tree_[middle].parent = parent;
        tree_[middle].edgeStart = labelStart;
        tree_[middle].edgeLength = depth;
        tree_[middle].children.insert(at(childStart + depth), child);
        tree_[child].parent = middle;
        tree_[child].edgeStart = childStart + depth;
        tree_[child].edgeLength -= depth;
        return middle;
    }

    // The new leaf stands for the suffixes starting at j that end after matchedEnd: those
    // substrings occur here for the first time, so they are counted here.
    void addLeaf(std::int32_t parent, std::int32_t matchedEnd, std::int32_t segmentEnd) {
        const std::int32_t leaf = appendNode();
        tree_[leaf].parent = parent;
        tree_[leaf].edgeStart = matchedEnd;
        tree_[leaf].edgeLength = segmentEnd - matchedEnd;
        // scan stopped here because no child starts with this byte.
        tree_[parent].children.insert(at(matchedEnd), leaf);
        total_ += segmentEnd - matchedEnd;
    }

    // References into the tree do not survive this call; callers hold indices only.
    std::int32_t appendNode() {
        tree_.emplace_back();
        return static_cast<std::int32_t>(tree_.size() - 1);
    }

    std::span<const std::uint8_t> text_;
    std::int32_t length_;
    std::uint8_t separator_;
    TSuffixTree tree_;
    std::int64_t total_ = 0;
};

} // namespace

TSuffixTreeBuild buildSuffixTree(std::span<const std::uint8_t> text, std::uint8_t separator) {
    if (text.size() > MAX_TEXT_LENGTH)
        throw std::length_error("countDistinctSubstrings: the text is longer than " +
                                std::to_string(MAX_TEXT_LENGTH) + " bytes");
    return McCreightBuilder(text, separator).run();
}

long double countDistinctSubstrings(std::span<const std::uint8_t> text, std::uint8_t separator) {
    return static_cast<long double>(buildSuffixTree(text, separator).distinctSubstrings);
}

} // namespace diversity
