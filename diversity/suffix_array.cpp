// Induced sorting. Terms: a suffix is S-type when it is smaller than the suffix one position
// to its right, else L-type; the suffix of the last symbol is L-type (an empty sentinel, the
// smallest suffix, stands after it). An LMS position is an S-type position with an L-type one
// before it; its LMS substring runs from it to the next LMS position (or the sentinel),
// both included. In the array, the suffixes that start with one symbol stand together in its
// bucket, the L-type ones first.
//
// No table of types is kept: the scans read them from the text. Going left to right, the
// position before an L-type or LMS suffix is L-type exactly when its symbol is not smaller.
// Going right to left, a suffix is S-type exactly when it already stands in the part of its
// bucket that the S-type suffixes fill from the end.

#include "diversity/suffix_array.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace diversity::detail {
namespace {

// The scans read the text at places scattered over it, one per entry of the array, each
// known from an entry this far ahead: fetching it early lets the cache misses overlap.
constexpr std::ptrdiff_t prefetchDistance = 24;

template <class Symbol> std::size_t bucketOf(Symbol symbol) {
    return static_cast<std::size_t>(symbol);
}

// The bucket counters of one level: one pointer per symbol, and how often each symbol occurs,
// or no counts where there was no room for them: they are then counted again from the text
// whenever the pointers are reset.
template <class Index, class Symbol> struct TBuckets {
    const Symbol* text;
    Index n;
    Index* counts;
    Index* pointers;
    std::size_t size;

    void count(Index* into) const {
        std::fill_n(into, size, Index{0});
        for (Index i = 0; i < n; ++i)
            ++into[bucketOf(text[i])];
    }
    const Index* occurrences() {
        if (counts != nullptr)
            return counts;
        count(pointers);
        return pointers;
    }
    // Each pointer at the first slot of its bucket.
    void toHeads() {
        const Index* occurring = occurrences();
        Index sum = 0;
        for (std::size_t c = 0; c < size; ++c) {
            const Index occurrences = occurring[c];
            pointers[c] = sum;
            sum += occurrences;
        }
    }
    // Each pointer just past the last slot of its bucket.
    void toEnds() {
        const Index* occurring = occurrences();
        Index sum = 0;
        for (std::size_t c = 0; c < size; ++c) {
            sum += occurring[c];
            pointers[c] = sum;
        }
    }
};

// Calls visit(p) for every LMS position p of the text, from right to left, and returns how
// many there are.
template <class Index, class Symbol, class Visit>
Index forEachLmsPositionFromTheRight(const Symbol* text, Index n, Visit visit) {
    Index count = 0;
    bool nextIsS = false; // the last position is L-type
    for (Index i = n - 2; i >= 0; --i) {
        const bool isS = text[i] < text[i + 1] || (text[i] == text[i + 1] && nextIsS);
        if (!isS && nextIsS) {
            visit(i + 1);
            ++count;
        }
        nextIsS = isS;
    }
    return count;
}

// Left to right: each suffix in the array puts the L-type suffix just before it at the head of
// that suffix's bucket, starting from the sentinel, whose predecessor is the last position.
// Entries of at most 0 are skipped: empty slots, and the suffix that has no predecessor.
template <class Index, class Symbol>
void induceLTypes(const Symbol* text, Index* suffixArray, Index n,
                  TBuckets<Index, Symbol>& buckets) {
    Index* heads = buckets.pointers;
    suffixArray[heads[bucketOf(text[n - 1])]++] = n - 1;
    for (Index i = 0; i < n; ++i) {
        if (i + prefetchDistance < n) {
            const Index ahead = suffixArray[i + prefetchDistance];
            if (ahead > 0)
                __builtin_prefetch(&text[ahead - 1]);
        }
        const Index j = suffixArray[i];
        if (j <= 0)
            continue;
        const Symbol before = text[j - 1];
        if (before >= text[j])
            suffixArray[heads[bucketOf(before)]++] = j - 1;
    }
}

// Right to left: each suffix puts the S-type suffix just before it at the end of that one's
// bucket. With `markLms`, LMS positions p are written as ~p: they induce nothing here, and
// the sort of LMS substrings collects them by their sign.
template <bool markLms, class Index, class Symbol>
void induceSTypes(const Symbol* text, Index* suffixArray, Index n,
                  TBuckets<Index, Symbol>& buckets) {
    Index* ends = buckets.pointers;
    for (Index i = n - 1; i >= 0; --i) {
        if (i >= prefetchDistance) {
            const Index ahead = suffixArray[i - prefetchDistance];
            if (ahead > 0)
                __builtin_prefetch(&text[ahead - 1]);
        }
        const Index j = suffixArray[i];
        if (j <= 0)
            continue;
        const Symbol before = text[j - 1];
        const Symbol first = text[j];
        // With equal symbols, the position before is S-type when this one is.
        if (before < first || (before == first && i >= ends[bucketOf(first)])) {
            Index p = j - 1;
            if constexpr (markLms)
                if (p > 0 && text[p - 1] > before)
                    p = ~p;
            suffixArray[--ends[bucketOf(before)]] = p;
        }
    }
}

// A plain loop: the substrings compared are mostly a few symbols long, too short for a call.
template <class Index, class Symbol>
bool sameSymbols(const Symbol* a, const Symbol* b, Index length) {
    for (Index i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Sorts the LMS substrings: the LMS positions go to the ends of their buckets, and the two
// induced scans order every suffix by its prefix up to the next LMS position. Leaves the m
// LMS positions in that order in suffixArray[0, m) and returns m.
template <class Index, class Symbol>
Index sortLmsSubstrings(const Symbol* text, Index* suffixArray, Index n,
                        TBuckets<Index, Symbol>& buckets) {
    std::fill_n(suffixArray, n, Index{0});
    buckets.toEnds();
    forEachLmsPositionFromTheRight(
        text, n, [&](Index p) { suffixArray[--buckets.pointers[bucketOf(text[p])]] = p; });
    buckets.toHeads();
    induceLTypes(text, suffixArray, n, buckets);
    buckets.toEnds();
    induceSTypes<true>(text, suffixArray, n, buckets);
    Index m = 0;
    for (Index i = 0; i < n; ++i)
        if (suffixArray[i] < 0)
            suffixArray[m++] = ~suffixArray[i];
    return m;
}

// Gives each of the m sorted LMS substrings in suffixArray[0, m) its rank among the distinct
// ones, and writes the ranks in text order into suffixArray[n - m, n): the reduced text.
// Returns the number of distinct LMS substrings. LMS positions lie at least two apart, so
// position p's length and then rank can stand at m + p / 2 meanwhile.
template <class Index, class Symbol>
Index rankLmsSubstrings(const Symbol* text, Index* suffixArray, Index n, Index m) {
    std::fill(suffixArray + m, suffixArray + n, Index{0});
    Index next = n; // the sentinel
    forEachLmsPositionFromTheRight(text, n, [&](Index p) {
        suffixArray[m + p / 2] = next - p + 1;
        next = p;
    });
    // Ranks from 1, so that 0 still marks the slots of other positions.
    Index ranks = 0;
    Index previous = 0;
    Index previousLength = 0;
    for (Index i = 0; i < m; ++i) {
        const Index p = suffixArray[i];
        const Index length = suffixArray[m + p / 2];
        // The substring that ends at the sentinel equals no other. Equal symbols over equal
        // lengths mean equal types too: both end in an S-type position.
        const bool same = i > 0 && length == previousLength && p + length <= n &&
                          previous + length <= n && sameSymbols(text + p, text + previous, length);
        if (!same)
            ++ranks;
        suffixArray[m + p / 2] = ranks;
        previous = p;
        previousLength = length;
    }
    Index write = n;
    for (Index i = n - 1; i >= m; --i)
        if (suffixArray[i] != 0)
            suffixArray[--write] = suffixArray[i] - 1;
    return ranks;
}

template <class Index, class Symbol>
void sortSuffixes(Index* suffixArray, TBuckets<Index, Symbol> buckets);

// Sorts the LMS suffixes: by the suffix array of the reduced text, sorted recursively when two
// LMS substrings are equal, else read off directly. Leaves the LMS positions in suffix order in
// suffixArray[0, m).
template <class Index, class Symbol>
void sortLmsSuffixes(const Symbol* text, Index* suffixArray, Index n, Index m, Index ranks) {
    const Index* reduced = suffixArray + n - m;
    if (ranks < m) {
        // The reduced text's buckets go between its suffix array and itself when they fit,
        // else only its pointers, and its counts are taken again each time.
        const auto size = static_cast<std::size_t>(ranks);
        const auto gap = static_cast<std::size_t>(n - 2 * m);
        std::unique_ptr<Index[]> owned;
        Index* room = suffixArray + m;
        if (size > gap) {
            owned = std::make_unique_for_overwrite<Index[]>(size);
            room = owned.get();
        }
        Index* counts = 2 * size <= gap ? room + size : nullptr;
        sortSuffixes<Index, Index>(suffixArray, {reduced, m, counts, room, size});
    } else {
        for (Index i = 0; i < m; ++i)
            suffixArray[reduced[i]] = i;
    }
    // The reduced text's suffix array names LMS positions by their rank in text order.
    Index write = n;
    forEachLmsPositionFromTheRight(text, n, [&](Index p) { suffixArray[--write] = p; });
    for (Index i = 0; i < m; ++i)
        suffixArray[i] = suffixArray[n - m + suffixArray[i]];
}

// The whole sort of one level: of the suffixes of buckets.text, whose symbols are all below
// buckets.size.
template <class Index, class Symbol>
void sortSuffixes(Index* suffixArray, TBuckets<Index, Symbol> buckets) {
    const Symbol* text = buckets.text;
    const Index n = buckets.n;
    if (n <= 1) {
        if (n == 1)
            suffixArray[0] = 0;
        return;
    }
    if (buckets.counts != nullptr)
        buckets.count(buckets.counts);
    const Index m = sortLmsSubstrings(text, suffixArray, n, buckets);
    if (m > 0)
        sortLmsSuffixes(text, suffixArray, n, m, rankLmsSubstrings(text, suffixArray, n, m));
    // The sorted LMS suffixes to the ends of their buckets, the largest first, each to a place
    // at or after its own; then every other suffix induced from them.
    std::fill(suffixArray + m, suffixArray + n, Index{0});
    buckets.toEnds();
    for (Index i = m - 1; i >= 0; --i) {
        const Index p = suffixArray[i];
        suffixArray[i] = 0;
        suffixArray[--buckets.pointers[bucketOf(text[p])]] = p;
    }
    buckets.toHeads();
    induceLTypes(text, suffixArray, n, buckets);
    buckets.toEnds();
    induceSTypes<false>(text, suffixArray, n, buckets);
}

template <class Index> void sortBytes(std::span<const std::uint8_t> text, Index* suffixArray) {
    std::array<Index, 2 * 256> room;
    sortSuffixes<Index, std::uint8_t>(suffixArray, {text.data(), static_cast<Index>(text.size()),
                                                    room.data(), room.data() + 256, 256});
}

template <class Index>
void sortWide(std::span<const std::uint32_t> text, std::uint32_t alphabetSize, Index* suffixArray) {
    const std::size_t size = alphabetSize;
    const auto room = std::make_unique_for_overwrite<Index[]>(2 * size);
    sortSuffixes<Index, std::uint32_t>(suffixArray, {text.data(), static_cast<Index>(text.size()),
                                                     room.get(), room.get() + size, size});
}

} // namespace

void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int32_t> suffixArray) {
    sortBytes(text, suffixArray.data());
}

void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int64_t> suffixArray) {
    sortBytes(text, suffixArray.data());
}

void sortSuffixesInduced(std::span<const std::uint32_t> text, std::uint32_t alphabetSize,
                         std::span<std::int32_t> suffixArray) {
    sortWide(text, alphabetSize, suffixArray.data());
}

void sortSuffixesInduced(std::span<const std::uint32_t> text, std::uint32_t alphabetSize,
                         std::span<std::int64_t> suffixArray) {
    sortWide(text, alphabetSize, suffixArray.data());
}

} // namespace diversity::detail
