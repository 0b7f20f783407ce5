// The induced-sorting suffix array against the library's sort of byte texts (32-bit and
// 64-bit), and wide-symbol texts against a plain comparison sort.

#include "diversity/suffix_array.h"
#include "support/scoped_setting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <divsufsort.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using diversity::detail::sortSuffixesInduced;
using Bytes = std::vector<std::uint8_t>;

std::string printable(const Bytes& text) {
    std::string out;
    for (std::uint8_t byte : text)
        out += std::to_string(byte) + ' ';
    return out;
}

std::vector<std::int32_t> librarySuffixArray(const Bytes& text) {
    std::vector<std::int32_t> suffixArray(text.size());
    if (!text.empty()) {
        EXPECT_EQ(
            divsufsort(text.data(), suffixArray.data(), static_cast<std::int32_t>(text.size())), 0);
    }
    return suffixArray;
}

// Both index widths give the library's array.
void expectSortedLikeTheLibrary(const Bytes& text) {
    const std::vector<std::int32_t> expected = librarySuffixArray(text);
    std::vector<std::int32_t> narrow(text.size(), -7);
    sortSuffixesInduced(text, narrow);
    ASSERT_EQ(narrow, expected) << "32-bit, text: " << printable(text);
    std::vector<std::int64_t> wide(text.size(), -7);
    sortSuffixesInduced(text, wide);
    ASSERT_TRUE(std::equal(wide.begin(), wide.end(), expected.begin(), expected.end()))
        << "64-bit, text: " << printable(text);
}

// Every text of each length up to `longest` over the first `letters` byte values from
// `lowest`.
void expectEveryTextSorted(std::uint8_t lowest, unsigned letters, std::size_t longest) {
    for (std::size_t length = 0; length <= longest; ++length) {
        Bytes text(length, lowest);
        while (true) {
            expectSortedLikeTheLibrary(text);
            if (testing::Test::HasFatalFailure())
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

TEST(SuffixArrayInduced, SortsEveryShortText) {
    expectEveryTextSorted('a', 2, 10);
    expectEveryTextSorted('a', 3, 10);
    // The lowest and highest byte values, which the buckets hold at their ends.
    expectEveryTextSorted(0, 2, 6);
    expectEveryTextSorted(254, 2, 6);
}

TEST(SuffixArrayInduced, SortsRandomTextsOfEveryLength) {
    std::mt19937 random(20261215);
    for (unsigned letters : {2U, 4U, 26U, 256U}) {
        for (std::size_t length = 0; length <= 3000; length += letters == 4 ? 1 : 7) {
            Bytes text(length);
            for (std::uint8_t& byte : text)
                byte =
                    static_cast<std::uint8_t>(letters == 256 ? random() : 'a' + random() % letters);
            expectSortedLikeTheLibrary(text);
            if (HasFatalFailure())
                return;
        }
    }
}

Bytes fibonacciWord(std::size_t length) {
    Bytes previous{'b'}, current{'a'};
    while (current.size() < length) {
        Bytes next = current;
        next.insert(next.end(), previous.begin(), previous.end());
        previous = std::move(current);
        current = std::move(next);
    }
    current.resize(length);
    return current;
}

Bytes periodic(const std::string& period, std::size_t length) {
    Bytes text(length);
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<std::uint8_t>(period[i % period.size()]);
    return text;
}

// Texts whose reduced texts are long and repetitive again, level after level.
TEST(SuffixArrayInduced, SortsHighlyRepetitiveTexts) {
    const struct {
        const char* name;
        Bytes text;
    } cases[] = {
        {"one letter", Bytes(100'000, 'a')},
        {"two letters alternating", periodic("ab", 100'001)},
        {"a short period", periodic("abcab", 99'999)},
        {"a decreasing period", periodic("dcba", 100'000)},
        {"Fibonacci word", fibonacciWord(200'000)},
        {"Fibonacci word, short", fibonacciWord(987)},
        {"runs of growing length",
         [] {
             Bytes text;
             for (std::size_t run = 1; text.size() < 50'000; ++run) {
                 text.insert(text.end(), run, 'a');
                 text.push_back('b');
             }
             return text;
         }()},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const std::vector<std::int32_t> expected = librarySuffixArray(text);
        std::vector<std::int32_t> narrow(text.size());
        sortSuffixesInduced(text, narrow);
        EXPECT_EQ(narrow, expected);
        std::vector<std::int64_t> wide(text.size());
        sortSuffixesInduced(text, wide);
        EXPECT_TRUE(std::equal(wide.begin(), wide.end(), expected.begin(), expected.end()));
    }
}

// Texts of a mebibyte and more are sorted by two threads when the caller offers them.
TEST(SuffixArrayInduced, SortsLongTextsOnTwoThreads) {
    std::mt19937 random(17);
    const std::size_t length = (std::size_t{3} << 19) + 123;
    Bytes dna(length), english(length);
    for (std::uint8_t& byte : dna)
        byte = static_cast<std::uint8_t>("ACGT"[random() % 4]);
    for (std::uint8_t& byte : english)
        byte = static_cast<std::uint8_t>("eeettaoinshr dlu,"[random() % 17]);
    const struct {
        const char* name;
        Bytes text;
    } cases[] = {
        {"random DNA", dna},
        {"letters and spaces", english},
        {"Fibonacci word", fibonacciWord(length)},
        {"runs of one letter", periodic("aaaaaaab", length)},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const std::vector<std::int32_t> expected = librarySuffixArray(text);
        for (unsigned threads : {2U, 8U}) {
            std::vector<std::int32_t> narrow(text.size());
            sortSuffixesInduced(text, narrow, threads);
            EXPECT_EQ(narrow, expected) << threads << " threads";
        }
        std::vector<std::int64_t> wide(text.size());
        sortSuffixesInduced(text, wide, 2);
        EXPECT_TRUE(std::equal(wide.begin(), wide.end(), expected.begin(), expected.end()));
    }
}

// Move the lengths from which a level shares its passes over threads and a text of bytes has
// its scans on two threads, for one test.
using SharedPassLength = reference::ScopedSetting<&diversity::detail::sharedPassLength,
                                                  &diversity::detail::setSharedPassLength>;
using TwoThreadScanLength = reference::ScopedSetting<&diversity::detail::twoThreadScanLength,
                                                     &diversity::detail::setTwoThreadScanLength>;

// The passes that threads share by ranges (the LMS positions by words of 64, the gathers, the
// ranks, the reduced text), with ranges as short as a few entries, and the scans on two threads
// give the same array as on one, on lengths around the words and the ranges' bounds, at every
// level.
TEST(SuffixArrayInduced, SortsTheSameWithPassesSharedByRanges) {
    const TwoThreadScanLength twoThreadScans(0);
    std::mt19937 random(23);
    const auto randomText = [&](std::size_t length, unsigned letters) {
        Bytes text(length);
        for (std::uint8_t& byte : text)
            byte = static_cast<std::uint8_t>(letters == 256 ? random() : 'a' + random() % letters);
        return text;
    };
    for (const std::size_t shortest : {std::size_t{1}, std::size_t{50}}) {
        const SharedPassLength sharing(shortest);
        for (const std::size_t length :
             {2, 3, 63, 64, 65, 127, 128, 129, 191, 192, 193, 383, 384, 385, 1000, 4097}) {
            const struct {
                const char* name;
                Bytes text;
            } cases[] = {
                {"two letters", randomText(length, 2)},
                {"DNA", randomText(length, 4)},
                {"all bytes", randomText(length, 256)},
                {"one letter", Bytes(length, 'a')},
                {"a short period", periodic("abcab", length)},
                {"Fibonacci word", fibonacciWord(length)},
            };
            for (const auto& [name, text] : cases) {
                SCOPED_TRACE(std::string(name) + ", length " + std::to_string(length) +
                             ", ranges from " + std::to_string(shortest));
                const std::vector<std::int32_t> expected = librarySuffixArray(text);
                for (unsigned threads : {1U, 2U, 3U}) {
                    std::vector<std::int32_t> narrow(text.size());
                    sortSuffixesInduced(text, narrow, threads);
                    ASSERT_EQ(narrow, expected) << threads << " threads";
                }
                std::vector<std::int64_t> wide(text.size());
                sortSuffixesInduced(text, wide, 3);
                ASSERT_TRUE(std::equal(wide.begin(), wide.end(), expected.begin(), expected.end()));
            }
        }
    }
}

// Suffix order by direct comparison of the symbols.
template <class Index>
std::vector<Index> comparisonSuffixArray(const std::vector<std::uint32_t>& text) {
    std::vector<Index> order(text.size());
    std::iota(order.begin(), order.end(), Index{0});
    std::sort(order.begin(), order.end(), [&](Index a, Index b) {
        return std::lexicographical_compare(text.begin() + a, text.end(), text.begin() + b,
                                            text.end());
    });
    return order;
}

// Dense codes of wide symbols: few codes, codes as many as the symbols, and repetitive texts
// of many codes.
TEST(SuffixArrayInduced, SortsTextsOfWideSymbols) {
    std::mt19937 random(5);
    for (std::uint32_t alphabet : {1U, 2U, 3U, 300U, 70'000U}) {
        for (std::size_t length : {0, 1, 2, 3, 17, 500, 2'000}) {
            std::vector<std::uint32_t> text(length);
            for (std::uint32_t& symbol : text)
                symbol = random() % alphabet;
            for (const bool repeated : {false, true}) {
                if (repeated)
                    for (std::size_t i = length / 3; i < length; ++i)
                        text[i] = text[i % std::max<std::size_t>(1, length / 3)];
                SCOPED_TRACE("alphabet " + std::to_string(alphabet) + ", length " +
                             std::to_string(length) + (repeated ? ", repeated" : ""));
                std::vector<std::int32_t> narrow(length);
                sortSuffixesInduced(text, alphabet, narrow);
                EXPECT_EQ(narrow, comparisonSuffixArray<std::int32_t>(text));
                std::vector<std::int64_t> wide(length);
                sortSuffixesInduced(text, alphabet, wide);
                EXPECT_EQ(wide, comparisonSuffixArray<std::int64_t>(text));
            }
        }
    }
}

} // namespace
