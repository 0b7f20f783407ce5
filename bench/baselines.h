#pragma once

// Classic alternatives to the suffix tree count, for measuring it side by side.

#include <cstdint>
#include <span>

namespace bench {

// Distinct separator-free substrings by a generalised suffix automaton whose states hold dense
// transition rows over the bytes that occur in the text: the sum of len(state) -
// len(link(state)).
std::int64_t countWithSuffixAutomaton(std::span<const std::uint8_t> text, std::uint8_t separator);

// Distinct separator-free substrings from a suffix array and the common prefixes of
// neighbouring suffixes (by the Phi array), every suffix and common prefix cut at the next
// separator.
std::int64_t countWithSuffixArray(std::span<const std::uint8_t> text, std::uint8_t separator);

} // namespace bench
