/*
 * Checks counts of distinct substrings, where a separator byte cuts the text into segments and no
 * substring crosses a cut. Expected values come from hand-worked examples, a reference count by
 * definition, a sort of suffixes or a closed formula, the last two serving the long texts. Several
 * tests pass text and expectation to expectEveryEngineCounts, which runs tree and suffix array
 * engines on the same input. Which sort or index width an engine uses depends on library settings
 * held by scoped objects, so such an object has to be alive while the engine is called. The last
 * tests hand over huge mapped but unread texts and expect an exception.
 */
#include "diversity/count_engines.h"
#include "diversity/diversity.h"
#include "support/reference.h"
#include "support/scoped_setting.h"
#include "support/test_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

using diversity::buildSuffixTree;
using diversity::countDistinctSubstrings;
using diversity::TSuffixTree;
using support::PrintTo;
using Bytes = std::vector<std::uint8_t>;

// Lies outside the letters and the periodic byte values (at most 250) used below, so it cuts a
// text only where a test puts it.
constexpr std::uint8_t sep = 0xFF;

Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Joins parts with one separator between each two of them.
Bytes joined(std::initializer_list<std::string> parts) {
    Bytes text;
    for (const std::string& part : parts) {
        // Compares addresses, not contents, so an empty first part still gets its separator: {"",
        // "ab"} gives 0xFF a b, and {"ab", "", "ba"} gives two separators in a row.
        if (&part != parts.begin())
            text.push_back(sep);
        text.insert(text.end(), part.begin(), part.end());
    }
    return text;
}

// Decimal values keep bytes such as 0x00 and 0xFF readable in a failure message.
std::string printable(const Bytes& text) {
    std::string out;
    for (std::uint8_t byte : text)
        out += std::to_string(byte) + ' ';
    return out;
}

using InducedSortThreshold = reference::ScopedSetting<&diversity::detail::inducedSortThreshold,
                                                      &diversity::detail::setInducedSortThreshold>;
using WideIndexLength = reference::ScopedSetting<&diversity::detail::wideIndexLength,
                                                 &diversity::detail::setWideIndexLength>;
using DoublingThreshold = reference::ScopedSetting<&diversity::detail::symbolDoublingThreshold,
                                                   &diversity::detail::setSymbolDoublingThreshold>;

// TreesOnly leaves out the suffix arrays where a test makes too many calls for their cost per
// call.
enum class Engines { All, TreesOnly };

// Every way the library can count: the inspectable tree, the counting tree, and the suffix
// array sorted by induced sorting (with 32-bit and with 64-bit indices, on one thread and on
// three) and by the library's sort.
void expectEveryEngineCounts(const Bytes& text, std::uint8_t separator, std::int64_t expected,
                             Engines engines = Engines::All) {
    namespace detail = diversity::detail;
    // A failed ASSERT leaves only this function, not the test that called it, so callers that loop
    // have to look at HasFatalFailure() themselves.
    const auto build = buildSuffixTree(text, separator);
    ASSERT_EQ(build.distinctSubstrings, expected) << "tree";
    // A tree with a wrong edge or link could still add up to the right count, so its shape is
    // checked apart from the number.
    ASSERT_EQ(reference::treeShapeProblem(build.tree, text, separator), "");
    detail::TCountScratch scratch;
    ASSERT_EQ(detail::countWithSuffixTree(text, separator, scratch), expected) << "counting tree";
    if (engines == Engines::TreesOnly)
        return;
    {
        // Threshold 0 sends even the shortest texts to induced sorting. The braces end this
        // setting before the opposite one below is made, so the two never overlap.
        const InducedSortThreshold inducedSort(0);
        ASSERT_EQ(detail::countWithSuffixArray(text, separator), expected) << "suffix array";
        ASSERT_EQ(detail::countWithSuffixArray64(text, separator), expected)
            << "64-bit suffix array";
        ASSERT_EQ(detail::countWithSuffixArray(text, separator, 3), expected)
            << "suffix array on three threads";
    }
    // No text reaches a length of SIZE_MAX, which leaves each of them to the library's sort.
    const InducedSortThreshold librarySort(SIZE_MAX);
    ASSERT_EQ(detail::countWithSuffixArray(text, separator), expected) << "library's sort";
    ASSERT_EQ(detail::countWithSuffixArray64(text, separator), expected) << "library's 64-bit sort";
}

void expectCountsLikeTheDefinition(const Bytes& text, std::uint8_t separator,
                                   Engines engines = Engines::All) {
    // The trace lives until this function returns, so it is attached to failures raised inside the
    // nested call and shows which generated text broke.
    SCOPED_TRACE("text: " + printable(text) + " separator " + std::to_string(separator));
    expectEveryEngineCounts(text, separator, reference::countDistinctSubstrings(text, separator),
                            engines);
}

// `why` also serves to name the test. The count is a long double for comparing with the public
// function and is cast to an integer for the engines; the values here are small enough for both to
// be exact.
struct Example {
    const char* why;
    Bytes text;
    long double count;
};

class WorkedExamples : public testing::TestWithParam<Example> {};

TEST_P(WorkedExamples, GiveTheCountWorkedOutByHandOnEveryEngine) {
    const Example& example = GetParam();
    // A failure here is not fatal, so the single engines still run and show which of them
    // disagree.
    EXPECT_EQ(countDistinctSubstrings(example.text, sep), example.count);
    expectEveryEngineCounts(example.text, sep, static_cast<std::int64_t>(example.count));
}

// Two of the counts traced: banana has 3 substrings of each length from 1 to 4, 2 of length 5 and
// 1 of length 6, so 15. The five letters abcab have 15 substrings by place, less the repeated a, b
// and ab, so 12, and the segment ab adds none.
INSTANTIATE_TEST_SUITE_P(
    CountDistinctSubstrings, WorkedExamples,
    testing::Values(Example{"empty text", {}, 0}, Example{"separators only", {sep, sep, sep}, 0},
                    Example{"one byte", bytes("a"), 1},
                    Example{"a, aa, aaa, aaaa", bytes("aaaa"), 4},
                    Example{"a, b, ab, ba, aba, bab, abab", bytes("abab"), 7},
                    Example{"banana", bytes("banana"), 15},
                    Example{"second segment adds nothing", joined({"ab", "ab"}), 3},
                    Example{"separator at the start", joined({"", "ab"}), 3},
                    Example{"separator at the end", joined({"ab", ""}), 3},
                    Example{"empty segment between separators", joined({"ab", "", "ba"}), 4},
                    Example{"a twice", joined({"a", "a"}), 1},
                    Example{"abc then b", joined({"abc", "b"}), 6},
                    Example{"b then abc", joined({"b", "abc"}), 6},
                    Example{"abcab then ab", joined({"abcab", "ab"}), 12},
                    Example{"0x00 and tab are ordinary symbols", {0x00, 0x09, 0x00}, 5}),
    support::NamedByWhy());

TEST(CountDistinctSubstrings, AnyByteCanBeTheSeparator) {
    EXPECT_EQ(countDistinctSubstrings(bytes("abab"), 'b'), 1) << "segments a, a";
    // With 0 as the separator, 0xFF is an ordinary symbol: 1 from the first segment, then 2, 0xFF
    // and the pair 2 0xFF from the second.
    EXPECT_EQ(countDistinctSubstrings(Bytes{1, 0, 2, 0xFF}, 0), 4) << "segments 1 and 2 0xFF";
}

TEST(SuffixTree, AbabHasTheNodesOfTheWorkedConstruction) {
    const Bytes text = bytes("abab");
    // The edge lengths add up to the count: 2 for node 3, 2 for leaf 1 below it, 1 for node 4 and
    // 2 for leaf 2 below that, so 7.
    const TSuffixTree tree = buildSuffixTree(text, sep).tree;
    // Root; leaves 1 and 2; node 3 ("ab") split from leaf 1; node 4 ("b") split from leaf 2.
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[3].parent, 0);
    EXPECT_EQ(tree[3].edgeStart, 0);
    EXPECT_EQ(tree[3].edgeLength, 2);
    // A suffix link drops the first symbol: from "ab" to "b".
    EXPECT_EQ(tree[3].suffixLink, 4);
    EXPECT_EQ(tree[1].parent, 3);
    // The split gave the first two symbols of this leaf's edge to node 3, so what is left begins
    // at position 2.
    EXPECT_EQ(tree[1].edgeStart, 2);
    // The letter b stands at positions 1 and 3, and either would spell the edge; the test pins the
    // later one.
    EXPECT_EQ(tree[4].edgeStart, 3);
    EXPECT_EQ(tree[4].edgeLength, 1);
    EXPECT_EQ(tree[2].parent, 4);
    // Leaf 2 spells "bab": the b of node 4, then "ab" from position 2.
    EXPECT_EQ(tree[2].edgeStart, 2);
    EXPECT_EQ(tree[2].edgeLength, 2);
}

using support::namedAfter;

class AllSmallTexts : public testing::TestWithParam<std::size_t> {};

// The upper end of Range is excluded, so the lengths run from 0 to 9.
INSTANTIATE_TEST_SUITE_P(CountDistinctSubstrings, AllSmallTexts, testing::Range<std::size_t>(0, 10),
                         namedAfter<std::size_t>("Length"));

// Every text over {a, b, separator} of each length up to nine bytes; up to seven for the
// suffix arrays, whose sort costs a fixed tenth of a millisecond per call.
TEST_P(AllSmallTexts, MatchTheDefinition) {
    const std::uint8_t alphabet[] = {'a', 'b', sep};
    const std::size_t length = GetParam();
    // The digits count in base 3, lowest first, each choosing a letter of the alphabet; length 9
    // gives 19,683 texts.
    std::vector<std::size_t> digits(length, 0);
    while (true) {
        Bytes text;
        for (std::size_t digit : digits)
            text.push_back(alphabet[digit]);
        expectCountsLikeTheDefinition(text, sep, length <= 7 ? Engines::All : Engines::TreesOnly);
        if (HasFatalFailure())
            return;
        std::size_t position = 0;
        // Adds one with carry: digits 2, 0 become 0, 1, while 2, 2 roll over to 0, 0 and leave
        // position at 2, the length, which ends the loop. For length 0 the loop still checks the
        // empty text once before it stops.
        while (position < length && ++digits[position] == 3)
            digits[position++] = 0;
        if (position == length)
            break;
    }
}

class RandomTexts : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(CountDistinctSubstrings, RandomTexts, testing::Values(1, 2, 4, 26, 256),
                         namedAfter<int>("Alphabet"));

TEST_P(RandomTexts, MatchTheDefinition) {
    const int alphabetSize = GetParam();
    // A fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 800; ++round) {
        const auto length = static_cast<std::size_t>(random() % 48);
        // The separator is either drawn from the alphabet's bytes or one of the two ends.
        const auto separator =
            static_cast<std::uint8_t>(round % 3 == 0   ? 0xFF
                                      : round % 3 == 1 ? 0x00
                                                       : 'a' + random() % alphabetSize);
        // Separators are drawn at rates from one in 2 to one in 13, giving both many short
        // segments and a few longer ones.
        const int separatorOdds = 2 + static_cast<int>(random() % 12);
        Bytes text;
        for (std::size_t i = 0; i < length; ++i) {
            // The other branches can draw the separator's value too. With an alphabet of one
            // letter and the separator taken from it, the whole text is separators and the count
            // has to be 0.
            if (static_cast<int>(random() % separatorOdds) == 0)
                text.push_back(separator);
            else if (alphabetSize == 256)
                text.push_back(static_cast<std::uint8_t>(random()));
            else
                text.push_back(static_cast<std::uint8_t>('a' + random() % alphabetSize));
        }
        expectCountsLikeTheDefinition(text, separator);
        if (HasFatalFailure())
            return;
    }
}

// A second method for long texts: sort the separator-free pieces that start at each position;
// each piece adds its length less what it shares with its predecessor.
std::int64_t countBySortedSuffixes(const Bytes& text, std::uint8_t separator) {
    // Places in the text rather than copies, since the pieces of a long text would together take
    // far more memory than the text.
    std::vector<std::pair<std::size_t, std::size_t>> pieces; // start, length
    // `end` is kept from one start to the next, so the search for separators passes over the text
    // only once. For a, b, separator, c the pieces are (0, 2), (1, 1) and (3, 1); a start on a
    // separator gives none.
    for (std::size_t start = 0, end = 0; start < text.size(); ++start) {
        end = std::max(end, start);
        while (end < text.size() && text[end] != separator)
            ++end;
        if (end > start)
            pieces.emplace_back(start, end - start);
    }
    const auto view = [&](const std::pair<std::size_t, std::size_t>& piece) {
        return std::span<const std::uint8_t>(text).subspan(piece.first, piece.second);
    };
    // A comparison costs as much as the two pieces share, which is short for random letters but
    // would be very long for periodic texts; those get their expected count from a formula
    // instead.
    std::sort(pieces.begin(), pieces.end(), [&](const auto& a, const auto& b) {
        const auto first = view(a), second = view(b);
        return std::lexicographical_compare(first.begin(), first.end(), second.begin(),
                                            second.end());
    });
    std::int64_t count = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::size_t shared = 0;
        if (i > 0) {
            const auto previous = view(pieces[i - 1]);
            const auto current = view(pieces[i]);
            // Stops at the end of the shorter piece, so a prefix is shared whole and a repeated
            // piece adds 0. For "aba" the order is a, aba, ba, which adds 1 + 2 + 2 = 5.
            shared = static_cast<std::size_t>(
                std::mismatch(previous.begin(), previous.end(), current.begin(), current.end())
                    .first -
                previous.begin());
        }
        count += static_cast<std::int64_t>(pieces[i].second - shared);
    }
    return count;
}

TEST(CountDistinctSubstrings, LongRandomTextIsCountedExactly) {
    std::mt19937 random(7);
    Bytes text(200'000);
    for (std::uint8_t& byte : text)
        byte = random() % 5000 == 0 ? sep : static_cast<std::uint8_t>("ACGT"[random() % 4]);
    expectEveryEngineCounts(text, sep, countBySortedSuffixes(text, sep));
}

class LongPeriodicTexts : public testing::TestWithParam<std::int64_t> {};

INSTANTIATE_TEST_SUITE_P(CountDistinctSubstrings, LongPeriodicTexts,
                         testing::Values<std::int64_t>(1, 7, 251),
                         namedAfter<std::int64_t>("Period"));

// A text of period p with p different bytes has min(p, n - length + 1) substrings of each
// length, a count well past the range of 32-bit integers for n = 200,000.
TEST_P(LongPeriodicTexts, AreCountedExactly) {
    const std::int64_t n = 200'000;
    const std::int64_t period = GetParam();
    // The largest period is 251, so the bytes stay at 250 or below and the text is one segment
    // without separators.
    Bytes text(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        text[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % period);
    // For n = 4 and period 2, as in abab, the lengths 1 to 4 add 2, 2, 2 and 1, the 7 of the
    // worked example.
    std::int64_t expected = 0;
    for (std::int64_t length = 1; length <= n; ++length)
        expected += std::min(period, n - length + 1);
    expectEveryEngineCounts(text, sep, expected);
}

class LengthsAroundWideIndices : public testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(CountDistinctSubstrings, LengthsAroundWideIndices,
                         testing::Values<std::size_t>(999, 1000, 1001, 5000),
                         namedAfter<std::size_t>("Length"));

// The indices turn 64-bit at a length that a test can lower: texts on both sides of it, as
// bytes and as symbols (sorted by induced sorting, not by doubling), whose values spread over
// 32 bits or not.
TEST_P(LengthsAroundWideIndices, AreCountedAlikeAsBytesAndAsSymbols) {
    // Both settings have to last to the end of the test, as each engine call below depends on
    // them.
    const WideIndexLength wideFrom(1000);
    const DoublingThreshold inducedSort(0);
    std::mt19937 random(11);
    const std::size_t length = GetParam();
    Bytes text(length);
    for (std::uint8_t& byte : text)
        byte = random() % 50 == 0 ? sep : static_cast<std::uint8_t>("ACGT"[random() % 4]);
    const std::int64_t expected = countBySortedSuffixes(text, sep);
    EXPECT_EQ(diversity::detail::countWithSuffixArray(text, sep), expected);
    EXPECT_EQ(diversity::detail::countWithSuffixArray(text, sep, 2), expected);
    const std::vector<std::uint32_t> symbols(text.begin(), text.end());
    EXPECT_EQ(diversity::detail::countSymbolsWithSuffixArray(symbols, sep), expected);
    // Scaling keeps different symbols different, so the count must not change. The largest value,
    // 255 * 16,000,000 = 4,080,000,000, still fits in 32 bits.
    std::vector<std::uint32_t> spread(symbols);
    for (std::uint32_t& symbol : spread)
        symbol *= 16'000'000;
    // The separator is scaled like the text, or it would no longer cut. The U suffix makes the
    // product unsigned; it would overflow an int.
    EXPECT_EQ(diversity::detail::countSymbolsWithSuffixArray(spread, sep * 16'000'000U), expected);
}

class LengthsOnThreads : public testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(CountDistinctSubstrings, LengthsOnThreads,
                         testing::Values<std::size_t>(0, 1, 100, 40'000, 300'000),
                         namedAfter<std::size_t>("Length"));

// The overload with threads counts long texts on the suffix array, short ones on the tree.
TEST_P(LengthsOnThreads, AreCountedAlikeOnAnyNumberOfThreads) {
    std::mt19937 random(13);
    const std::size_t length = GetParam();
    Bytes text(length);
    for (std::uint8_t& byte : text)
        byte = random() % 1000 == 0 ? sep : static_cast<std::uint8_t>("ab"[random() % 2]);
    // The overload without a thread count sets the expectation, so this test checks agreement
    // between the two, not the number itself.
    const long double expected = countDistinctSubstrings(text, sep);
    // Includes 0 threads, and more threads than bytes for the texts of length 0 and 1.
    for (unsigned threads : {0U, 1U, 2U, 5U})
        EXPECT_EQ(countDistinctSubstrings(text, sep, threads), expected)
            << length << " bytes on " << threads << " threads";
}

// A read-only view of `length` bytes that costs no memory: untouched anonymous pages.
class UnreadPages {
public:
    // Does not throw when the mapping fails; a test has to check mapped() before it calls text().
    // A length of 0 makes mmap fail.
    explicit UnreadPages(std::size_t length)
        : length_(length), pages_(mmap(nullptr, length, PROT_READ,
                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
    ~UnreadPages() {
        // mmap reports failure by MAP_FAILED, which is not null, so a null check would not do
        // here.
        if (pages_ != MAP_FAILED)
            munmap(pages_, length_);
    }
    // A copy would unmap the same pages a second time.
    UnreadPages(const UnreadPages&) = delete;
    UnreadPages& operator=(const UnreadPages&) = delete;

    bool mapped() const { return pages_ != MAP_FAILED; }
    // The span does not own the pages and must not outlive this object.
    std::span<const std::uint8_t> text() const {
        return {static_cast<const std::uint8_t*>(pages_), length_};
    }

private:
    std::size_t length_;
    void* pages_;
};

TEST(SuffixTree, RefusesTextsTooLongForItsIndices) {
    // One byte past the limit, the shortest text that has to be refused.
    const UnreadPages pages(diversity::MAX_TEXT_LENGTH + 1);
    ASSERT_TRUE(pages.mapped());
    try {
        (void)buildSuffixTree(pages.text(), sep);
        ADD_FAILURE() << "no exception";
    } catch (const std::length_error& error) {
        // The message is compared as well as the type, which is why the exception is caught by
        // hand; an exception of another type escapes the handler and fails the test.
        EXPECT_STREQ(error.what(), "buildSuffixTree: the text is longer than 1073741823 bytes");
    }
}

// The count itself has no length limit but memory: a text whose count could never fit is
// refused before anything is allocated or read.
TEST(CountDistinctSubstrings, RefusesTextsTooLargeForMemory) {
    // The shift needs a 64-bit operand, as 1 << 40 on an int would be undefined. The result is the
    // 1099511627776 of the message below.
    const UnreadPages pages(std::size_t{1} << 40);
    ASSERT_TRUE(pages.mapped());
    try {
        (void)countDistinctSubstrings(pages.text(), sep);
        ADD_FAILURE() << "no exception";
    } catch (const std::length_error& error) {
        // Only the start is compared, so the test does not depend on the amount of memory named
        // after it.
        EXPECT_THAT(error.what(), testing::StartsWith("countDistinctSubstrings: counting a text "
                                                      "of 1099511627776 bytes needs about"));
    }
}

} // namespace
