#pragma once

// Suffix arrays built by induced sorting: the leftmost-S suffixes (those that start a run of
// smaller-than-next symbols right after a larger one) are sorted first, by their substrings up
// to the next such suffix (in a text of bytes whose substrings repeat, those are named by
// looking them up instead), then by a recursive sort of the text of their substrings' ranks;
// all other suffixes are then induced from them in two scans over the array. Linear time. Memory
// besides the array: the bucket pointers of each level's alphabet, a bit per position of each
// level, a table of the distinct substrings looked up per thread, and, for a text of at most 16
// distinct bytes from packedTextLength, its codes in 2 or 4 bits each; a reduced text of many
// distinct symbols is sorted by prefix doubling over ranks that go in the array's free room where
// they fit.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace diversity::detail {

// A length from which an algorithm takes another path, read on any thread and changed by
// tests; it orders no other memory, so relaxed loads and stores do.
class TLengthSetting {
public:
    constexpr explicit TLengthSetting(std::size_t initial) noexcept : value_(initial) {}
    [[nodiscard]] std::size_t get() const noexcept {
        return value_.load(std::memory_order_relaxed);
    }
    void set(std::size_t length) noexcept { value_.store(length, std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> value_;
};

// Writes the start positions of the suffixes of `text` into `suffixArray` (as many entries as
// the text has symbols) in the suffixes' lexicographic order, a suffix before every longer one
// that it starts. The text may hold at most INT32_MAX (for 32-bit entries) or INT64_MAX symbols;
// every wide symbol must be below `alphabetSize`. Throws std::bad_alloc when the memory runs out.
// With `threads` above 1, a text of bytes of twoThreadScanLength bytes or more has its induced
// scans at the first level on two threads where they pay, and each level of its sort from
// sharedPassLength symbols on shares its other passes over the threads, by ranges of the array
// or of the text.
void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int32_t> suffixArray,
                         unsigned threads = 1);
void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int64_t> suffixArray,
                         unsigned threads = 1);
// The same, and the predecessor of each suffix in sorted order: predecessors[suffixArray[r]] =
// suffixArray[r - 1], and -1 for the first suffix (as many entries as the text has symbols).
// With `threads` above 1, a thread of their own writes them behind the last induced scan, where
// that scan runs on one thread.
void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int32_t> suffixArray,
                         std::span<std::int32_t> predecessors, unsigned threads);
void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int64_t> suffixArray,
                         std::span<std::int64_t> predecessors, unsigned threads);
void sortSuffixesInduced(std::span<const std::uint32_t> text, std::uint32_t alphabetSize,
                         std::span<std::int32_t> suffixArray);
void sortSuffixesInduced(std::span<const std::uint32_t> text, std::uint32_t alphabetSize,
                         std::span<std::int64_t> suffixArray);

// The predecessors, as above, of a suffix array, its ranks shared by `threads` threads.
void writePredecessors(std::span<const std::int32_t> suffixArray,
                       std::span<std::int32_t> predecessors, unsigned threads = 1);
void writePredecessors(std::span<const std::int64_t> suffixArray,
                       std::span<std::int64_t> predecessors, unsigned threads = 1);

// The lengths from which the sort takes other paths, set to measured values; tests move them.
//
// From how many symbols a level shares its passes over threads: starting a thread costs about
// as much as a pass over that many entries saves.
extern TLengthSetting sharedPassLength;
// From how many bytes a text of at most 16 distinct bytes is sorted as their codes, packed in 2
// or 4 bits each.
extern TLengthSetting packedTextLength;
// The most distinct symbols of a reduced text that is sorted as 16-bit symbols.
extern TLengthSetting narrowReducedAlphabetSize;
// From how many bytes a text of bytes has its induced scans on two threads, where threads are
// offered and its scans cannot name its LMS substrings.
extern TLengthSetting twoThreadScanLength;
// From how many bytes the scans of a text of bytes leave its LMS substrings to be named after
// them, by comparing each with the one before; below, they name them as they sort them. Texts
// of 2^30 bytes and more (2^62 in 64-bit entries) are never named so.
extern TLengthSetting unnamedTextLength;
// How many distinct LMS substrings of a text of bytes, packed or not, are named by looking them
// up in a table, in one pass over each range of the text that a thread takes, before the sort
// gives that up and names them by its scans; 0 never looks them up.
extern TLengthSetting lookedUpSubstringKinds;

} // namespace diversity::detail
