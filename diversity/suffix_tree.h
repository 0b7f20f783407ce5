#pragma once

#include "diversity/child_map.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace diversity {

// One node of a suffix tree. Nodes name each other by index into their TSuffixTree; an index
// field that names no node holds -1. A leaf is simply a node without children.
struct TSuffixTreeNode {
    // The node whose path label is this node's path label without its first byte.
    // Set at most once; the root's is 0 (itself).
    std::int32_t suffixLink = -1;
    std::int32_t parent = -1;
    // The label of the edge from the parent into this node is text[edgeStart, edgeStart +
    // edgeLength); both are -1 for the root.
    std::int32_t edgeStart = -1;
    std::int32_t edgeLength = -1;
    // First byte of each child's edge label -> the child's index.
    TChildMap children;
};

// The nodes of one tree, the root at index 0. Nodes are only ever appended.
using TSuffixTree = std::vector<TSuffixTreeNode>;

// The longest text a TSuffixTree can be built for: it may need 2 x length nodes, and node
// indices and text positions are signed 32-bit. (countDistinctSubstrings has no such limit.)
inline constexpr std::size_t MAX_TEXT_LENGTH = std::numeric_limits<std::int32_t>::max() / 2;

struct TSuffixTreeBuild {
    TSuffixTree tree;
    // Number of distinct non-empty substrings that contain no separator.
    std::int64_t distinctSubstrings = 0;
};

// Builds the generalised suffix tree of the segments of `text`, the maximal runs of bytes other
// than `separator`, by McCreight's construction, and counts the distinct substrings of the
// segments while it adds the leaves.
//
// Linear time in the text's length (times a lookup among at most 255 children); at most
// 2 x (non-separator bytes) nodes, or the root alone. Throws std::length_error for a text
// longer than MAX_TEXT_LENGTH.
[[nodiscard]] TSuffixTreeBuild buildSuffixTree(std::span<const std::uint8_t> text,
                                               std::uint8_t separator);

} // namespace diversity
