#pragma once

// McCreight's construction of the generalised suffix tree of a text's segments, the maximal
// runs of bytes other than a separator, written once over any storage of the nodes.
//
// The suffixes of each segment go in by their start position j. Each step follows the current
// node's suffix link to the node for the previous match less its first byte (setting the link
// first by `rescan`, which skips whole edges by their length), then `scan`s byte by byte from
// there. The step adds a leaf for the suffixes starting at j that end past the match: those
// substrings occur at j for the first time, so the distinct substrings are counted as the
// leaves are added, each at its leftmost occurrence.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>

namespace diversity::detail {

// What the construction needs of its node storage:
//   std::int32_t appendNode();                new node: all four fields -1, no children
//   auto& node(std::int32_t);                 its suffixLink, parent, edgeStart, edgeLength
//   std::int32_t child(std::int32_t, byte);   the child under a first byte, or -1
//   void addChild(std::int32_t, byte, std::int32_t);      for a byte without a child yet
//   void replaceChild(std::int32_t, byte, std::int32_t);  for a byte with a child
// Indices name nodes: no reference into the storage is held across appendNode.
template <class Nodes>
concept SuffixTreeNodes = requires(Nodes nodes, std::int32_t index, std::uint8_t byte) {
    { nodes.appendNode() } -> std::same_as<std::int32_t>;
    { nodes.node(index).suffixLink } -> std::convertible_to<std::int32_t>;
    { nodes.child(index, byte) } -> std::same_as<std::int32_t>;
    nodes.addChild(index, byte, index);
    nodes.replaceChild(index, byte, index);
};

// Builds the tree into `nodes`, which holds nothing yet, and returns the number of distinct
// non-empty substrings of the segments. Positions and indices are signed 32-bit: the caller
// keeps the text below 2^30 bytes, so that 2 x length nodes have indices.
template <SuffixTreeNodes Nodes> class McCreight {
public:
    static constexpr std::int32_t root = 0;

    McCreight(std::span<const std::uint8_t> text, std::uint8_t separator, Nodes& nodes)
        : text_(text.data()), length_(static_cast<std::int32_t>(text.size())),
          separator_(separator), nodes_(nodes) {
        nodes_.appendNode();
        nodes_.node(root).suffixLink = root;
    }

    std::int64_t run() && {
        std::int32_t segmentEnd = nextSeparator(0);
        std::int32_t matchedEnd = 0;
        std::int32_t current = root;
        for (std::int32_t j = 0; j < length_; ++j) {
            if (j == segmentEnd) {
                segmentEnd = nextSeparator(j + 1);
                continue;
            }
            matchedEnd = std::max(matchedEnd, j);
            if (nodes_.node(current).suffixLink == -1)
                setSuffixLink(current, matchedEnd);
            // Here the suffix link names the node whose path label is text[j, matchedEnd).
            const auto [stop, stopEnd] =
                scan(nodes_.node(current).suffixLink, matchedEnd, segmentEnd);
            current = stop;
            matchedEnd = stopEnd;
            if (matchedEnd != segmentEnd)
                addLeaf(current, matchedEnd, segmentEnd);
        }
        return total_;
    }

private:
    struct ScanResult {
        std::int32_t node;
        std::int32_t matchedEnd;
    };

    std::uint8_t at(std::int32_t position) const { return text_[position]; }

    std::int32_t nextSeparator(std::int32_t from) const {
        return static_cast<std::int32_t>(std::find(text_ + from, text_ + length_, separator_) -
                                         text_);
    }

    // The node's path label ends at matchedEnd. The node for that label less its first byte
    // lies below the parent's suffix link, along the node's edge label; when the parent is the
    // root, the byte dropped is the edge label's own first byte.
    void setSuffixLink(std::int32_t node, std::int32_t matchedEnd) {
        const std::int32_t parent = nodes_.node(node).parent;
        const std::int32_t length = nodes_.node(node).edgeLength - (parent == root ? 1 : 0);
        const std::int32_t link =
            rescan(nodes_.node(parent).suffixLink, matchedEnd - length, matchedEnd);
        nodes_.node(node).suffixLink = link;
    }

    // Descends byte by byte from `node`, matching text from `matchedEnd` up to `segmentEnd`.
    // Stops at the node where no child continues the match, or splits the edge where a byte
    // differs or the segment ends inside it.
    ScanResult scan(std::int32_t node, std::int32_t matchedEnd, std::int32_t segmentEnd) {
        while (matchedEnd < segmentEnd) {
            const std::int32_t child = nodes_.child(node, at(matchedEnd));
            if (child == -1)
                return {node, matchedEnd};
            const std::int32_t edgeStart = nodes_.node(child).edgeStart;
            const std::int32_t edgeLength = nodes_.node(child).edgeLength;
            // The first bytes agree, as the child is found under it; the match runs on until
            // the edge or the segment is used up, or a byte differs.
            const std::int32_t matched =
                1 + commonPrefix(edgeStart + 1, matchedEnd + 1,
                                 std::min(edgeLength, segmentEnd - matchedEnd) - 1);
            matchedEnd += matched;
            if (matched < edgeLength)
                return {splitEdge(node, child, matched, edgeStart), matchedEnd};
            node = child;
        }
        return {node, matchedEnd};
    }

    // How many bytes from positions a and b agree, up to `limit`. Eight at a time while both
    // places have eight bytes left in the text, so that the usual short match costs one
    // comparison instead of a branch per byte.
    std::int32_t commonPrefix(std::int32_t a, std::int32_t b, std::int32_t limit) const {
        std::int32_t agreed = 0;
        while (agreed < limit) {
            if constexpr (std::endian::native == std::endian::little) {
                if (std::max(a, b) + agreed + 8 <= length_) {
                    const std::uint64_t differing = word(a + agreed) ^ word(b + agreed);
                    if (differing != 0)
                        return std::min(limit, agreed + std::countr_zero(differing) / 8);
                    agreed += 8;
                    continue;
                }
            }
            if (at(a + agreed) != at(b + agreed))
                return agreed;
            ++agreed;
        }
        return limit;
    }

    std::uint64_t word(std::int32_t position) const {
        std::uint64_t bytes;
        std::memcpy(&bytes, text_ + position, sizeof bytes);
        return bytes;
    }

    // Follows text[from, to) down from `node`, skipping whole edges by their lengths: the
    // range is known to be readable from there. Returns the node where it ends, made by a
    // split if it ends inside an edge.
    std::int32_t rescan(std::int32_t node, std::int32_t from, std::int32_t to) {
        while (from < to) {
            const std::int32_t child = nodes_.child(node, at(from));
            assert(child != -1);
            const std::int32_t edgeLength = nodes_.node(child).edgeLength;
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
        assert(0 < depth && depth < nodes_.node(child).edgeLength);
        const std::int32_t middle = nodes_.appendNode();
        const std::int32_t childStart = nodes_.node(child).edgeStart;
        nodes_.replaceChild(parent, at(childStart), middle);
        auto& split = nodes_.node(middle);
        split.parent = parent;
        split.edgeStart = labelStart;
        split.edgeLength = depth;
        nodes_.addChild(middle, at(childStart + depth), child);
        auto& below = nodes_.node(child);
        below.parent = middle;
        below.edgeStart = childStart + depth;
        below.edgeLength -= depth;
        return middle;
    }

    // The new leaf stands for the suffixes starting at j that end after matchedEnd: those
    // substrings occur here for the first time, so they are counted here.
    void addLeaf(std::int32_t parent, std::int32_t matchedEnd, std::int32_t segmentEnd) {
        const std::int32_t leaf = nodes_.appendNode();
        auto& added = nodes_.node(leaf);
        added.parent = parent;
        added.edgeStart = matchedEnd;
        added.edgeLength = segmentEnd - matchedEnd;
        // scan stopped here because no child starts with this byte.
        nodes_.addChild(parent, at(matchedEnd), leaf);
        total_ += segmentEnd - matchedEnd;
    }

    const std::uint8_t* text_;
    std::int32_t length_;
    std::uint8_t separator_;
    Nodes& nodes_;
    std::int64_t total_ = 0;
};

} // namespace diversity::detail
