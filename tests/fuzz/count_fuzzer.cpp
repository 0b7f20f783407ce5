// Fuzzes the distinct-substring count: the first byte is the separator, the rest the text.
// Every engine's count must equal the definition's, and the tree must keep its shape and node
// bound.

#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "diversity/suffix_array.h"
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
    diversity::detail::TCountScratch scratch;
    // The suffix arrays once by induced sorting, forced at any length, then by the library.
    const std::size_t inducedFrom = diversity::detail::inducedSortThreshold();
    diversity::detail::setInducedSortThreshold(0);
    const std::int64_t induced = diversity::detail::countWithSuffixArray(text, separator);
    // In 64-bit entries and with every pass shared, the LMS substrings are named by the scans
    // instead of being looked up.
    const std::size_t lookedUpKinds = diversity::detail::lookedUpSubstringKinds.get();
    diversity::detail::lookedUpSubstringKinds.set(0);
    const std::int64_t induced64 = diversity::detail::countWithSuffixArray64(text, separator);
    diversity::detail::lookedUpSubstringKinds.set(lookedUpKinds);
    // And with every pass shared by threads, in ranges of a few entries: on two, the scans
    // name the LMS substrings on one and the predecessors are written behind the last; on
    // three, the scans on two threads, which only texts that are not named have.
    const std::size_t sharedFrom = diversity::detail::sharedPassLength.get();
    const std::size_t twoThreadScansFrom = diversity::detail::twoThreadScanLength.get();
    const std::size_t unnamedFrom = diversity::detail::unnamedTextLength.get();
    diversity::detail::sharedPassLength.set(1);
    const std::int64_t inducedOnThreads =
        diversity::detail::countWithSuffixArray(text, separator, 2);
    diversity::detail::twoThreadScanLength.set(0);
    diversity::detail::unnamedTextLength.set(0);
    diversity::detail::lookedUpSubstringKinds.set(0);
    const std::int64_t inducedShared = diversity::detail::countWithSuffixArray(text, separator, 3);
    diversity::detail::lookedUpSubstringKinds.set(lookedUpKinds);
    diversity::detail::unnamedTextLength.set(unnamedFrom);
    // And a text of at most 16 distinct bytes as their packed codes, on one thread and on three.
    const std::size_t packedFrom = diversity::detail::packedTextLength.get();
    diversity::detail::packedTextLength.set(0);
    const std::int64_t packed = diversity::detail::countWithSuffixArray(text, separator);
    const std::int64_t packedShared = diversity::detail::countWithSuffixArray(text, separator, 3);
    diversity::detail::packedTextLength.set(packedFrom);
    diversity::detail::sharedPassLength.set(sharedFrom);
    diversity::detail::twoThreadScanLength.set(twoThreadScansFrom);
    diversity::detail::setInducedSortThreshold(SIZE_MAX);
    const std::int64_t library = diversity::detail::countWithSuffixArray(text, separator);
    const std::int64_t library64 = diversity::detail::countWithSuffixArray64(text, separator);
    diversity::detail::setInducedSortThreshold(inducedFrom);
    const struct {
        const char* engine;
        std::int64_t count;
    } counts[] = {
        {"the tree", build.distinctSubstrings},
        {"the counting tree", diversity::detail::countWithSuffixTree(text, separator, scratch)},
        {"the induced suffix array", induced},
        {"the induced 64-bit suffix array", induced64},
        {"the induced suffix array on two threads", inducedOnThreads},
        {"the induced suffix array with every pass shared", inducedShared},
        {"the induced suffix array of packed codes", packed},
        {"the induced suffix array of packed codes, every pass shared", packedShared},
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
