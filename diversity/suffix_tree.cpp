#include "diversity/suffix_tree.h"

#include "diversity/mccreight.h"

#include <stdexcept>
#include <string>

namespace diversity {
namespace {

// A TSuffixTree seen as the node storage that the construction works on.
class TreeNodes {
public:
    explicit TreeNodes(TSuffixTree& tree) : tree_(tree) {}

    std::int32_t appendNode() {
        tree_.emplace_back();
        return static_cast<std::int32_t>(tree_.size() - 1);
    }
    TSuffixTreeNode& node(std::int32_t index) { return tree_[static_cast<std::size_t>(index)]; }
    std::int32_t child(std::int32_t index, std::uint8_t byte) const {
        return tree_[static_cast<std::size_t>(index)].children.find(byte);
    }
    void addChild(std::int32_t index, std::uint8_t byte, std::int32_t child) {
        node(index).children.insert(byte, child);
    }
    void replaceChild(std::int32_t index, std::uint8_t byte, std::int32_t child) {
        node(index).children.assign(byte, child);
    }

private:
    TSuffixTree& tree_;
};

} // namespace

TSuffixTreeBuild buildSuffixTree(std::span<const std::uint8_t> text, std::uint8_t separator) {
    if (text.size() > MAX_TEXT_LENGTH)
        throw std::length_error("buildSuffixTree: the text is longer than " +
                                std::to_string(MAX_TEXT_LENGTH) + " bytes");
    TSuffixTreeBuild build;
    // Room for every node the construction can make, so that the list never moves.
    build.tree.reserve(2 * text.size());
    TreeNodes nodes(build.tree);
    build.distinctSubstrings = detail::McCreight<TreeNodes>(text, separator, nodes).run();
    return build;
}

} // namespace diversity
