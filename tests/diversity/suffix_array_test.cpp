// The induced-sorting suffix array against the library's sort of byte texts (32-bit and
// 64-bit), and wide-symbol texts against a plain comparison sort.

#include "diversity/suffix_array.h"
#include "support/scoped_setting.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <divsufsort.h>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using diversity::detail::sortSuffixesInduced;
using support::PrintTo;
using Bytes = std::vector<std::uint8_t>;
// The LMS substrings of texts of bytes are named by looking them up, or, with 0, by the scans.
using LookedUpSubstringKinds = reference::ScopedLength<diversity::detail::lookedUpSubstringKinds>;

// Bytes are written as decimal numbers because the texts include values such as 0 and 254 that
// would not show as characters.
std::string printable(const Bytes& text) {
    std::string out;
    for (std::uint8_t byte : text)
        out += std::to_string(byte) + ' ';
    return out;
}

// An empty vector may hand out null pointers, so the library is called for texts with at least one
// byte; its return value 0 means success. Its indices are 32-bit, which bounds the length of the
// texts used here.
std::vector<std::int32_t> librarySuffixArray(const Bytes& text) {
    std::vector<std::int32_t> suffixArray(text.size());
    if (!text.empty()) {
        EXPECT_EQ(
            divsufsort(text.data(), suffixArray.data(), static_cast<std::int32_t>(text.size())), 0);
    }
    return suffixArray;
}

// Both index widths give the library's array: 32-bit entries with the LMS substrings named by
// looking them up, 64-bit ones with them named by the scans.
void expectSortedLikeTheLibrary(const Bytes& text) {
    const std::vector<std::int32_t> expected = librarySuffixArray(text);
    std::vector<std::int32_t> narrow(text.size(), -7);
    sortSuffixesInduced(text, narrow);
    ASSERT_EQ(narrow, expected) << "32-bit, text: " << printable(text);
    const LookedUpSubstringKinds byTheScans(0);
    std::vector<std::int64_t> wide(text.size(), -7);
    sortSuffixesInduced(text, wide);
    ASSERT_TRUE(std::equal(wide.begin(), wide.end(), expected.begin(), expected.end()))
        << "64-bit, text: " << printable(text);
}

// predecessors[suffixArray[r]] = suffixArray[r - 1], -1 for the first.
std::vector<std::int32_t> predecessorsOf(const std::vector<std::int32_t>& suffixArray) {
    std::vector<std::int32_t> predecessors(suffixArray.size());
    for (std::size_t rank = 0; rank < suffixArray.size(); ++rank)
        predecessors[static_cast<std::size_t>(suffixArray[rank])] =
            rank == 0 ? -1 : suffixArray[rank - 1];
    return predecessors;
}

// The library's array, and its predecessors, from 32-bit entries sorted on each of
// `narrowThreads` threads; and the array alone from 64-bit ones on `wideThreads`, with the LMS
// substrings named by the scans.
void expectSortedOnThreads(const Bytes& text, std::initializer_list<unsigned> narrowThreads,
                           unsigned wideThreads) {
    const std::vector<std::int32_t> expected = librarySuffixArray(text);
    const std::vector<std::int32_t> expectedPredecessors = predecessorsOf(expected);
    for (const unsigned threads : narrowThreads) {
        std::vector<std::int32_t> narrow(text.size());
        std::vector<std::int32_t> predecessors(text.size(), -7);
        sortSuffixesInduced(text, narrow, predecessors, threads);
        EXPECT_EQ(narrow, expected) << threads << " threads";
        EXPECT_EQ(predecessors, expectedPredecessors) << threads << " threads";
    }
    const LookedUpSubstringKinds byTheScans(0);
    std::vector<std::int64_t> wide(text.size());
    sortSuffixesInduced(text, wide, wideThreads);
    EXPECT_TRUE(std::equal(wide.begin(), wide.end(), expected.begin(), expected.end()))
        << "64-bit, " << wideThreads << " threads";
}

// Every text of each length up to `longest` over the first `letters` byte values from
// `lowest`.
struct TEveryText {
    const char* why;
    std::uint8_t lowest;
    unsigned letters;
    std::size_t longest;
};

class EveryShortText : public testing::TestWithParam<TEveryText> {};

TEST_P(EveryShortText, IsSortedLikeTheLibrary) {
    const auto [why, lowest, letters, longest] = GetParam();
    for (std::size_t length = 0; length <= longest; ++length) {
        Bytes text(length, lowest);
        while (true) {
            expectSortedLikeTheLibrary(text);
            if (HasFatalFailure())
                return;
            std::size_t position = 0;
            while (position < length && text[position] == lowest + letters - 1)
                text[position++] = lowest;
            if (position < length)
                ++text[position];
            if (position == length)
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SuffixArrayInduced, EveryShortText,
    testing::Values(TEveryText{"two letters", 'a', 2, 10}, TEveryText{"three letters", 'a', 3, 10},
                    // The lowest and highest byte values, which the buckets hold at their ends.
                    TEveryText{"the lowest byte values", 0, 2, 6},
                    TEveryText{"the highest byte values", 254, 2, 6}),
    support::NamedByWhy());

class RandomTextsOfEveryLength : public testing::TestWithParam<unsigned> {};

// Random texts over the first `letters` letters (all byte values for 256).
TEST_P(RandomTextsOfEveryLength, AreSortedLikeTheLibrary) {
    const unsigned letters = GetParam();
    std::mt19937 random(20261215);
    for (std::size_t length = 0; length <= 3000; length += letters == 4 ? 1 : 7) {
        Bytes text(length);
        for (std::uint8_t& byte : text)
            byte = static_cast<std::uint8_t>(letters == 256 ? random() : 'a' + random() % letters);
        expectSortedLikeTheLibrary(text);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(SuffixArrayInduced, RandomTextsOfEveryLength,
                         testing::Values(2U, 4U, 26U, 256U),
                         support::namedAfter<unsigned>("Letters"));

// Each word is the last one followed by the one before it: a, ab, aba, abaab. Lengths grow as
// Fibonacci numbers, so 987 is a whole word while 200,000 is cut from a longer one.
Bytes fibonacciWord(std::size_t length) {
    Bytes previous{'b'}, current{'a'};
    while (current.size() < length) {
        Bytes next = current;
        next.insert(next.end(), previous.begin(), previous.end());
        // The current word must already be copied into the next one before it is moved away here.
        previous = std::move(current);
        current = std::move(next);
    }
    current.resize(length);
    return current;
}

// The length need not be a multiple of the period: 99,999 bytes of abcab end in the partial period
// abca. The period must not be empty, as it is the divisor.
Bytes periodic(const std::string& period, std::size_t length) {
    Bytes text(length);
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<std::uint8_t>(period[i % period.size()]);
    return text;
}

// `length` bytes drawn from `letters` by a generator seeded with `seed`, after the first
// `skipped` draws.
Bytes randomText(std::size_t length, std::string_view letters, unsigned seed,
                 std::size_t skipped = 0) {
    std::mt19937 random(seed);
    random.discard(skipped);
    Bytes text(length);
    for (std::uint8_t& byte : text)
        byte = static_cast<std::uint8_t>(letters[random() % letters.size()]);
    return text;
}

std::string allBytes() {
    std::string bytes(256, '\0');
    std::iota(bytes.begin(), bytes.end(), '\0');
    return bytes;
}

// A text made when its case runs, so that a filter over the cases builds only theirs.
struct TText {
    const char* why;
    std::function<Bytes()> text;
};

// Texts whose reduced texts are long and repetitive again, level after level.
class HighlyRepetitiveTexts : public testing::TestWithParam<TText> {};

TEST_P(HighlyRepetitiveTexts, AreSortedLikeTheLibrary) {
    expectSortedOnThreads(GetParam().text(), {1}, 1);
}

INSTANTIATE_TEST_SUITE_P(
    SuffixArrayInduced, HighlyRepetitiveTexts,
    testing::Values(TText{"one letter", [] { return Bytes(100'000, 'a'); }},
                    TText{"two letters alternating", [] { return periodic("ab", 100'001); }},
                    TText{"a short period", [] { return periodic("abcab", 99'999); }},
                    TText{"a decreasing period", [] { return periodic("dcba", 100'000); }},
                    TText{"Fibonacci word", [] { return fibonacciWord(200'000); }},
                    TText{"Fibonacci word, short", [] { return fibonacciWord(987); }},
                    // Reduced texts of mostly distinct symbols, then a repetitive one.
                    TText{"random bytes, then a short period",
                          [] {
                              Bytes text = randomText(30'000, allBytes(), 5);
                              const Bytes tail = periodic("abcab", 15'000);
                              text.insert(text.end(), tail.begin(), tail.end());
                              return text;
                          }},
                    TText{"random bytes", [] { return randomText(60'000, allBytes(), 5); }},
                    TText{"runs of growing length",
                          [] {
                              Bytes text;
                              for (std::size_t run = 1; text.size() < 50'000; ++run) {
                                  text.insert(text.end(), run, 'a');
                                  text.push_back('b');
                              }
                              return text;
                          }}),
    support::NamedByWhy());

// Texts of a mebibyte and more are sorted by two threads when the caller offers them.
constexpr std::size_t longLength = (std::size_t{3} << 19) + 123;

class LongTextsOnTwoThreads : public testing::TestWithParam<TText> {};

TEST_P(LongTextsOnTwoThreads, AreSortedLikeTheLibrary) {
    expectSortedOnThreads(GetParam().text(), {2, 8}, 2);
}

INSTANTIATE_TEST_SUITE_P(
    SuffixArrayInduced, LongTextsOnTwoThreads,
    testing::Values(TText{"random DNA", [] { return randomText(longLength, "ACGT", 17); }},
                    // The draws after the DNA's, as when both came from one generator.
                    TText{
                        "letters and spaces",
                        [] { return randomText(longLength, "eeettaoinshr dlu,", 17, longLength); }},
                    TText{"Fibonacci word", [] { return fibonacciWord(longLength); }},
                    TText{"runs of one letter", [] { return periodic("aaaaaaab", longLength); }}),
    support::NamedByWhy());

// Move the lengths from which a level shares its passes over threads and a text of bytes has
// its scans on two threads, for one test.
using SharedPassLength = reference::ScopedLength<diversity::detail::sharedPassLength>;
using TwoThreadScanLength = reference::ScopedLength<diversity::detail::twoThreadScanLength>;
using UnnamedTextLength = reference::ScopedLength<diversity::detail::unnamedTextLength>;

// A kind of text, made at any length from a generator it may draw on.
struct TTextKind {
    const char* why;
    std::function<Bytes(std::size_t length, std::mt19937& random)> text;
};

// `length` bytes over the first `letters` letters (all byte values for 256).
Bytes randomLetters(std::size_t length, unsigned letters, std::mt19937& random) {
    Bytes text(length);
    for (std::uint8_t& byte : text)
        byte = static_cast<std::uint8_t>(letters == 256 ? random() : 'a' + random() % letters);
    return text;
}

const TTextKind textKinds[] = {
    {"two letters",
     [](std::size_t n, std::mt19937& random) { return randomLetters(n, 2, random); }},
    {"DNA", [](std::size_t n, std::mt19937& random) { return randomLetters(n, 4, random); }},
    {"all bytes",
     [](std::size_t n, std::mt19937& random) { return randomLetters(n, 256, random); }},
    {"one letter", [](std::size_t n, std::mt19937&) { return Bytes(n, 'a'); }},
    {"a short period", [](std::size_t n, std::mt19937&) { return periodic("abcab", n); }},
    {"Fibonacci word", [](std::size_t n, std::mt19937&) { return fibonacciWord(n); }},
};

// Lookups of LMS substrings that give up, after a few kinds or partway, leave the scans to
// name them; on three threads, each range of the text looked up on its own, also where only
// some of the ranges give up.
TEST(LookedUpSubstrings, GiveWayToTheScansWhereTooMany) {
    const SharedPassLength sharing(50);
    std::mt19937 random(31);
    for (const std::size_t kinds : {1, 40})
        for (const unsigned letters : {4U, 256U})
            for (const std::size_t length : {100, 4097, 30'000}) {
                SCOPED_TRACE(std::to_string(kinds) + " kinds, " + std::to_string(letters) +
                             " letters, length " + std::to_string(length));
                const LookedUpSubstringKinds fewKinds(kinds);
                Bytes text = randomLetters(length, letters, random);
                expectSortedOnThreads(text, {1, 3}, 3);
                const Bytes tail = periodic("abcab", length);
                text.insert(text.end(), tail.begin(), tail.end());
                expectSortedOnThreads(text, {1, 3}, 3);
                if (HasFailure())
                    return;
            }
}

// A kind of text, and the length from which the passes are shared by ranges.
class PassesSharedByRanges : public testing::TestWithParam<std::tuple<TTextKind, std::size_t>> {};

// The passes that threads share by ranges (the LMS positions by words of 64, the gathers, the
// ranks, the reduced text), with ranges as short as a few entries, and the scans on two threads
// give the same array as on one, on lengths around the words and the ranges' bounds, at every
// level. Texts of bytes too many to pack have their scans on two threads only where they are
// not named.
TEST_P(PassesSharedByRanges, SortTheSameAsOneThread) {
    const auto& [kind, shortest] = GetParam();
    const TwoThreadScanLength twoThreadScans(0);
    const UnnamedTextLength unnamed(0);
    const SharedPassLength sharing(shortest);
    std::mt19937 random(23);
    for (const std::size_t length :
         {2, 3, 63, 64, 65, 127, 128, 129, 191, 192, 193, 383, 384, 385, 1000, 4097}) {
        SCOPED_TRACE("length " + std::to_string(length));
        expectSortedOnThreads(kind.text(length, random), {1, 2, 3}, 3);
        if (HasFailure())
            return;
    }
}

// Reduced texts are sorted as 16-bit symbols where they fit; here in full-width entries, on
// one thread and with every pass shared.
using NarrowReducedAlphabet = reference::ScopedLength<diversity::detail::narrowReducedAlphabetSize>;

class ReducedTextsInFullWidth : public testing::TestWithParam<TTextKind> {};

TEST_P(ReducedTextsInFullWidth, SortLikeTheLibrary) {
    const NarrowReducedAlphabet fullWidth(0);
    const SharedPassLength sharing(8);
    std::mt19937 random(29);
    for (const std::size_t length : {2, 100, 4097, 30'000}) {
        SCOPED_TRACE("length " + std::to_string(length));
        expectSortedOnThreads(GetParam().text(length, random), {1, 3}, 3);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(SuffixArrayInduced, ReducedTextsInFullWidth, testing::ValuesIn(textKinds),
                         support::NamedByWhy());

// Names a case by its kind of text and its shortest shared length ("DNA_ranges_from_50").
std::string kindAndShortest(const testing::TestParamInfo<PassesSharedByRanges::ParamType>& info) {
    const auto& [kind, shortest] = info.param;
    return support::testName(std::string(kind.why) + " ranges from " + std::to_string(shortest));
}

INSTANTIATE_TEST_SUITE_P(SuffixArrayInduced, PassesSharedByRanges,
                         testing::Combine(testing::ValuesIn(textKinds),
                                          testing::Values(std::size_t{1}, std::size_t{50})),
                         kindAndShortest);

// Texts of at most 16 distinct bytes, sorted as their codes packed in 2 or 4 bits, on one
// thread and with every pass shared, named by the scans of one thread or not named and scanned
// by two: lengths around the words of 32 and 16 codes, and byte values spread over the range,
// so that codes and bytes differ.
using PackedTextLength = reference::ScopedLength<diversity::detail::packedTextLength>;

struct TAlphabet {
    const char* why;
    std::string letters;
};

class PackedCodes : public testing::TestWithParam<TAlphabet> {};

TEST_P(PackedCodes, SortLikeTheLibrary) {
    const PackedTextLength packed(0);
    const TwoThreadScanLength twoThreadScans(0);
    const SharedPassLength sharing(8);
    const std::string& letters = GetParam().letters;
    for (const std::size_t unnamedFrom : {SIZE_MAX, std::size_t{0}}) {
        const UnnamedTextLength unnamed(unnamedFrom);
        for (const std::size_t length : {1, 2, 15, 16, 17, 31, 32, 33, 64, 65, 1000, 20'000}) {
            SCOPED_TRACE("length " + std::to_string(length) +
                         (unnamedFrom == 0 ? ", not named" : ", named"));
            expectSortedOnThreads(randomText(length, letters, 41), {1, 2}, 2);
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SuffixArrayInduced, PackedCodes,
    testing::Values(TAlphabet{"two letters, 2 bits", "az"}, TAlphabet{"DNA, 2 bits", "ACGT"},
                    TAlphabet{"DNA and a separator, 4 bits", std::string("ACGT\xff", 5)},
                    TAlphabet{"sixteen bytes, 4 bits",
                              std::string("\x00\x01\x10 0AZaz\x7f\x80\x90\xa0\xc0\xfe\xff", 16)},
                    TAlphabet{"seventeen letters, as bytes", "abcdefghijklmnopq"}),
    support::NamedByWhy());

// Suffix order by direct comparison of the symbols.
template <class Index>
std::vector<Index> comparisonSuffixArray(const std::vector<std::uint32_t>& text) {
    std::vector<Index> order(text.size());
    std::iota(order.begin(), order.end(), Index{0});
    // A suffix that is a prefix of another sorts first, as in the library's order. No two suffixes
    // have the same length, so none are equal and the order is unique even though the sort is not
    // stable.
    std::sort(order.begin(), order.end(), [&](Index a, Index b) {
        return std::lexicographical_compare(text.begin() + a, text.end(), text.begin() + b,
                                            text.end());
    });
    return order;
}

// Dense codes of wide symbols: few codes, codes as many as the symbols, and repetitive texts
// of many codes.
class TextsOfWideSymbols : public testing::TestWithParam<std::uint32_t> {};

TEST_P(TextsOfWideSymbols, AreSortedLikeAComparisonSort) {
    const std::uint32_t alphabet = GetParam();
    std::mt19937 random(5);
    for (std::size_t length : {0, 1, 2, 3, 17, 500, 2'000}) {
        std::vector<std::uint32_t> text(length);
        for (std::uint32_t& symbol : text)
            symbol = random() % alphabet;
        for (const bool repeated : {false, true}) {
            if (repeated)
                for (std::size_t i = length / 3; i < length; ++i)
                    text[i] = text[i % std::max<std::size_t>(1, length / 3)];
            SCOPED_TRACE("length " + std::to_string(length) + (repeated ? ", repeated" : ""));
            std::vector<std::int32_t> narrow(length);
            sortSuffixesInduced(text, alphabet, narrow);
            EXPECT_EQ(narrow, comparisonSuffixArray<std::int32_t>(text));
            std::vector<std::int64_t> wide(length);
            sortSuffixesInduced(text, alphabet, wide);
            EXPECT_EQ(wide, comparisonSuffixArray<std::int64_t>(text));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SuffixArrayInduced, TextsOfWideSymbols,
                         testing::Values(1U, 2U, 3U, 300U, 70'000U),
                         support::namedAfter<std::uint32_t>("Alphabet"));

} // namespace
