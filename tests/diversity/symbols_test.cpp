#include "diversity/count_engines.h"
#include "diversity/prefix_doubling.h"
#include "diversity/symbols.h"
#include "support/reference.h"
#include "support/scoped_setting.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

using support::PrintTo;

using diversity::Population;
using diversity::Symbol;
using diversity::SymbolIndividual;
using diversity::SymbolPopulation;

// Besides being an extreme test value, this marks the full 64-bit range in the random integer
// string test.
constexpr Symbol largest = std::numeric_limits<Symbol>::max();

using Substring = std::span<const Symbol>;

// Every substring of the individuals, as places in them.
std::vector<Substring> allSubstrings(std::span<const SymbolIndividual> individuals) {
    // An individual of n symbols yields n(n+1)/2 spans, repeats included, and an empty one yields
    // none. The spans point into the individuals, which must outlive the result.
    std::vector<Substring> found;
    for (const SymbolIndividual& individual : individuals)
        for (std::size_t start = 0; start < individual.size(); ++start)
            for (std::size_t end = start + 1; end <= individual.size(); ++end)
                found.push_back(Substring(individual).subspan(start, end - start));
    return found;
}

// Brute force: sorts the substrings by their symbols and counts the different ones.
std::int64_t countDifferent(std::vector<Substring> substrings) {
    // std::span has no comparison operators, so both order and equality have to be spelled out on
    // the contents.
    const auto before = [](Substring a, Substring b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    };
    const auto same = [](Substring a, Substring b) { return std::ranges::equal(a, b); };
    // std::unique drops only adjacent equals, so the sort must come first. For {1, 2, 1} the six
    // substrings include 1 twice, which leaves 5.
    std::sort(substrings.begin(), substrings.end(), before);
    return std::unique(substrings.begin(), substrings.end(), same) - substrings.begin();
}

// Substrings are deduplicated within each individual for the sum, but across all of them for the
// population. For {1, 2} and {1, 3} the sum is 3 + 3 = 6, while the pool holds 1, 2, 3, 12 and 13,
// hence 5.
diversity::TSubstringCounts bruteForceCounts(const SymbolPopulation& population) {
    diversity::TSubstringCounts counts;
    for (std::size_t i = 0; i < population.size(); ++i)
        counts.sumOfIndividuals +=
            countDifferent(allSubstrings(std::span(population).subspan(i, 1)));
    counts.ofPopulation = countDifferent(allSubstrings(population));
    return counts;
}

// Every measure of the library against brute force, for one population whose substring counts
// are `expected`.
void expectAllMeasuresRight(const SymbolPopulation& population,
                            const diversity::TSubstringCounts& expected, const std::string& what) {
    // A failed ASSERT returns from this helper only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    ASSERT_EQ(diversity::countPopulationSubstrings(population), expected) << what;
    ASSERT_EQ(diversity::countPopulationSubstrings(population, 3), expected) << what;
    ASSERT_EQ(diversity::sumPairwiseDistances(population),
              reference::sumPairwiseDistances(population))
        << what;
    EXPECT_TRUE(reference::sameNucleotideDiversity(diversity::nucleotideDiversity(population),
                                                   reference::nucleotideDiversity(population)))
        << what;
}

// Renders {1, 2} and an empty individual as "[1 2 ] [] ", so empty individuals stay visible in a
// failure message.
std::string describe(const SymbolPopulation& population) {
    std::string text;
    for (const SymbolIndividual& individual : population) {
        text += "[";
        for (const Symbol symbol : individual)
            text += std::to_string(symbol) + " ";
        text += "] ";
    }
    return text;
}

// Sorts the suffixes of every text of symbols by prefix doubling, or by the byte sort, for one
// test.
using DoublingThreshold = reference::ScopedSetting<&diversity::detail::symbolDoublingThreshold,
                                                   &diversity::detail::setSymbolDoublingThreshold>;

// GoogleTest builds a new fixture object for each test and parameter, so the setting is made
// before the body runs and its holder is destroyed afterwards.
class BothSymbolSorts : public testing::TestWithParam<std::size_t> {
    DoublingThreshold sort_{GetParam()};
};

// The two parameters are the ends of the threshold's range. The generator turns them into readable
// test name suffixes, 0 becoming ByteSort and SIZE_MAX Doubling.
INSTANTIATE_TEST_SUITE_P(, BothSymbolSorts, testing::Values(0, SIZE_MAX),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return info.param == 0 ? "ByteSort" : "Doubling";
                         });

// Three symbol values and a separator, the last.
struct TFourSymbols {
    const char* why;
    std::vector<std::uint32_t> values;
};

// Either sort, and the symbols of the texts.
class ShortTextsOnBothSorts : public testing::TestWithParam<std::tuple<std::size_t, TFourSymbols>> {
    DoublingThreshold sort_{std::get<0>(GetParam())};
};

INSTANTIATE_TEST_SUITE_P(
    , ShortTextsOnBothSorts,
    testing::Combine(testing::Values(0, SIZE_MAX),
                     testing::Values(TFourSymbols{"one byte", {0, 1, 2, 3}},
                                     TFourSymbols{"two bytes", {7, 300, 0, 299}},
                                     TFourSymbols{"three bytes", {70000, 1, 65536, 2}},
                                     TFourSymbols{"four bytes", {0, 1u << 24, 5, 0xFFFFFFFEu}})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == 0 ? "ByteSort" : "Doubling") + "_" +
               support::testName(std::get<1>(info.param).why);
    });

// The wide engine alone, on every text of up to 6 symbols over three symbol values and a
// separator, the values as wide as 1 to 4 bytes each.
TEST_P(ShortTextsOnBothSorts, MatchBruteForce) {
    const std::vector<std::uint32_t>& values = std::get<1>(GetParam()).values;
    const std::uint32_t separator = values.back();
    for (std::size_t length = 0; length <= 6; ++length) {
        std::vector<std::uint32_t> text(length);
        for (std::size_t index = 0; index < std::size_t{1} << (2 * length); ++index) {
            for (std::size_t i = 0; i < length; ++i)
                text[i] = values[(index >> (2 * i)) & 3];
            // The brute force cuts at the separator; bytes stand for the symbol values.
            std::vector<std::uint8_t> bytes(length);
            for (std::size_t i = 0; i < length; ++i)
                bytes[i] = static_cast<std::uint8_t>(
                    std::find(values.begin(), values.end(), text[i]) - values.begin());
            ASSERT_EQ(diversity::detail::countSymbolsWithSuffixArray(text, separator),
                      reference::countDistinctSubstrings(bytes, 3))
                << "separator " << separator << ", length " << length << ", text " << index;
        }
    }
}

// The wide engine and the byte engines on the same byte texts, separators and all.
TEST_P(BothSymbolSorts, AgreeWithTheByteEnginesOnByteTexts) {
    std::mt19937 random(14);
    // Shared by all rounds on purpose of reuse: texts shrink and grow between rounds, so state
    // left from a longer text would show up as a wrong count.
    diversity::detail::TCountScratch scratch;
    for (int round = 0; round < 300; ++round) {
        const int alphabet = round % 3 == 0 ? 256 : 1 + static_cast<int>(random() % 6);
        // Every tenth round may reach 4999 bytes, the others 59. Length 0 can occur.
        std::vector<std::uint8_t> bytes(random() % (round % 10 == 0 ? 5000 : 60));
        for (std::uint8_t& byte : bytes)
            byte = random() % 15 == 0 ? 255 : static_cast<std::uint8_t>(random() % alphabet);
        // Widening keeps the values, so 255 is the separator for all three engines.
        const std::vector<std::uint32_t> symbols(bytes.begin(), bytes.end());
        const std::int64_t wide = diversity::detail::countSymbolsWithSuffixArray(symbols, 255);
        ASSERT_EQ(wide, diversity::detail::countWithSuffixTree(bytes, 255, scratch))
            << "round " << round;
        ASSERT_EQ(wide, diversity::detail::countWithSuffixArray(bytes, 255)) << "round " << round;
    }
}

// Populations over a sample of 300 symbols from all 64-bit values, so that they are counted on
// the wide engine: every population of two individuals of up to 3 symbols over a few of them,
// and random ones. A third individual of the other 296 symbols takes the population past 255
// distinct symbols; as it shares none with the others, its substrings add to both counts
// whatever the others hold.
TEST_P(BothSymbolSorts, MatchBruteForceOverAWideAlphabet) {
    std::mt19937_64 random(300);
    std::vector<Symbol> sample = {0, 1, 254, 255, 256, largest, largest - 1, Symbol{1} << 63};
    while (sample.size() < 300)
        sample.push_back(random());
    // The sample is split without overlap: the first four entries feed the exhaustive populations
    // and the other 296 form the filler.
    const std::vector<Symbol> few(sample.begin(), sample.begin() + 4);
    const SymbolIndividual filler(sample.begin() + 4, sample.end());
    // Contains the four values of `few` plus four that are not among the filler's fixed entries. 0
    // and 255 come first because even random rounds draw from the first two only.
    const std::vector<Symbol> others = {0, 255, 1, 254, 2, 3, 257, largest - 2};
    // Counted once, as the filler alone has 296 * 297 / 2 = 43956 substrings to sort, too many to
    // repeat for thousands of populations.
    const std::int64_t ofFiller = countDifferent(allSubstrings(std::span(&filler, 1)));
    // The expected counts must be taken before the filler is appended, or it would be counted
    // twice. The population is passed by value, so the caller's copy stays without the filler.
    const auto check = [&](SymbolPopulation population, const std::string& what) {
        diversity::TSubstringCounts expected = bruteForceCounts(population);
        expected.ofPopulation += ofFiller;
        expected.sumOfIndividuals += ofFiller;
        population.push_back(filler);
        expectAllMeasuresRight(population, expected, what);
    };
    for (std::size_t lengthA = 0; lengthA <= 3; ++lengthA)
        for (std::size_t lengthB = 0; lengthB <= 3; ++lengthB)
            for (std::size_t index = 0; index < std::size_t{1} << (2 * (lengthA + lengthB));
                 ++index) {
                SymbolPopulation population = {SymbolIndividual(lengthA),
                                               SymbolIndividual(lengthB)};
                // One index fills both individuals, two bits per symbol. With lengths 1 and 2,
                // index 27 gives digits 3, 2, 1 and so {255} and {254, 1}.
                std::size_t digits = index;
                for (SymbolIndividual& individual : population)
                    for (Symbol& symbol : individual) {
                        symbol = few[digits & 3];
                        digits >>= 2;
                    }
                ASSERT_NO_FATAL_FAILURE(check(population, describe(population)));
            }
    for (int round = 0; round < 200; ++round) {
        SymbolPopulation population(1 + random() % 8);
        for (SymbolIndividual& individual : population) {
            individual.resize(random() % 60);
            // Even rounds use two symbols, which makes long repeats within and between individuals
            // common; odd rounds use all eight.
            for (Symbol& symbol : individual)
                symbol = others[random() % (round % 2 == 0 ? 2 : others.size())];
        }
        ASSERT_NO_FATAL_FAILURE(check(population, "round " + std::to_string(round)));
    }
}

TEST_P(BothSymbolSorts, MatchBruteForceOnPermutationsAndRandomIntegerStrings) {
    std::mt19937_64 random(1000);
    for (int round = 0; round < 16; ++round) {
        // Even rounds have at most 255 distinct symbols and odd rounds at least 256, so both sides
        // of the limit for renumbering onto bytes are covered.
        const std::size_t cities = round % 2 == 0 ? 1 + random() % 255 : 256 + random() % 40;
        // All tours have equal length and start with the same symbols. The copy below writes
        // cities / 2 symbols from offset 3, which fits once cities exceeds 10: 11 gives 3 + 5 = 8.
        // The second tour may then repeat symbols.
        SymbolPopulation permutations(1 + random() % 4, SymbolIndividual(cities));
        for (SymbolIndividual& tour : permutations) {
            std::iota(tour.begin(), tour.end(), Symbol{1000});
            std::shuffle(tour.begin(), tour.end(), random);
        }
        // Shared runs between the tours, so that the count is more than one of them.
        if (permutations.size() > 1 && cities > 10)
            std::copy_n(permutations[0].begin(), cities / 2, permutations[1].begin() + 3);
        ASSERT_NO_FATAL_FAILURE(
            expectAllMeasuresRight(permutations, bruteForceCounts(permutations),
                                   "permutations, round " + std::to_string(round)));

        SymbolPopulation strings(1 + random() % 6);
        // The other branch yields 2 to 1001, so `largest` can only mean a draw from all 64-bit
        // values.
        const Symbol range = round % 4 == 0 ? largest : 2 + random() % 1000;
        for (SymbolIndividual& individual : strings) {
            individual.resize(random() % 200);
            for (Symbol& symbol : individual)
                symbol = range == largest ? random() : random() % range;
        }
        ASSERT_NO_FATAL_FAILURE(expectAllMeasuresRight(
            strings, bruteForceCounts(strings), "integer strings, round " + std::to_string(round)));
    }
}

// Phi straight from its definition: the suffixes sorted by comparing them, each position's
// predecessor in that order, -1 for the first.
std::vector<std::int32_t> predecessorsByComparison(const std::vector<std::uint32_t>& text) {
    std::vector<std::int32_t> order(text.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return std::lexicographical_compare(text.begin() + a, text.end(), text.begin() + b,
                                            text.end());
    });
    std::vector<std::int32_t> phi(text.size());
    for (std::size_t rank = 0; rank < order.size(); ++rank)
        phi[static_cast<std::size_t>(order[rank])] = rank == 0 ? -1 : order[rank - 1];
    return phi;
}

// The doubling sort's Phi on random texts of few and of many values, and on periodic ones,
// whose ranks stay shared for the most rounds.
TEST(PrefixDoubling, PhiIsEachSuffixsPredecessorInSortedOrder) {
    std::mt19937 random(2);
    for (int round = 0; round < 300; ++round) {
        const std::size_t length = 1 + random() % (round % 10 == 0 ? 2'000 : 40);
        const std::uint32_t values = round % 3 == 0 ? 1 + random() % 3 : 1 + random() % 100'000;
        const std::size_t period = round % 4 == 0 ? 1 + random() % 7 : length;
        std::vector<std::uint32_t> text(length);
        for (std::size_t i = 0; i < length; ++i)
            text[i] = i < period ? static_cast<std::uint32_t>(random() % values) : text[i - period];
        ASSERT_EQ(diversity::detail::predecessorsByDoubling(text), predecessorsByComparison(text))
            << "round " << round << ": " << length << " symbols of " << values << " values";
    }
}

// A population of at most 255 distinct symbols and the same population as bytes give the same
// values, whichever symbols stand for the bytes; the byte 255 cuts an individual, the symbol
// 255 does not.
TEST(SymbolMeasures, EqualTheByteMeasuresOnPopulationsOfFewSymbols) {
    std::mt19937_64 random(255);
    for (int round = 0; round < 300; ++round) {
        // At most 255, so the remainder below never reaches byte 255, which would cut an
        // individual.
        const int alphabet = round % 10 == 0 ? 255 : 1 + static_cast<int>(random() % 6);
        Population bytes(1 + random() % 6);
        // Even rounds give all individuals this length, since nucleotide diversity has no value
        // for unequal lengths; odd rounds vary it.
        const std::size_t common = random() % 20;
        for (diversity::Individual& individual : bytes) {
            individual.resize(round % 2 == 0 ? common : random() % 20);
            for (std::uint8_t& byte : individual)
                byte = static_cast<std::uint8_t>(random() % alphabet);
        }
        // Bytes as themselves, and as symbols far apart that include 255.
        const Symbol spread = round % 3 == 0 ? 1 : 0x0101010101010101ULL;
        SymbolPopulation symbols;
        for (const diversity::Individual& individual : bytes) {
            SymbolIndividual& wide = symbols.emplace_back();
            for (const std::uint8_t byte : individual)
                wide.push_back((byte + 1) * spread);
        }
        const std::string what = "round " + std::to_string(round);
        ASSERT_EQ(diversity::countPopulationSubstrings(symbols),
                  diversity::countPopulationSubstrings(bytes))
            << what;
        ASSERT_EQ(diversity::sumPairwiseDistances(symbols), diversity::sumPairwiseDistances(bytes))
            << what;
        // Compared exactly, without a tolerance; two missing values also count as equal.
        ASSERT_EQ(diversity::nucleotideDiversity(symbols), diversity::nucleotideDiversity(bytes))
            << what;
        ASSERT_EQ(diversity::nucleotideDiversityPerPair(symbols),
                  diversity::nucleotideDiversityPerPair(bytes))
            << what;
    }
}

TEST(SymbolMeasures, TreatTwoHundredFiftyFiveAsAGeneLikeAnyOther) {
    const SymbolPopulation with255 = {{1, 255, 2}, {1, 2, 255}};
    const SymbolPopulation with254 = {{1, 254, 2}, {1, 2, 254}};
    // Each individual has 6 different substrings and together they have 9, so 9 / 6 = 1.5. Were
    // 255 a separator, the counts would be 2 and 3 with 3 in the pool, giving 3 / 2.5 = 1.2.
    EXPECT_DOUBLE_EQ(diversity::substringDiversity(with255), 1.5);
    EXPECT_DOUBLE_EQ(diversity::substringDiversity(with254), 1.5);
    // The individuals differ at the second and third positions.
    EXPECT_EQ(diversity::sumPairwiseDistances(with255), 2);
}

TEST(SymbolMeasures, EmptyPopulationsAndIndividuals) {
    // With no substrings there is no ratio to form. NaN is unequal to itself, hence isnan instead
    // of an equality check.
    EXPECT_TRUE(std::isnan(diversity::substringDiversity(SymbolPopulation{})));
    EXPECT_TRUE(std::isnan(diversity::substringDiversity(SymbolPopulation{{}, {}})));
    EXPECT_EQ(diversity::sumPairwiseDistances(SymbolPopulation{}), 0);
    EXPECT_EQ(diversity::nucleotideDiversity(SymbolPopulation{{}, {}}), std::nullopt);
    EXPECT_EQ(diversity::nucleotideDiversity(SymbolPopulation{{1}, {1, 2}}), std::nullopt);
    // A lone individual forms no pair, so the per-pair value is missing, while the plain measure
    // below is 0 for the same population.
    EXPECT_EQ(diversity::nucleotideDiversityPerPair(SymbolPopulation{{largest}}), std::nullopt);
    EXPECT_EQ(diversity::nucleotideDiversity(SymbolPopulation{{largest}}), 0.0);
}

TEST(RenumberOntoBytes, KeepsSmallValuesAndNumbersOthersUpTo255Symbols) {
    const SymbolPopulation small = {{0, 7, 254}, {}};
    EXPECT_EQ(diversity::renumberOntoBytes(small), (Population{{0, 7, 254}, {}}));

    // These values are far too big for a byte, so they have to be numbered anew.
    SymbolPopulation distinct255(1);
    for (Symbol symbol = 0; symbol < 255; ++symbol)
        distinct255[0].push_back(largest - symbol);
    const std::optional<Population> bytes = diversity::renumberOntoBytes(distinct255);
    ASSERT_TRUE(bytes.has_value());
    // A set of 255 bytes shows that no two symbols were merged; without the separator among them,
    // all other byte values are in use.
    const std::set<std::uint8_t> used((*bytes)[0].begin(), (*bytes)[0].end());
    EXPECT_EQ(used.size(), 255U);
    EXPECT_FALSE(used.contains(diversity::SEPARATOR_BYTE));

    // One more distinct symbol finds no free byte, so the result is empty.
    distinct255.push_back({12345});
    EXPECT_EQ(diversity::renumberOntoBytes(distinct255), std::nullopt) << "256 distinct symbols";
}

} // namespace
