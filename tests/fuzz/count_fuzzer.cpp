// Fuzzes the distinct-substring count: the first byte is the separator, the rest the text.
// Every engine's count must equal the definition's, and the tree must keep its shape and node
// bound.

#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "diversity/suffix_array.h"
#include "support/reference.h"
#include "support/scoped_setting.h"

#include <cstdio>
#include <cstdlib>

namespace {

using InducedSortThreshold = reference::ScopedSetting<&diversity::detail::inducedSortThreshold,
                                                      &diversity::detail::setInducedSortThreshold>;
using LookedUpSubstringKinds = reference::ScopedLength<diversity::detail::lookedUpSubstringKinds>;
using SharedPassLength = reference::ScopedLength<diversity::detail::sharedPassLength>;
using TwoThreadScanLength = reference::ScopedLength<diversity::detail::twoThreadScanLength>;
using UnnamedTextLength = reference::ScopedLength<diversity::detail::unnamedTextLength>;
using PackedTextLength = reference::ScopedLength<diversity::detail::packedTextLength>;

struct InducedCounts {
    std::int64_t plain, wide, onTwoThreads, shared, packed, packedShared;
};

// The counts on suffix arrays by induced sorting, forced at any length, along each of its paths.
InducedCounts countInduced(std::span<const std::uint8_t> text, std::uint8_t separator) {
    using diversity::detail::countWithSuffixArray;
    const InducedSortThreshold inducedAlways(0);
    InducedCounts counts{};
    counts.plain = countWithSuffixArray(text, separator);
    {
        // In 64-bit entries, the LMS substrings named by the scans instead of being looked up.
        const LookedUpSubstringKinds byTheScans(0);
        counts.wide = diversity::detail::countWithSuffixArray64(text, separator);
    }
    // With every pass shared by threads, in ranges of a few entries: on two, the scans name the
    // LMS substrings on one and the predecessors are written behind the last.
    const SharedPassLength sharing(1);
    counts.onTwoThreads = countWithSuffixArray(text, separator, 2);
    const TwoThreadScanLength twoThreadScans(0);
    {
        // On three, the scans on two threads, which only texts that are not named have.
        const UnnamedTextLength unnamed(0);
        const LookedUpSubstringKinds byTheScans(0);
        counts.shared = countWithSuffixArray(text, separator, 3);
    }
    // A text of at most 16 distinct bytes as their packed codes, on one thread and on three.
    const PackedTextLength packedAlways(0);
    counts.packed = countWithSuffixArray(text, separator);
    counts.packedShared = countWithSuffixArray(text, separator, 3);
    return counts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t separator = data[0];
    const std::span<const std::uint8_t> text(data + 1, size - 1);
    const auto build = diversity::buildSuffixTree(text, separator);
    const std::int64_t expected = reference::countDistinctSubstrings(text, separator);
    diversity::detail::TCountScratch scratch;
    // The suffix arrays once by induced sorting, forced at any length, then by the library.
    const InducedCounts induced = countInduced(text, separator);
    std::int64_t library = 0;
    std::int64_t library64 = 0;
    {
        const InducedSortThreshold libraryAlways(SIZE_MAX);
        library = diversity::detail::countWithSuffixArray(text, separator);
        library64 = diversity::detail::countWithSuffixArray64(text, separator);
    }
    const struct {
        const char* engine;
        std::int64_t count;
    } counts[] = {
        {"the tree", build.distinctSubstrings},
        {"the counting tree", diversity::detail::countWithSuffixTree(text, separator, scratch)},
        {"the induced suffix array", induced.plain},
        {"the induced 64-bit suffix array", induced.wide},
        {"the induced suffix array on two threads", induced.onTwoThreads},
        {"the induced suffix array with every pass shared", induced.shared},
        {"the induced suffix array of packed codes", induced.packed},
        {"the induced suffix array of packed codes, every pass shared", induced.packedShared},
        {"the library's suffix array", library},
        {"the library's 64-bit suffix array", library64},
    };
    for (const auto& [engine, count] : counts) {
        if (count != expected) {
            std::fprintf(stderr, "%s counted %lld distinct substrings, the definition gives %lld\n",
                         engine, static_cast<long long>(count), static_cast<long long>(expected));
            std::abort();
        }
    }
    const std::string problem = reference::treeShapeProblem(build.tree, text, separator);
    if (!problem.empty()) {
        std::fprintf(stderr, "unsound tree: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
