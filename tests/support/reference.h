#pragma once

// Slow, obviously right versions of what the diversity library computes, for checking it.

#include "diversity/diversity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

namespace reference {

// Every separator-free substring of text, collected into a set.
inline std::set<std::string> distinctSubstrings(std::span<const std::uint8_t> text,
                                                std::uint8_t separator) {
    std::set<std::string> found;
    for (std::size_t start = 0; start < text.size(); ++start)
        for (std::size_t end = start; end < text.size() && text[end] != separator; ++end)
            found.emplace(text.begin() + start, text.begin() + end + 1);
    return found;
}

inline std::int64_t countDistinctSubstrings(std::span<const std::uint8_t> text,
                                            std::uint8_t separator) {
    return static_cast<std::int64_t>(distinctSubstrings(text, separator).size());
}

// N x |substrings of all| / (sum of |substrings of each|); NaN when the sum is 0.
inline double substringDiversity(const diversity::Population& population) {
    std::set<std::string> all;
    double sum = 0;
    for (const diversity::Individual& individual : population) {
        const auto own = distinctSubstrings(individual, diversity::SEPARATOR_BYTE);
        sum += static_cast<double>(own.size());
        all.insert(own.begin(), own.end());
    }
    return static_cast<double>(population.size()) * static_cast<double>(all.size()) / sum;
}

// Differences over the common length plus the difference in length, for individuals of bytes or
// of wider symbols.
template <class Population> double sumPairwiseDistances(const Population& population) {
    double sum = 0;
    for (std::size_t i = 0; i < population.size(); ++i) {
        for (std::size_t j = i + 1; j < population.size(); ++j) {
            const auto& a = population[i];
            const auto& b = population[j];
            for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k)
                sum += k >= a.size() || k >= b.size() || a[k] != b[k] ? 1 : 0;
        }
    }
    return sum;
}

// S / (L x N x N) for N individuals of one length L > 0, else nothing.
template <class Population>
std::optional<double> nucleotideDiversity(const Population& population) {
    if (population.empty() || population.front().empty())
        return std::nullopt;
    for (const auto& individual : population)
        if (individual.size() != population.front().size())
            return std::nullopt;
    const double n = static_cast<double>(population.size());
    return sumPairwiseDistances(population) /
           (static_cast<double>(population.front().size()) * n * n);
}

// The library rounds S x (1 / (L x N x N)) from extended precision; a direct division may
// differ from it in the last bit, and a wrong formula by far more.
inline bool sameNucleotideDiversity(std::optional<double> a, std::optional<double> b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return std::abs(*a - *b) <= 1e-12 * std::max(1.0, std::abs(*b));
}

// What must hold of any finished suffix tree: at most 2 nodes per non-separator byte (the root
// alone for none), and every edge non-empty, inside one segment and hung under the key of its
// first byte. Returns the first violation found, or an empty text.
inline std::string treeShapeProblem(const diversity::TSuffixTree& tree,
                                    std::span<const std::uint8_t> text, std::uint8_t separator) {
    const auto symbols = static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [separator](auto byte) { return byte != separator; }));
    if (tree.empty() || tree.size() > std::max<std::size_t>(1, 2 * symbols))
        return "the tree has " + std::to_string(tree.size()) + " nodes for " +
               std::to_string(symbols) + " symbols";
    if (tree[0].suffixLink != 0 || tree[0].parent != -1)
        return "the root is not a root";
    for (std::size_t i = 1; i < tree.size(); ++i) {
        const auto& node = tree[i];
        const std::string which = "node " + std::to_string(i) + ": ";
        if (node.parent < 0 || static_cast<std::size_t>(node.parent) >= tree.size())
            return which + "no parent";
        if (node.edgeStart < 0 || node.edgeLength < 1 ||
            static_cast<std::size_t>(node.edgeStart) + static_cast<std::size_t>(node.edgeLength) >
                text.size())
            return which + "edge outside the text";
        const auto label = text.subspan(static_cast<std::size_t>(node.edgeStart),
                                        static_cast<std::size_t>(node.edgeLength));
        if (std::find(label.begin(), label.end(), separator) != label.end())
            return which + "separator in the edge label";
        if (tree[static_cast<std::size_t>(node.parent)].children.find(label[0]) !=
            static_cast<std::int32_t>(i))
            return which + "not its parent's child under its first byte";
    }
    return {};
}

} // namespace reference
