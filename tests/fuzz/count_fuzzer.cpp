// Fuzzes the distinct-substring count: the first byte is the separator, the rest the text.
// The count must equal the definition's and the tree must keep its shape and node bound.

#include "diversity/diversity.h"
#include "support/reference.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t separator = data[0];
    const std::span<const std::uint8_t> text(data + 1, size - 1);
    const auto build = diversity::buildSuffixTree(text, separator);
    const std::int64_t expected = reference::countDistinctSubstrings(text, separator);
    if (build.distinctSubstrings != expected) {
        std::fprintf(stderr, "counted %lld distinct substrings, the definition gives %lld\n",
                     static_cast<long long>(build.distinctSubstrings),
                     static_cast<long long>(expected));
        std::abort();
    }
    const std::string problem = reference::treeShapeProblem(build.tree, text, separator);
    if (!problem.empty()) {
        std::fprintf(stderr, "unsound tree: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
