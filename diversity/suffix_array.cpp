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

#include "diversity/fnv_hash.h"
#include "diversity/large_buffer.h"
#include "diversity/parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace diversity::detail {
namespace {

// The scans read the text at places scattered over it, one per entry of the array, each
// known from an entry this far ahead: fetching it early lets the cache misses overlap.
constexpr std::ptrdiff_t prefetchDistance = 24;

template <class Symbol> std::size_t bucketOf(Symbol symbol) {
    return static_cast<std::size_t>(symbol);
}

// The symbols of a text are read through a pointer, or through a view of the text packed in
// fewer bits (TPackedCodes below): both give the symbol at a position by [].
template <class Text> using SymbolOf = std::remove_cvref_t<decltype(std::declval<Text>()[0])>;

template <class Symbol> void prefetchSymbol(const Symbol* text, std::ptrdiff_t i) {
    __builtin_prefetch(text + i);
}

// A text of few distinct bytes as the codes of its bytes, 0, 1, ... in the bytes' order, packed
// `bits` to a code in words of 64. Sorting the codes gives the bytes' suffix array. The scans
// read the text at places scattered over it, and each read that misses the cache waits on
// memory: packed in a quarter or half of the bytes' room, far more of the text stays in cache.
// The bytes they were packed from are read in order where the LMS substrings are looked up.
template <unsigned bits> struct TPackedCodes {
    static constexpr std::size_t perWord = 64 / bits;
    static constexpr std::uint64_t mask = (std::uint64_t{1} << bits) - 1;

    const std::uint64_t* words;
    const std::uint8_t* bytes;

    std::uint8_t operator[](std::ptrdiff_t i) const {
        const auto at = static_cast<std::size_t>(i);
        return static_cast<std::uint8_t>(words[at / perWord] >> (at % perWord * bits) & mask);
    }
};

template <unsigned bits> void prefetchSymbol(TPackedCodes<bits> text, std::ptrdiff_t i) {
    __builtin_prefetch(text.words + static_cast<std::size_t>(i) / TPackedCodes<bits>::perWord);
}

// The bucket counters of one level: one pointer per symbol, and how often each symbol occurs
// (counted before the level is sorted), or no counts where there was no room for them: they
// are then counted again from the text whenever the pointers are reset.
template <class Index, class Text> struct TBuckets {
    Text text;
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

// Whether position i of the text is S-type: as the first symbol after it that differs says.
template <class Index, class Text> bool isSType(Text text, Index n, Index i) {
    for (; i + 1 < n; ++i)
        if (text[i] != text[i + 1])
            return text[i] < text[i + 1];
    return false; // equal symbols up to the last, which is L-type
}

// ---- Passes that threads share by ranges of the array or of the text ----

// Starting a thread takes some tens of microseconds, about what half a pass over this many
// entries takes.
constexpr std::size_t defaultSharedPassLength = std::size_t{1} << 16;

// How many threads, of at most `threads`, share a pass over n entries.
template <class Index> unsigned partsFor(Index n, unsigned threads) {
    const std::size_t shortest = std::max<std::size_t>(1, sharedPassLength.get());
    const std::size_t parts = static_cast<std::size_t>(n) / shortest;
    return static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, std::max(1U, threads)));
}

template <class Index> void fillWithZeros(Index* begin, Index* end, unsigned parts) {
    onRanges(std::ptrdiff_t{0}, end - begin, parts,
             [&](std::ptrdiff_t from, std::ptrdiff_t to, unsigned) {
                 std::fill(begin + from, begin + to, Index{0});
             });
}

// The LMS positions of a level, one bit each, 64 to a word: found once in a pass without
// branches (the types of a random text follow no pattern that a branch could learn), then read
// by every pass that visits them. The text is cut into ranges of whole words that threads
// share.
template <class Index> struct TLmsPositions {
    static constexpr Index wordBits = 64;
    TLargeBuffer<std::uint64_t> words; // bit p % 64 of word p / 64 for position p
    std::vector<Index> bounds;         // range k is [bounds[k], bounds[k + 1])
    std::vector<Index> counts;         // its LMS positions
    std::vector<Index> leftmost;       // the leftmost of them, if any
    Index n;                           // the text's length

    unsigned parts() const { return static_cast<unsigned>(counts.size()); }
    // The length of the LMS substring at LMS position p: up to the next LMS position, both
    // included; the last runs up to the sentinel, n - p + 1 symbols with it. Found from the
    // bits, a sixteenth of the room of an array of lengths, where they are mostly in cache.
    Index substringLength(Index p) const {
        const Index wordCount = (n + wordBits - 1) / wordBits;
        Index word = (p + 1) / wordBits;
        if (word >= wordCount)
            return n - p + 1;
        std::uint64_t bits = words[word] & (~std::uint64_t{0} << ((p + 1) % wordBits));
        while (bits == 0) {
            if (++word == wordCount)
                return n - p + 1;
            bits = words[word];
        }
        return word * wordBits + std::countr_zero(bits) - p + 1;
    }
    void prefetchAround(Index p) const { __builtin_prefetch(&words[p / wordBits]); }
    // How many LMS positions lie right of range k.
    Index rightOf(unsigned k) const {
        return std::accumulate(counts.begin() + k + 1, counts.end(), Index{0});
    }
    // The first LMS position right of range k, or n where there is none.
    Index firstRightOf(unsigned k) const {
        for (unsigned right = k + 1; right < parts(); ++right)
            if (counts[right] > 0)
                return leftmost[right];
        return n;
    }
    // Calls visit(p) for the LMS positions p of range k from right to left, as long as it
    // returns true; returns whether it always did.
    template <class Visit> bool whileInRange(unsigned k, Visit visit) const {
        if (bounds[k] == bounds[k + 1])
            return true;
        for (Index word = (bounds[k + 1] - 1) / wordBits; word >= bounds[k] / wordBits; --word)
            for (std::uint64_t bits = words[word]; bits != 0;) {
                const int bit = 63 - __builtin_clzll(bits);
                bits ^= std::uint64_t{1} << bit;
                if (!visit(word * wordBits + bit))
                    return false;
            }
        return true;
    }
    template <class Visit> void forEachInRange(unsigned k, Visit visit) const {
        whileInRange(k, [&](Index p) {
            visit(p);
            return true;
        });
    }
    template <class Visit> void forEach(Visit visit) const {
        for (unsigned k = parts(); k-- > 0;)
            forEachInRange(k, visit);
    }
};

// Sets the bits of the LMS positions in [begin, end), end above begin, and returns the
// leftmost, or end where there is none.
template <class Index, class Text>
Index markLmsPositions(Text text, Index n, Index begin, Index end, std::uint64_t* words) {
    constexpr Index wordBits = TLmsPositions<Index>::wordBits;
    bool isS = isSType(text, n, end - 1); // of position p in the loop
    Index leftmost = end;
    for (Index word = (end - 1) / wordBits; word >= begin / wordBits; --word) {
        std::uint64_t bits = 0;
        const Index low = std::max<Index>({word * wordBits, begin, 1});
        for (Index p = std::min<Index>(end, (word + 1) * wordBits) - 1; p >= low; --p) {
            const auto before = text[p - 1];
            const auto symbol = text[p];
            const bool beforeIsS = (before < symbol) | ((before == symbol) & isS);
            bits |= static_cast<std::uint64_t>(isS & !beforeIsS) << (p % wordBits);
            isS = beforeIsS;
        }
        words[word] = bits;
        if (bits != 0)
            leftmost = word * wordBits + __builtin_ctzll(bits);
    }
    return leftmost;
}

template <class Index, class Text>
TLmsPositions<Index> findLmsPositions(Text text, Index n, unsigned parts) {
    constexpr Index wordBits = TLmsPositions<Index>::wordBits;
    const Index wordCount = (n + wordBits - 1) / wordBits;
    TLmsPositions<Index> lms{makeLargeBuffer<std::uint64_t>(static_cast<std::size_t>(wordCount)),
                             std::vector<Index>(parts + 1), std::vector<Index>(parts),
                             std::vector<Index>(parts), n};
    for (unsigned k = 0; k <= parts; ++k)
        lms.bounds[k] = std::min<Index>(
            n, static_cast<Index>(static_cast<std::uint64_t>(wordCount) * k / parts) * wordBits);
    onThreads(parts, [&](unsigned k) {
        const Index begin = lms.bounds[k];
        const Index end = lms.bounds[k + 1];
        if (begin == end)
            return;
        lms.leftmost[k] = markLmsPositions(text, n, begin, end, lms.words.get());
        Index count = 0;
        for (Index word = begin / wordBits; word < (end + wordBits - 1) / wordBits; ++word)
            count += static_cast<Index>(__builtin_popcountll(lms.words[word]));
        lms.counts[k] = count;
    });
    return lms;
}

// Calls visit(p, r) for every LMS position p, r its number counted from the right from 0, the
// ranges on threads of their own.
template <class Index, class Visit>
void forEachNumberedLmsPosition(const TLmsPositions<Index>& lms, Visit visit) {
    onThreads(lms.parts(), [&](unsigned k) {
        Index number = lms.rightOf(k);
        lms.forEachInRange(k, [&](Index p) { visit(p, number++); });
    });
}

// Moves the entries of [begin, end) that keep(entry) accepts, as changed by change(entry), to
// the front of it in their order, and returns how many there are. Each range first moves its
// own to its front; then the ranges' runs are joined.
template <class Index, class Keep, class Change>
Index gatherToTheFront(Index* begin, Index* end, unsigned parts, Keep keep, Change change) {
    std::vector<std::ptrdiff_t> bounds(parts + 1), kept(parts);
    onRanges(std::ptrdiff_t{0}, end - begin, parts,
             [&](std::ptrdiff_t from, std::ptrdiff_t to, unsigned k) {
                 bounds[k] = from;
                 std::ptrdiff_t write = from;
                 for (std::ptrdiff_t i = from; i < to; ++i) {
                     const Index entry = begin[i];
                     // Without a branch: write always, move on only past a kept entry.
                     begin[write] = change(entry);
                     write += keep(entry) ? 1 : 0;
                 }
                 kept[k] = write - from;
             });
    std::ptrdiff_t write = kept[0];
    for (unsigned k = 1; k < parts; ++k) {
        std::memmove(begin + write, begin + bounds[k],
                     static_cast<std::size_t>(kept[k]) * sizeof(Index));
        write += kept[k];
    }
    return static_cast<Index>(write);
}

// The same to the back of [begin, end).
template <class Index, class Keep, class Change>
Index gatherToTheBack(Index* begin, Index* end, unsigned parts, Keep keep, Change change) {
    std::vector<std::ptrdiff_t> bounds(parts + 1), kept(parts);
    onRanges(std::ptrdiff_t{0}, end - begin, parts,
             [&](std::ptrdiff_t from, std::ptrdiff_t to, unsigned k) {
                 bounds[k + 1] = to;
                 std::ptrdiff_t write = to;
                 for (std::ptrdiff_t i = to - 1; i >= from; --i) {
                     const Index entry = begin[i];
                     begin[write - 1] = change(entry);
                     write -= keep(entry) ? 1 : 0;
                 }
                 kept[k] = to - write;
             });
    std::ptrdiff_t write = (end - begin) - kept[parts - 1];
    for (unsigned k = parts - 1; k-- > 0;) {
        write -= kept[k];
        std::memmove(begin + write, begin + bounds[k + 1] - kept[k],
                     static_cast<std::size_t>(kept[k]) * sizeof(Index));
    }
    return static_cast<Index>((end - begin) - write);
}

// A thread that waits on another spins briefly, then lets others run: with fewer cores than
// threads, the one it waits on may need its core.
inline void waitBriefly(unsigned spins) {
    if (spins < 64)
        __builtin_ia32_pause();
    else
        std::this_thread::yield();
}

// Starts fetching the symbol before the suffix that an entry names, if it names one.
template <class Index, class Text> void prefetchSymbolBefore(Text text, Index entry) {
    if (entry > 0)
        prefetchSymbol(text, entry - 1);
}

// Left to right: each suffix in the array puts the L-type suffix just before it at the head of
// that suffix's bucket, starting from the sentinel, whose predecessor is the last position.
// Entries of at most 0 are skipped: empty slots, and the suffix that has no predecessor.
template <class Index, class Text>
void induceLTypes(Text text, Index* suffixArray, Index n, TBuckets<Index, Text>& buckets) {
    Index* heads = buckets.pointers;
    suffixArray[heads[bucketOf(text[n - 1])]++] = n - 1;
    for (Index i = 0; i < n; ++i) {
        if (i + prefetchDistance < n)
            prefetchSymbolBefore(text, suffixArray[i + prefetchDistance]);
        const Index j = suffixArray[i];
        if (j <= 0)
            continue;
        const auto before = text[j - 1];
        if (before >= text[j])
            suffixArray[heads[bucketOf(before)]++] = j - 1;
    }
}

// How often the S-type scan reports how far it has come.
constexpr std::ptrdiff_t reachedEvery = 4096;

struct TUnreported {
    template <class Index> void operator()(Index) const {}
};

// Right to left: each suffix puts the S-type suffix just before it at the end of that one's
// bucket. With `markLms`, LMS positions p are written as ~p: they induce nothing here, and
// the sort of LMS substrings collects them by their sign. Every reachedEvery slots, it calls
// reached(i) before it reads slot i: it writes only below the slot it reads, so the slots from
// i up hold what the scan leaves there.
template <bool markLms, class Index, class Text, class Reached = TUnreported>
void induceSTypes(Text text, Index* suffixArray, Index n, TBuckets<Index, Text>& buckets,
                  Reached reached = {}) {
    Index* ends = buckets.pointers;
    for (Index i = n - 1; i >= 0; --i) {
        if (i % reachedEvery == 0)
            reached(i);
        if (i >= prefetchDistance)
            prefetchSymbolBefore(text, suffixArray[i - prefetchDistance]);
        const Index j = suffixArray[i];
        if (j <= 0)
            continue;
        const auto before = text[j - 1];
        const auto first = text[j];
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

// The scans of a text of bytes on two threads. Each bucket holds its L-type suffixes, then its
// S-type ones: call those its L-part and its S-part. The L-type scan induces every L-type
// suffix from the suffix one position to its right, into the L-part of the bucket of its first
// byte, in the order of the inducing suffixes in the array; and before the scan begins, every
// S-part holds all it will hold in that scan (LMS suffixes or nothing). So one thread can scan
// the S-parts, bucket by bucket, while the other scans the L-parts, each starting on bucket d's
// L-part once the S-parts below d are done, if each knows beforehand where in each target
// bucket the inductions of each part go: a count from the text, before the scans, of the
// suffixes each part of each bucket induces into each bucket. The S-type scan is the same from
// the right, the parts' roles swapped: the L-parts are complete, and the S-parts are filled.

// What the two-thread scans of one level need to know: counts[kind][from][into] is how many
// suffixes starting with `into` the suffixes of one part of bucket `from` induce, kind
// 0 and 1 for the L-type scan from L- and S-parts, 2 and 3 for the S-type scan from L- and
// S-parts; and how many L-type suffixes start with each byte.
template <class Index> struct TByteScanPlan {
    std::vector<Index> counts;
    std::array<Index, 256> lTypes{};

    const Index* inducedBy(bool sScan, bool fromSPart, std::size_t from) const {
        return counts.data() + ((2 * sScan + fromSPart) * 256 + from) * 256;
    }
};

// The plan's counts over the positions [begin, end) of the text, into `counts` and `lTypes`.
template <class Index, class Text>
void countInductions(Text text, Index n, Index begin, Index end, Index* counts,
                     std::array<Index, 256>& lTypes) {
    Index last = end - 1;
    bool nextIsS = false; // of position last + 1
    if (end == n) {
        ++lTypes[text[n - 1]]; // L-type, induced by the sentinel
        --last;
    } else {
        nextIsS = isSType(text, n, end);
    }
    for (Index q = last; q >= begin; --q) {
        const std::uint8_t symbol = text[q];
        const std::uint8_t next = text[q + 1];
        const bool isS = (symbol < next) | ((symbol == next) & nextIsS);
        lTypes[symbol] += isS ? 0 : 1;
        ++counts[((2 * isS + nextIsS) * 256 + next) * 256 + symbol];
        nextIsS = isS;
    }
}

// The plan, counted by `parts` threads over ranges of the text, each into a table of its own.
template <class Index, class Text>
TByteScanPlan<Index> planByteScans(Text text, Index n, unsigned parts) {
    constexpr std::size_t tableSize = 4 * 256 * 256;
    std::vector<Index> tables(parts * tableSize, Index{0});
    std::vector<std::array<Index, 256>> lTypes(parts, std::array<Index, 256>{});
    onRanges(Index{0}, n, parts, [&](Index begin, Index end, unsigned k) {
        if (begin < end)
            countInductions(text, n, begin, end, tables.data() + k * tableSize, lTypes[k]);
    });
    onRanges(std::size_t{0}, tableSize, parts, [&](std::size_t begin, std::size_t end, unsigned) {
        for (unsigned k = 1; k < parts; ++k)
            for (std::size_t i = begin; i < end; ++i)
                tables[i] += tables[k * tableSize + i];
    });
    tables.resize(tableSize);
    TByteScanPlan<Index> plan{std::move(tables)};
    for (const std::array<Index, 256>& part : lTypes)
        for (std::size_t c = 0; c < 256; ++c)
            plan.lTypes[c] += part[c];
    return plan;
}

// How far the thread of a two-thread scan that the other reads from has come: how many parts of
// buckets it has done, and in each bucket the slot it writes next, published every so many
// entries, so that the other thread waits only for the entries that it is about to read.
template <class Index> class TScanProgress {
public:
    static constexpr Index publishedEvery = 1024;

    explicit TScanProgress(const std::array<Index, 256>& pointers) {
        for (std::size_t c = 0; c < 256; ++c)
            next_[c].store(pointers[c], std::memory_order_relaxed);
    }
    // The pointers of the buckets that the part just scanned writes to.
    void publish(const std::array<Index, 256>& pointers, const Index* induced) {
        for (std::size_t c = 0; c < 256; ++c)
            if (induced[c] != 0)
                next_[c].store(pointers[c], std::memory_order_release);
    }
    void finished(std::size_t parts) { done_.store(parts, std::memory_order_release); }
    // Waits until slot i of `bucket` is written, in a scan where this thread writes from
    // `upwards` or downwards, or until `parts` parts are done. Returns how far the slots are
    // written for certain: the slot up to which (upwards) or down to which, or `whole` once
    // the parts are done.
    Index awaitSlot(std::size_t bucket, Index i, bool upwards, std::size_t parts,
                    Index whole) const {
        for (unsigned spins = 0;; ++spins) {
            if (done_.load(std::memory_order_acquire) >= parts)
                return whole;
            const Index next = next_[bucket].load(std::memory_order_acquire);
            if (upwards ? next > i : next <= i)
                return next;
            waitBriefly(spins);
        }
    }

private:
    std::array<std::atomic<Index>, 256> next_;
    std::atomic<std::size_t> done_{0};
};

template <class Index> std::array<Index, 257> bucketStarts(const Index* occurrences) {
    std::array<Index, 257> starts{};
    for (std::size_t c = 0; c < 256; ++c)
        starts[c + 1] = starts[c] + occurrences[c];
    return starts;
}

// induceLTypes on two threads: this one scans the L-parts, the other the S-parts.
template <class Index, class Text>
void induceLTypesOnTwoThreads(Text text, Index* suffixArray, Index n, const Index* occurrences,
                              const TByteScanPlan<Index>& plan) {
    const std::array<Index, 257> starts = bucketStarts(occurrences);
    std::array<Index, 256> firstHeads;
    for (std::size_t c = 0; c < 256; ++c)
        firstHeads[c] = starts[c] + (c == text[n - 1] ? 1 : 0);
    suffixArray[starts[text[n - 1]]] = n - 1; // induced by the sentinel, before all others
    TScanProgress<Index> sParts(firstHeads);
    const auto scan = [&](bool ofSParts) {
        std::array<Index, 256> heads = firstHeads;
        for (std::size_t d = 0; d < 256; ++d) {
            for (const bool sPart : {false, true}) {
                const Index* induced = plan.inducedBy(false, sPart, d);
                if (sPart != ofSParts) { // the other thread's part: skip its slots
                    for (std::size_t c = 0; c < 256; ++c)
                        heads[c] += induced[c];
                    continue;
                }
                const Index begin = sPart ? starts[d] + plan.lTypes[d] : starts[d];
                const Index end = sPart ? starts[d + 1] : starts[d] + plan.lTypes[d];
                Index written = sPart ? end : begin; // the slots below are written
                for (Index i = begin; i < end; ++i) {
                    if (i >= written)
                        written = sParts.awaitSlot(d, i, true, d, end);
                    if (i + prefetchDistance < written)
                        prefetchSymbolBefore(text, suffixArray[i + prefetchDistance]);
                    const Index j = suffixArray[i];
                    // An S-part holds only LMS suffixes here, whose positions before are L-type.
                    if (j > 0 && (sPart || text[j - 1] >= text[j]))
                        suffixArray[heads[text[j - 1]]++] = j - 1;
                    if (sPart && (i - begin) % TScanProgress<Index>::publishedEvery == 0)
                        sParts.publish(heads, induced);
                }
                if (sPart) {
                    sParts.publish(heads, induced);
                    sParts.finished(d + 1);
                }
            }
        }
    };
    onThreads(2, [&](unsigned thread) { scan(thread == 1); });
}

// induceSTypes on two threads: this one scans the S-parts, the other the L-parts, from the
// right.
template <bool markLms, class Index, class Text>
void induceSTypesOnTwoThreads(Text text, Index* suffixArray, const Index* occurrences,
                              const TByteScanPlan<Index>& plan) {
    const std::array<Index, 257> starts = bucketStarts(occurrences);
    std::array<Index, 256> lastEnds;
    std::copy(starts.begin() + 1, starts.end(), lastEnds.begin());
    TScanProgress<Index> lParts(lastEnds);
    const auto scan = [&](bool ofLParts) {
        std::array<Index, 256> ends = lastEnds;
        for (std::size_t d = 256; d-- > 0;) {
            for (const bool sPart : {true, false}) {
                const Index* induced = plan.inducedBy(true, sPart, d);
                if (sPart == ofLParts) { // the other thread's part: skip its slots
                    for (std::size_t c = 0; c < 256; ++c)
                        ends[c] -= induced[c];
                    continue;
                }
                const Index begin = sPart ? starts[d] + plan.lTypes[d] : starts[d];
                const Index end = sPart ? starts[d + 1] : starts[d] + plan.lTypes[d];
                Index written = sPart ? end : begin - 1; // the slots from it on are written
                for (Index i = end - 1; i >= begin; --i) {
                    if (i < written)
                        written = lParts.awaitSlot(d, i, false, 255 - d, begin - 1);
                    if (i - prefetchDistance >= std::max(begin, written))
                        prefetchSymbolBefore(text, suffixArray[i - prefetchDistance]);
                    const Index j = suffixArray[i];
                    if (j > 0) {
                        const std::uint8_t before = text[j - 1];
                        // Before an S-type suffix, an equal byte starts an S-type one too.
                        if (before < text[j] || (sPart && before == text[j])) {
                            Index p = j - 1;
                            if constexpr (markLms)
                                if (p > 0 && text[p - 1] > before)
                                    p = ~p;
                            suffixArray[--ends[before]] = p;
                        }
                    }
                    if (!sPart && (end - 1 - i) % TScanProgress<Index>::publishedEvery == 0)
                        lParts.publish(ends, induced);
                }
                if (!sPart) {
                    lParts.publish(ends, induced);
                    lParts.finished(256 - d);
                }
            }
        }
    };
    onThreads(2, [&](unsigned thread) { scan(thread == 1); });
}

// Texts of bytes shorter than this are scanned by one thread. Measured beside the scans on one
// thread (both with the other passes shared), in the count on 2 threads: level at 1 and 2 MiB of
// random DNA; at 8 MiB 7 to 10 percent slower on DNA and English-like text (the two threads'
// handing over of freshly written entries costs more than it saves); level to 2 percent faster
// at 64 MiB.
constexpr std::size_t defaultTwoThreadScanLength = std::size_t{64} << 20;

// Texts of bytes shorter than this are sorted as they are, whatever their alphabet: they stay
// in cache unpacked. Measured on random DNA (the sort alone, best of three): packed, 8 percent
// slower at 1 MiB, 3 at 4 MiB, and 4 percent faster at 8 MiB, 15 at 16 MiB, 3 to 5 at 64 MiB.
constexpr std::size_t defaultPackedTextLength = std::size_t{8} << 20;

// A plain loop: the substrings compared are mostly a few symbols long, too short for a call.
template <class Index, class Text> bool sameSymbols(Text text, Index p, Index q, Index length) {
    for (Index i = 0; i < length; ++i)
        if (text[p + i] != text[q + i])
            return false;
    return true;
}

// The L-type scan from the buckets' heads, which leaves the buckets' pointers at their ends for
// the S-type scan.
template <class Index, class Text>
void induceLTypesFromHeads(Text text, Index* suffixArray, Index n, TBuckets<Index, Text>& buckets) {
    buckets.toHeads();
    induceLTypes(text, suffixArray, n, buckets);
    buckets.toEnds();
}

// The LMS suffixes, placed at the ends of their buckets, induce the L-type suffixes, and those
// the S-type ones: on this thread alone, or on two as `plan` says, for a text of bytes.
template <bool markLms, class Index, class Text>
void induceFromLms(Text text, Index* suffixArray, Index n, TBuckets<Index, Text>& buckets,
                   const TByteScanPlan<Index>* plan) {
    if constexpr (std::is_same_v<SymbolOf<Text>, std::uint8_t>) {
        if (plan != nullptr) {
            const Index* occurrences = buckets.occurrences();
            induceLTypesOnTwoThreads(text, suffixArray, n, occurrences, *plan);
            induceSTypesOnTwoThreads<markLms>(text, suffixArray, occurrences, *plan);
            return;
        }
    }
    induceLTypesFromHeads(text, suffixArray, n, buckets);
    induceSTypes<markLms>(text, suffixArray, n, buckets);
}

// How a level's passes share the work: `threads` threads for the passes split by ranges, and
// the induced scans of a text of bytes on two threads or one.
struct TSharing {
    unsigned threads;
    bool twoThreadScans;
};

// Puts the LMS positions at the ends of their buckets, in any order within a bucket. Threads
// that share the text take, within each bucket, a run of slots of their own, which needs the
// count of each range's positions by bucket: done only for alphabets as small as bytes.
template <class Index, class Text>
void placeLmsPositions(Text text, Index* suffixArray, TBuckets<Index, Text>& buckets,
                       const TLmsPositions<Index>& lms) {
    buckets.toEnds();
    const unsigned parts = lms.parts();
    const std::size_t size = buckets.size;
    if (parts == 1 || size > 256) {
        lms.forEach([&](Index p) { suffixArray[--buckets.pointers[bucketOf(text[p])]] = p; });
        return;
    }
    std::vector<Index> slots(parts * size, 0); // range k's positions in bucket c, then its slots
    onThreads(parts, [&](unsigned k) {
        Index* counts = slots.data() + k * size;
        lms.forEachInRange(k, [&](Index p) { ++counts[bucketOf(text[p])]; });
    });
    for (std::size_t c = 0; c < size; ++c)
        for (unsigned k = 0; k < parts; ++k) {
            const Index count = slots[k * size + c];
            slots[k * size + c] = buckets.pointers[c];
            buckets.pointers[c] -= count;
        }
    onThreads(parts, [&](unsigned k) {
        Index* ends = slots.data() + k * size;
        lms.forEachInRange(k, [&](Index p) { suffixArray[--ends[bucketOf(text[p])]] = p; });
    });
}

// ---- Naming the LMS substrings while the scans sort them ----
//
// The scans that sort the LMS substrings order every suffix by its prefix up to the next LMS
// position (its LMS prefix), and the suffixes of equal LMS prefixes stand together in a group.
// A suffix induced from another has the LMS prefix of that one with one symbol before it: two
// suffixes induced into one bucket, one after the other, are in one group exactly when the
// suffixes that induced them were. So each scan counts the groups it passes, and each entry it
// writes carries a flag where it starts a group of its bucket: where the group that induced it
// is not the one that induced the entry before it there. The LMS substrings are then named by
// counting flags, where ranking them otherwise compares each with the one before it in the text,
// at places scattered over it.
//
// The flag is the second-highest bit of an entry, so positions must stay below it. An entry's
// flag says that it is in another group than the entry below it; an LMS suffix's, once the
// S-type scan has passed it, that its substring differs from the next LMS suffix's above it.

template <class Index> constexpr Index groupFlag = Index{1} << (sizeof(Index) * 8 - 2);

template <class Index> Index withoutFlag(Index entry) {
    return entry & ~groupFlag<Index>;
}

template <class Index> Index flagIf(bool differs) {
    return differs ? groupFlag<Index> : Index{0};
}

// 1 where an entry of at least 0 carries the flag, else 0.
template <class Index> Index flagOf(Index entry) {
    return entry >> (sizeof(Index) * 8 - 2);
}

// The group each bucket was last induced from, -1 for none.
template <class Index> std::array<Index, 256> noGroups() {
    std::array<Index, 256> groups;
    groups.fill(-1);
    return groups;
}

// Flags the lowest LMS position in each bucket, as placed at the bucket's end: the LMS
// positions of one bucket start the L-type scan as one group, their first symbol.
template <class Index, class Text>
void flagLowestLmsPositions(Index* suffixArray, TBuckets<Index, Text>& buckets) {
    std::array<Index, 256> lowest;
    std::copy_n(buckets.pointers, 256, lowest.begin());
    buckets.toEnds();
    for (std::size_t c = 0; c < 256; ++c)
        if (lowest[c] < buckets.pointers[c])
            suffixArray[lowest[c]] |= groupFlag<Index>;
}

// induceLTypes, flagging each entry that starts a group. The suffix that the sentinel induces
// is a group of its own.
template <class Index, class Text>
void induceLTypesNaming(Text text, Index* suffixArray, Index n, TBuckets<Index, Text>& buckets) {
    Index* heads = buckets.pointers;
    std::array<Index, 256> inducedFrom = noGroups<Index>();
    Index group = 0; // of the entry scanned, counted from 1
    inducedFrom[text[n - 1]] = group;
    suffixArray[heads[text[n - 1]]++] = (n - 1) | groupFlag<Index>;
    for (Index i = 0; i < n; ++i) {
        if (i + prefetchDistance < n)
            prefetchSymbolBefore(text, withoutFlag(suffixArray[i + prefetchDistance]));
        const Index entry = suffixArray[i];
        group += flagOf(entry);
        const Index j = withoutFlag(entry);
        if (j <= 0)
            continue;
        const std::uint8_t before = text[j - 1];
        if (before >= text[j]) {
            const bool differs = std::exchange(inducedFrom[before], group) != group;
            suffixArray[heads[before]++] = (j - 1) | flagIf<Index>(differs);
        }
    }
}

// induceSTypes<true>, flagging each entry that starts a group, and each LMS suffix, once passed,
// where it differs from the one above it. The scan writes downwards, so an entry is written
// flagged, as the lowest of its group so far, and loses the flag where the next one written into
// its bucket comes from the same group. Whether the entry scanned starts a group is so known
// from the flag of the one above, whatever the types of the two.
template <class Index, class Text>
void induceSTypesNaming(Text text, Index* suffixArray, Index n, TBuckets<Index, Text>& buckets) {
    constexpr Index flag = groupFlag<Index>;
    Index* ends = buckets.pointers;
    std::array<Index, 256> inducedFrom = noGroups<Index>();
    Index group = 0;
    Index lastLmsGroup = -1;
    bool aboveStartsGroup = true; // the flag of the entry above the one scanned
    for (Index i = n - 1; i >= 0; --i) {
        // LMS entries, below 0, induce nothing: none of their symbols is fetched.
        if (i >= prefetchDistance)
            prefetchSymbolBefore(text, withoutFlag(suffixArray[i - prefetchDistance]));
        const Index entry = suffixArray[i];
        group += aboveStartsGroup ? 1 : 0;
        if (entry < 0) { // an LMS suffix, placed in this scan: induces nothing
            const Index marked = ~entry;
            aboveStartsGroup = (marked & flag) != 0;
            suffixArray[i] = ~(withoutFlag(marked) | flagIf<Index>(group != lastLmsGroup));
            lastLmsGroup = group;
            continue;
        }
        const Index j = withoutFlag(entry);
        aboveStartsGroup = entry != j;
        if (j > 0) {
            const std::uint8_t before = text[j - 1];
            const std::uint8_t first = text[j];
            if (before < first || (before == first && i >= ends[first])) {
                const Index p = j - 1;
                Index& end = ends[before];
                // The entry written before into this bucket loses its flag, without a branch:
                // toggled, which takes it off an LMS entry's ~ too; a bucket's first entry has
                // none before it and toggles nothing, at the last slot where its bucket ends the
                // array. That entry is never the one scanned, as no suffix is in the group of
                // the one that induced it.
                const bool same = std::exchange(inducedFrom[before], group) == group;
                suffixArray[std::min(end, n - 1)] ^= same ? flag : 0;
                const Index written = p | flag;
                suffixArray[--end] = p > 0 && text[p - 1] > before ? ~written : written;
            }
        }
    }
}

// Whether the scans of a text this long can name its LMS substrings: its positions stay below
// the flag, and it is shorter than unnamedTextLength.
template <class Index> bool canNameWhileSorting(Index n) {
    return n < groupFlag<Index> && static_cast<std::size_t>(n) < unnamedTextLength.get();
}

// Whether the scans of a level name its LMS substrings: for texts of bytes, whose buckets'
// groups fit beside their pointers in the nearest cache, with positions below the flag, scanned
// on one thread.
template <class Index, class Text>
bool namesWhileSorting(Index n, const TByteScanPlan<Index>* plan) {
    return std::is_same_v<SymbolOf<Text>, std::uint8_t> && canNameWhileSorting(n) &&
           plan == nullptr;
}

// The LMS positions, placed at the ends of their buckets, induce the L-type suffixes, and those
// the S-type ones, as induceFromLms does on one thread, flagging each entry that starts a group.
template <class Index, class Text>
void induceNamingFromLms(Text text, Index* suffixArray, Index n, TBuckets<Index, Text>& buckets) {
    flagLowestLmsPositions(suffixArray, buckets);
    buckets.toHeads();
    induceLTypesNaming(text, suffixArray, n, buckets);
    buckets.toEnds();
    induceSTypesNaming(text, suffixArray, n, buckets);
}

// Sorts the LMS substrings: the LMS positions go to the ends of their buckets, and the two
// induced scans order every suffix by its prefix up to the next LMS position. Leaves the m
// LMS positions in that order in suffixArray[0, m) and returns m. With `named`, the scans name
// them as they go: each position p is left as p with the flag where its substring differs from
// the next one's.
template <class Index, class Text>
Index sortLmsSubstrings(Text text, Index* suffixArray, Index n, TBuckets<Index, Text>& buckets,
                        const TLmsPositions<Index>& lms, unsigned threads,
                        const TByteScanPlan<Index>* plan, bool named) {
    fillWithZeros(suffixArray, suffixArray + n, partsFor(n, threads));
    placeLmsPositions(text, suffixArray, buckets, lms);
    // Only texts of bytes are named: the naming scans are built for them alone.
    if constexpr (std::is_same_v<SymbolOf<Text>, std::uint8_t>) {
        if (named)
            induceNamingFromLms(text, suffixArray, n, buckets);
        else
            induceFromLms<true>(text, suffixArray, n, buckets, plan);
    } else {
        induceFromLms<true>(text, suffixArray, n, buckets, plan);
    }
    return gatherToTheFront(
        suffixArray, suffixArray + n, partsFor(n, threads), [](Index entry) { return entry < 0; },
        [](Index entry) { return ~entry; });
}

// Ranks the flagged LMS substrings, on threads that share them by ranges, each counting on
// from the flags of the ranges before; takes the flags off.
template <class Index> Index rankFlaggedLmsSubstrings(Index* suffixArray, Index m, unsigned parts) {
    Index* slot = suffixArray + m;
    std::vector<Index> differing(parts, 0);
    onRanges(Index{0}, m, parts, [&](Index begin, Index end, unsigned k) {
        for (Index i = begin; i < end; ++i)
            differing[k] += flagOf(suffixArray[i]);
    });
    onRanges(Index{0}, m, parts, [&](Index begin, Index end, unsigned k) {
        // Ranks from 1, so that 0 still marks the slots of other positions.
        Index ranks = 1 + std::accumulate(differing.begin(), differing.begin() + k, Index{0});
        for (Index i = begin; i < end; ++i) {
            if (i + prefetchDistance < end)
                __builtin_prefetch(&slot[withoutFlag(suffixArray[i + prefetchDistance]) / 2], 1);
            const Index entry = suffixArray[i];
            const Index p = withoutFlag(entry);
            suffixArray[i] = p;
            slot[p / 2] = ranks;
            ranks += flagOf(entry);
        }
    });
    // The last LMS substring differs from the none above it.
    return std::accumulate(differing.begin(), differing.end(), Index{0});
}

// Whether the LMS substrings at p and q, of the lengths given, are equal. The substring that
// ends at the sentinel equals no other. Equal symbols over equal lengths mean equal types too:
// both end in an S-type position.
template <class Index, class Text>
bool sameLmsSubstrings(Text text, Index n, Index p, Index pLength, Index q, Index qLength) {
    return pLength == qLength && p + pLength <= n && q + qLength <= n &&
           sameSymbols(text, p, q, pLength);
}

// Ranks the sorted LMS substrings in one pass.
template <class Index, class Text>
Index rankSortedLmsSubstrings(Text text, Index* suffixArray, Index n, Index m,
                              const TLmsPositions<Index>& lms) {
    Index* slot = suffixArray + m; // position p's at slot[p / 2]
    // Ranks from 1, so that 0 still marks the slots of other positions.
    Index ranks = 0;
    Index previous = 0;
    Index previousLength = 0;
    for (Index i = 0; i < m; ++i) {
        if (i + prefetchDistance < m) {
            const Index ahead = suffixArray[i + prefetchDistance];
            __builtin_prefetch(&slot[ahead / 2], 1);
            prefetchSymbol(text, ahead);
            lms.prefetchAround(ahead);
        }
        const Index p = suffixArray[i];
        const Index length = lms.substringLength(p);
        if (i == 0 || !sameLmsSubstrings(text, n, p, length, previous, previousLength))
            ++ranks;
        slot[p / 2] = ranks;
        previous = p;
        previousLength = length;
    }
    return ranks;
}

// The same on threads that share the sorted substrings by ranges, in two passes: the first
// marks each substring that differs from the one before as ~p and counts them, the second
// writes the ranks, each range counting on from the ranges before.
template <class Index, class Text>
Index rankSortedLmsSubstrings(Text text, Index* suffixArray, Index n, Index m,
                              const TLmsPositions<Index>& lms, unsigned parts) {
    if (parts == 1)
        return rankSortedLmsSubstrings(text, suffixArray, n, m, lms);
    Index* slot = suffixArray + m;
    std::vector<Index> bounds(parts + 1), before(parts + 1), differing(parts);
    for (unsigned k = 0; k <= parts; ++k) {
        bounds[k] = static_cast<Index>(static_cast<std::uint64_t>(m) * k / parts);
        before[k] = bounds[k] > 0 ? suffixArray[bounds[k] - 1] : 0; // read before any is marked
    }
    onThreads(parts, [&](unsigned k) {
        Index count = 0;
        Index previous = before[k];
        for (Index i = bounds[k]; i < bounds[k + 1]; ++i) {
            if (i + prefetchDistance < bounds[k + 1]) {
                const Index ahead = suffixArray[i + prefetchDistance];
                prefetchSymbol(text, ahead);
                lms.prefetchAround(ahead);
            }
            const Index p = suffixArray[i];
            if (i == 0 || !sameLmsSubstrings(text, n, p, lms.substringLength(p), previous,
                                             lms.substringLength(previous))) {
                suffixArray[i] = ~p;
                ++count;
            }
            previous = p;
        }
        differing[k] = count;
    });
    onThreads(parts, [&](unsigned k) {
        Index ranks = std::accumulate(differing.begin(), differing.begin() + k, Index{0});
        for (Index i = bounds[k]; i < bounds[k + 1]; ++i) {
            if (i + prefetchDistance < bounds[k + 1]) {
                const Index ahead = suffixArray[i + prefetchDistance];
                __builtin_prefetch(&slot[(ahead < 0 ? ~ahead : ahead) / 2], 1);
            }
            Index p = suffixArray[i];
            if (p < 0) {
                p = ~p;
                suffixArray[i] = p;
                ++ranks;
            }
            slot[p / 2] = ranks;
        }
    });
    return std::accumulate(differing.begin(), differing.end(), Index{0});
}

// Gives each of the m sorted LMS substrings in suffixArray[0, m) its rank among the distinct
// ones, and writes the ranks in text order into suffixArray[n - m, n): the reduced text.
// Returns the number of distinct LMS substrings. LMS positions lie at least two apart, so
// position p's rank can stand at m + p / 2 meanwhile. With `flagged`, they are ranked as their
// flags say.
template <class Index, class Text>
Index rankLmsSubstrings(Text text, Index* suffixArray, Index n, Index m,
                        const TLmsPositions<Index>& lms, unsigned threads, bool flagged) {
    fillWithZeros(suffixArray + m, suffixArray + n, partsFor(n, threads));
    const Index ranks =
        flagged ? rankFlaggedLmsSubstrings(suffixArray, m, partsFor(m, threads))
                : rankSortedLmsSubstrings(text, suffixArray, n, m, lms, partsFor(m, threads));
    gatherToTheBack(
        suffixArray + m, suffixArray + n, partsFor(n - m, threads),
        [](Index entry) { return entry != 0; }, [](Index entry) { return entry - 1; });
    return ranks;
}

// ---- The predecessors of the suffixes in sorted order ----
//
// The count of distinct substrings needs, for each suffix, the one just before it in sorted
// order. The last S-type scan leaves each slot from the one it reads up as it will stay, so a
// thread of its own writes those slots' predecessors behind it, while the scan, on one thread,
// would leave a second core idle.

// predecessors[suffixArray[r]] = suffixArray[r - 1] for the ranks r in [begin, end), and -1 for
// the suffix of rank 0 where the range starts there.
template <class Index>
void writePredecessors(const Index* suffixArray, Index* predecessors, Index begin, Index end) {
    if (begin == 0 && end > 0)
        predecessors[suffixArray[0]] = -1;
    for (Index rank = std::max<Index>(begin, 1); rank < end; ++rank) {
        if (rank + prefetchDistance < end)
            __builtin_prefetch(&predecessors[suffixArray[rank + prefetchDistance]], 1);
        predecessors[suffixArray[rank]] = suffixArray[rank - 1];
    }
}

template <class Index>
void writePredecessors(const Index* suffixArray, Index* predecessors, Index n, unsigned threads) {
    onRanges(Index{0}, n, partsFor(n, threads), [&](Index begin, Index end, unsigned) {
        writePredecessors(suffixArray, predecessors, begin, end);
    });
}

// The lowest slot from which the last S-type scan has left the array as it stays: each
// predecessor is written once the slots of its suffix and of the one before are.
template <class Index> class TSettledSlots {
public:
    explicit TSettledSlots(Index n) : from_(n) {}
    void settleFrom(Index slot) { from_.store(slot, std::memory_order_release); }
    // Waits until the slots are settled from below `slot`, or from 0, and returns where from.
    Index awaitBelow(Index slot) const {
        for (unsigned spins = 0;; ++spins) {
            const Index from = from_.load(std::memory_order_acquire);
            if (from < slot || from == 0)
                return from;
            waitBriefly(spins);
        }
    }

private:
    std::atomic<Index> from_;
};

// Writes the predecessors of the ranks whose slots are settled, downwards, as they settle.
template <class Index>
void writePredecessorsBehind(const Index* suffixArray, Index* predecessors, Index n,
                             const TSettledSlots<Index>& settled) {
    for (Index written = n; written > 0;) { // the ranks from `written` up
        const Index from = settled.awaitBelow(written - 1);
        const Index begin = from == 0 ? 0 : from + 1; // rank from + 1 has both slots settled
        writePredecessors(suffixArray, predecessors, begin, written);
        written = begin;
    }
}

// The scans of induceFromLms<false> on this thread, and the predecessors of the sorted suffixes
// written behind the S-type scan on another, or after it where no thread can be started.
template <class Index, class Text>
void induceWithPredecessors(Text text, Index* suffixArray, Index n, TBuckets<Index, Text>& buckets,
                            Index* predecessors) {
    induceLTypesFromHeads(text, suffixArray, n, buckets);
    TSettledSlots<Index> settled(n);
    std::jthread behind;
    try {
        behind = std::jthread(
            [&] { writePredecessorsBehind<Index>(suffixArray, predecessors, n, settled); });
    } catch (const std::system_error&) {
        induceSTypes<false>(text, suffixArray, n, buckets);
        writePredecessors(suffixArray, predecessors, Index{0}, n);
        return;
    }
    induceSTypes<false>(text, suffixArray, n, buckets,
                        [&](Index slot) { settled.settleFrom(slot); });
    settled.settleFrom(0);
}

template <class Index, class Text>
bool sortSuffixes(Index* suffixArray, TBuckets<Index, Text> buckets, TSharing sharing,
                  Index* predecessors = nullptr);

// ---- Reduced texts of many distinct symbols, by prefix doubling ----
//
// Where many symbols of a reduced text occur once or a few times, most of its suffixes are
// placed by their first symbols alone, and the induced scans would spend their reads, into a text
// and buckets as large as the alphabet, on suffixes whose place is already known. Such a text is
// ordered by its first symbols instead, and only the groups of suffixes that share them are
// refined, round by round, by the rank of the suffix h symbols on, h = 1, 2, 4, ... (prefix
// doubling, as Larsson and Sadakane refine only unsorted groups). A suffix's rank is the first slot
// of its group; refining a group early in a round only makes the ranks that later groups read
// finer, which orders them no less correctly.

// A run of slots [begin, end) whose suffixes share their first h symbols.
template <class Index> struct TGroup {
    Index begin;
    Index end;
};

template <class Index> class TDoublingSort {
public:
    // The text's symbols are below `alphabetSize`, at most n; `rank` has room for n entries.
    TDoublingSort(const Index* text, Index n, Index alphabetSize, Index* suffixArray, Index* rank)
        : text_(text), n_(n), alphabetSize_(alphabetSize), suffixArray_(suffixArray), rank_(rank) {}

    // Sorts the suffixes into the array; or gives up, returning false, once a round leaves
    // more than half as many suffixes in groups as the round before: the text repeats itself
    // too much for the rounds to be few.
    bool sort() {
        orderByFirstSymbol();
        Index grouped = countGrouped();
        for (Index h = 1; !groups_.empty(); h *= 2) {
            refineGroups(h);
            const Index left = countGrouped();
            if (2 * left > grouped)
                return false;
            grouped = left;
        }
        return true;
    }

private:
    // A counting sort by the first symbol, its bucket pointers where the ranks go next; then
    // the ranks, and the groups of more than one.
    void orderByFirstSymbol() {
        Index* heads = rank_;
        std::fill_n(heads, alphabetSize_, Index{0});
        for (Index i = 0; i < n_; ++i)
            ++heads[text_[i]];
        Index sum = 0;
        for (Index c = 0; c < alphabetSize_; ++c)
            sum += std::exchange(heads[c], sum);
        for (Index i = 0; i < n_; ++i)
            suffixArray_[heads[text_[i]]++] = i;
        Index begin = 0;
        for (Index slot = 0; slot < n_; ++slot) {
            if (text_[suffixArray_[slot]] != text_[suffixArray_[begin]]) {
                closeGroup(begin, slot);
                begin = slot;
            }
            rank_[suffixArray_[slot]] = begin;
        }
        closeGroup(begin, n_);
    }

    void closeGroup(Index begin, Index end) {
        if (end - begin > 1)
            groups_.push_back({begin, end});
    }

    Index countGrouped() const {
        Index grouped = 0;
        for (const TGroup<Index>& group : groups_)
            grouped += group.end - group.begin;
        return grouped;
    }

    // One round: each group sorted by the rank h symbols on (a suffix that ends before has
    // none, and comes first), and split where that rank changes.
    void refineGroups(Index h) {
        std::vector<TGroup<Index>> groups;
        std::swap(groups, groups_);
        for (const TGroup<Index>& group : groups) {
            keyed_.clear();
            for (Index slot = group.begin; slot < group.end; ++slot) {
                const Index suffix = suffixArray_[slot];
                keyed_.emplace_back(suffix + h < n_ ? rank_[suffix + h] : -1, suffix);
            }
            std::sort(keyed_.begin(), keyed_.end());
            Index begin = group.begin;
            for (std::size_t k = 0; k < keyed_.size(); ++k) {
                const Index slot = group.begin + static_cast<Index>(k);
                if (k > 0 && keyed_[k].first != keyed_[k - 1].first) {
                    closeGroup(begin, slot);
                    begin = slot;
                }
                suffixArray_[slot] = keyed_[k].second;
                rank_[keyed_[k].second] = begin;
            }
            closeGroup(begin, group.end);
        }
    }

    const Index* text_;
    Index n_;
    Index alphabetSize_;
    Index* suffixArray_;
    Index* rank_;
    std::vector<TGroup<Index>> groups_;
    std::vector<std::pair<Index, Index>> keyed_; // of one group: (rank h on, suffix)
};

// Room for `count` entries at `free`, which has `freeCount`, or of its own where they do not
// fit.
template <class Index> struct TRoom {
    TLargeBuffer<Index> owned;
    Index* at;

    TRoom(Index* free, std::size_t freeCount, std::size_t count) : at(free) {
        if (count > freeCount) {
            owned = makeLargeBuffer<Index>(count);
            at = owned.get();
        }
    }
};

// The reduced text of m symbols, below `ranks`, at suffixArray + n - m, sorted by doubling into
// suffixArray[0, m), its ranks in the free room between the two where they fit. Returns false
// where the doubling gave up.
template <class Index>
bool sortReducedByDoubling(Index* suffixArray, Index n, Index m, Index ranks) {
    const TRoom<Index> rank(suffixArray + m, static_cast<std::size_t>(n - 2 * m),
                            static_cast<std::size_t>(m));
    return TDoublingSort<Index>(suffixArray + n - m, m, ranks, suffixArray, rank.at).sort();
}

// Reduced texts of at most this many distinct symbols are sorted as 16-bit symbols: the
// scans' reads scattered over the text then fall on half as much memory. Measured on random
// DNA, whose first reduced text has 17,000 distinct symbols: the sort 5 percent faster at
// 8 MiB, 2 at 64 MiB, 6 at 64 MiB on two threads.
constexpr std::size_t narrowSymbols = std::size_t{1} << 16;

// The m symbols at `symbols`, each below 2^16, rewritten in place as 16-bit ones. Going up, each
// is written over the bytes of entries already read; written as bytes, they begin the 16-bit
// array that the sort then reads, and nothing reads the entries again.
template <class Index> const std::uint16_t* narrowInPlace(Index* symbols, Index m) {
    auto* bytes = reinterpret_cast<unsigned char*>(symbols);
    for (Index i = 0; i < m; ++i) {
        const auto symbol = static_cast<std::uint16_t>(symbols[i]);
        std::memcpy(bytes + sizeof symbol * static_cast<std::size_t>(i), &symbol, sizeof symbol);
    }
    return reinterpret_cast<const std::uint16_t*>(bytes);
}

// The same by induced sorting: the reduced text's buckets go in the free room when they fit,
// else only its pointers, and its counts are taken again each time. Narrowed to 16-bit symbols
// where they fit.
template <class Index>
void sortReducedByInducing(Index* suffixArray, Index n, Index m, Index ranks, unsigned threads) {
    const auto size = static_cast<std::size_t>(ranks);
    const auto free = static_cast<std::size_t>(n - 2 * m);
    const TRoom<Index> room(suffixArray + m, free, size);
    Index* counts = 2 * size <= free ? room.at + size : nullptr;
    Index* reduced = suffixArray + n - m;
    const auto sortAs = [&](auto text) {
        const TBuckets<Index, decltype(text)> buckets{text, m, counts, room.at, size};
        if (counts != nullptr)
            buckets.count(counts);
        sortSuffixes(suffixArray, buckets, {threads, false});
    };
    if (size <= narrowReducedAlphabetSize.get())
        sortAs(narrowInPlace(reduced, m));
    else
        sortAs(static_cast<const Index*>(reduced));
}

// A reduced text is sorted by doubling where at least this share of its symbols are distinct.
// A wide alphabet makes the induced scans slow, each write going to a bucket of its own far
// from the last; but doubling a text that repeats itself spends rounds before it gives up.
// Measured in the count, beside a half: 5 percent faster on English-like text of 32 and 64 MiB,
// whose second reduced texts have 49.9 and 44 percent distinct symbols. A quarter would have
// made a text of English-like text twice over 13 percent slower: its 28 percent distinct
// symbols repeat, and the doubling gives up.
constexpr double doublingShare = 0.4;

// Sorts the LMS suffixes: by the suffix array of the reduced text, read off directly where its
// symbols are all distinct, else sorted by doubling where at least doublingShare of them are,
// else (or where the doubling gives up) by induced sorting. Leaves the LMS positions in suffix
// order in suffixArray[0, m).
template <class Index>
void sortLmsSuffixes(Index* suffixArray, Index n, Index m, Index ranks,
                     const TLmsPositions<Index>& lms, unsigned threads) {
    const Index* reduced = suffixArray + n - m;
    const unsigned parts = partsFor(m, threads);
    if (ranks == m) {
        onRanges(Index{0}, m, parts, [&](Index begin, Index end, unsigned) {
            for (Index i = begin; i < end; ++i)
                suffixArray[reduced[i]] = i;
        });
    } else if (static_cast<double>(ranks) < doublingShare * static_cast<double>(m) ||
               !sortReducedByDoubling(suffixArray, n, m, ranks)) {
        sortReducedByInducing(suffixArray, n, m, ranks, threads);
    }
    // The reduced text's suffix array names LMS positions by their rank in text order.
    forEachNumberedLmsPosition(lms,
                               [&](Index p, Index number) { suffixArray[n - 1 - number] = p; });
    onRanges(Index{0}, m, parts, [&](Index begin, Index end, unsigned) {
        for (Index i = begin; i < end; ++i) {
            if (i + prefetchDistance < end)
                __builtin_prefetch(&suffixArray[n - m + suffixArray[i + prefetchDistance]]);
            suffixArray[i] = suffixArray[n - m + suffixArray[i]];
        }
    });
}

// ---- Naming the LMS substrings of a text of bytes by looking them up ----
//
// Where a text's LMS substrings repeat, as in natural-language text (64 MiB of English-like
// text has 20.7 million, of 882 kinds), one pass over the text names them faster than the
// scans that sort them: each is looked up in a table of those met so far, which stays in
// cache, and only the distinct ones are sorted. The pass gives up where they turn out too many,
// and the scans sort them instead. Threads share it by ranges of the text, each with a table of
// its own. Measured on 2 threads at 64 MiB: 0.31 s on one thread, 0.16 on two, for random DNA
// (17,000 kinds); 0.27 and 0.13 for English-like text.
//
// Two distinct LMS substrings compare as their symbols, where they differ, and otherwise the
// longer one first: its end, an L-type position where the shorter one has its LMS position,
// comes first. The one that runs up to the sentinel is the only one of its kind.

// The most distinct LMS substrings looked up in one range (lookedUpSubstringKinds), and how
// many more for each so many met there: beyond, the lookups give up. At 64 Ki the table of them
// stays within the nearest caches but one; random text of 20 letters (64 MiB: 21.8 million LMS
// substrings) passes the bound within 0.07 s.
constexpr std::size_t defaultLookedUpSubstringKinds = std::size_t{1} << 16;
constexpr std::size_t lookedUpKindsPerMet = 64;

// A distinct LMS substring: where it first occurs, its length (with the sentinel for the last),
// the hash of its bytes, and the bytes themselves where they fit in a word.
template <class Index> struct TSubstringKind {
    Index position;
    Index length;
    std::uint64_t hash;
    std::uint64_t word;
};

// Most LMS substrings are a few bytes long: those of at most 8 are read as one word, in which
// they are compared too.
constexpr std::size_t wordBytes = 8;

// The `length` bytes from `bytes`, at most 8, of which `left` remain in the text, as a word.
inline std::uint64_t wordOf(const std::uint8_t* bytes, std::size_t length, std::size_t left) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, std::min(wordBytes, left));
    return length == wordBytes ? word : word & ((std::uint64_t{1} << (8 * length)) - 1);
}

inline std::uint64_t hashOfWord(std::uint64_t word, std::uint64_t length) {
    const std::uint64_t hash = (word ^ length << 59) * 0x9e3779b97f4a7c15;
    return hash ^ hash >> 29;
}

template <class Index> std::uint64_t hashOfBytes(const std::uint8_t* bytes, Index length) {
    TFnvHash hash;
    for (Index i = 0; i < length; ++i)
        hash.add(bytes[i]);
    return hash.value();
}

// The distinct LMS substrings of a text of n bytes, in the order met, in an open-addressed
// table of their numbers.
template <class Index> class TSubstringKinds {
public:
    TSubstringKinds(const std::uint8_t* text, Index n) : text_(text), n_(n), slots_(1024, -1) {}

    // The number of the kind of the substring at p, of `length` bytes, numbered as met.
    Index numberOf(Index p, Index length) {
        if (p + length > n_) // up to the sentinel: unlike any other
            return add({p, length, 0, 0});
        const bool inWord = static_cast<std::size_t>(length) <= wordBytes;
        const std::uint64_t word = inWord ? wordOf(text_ + p, static_cast<std::size_t>(length),
                                                   static_cast<std::size_t>(n_ - p))
                                          : 0;
        const std::uint64_t hash = inWord ? hashOfWord(word, static_cast<std::uint64_t>(length))
                                          : hashOfBytes(text_ + p, length);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Index kind = slots_[slot];
            if (kind < 0) {
                slots_[slot] = static_cast<Index>(kinds_.size());
                return add({p, length, hash, word});
            }
            const TSubstringKind<Index>& known = kinds_[static_cast<std::size_t>(kind)];
            if (known.hash == hash && known.length == length && known.word == word &&
                (inWord || std::memcmp(text_ + known.position, text_ + p,
                                       static_cast<std::size_t>(length)) == 0))
                return kind;
        }
    }
    std::size_t size() const { return kinds_.size(); }
    const TSubstringKind<Index>& operator[](std::size_t number) const { return kinds_[number]; }
    // The rank of each kind among all, in their order.
    std::vector<Index> ranks() const {
        std::vector<Index> order(kinds_.size());
        std::iota(order.begin(), order.end(), Index{0});
        std::sort(order.begin(), order.end(), [&](Index a, Index b) {
            return comesFirst(kinds_[static_cast<std::size_t>(a)],
                              kinds_[static_cast<std::size_t>(b)]);
        });
        std::vector<Index> rankOf(kinds_.size());
        for (std::size_t r = 0; r < order.size(); ++r)
            rankOf[static_cast<std::size_t>(order[r])] = static_cast<Index>(r);
        return rankOf;
    }

private:
    Index add(const TSubstringKind<Index>& kind) {
        kinds_.push_back(kind);
        if (2 * kinds_.size() > slots_.size())
            rehash();
        return static_cast<Index>(kinds_.size() - 1);
    }
    void rehash() {
        std::vector<Index> slots(2 * slots_.size(), -1);
        for (std::size_t kind = 0; kind < kinds_.size(); ++kind) {
            const TSubstringKind<Index>& known = kinds_[kind];
            if (known.position + known.length > n_)
                continue; // never looked up
            std::size_t slot = known.hash & (slots.size() - 1);
            while (slots[slot] >= 0)
                slot = (slot + 1) & (slots.size() - 1);
            slots[slot] = static_cast<Index>(kind);
        }
        slots_ = std::move(slots);
    }
    // The symbol at offset t of a kind, -1 for the sentinel.
    int symbolAt(const TSubstringKind<Index>& kind, Index t) const {
        return kind.position + t < n_ ? text_[kind.position + t] : -1;
    }
    bool comesFirst(const TSubstringKind<Index>& a, const TSubstringKind<Index>& b) const {
        for (Index t = 0; t < std::min(a.length, b.length); ++t) {
            const int x = symbolAt(a, t);
            const int y = symbolAt(b, t);
            if (x != y)
                return x < y;
        }
        return a.length > b.length;
    }

    const std::uint8_t* text_;
    Index n_;
    std::vector<Index> slots_; // numbers of kinds, -1 for none
    std::vector<TSubstringKind<Index>> kinds_;
};

// Looks up the LMS substrings of range k of `lms` in `kinds` and writes the number of the kind
// of each, as met there, into names[], where the names of all LMS substrings stand in text
// order. Returns false, having given up, where they are too many to look up, or where `givenUp`
// says that another range gave up.
template <class Index>
bool lookUpLmsSubstrings(TSubstringKinds<Index>& kinds, const TLmsPositions<Index>& lms, unsigned k,
                         Index* names, Index m, const std::atomic<bool>& givenUp) {
    const std::size_t mostKinds = lookedUpSubstringKinds.get();
    Index next = lms.firstRightOf(k); // the LMS position right of the one visited
    Index at = m - lms.rightOf(k);    // where the name of the one visited goes
    const Index end = at;
    return lms.whileInRange(k, [&](Index p) {
        names[--at] = kinds.numberOf(p, next - p + 1);
        next = p;
        return kinds.size() <=
                   mostKinds + static_cast<std::size_t>(end - at) / lookedUpKindsPerMet &&
               !givenUp.load(std::memory_order_relaxed);
    });
}

// Writes the names of the m LMS substrings of a text of bytes, their ranks, in text order into
// suffixArray[n - m, n), and returns how many distinct ones there are; or returns 0 where they
// are too many to look up, having written only into suffixArray[n - m, n). The ranges of `lms`
// are looked up on threads of their own, each in a table of its own; the kinds of the others
// are then numbered in the first one's table.
template <class Index>
Index nameLmsSubstringsByLookup(const std::uint8_t* text, Index n, Index* suffixArray, Index m,
                                const TLmsPositions<Index>& lms) {
    const unsigned parts = lms.parts();
    std::vector<TSubstringKinds<Index>> kinds;
    kinds.reserve(parts);
    for (unsigned k = 0; k < parts; ++k)
        kinds.emplace_back(text, n);
    Index* names = suffixArray + n - m;
    std::atomic<bool> givenUp{false};
    onThreads(parts, [&](unsigned k) {
        if (!lookUpLmsSubstrings(kinds[k], lms, k, names, m, givenUp))
            givenUp.store(true, std::memory_order_relaxed);
    });
    if (givenUp.load(std::memory_order_relaxed))
        return 0;
    TSubstringKinds<Index>& all = kinds[0];
    std::vector<std::vector<Index>> numberInAll(parts); // of each range's kinds
    for (unsigned k = 0; k < parts; ++k)
        for (std::size_t j = 0; j < kinds[k].size(); ++j)
            numberInAll[k].push_back(k == 0
                                         ? static_cast<Index>(j)
                                         : all.numberOf(kinds[k][j].position, kinds[k][j].length));
    const std::vector<Index> rankOf = all.ranks();
    onThreads(parts, [&](unsigned k) {
        const Index end = m - lms.rightOf(k);
        for (Index i = end - lms.counts[k]; i < end; ++i)
            names[i] = rankOf[static_cast<std::size_t>(
                numberInAll[k][static_cast<std::size_t>(names[i])])];
    });
    return static_cast<Index>(all.size());
}

// The bytes of a text of bytes, or of the packed codes of one.
inline const std::uint8_t* bytesOf(const std::uint8_t* text) {
    return text;
}

template <unsigned bits> const std::uint8_t* bytesOf(TPackedCodes<bits> text) {
    return text.bytes;
}

// Sorts the LMS suffixes of one level into suffixArray[0, m) and returns m. Their positions'
// bits are freed when it returns, before the last scans, which may run beside the predecessors.
template <class Index, class Text>
Index sortLmsSuffixesOfLevel(Index* suffixArray, TBuckets<Index, Text>& buckets, unsigned threads,
                             const TByteScanPlan<Index>* plan) {
    const Text text = buckets.text;
    const Index n = buckets.n;
    const TLmsPositions<Index> lms = findLmsPositions(text, n, partsFor(n, threads));
    if constexpr (std::is_same_v<SymbolOf<Text>, std::uint8_t>) {
        const Index m = std::accumulate(lms.counts.begin(), lms.counts.end(), Index{0});
        if (m > 0 && lookedUpSubstringKinds.get() > 0) {
            const Index ranks = nameLmsSubstringsByLookup(bytesOf(text), n, suffixArray, m, lms);
            if (ranks > 0) {
                sortLmsSuffixes(suffixArray, n, m, ranks, lms, threads);
                return m;
            }
        }
    }
    const bool named = namesWhileSorting<Index, Text>(n, plan);
    const Index m = sortLmsSubstrings(text, suffixArray, n, buckets, lms, threads, plan, named);
    if (m > 0)
        sortLmsSuffixes(suffixArray, n, m,
                        rankLmsSubstrings(text, suffixArray, n, m, lms, threads, named), lms,
                        threads);
    return m;
}

// The whole sort of one level: of the suffixes of buckets.text, whose symbols are all below
// buckets.size, its passes shared as `sharing` says. Where `predecessors` is given and the last
// scan runs on one thread of several, the predecessor of each suffix in sorted order is written
// there behind it; returns whether it was.
template <class Index, class Text>
bool sortSuffixes(Index* suffixArray, TBuckets<Index, Text> buckets, TSharing sharing,
                  Index* predecessors) {
    Text text = buckets.text;
    const Index n = buckets.n;
    if (n <= 1) {
        if (n == 1)
            suffixArray[0] = 0;
        return false;
    }
    std::optional<TByteScanPlan<Index>> plan;
    if constexpr (std::is_same_v<SymbolOf<Text>, std::uint8_t>)
        if (sharing.twoThreadScans)
            plan = planByteScans(text, n, partsFor(n, std::min(sharing.threads, 4U)));
    const TByteScanPlan<Index>* planned = plan ? &*plan : nullptr;
    const Index m = sortLmsSuffixesOfLevel(suffixArray, buckets, sharing.threads, planned);
    // The sorted LMS suffixes to the ends of their buckets, the largest first, each to a place
    // at or after its own; then every other suffix induced from them.
    fillWithZeros(suffixArray + m, suffixArray + n, partsFor(n, sharing.threads));
    buckets.toEnds();
    for (Index i = m - 1; i >= 0; --i) {
        if (i >= prefetchDistance)
            prefetchSymbol(text, suffixArray[i - prefetchDistance]);
        const Index p = suffixArray[i];
        suffixArray[i] = 0;
        suffixArray[--buckets.pointers[bucketOf(text[p])]] = p;
    }
    if (predecessors != nullptr && planned == nullptr && partsFor(n, sharing.threads) > 1) {
        induceWithPredecessors(text, suffixArray, n, buckets, predecessors);
        return true;
    }
    induceFromLms<false>(text, suffixArray, n, buckets, planned);
    return false;
}

// How often each byte occurs in the text, counted by `parts` threads over ranges of it.
template <class Index>
std::array<Index, 256> countBytes(std::span<const std::uint8_t> text, unsigned parts) {
    std::vector<std::array<Index, 256>> counts(parts, std::array<Index, 256>{});
    onRanges(std::size_t{0}, text.size(), parts,
             [&](std::size_t begin, std::size_t end, unsigned k) {
                 for (std::size_t i = begin; i < end; ++i)
                     ++counts[k][text[i]];
             });
    for (unsigned k = 1; k < parts; ++k)
        for (std::size_t c = 0; c < 256; ++c)
            counts[0][c] += counts[k][c];
    return counts[0];
}

// The text's codes, as TPackedCodes reads them, packed by `parts` threads over ranges of words.
template <unsigned bits>
TLargeBuffer<std::uint64_t> packCodes(std::span<const std::uint8_t> text,
                                      const std::array<std::uint8_t, 256>& codeOf, unsigned parts) {
    constexpr std::size_t perWord = TPackedCodes<bits>::perWord;
    const std::size_t wordCount = (text.size() + perWord - 1) / perWord;
    TLargeBuffer<std::uint64_t> words = makeLargeBuffer<std::uint64_t>(wordCount);
    onRanges(std::size_t{0}, wordCount, parts, [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t w = begin; w < end; ++w) {
            const std::size_t first = w * perWord;
            const std::size_t last = std::min(text.size(), first + perWord);
            std::uint64_t word = 0;
            for (std::size_t i = first; i < last; ++i)
                word |= std::uint64_t{codeOf[text[i]]} << ((i - first) * bits);
            words[w] = word;
        }
    });
    return words;
}

// Sorts a text of at most 2^bits distinct bytes, which occur as `occurrences` says, as its
// packed codes.
template <unsigned bits, class Index>
bool sortPacked(std::span<const std::uint8_t> text, const std::array<Index, 256>& occurrences,
                Index* suffixArray, TSharing sharing, Index* predecessors) {
    std::array<std::uint8_t, 256> codeOf{};
    // 256 buckets, as for bytes, since the scans on two threads count in tables of 256.
    std::array<Index, 2 * 256> room{};
    std::size_t codes = 0;
    for (std::size_t c = 0; c < 256; ++c)
        if (occurrences[c] != 0) {
            codeOf[c] = static_cast<std::uint8_t>(codes);
            room[codes++] = occurrences[c];
        }
    const auto n = static_cast<Index>(text.size());
    const TLargeBuffer<std::uint64_t> words =
        packCodes<bits>(text, codeOf, partsFor(n, sharing.threads));
    return sortSuffixes<Index, TPackedCodes<bits>>(
        suffixArray,
        {TPackedCodes<bits>{words.get(), text.data()}, n, room.data(), room.data() + 256, 256},
        sharing, predecessors);
}

// The sort of a text of bytes; returns whether it wrote the predecessors behind the last scan.
template <class Index>
bool sortTextOfBytes(std::span<const std::uint8_t> text, Index* suffixArray, unsigned threads,
                     Index* predecessors) {
    const auto n = static_cast<Index>(text.size());
    // The scans of one thread that name the LMS substrings, with the predecessors written behind
    // the last, beat those of two that cannot name. Measured in the count on 2 threads at 64 MiB:
    // the naming 5 percent faster on English-like text and level on random text of 20 letters;
    // with the predecessors behind, 6 to 10 percent faster on English-like text and 9 to 12 on
    // packed random DNA (at 8 MiB, level on English-like text and 7 percent faster on DNA).
    const bool twoThreadScans =
        threads > 1 && text.size() >= twoThreadScanLength.get() && !canNameWhileSorting<Index>(n);
    const TSharing sharing{threads, twoThreadScans};
    std::array<Index, 2 * 256> room;
    const std::array<Index, 256> occurrences = countBytes<Index>(text, partsFor(n, threads));
    if (text.size() >= packedTextLength.get()) {
        const auto distinct = std::count_if(occurrences.begin(), occurrences.end(),
                                            [](Index count) { return count != 0; });
        if (distinct <= 4)
            return sortPacked<2>(text, occurrences, suffixArray, sharing, predecessors);
        if (distinct <= 16)
            return sortPacked<4>(text, occurrences, suffixArray, sharing, predecessors);
    }
    std::copy(occurrences.begin(), occurrences.end(), room.begin());
    return sortSuffixes<Index, const std::uint8_t*>(
        suffixArray, {text.data(), n, room.data(), room.data() + 256, 256}, sharing, predecessors);
}

// Sorts a text of bytes, and writes the predecessors of its suffixes where they are asked for:
// behind the last scan, or after the sort, once its buffers are freed, so that they do not add
// to the memory that the predecessors' array and the suffix array take together.
template <class Index>
void sortBytes(std::span<const std::uint8_t> text, Index* suffixArray, unsigned threads,
               Index* predecessors) {
    if (!sortTextOfBytes(text, suffixArray, threads, predecessors) && predecessors != nullptr)
        writePredecessors(suffixArray, predecessors, static_cast<Index>(text.size()), threads);
}

template <class Index>
void sortWide(std::span<const std::uint32_t> text, std::uint32_t alphabetSize, Index* suffixArray) {
    const std::size_t size = alphabetSize;
    const auto room = std::make_unique_for_overwrite<Index[]>(2 * size);
    const TBuckets<Index, const std::uint32_t*> buckets{
        text.data(), static_cast<Index>(text.size()), room.get(), room.get() + size, size};
    buckets.count(buckets.counts);
    sortSuffixes(suffixArray, buckets, {1, false});
}

} // namespace

void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int32_t> suffixArray,
                         unsigned threads) {
    sortBytes<std::int32_t>(text, suffixArray.data(), threads, nullptr);
}

void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int64_t> suffixArray,
                         unsigned threads) {
    sortBytes<std::int64_t>(text, suffixArray.data(), threads, nullptr);
}

void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int32_t> suffixArray,
                         std::span<std::int32_t> predecessors, unsigned threads) {
    sortBytes(text, suffixArray.data(), threads, predecessors.data());
}

void sortSuffixesInduced(std::span<const std::uint8_t> text, std::span<std::int64_t> suffixArray,
                         std::span<std::int64_t> predecessors, unsigned threads) {
    sortBytes(text, suffixArray.data(), threads, predecessors.data());
}

void writePredecessors(std::span<const std::int32_t> suffixArray,
                       std::span<std::int32_t> predecessors, unsigned threads) {
    writePredecessors(suffixArray.data(), predecessors.data(),
                      static_cast<std::int32_t>(suffixArray.size()), threads);
}

void writePredecessors(std::span<const std::int64_t> suffixArray,
                       std::span<std::int64_t> predecessors, unsigned threads) {
    writePredecessors(suffixArray.data(), predecessors.data(),
                      static_cast<std::int64_t>(suffixArray.size()), threads);
}

void sortSuffixesInduced(std::span<const std::uint32_t> text, std::uint32_t alphabetSize,
                         std::span<std::int32_t> suffixArray) {
    sortWide(text, alphabetSize, suffixArray.data());
}

void sortSuffixesInduced(std::span<const std::uint32_t> text, std::uint32_t alphabetSize,
                         std::span<std::int64_t> suffixArray) {
    sortWide(text, alphabetSize, suffixArray.data());
}

TLengthSetting sharedPassLength{defaultSharedPassLength};
TLengthSetting packedTextLength{defaultPackedTextLength};
TLengthSetting narrowReducedAlphabetSize{narrowSymbols};
TLengthSetting twoThreadScanLength{defaultTwoThreadScanLength};
TLengthSetting unnamedTextLength{SIZE_MAX};
TLengthSetting lookedUpSubstringKinds{defaultLookedUpSubstringKinds};

} // namespace diversity::detail
