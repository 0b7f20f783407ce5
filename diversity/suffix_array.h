#pragma once

// Suffix arrays built by induced sorting: the leftmost-S suffixes (those that start a run of
// smaller-than-next symbols right after a larger one) are sorted first, by their substrings up
// to the next such suffix, then by a recursive sort of the text of their substrings' ranks;
// all other suffixes are then induced from them in two scans over the array. Linear time, and
// no memory beyond the array itself but for the bucket pointers of each level's alphabet.

#include <cstdint>
#include <span>

namespace diversity::detail {

// Writes the start positions of the suffixes of `text` into `suffixArray` (as many entries as
// the text has symbols) in the suffixes' lexicographic order, a suffix before every longer one
// that it starts. The text may hold at most INT32_MAX (for 32-bit entries) or INT64_MAX symbols;
// every wide symbol must be below `alphabetSize`. Throws std::bad_alloc when the memory runs out.
// With `threads` above 1, a text of bytes of a mebibyte or more is sorted by two threads.
void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int32_t> suffixArray,
                         unsigned threads = 1);
void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int64_t> suffixArray,
                         unsigned threads = 1);
void sortSuffixesInduced(std::span<const std::uint32_t> text, std::uint32_t alphabetSize,
                         std::span<std::int32_t> suffixArray);
void sortSuffixesInduced(std::span<const std::uint32_t> text, std::uint32_t alphabetSize,
                         std::span<std::int64_t> suffixArray);

} // namespace diversity::detail
