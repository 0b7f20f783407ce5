// Gene-token text read into populations: the genes of each line, each distinct token one
// symbol, and the lines that are refused.

#include "readers/TokenFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using readers::TPopulationFile;

// The individuals as the symbols' first-appearance numbers, whichever form holds them.
std::vector<std::vector<std::uint64_t>> numbers(const TPopulationFile& population) {
    std::vector<std::vector<std::uint64_t>> result;
    for (const auto& individual : population.individuals)
        result.emplace_back(individual.begin(), individual.end());
    for (const auto& individual : population.symbols)
        result.emplace_back(individual.begin(), individual.end());
    return result;
}

struct TCase {
    const char* name;
    std::string text;
    std::vector<std::vector<std::uint64_t>> individuals;
    std::vector<std::string> names;
};

TEST(TokenFormat, ReadsGenesSeparatedByBlanksOrCommas) {
    const std::vector<TCase> cases = {
        {"blanks", "3 17 42 8\n8 3 17 42\n", {{0, 1, 2, 3}, {3, 0, 1, 2}}, {"1", "2"}},
        {"commas with and without blanks",
         "12,0,7\n7, 0 ,12\n",
         {{0, 1, 2}, {2, 1, 0}},
         {"1", "2"}},
        {"tabs, runs of blanks, CR LF",
         "a\t\tb  c\r\nc b a\r\n",
         {{0, 1, 2}, {2, 1, 0}},
         {"1", "2"}},
        {"blank lines skipped, numbered all the same",
         "\n  \t\r\n1 2\n\n2 1",
         {{0, 1}, {1, 0}},
         {"3", "5"}},
        {"tokens compared as text", "7 07 7.0 7\n", {{0, 1, 2, 0}}, {"1"}},
        {"words and any bytes",
         "left up \xC3\xA9t\xC3\xA9\nup left\n",
         {{0, 1, 2}, {1, 0}},
         {"1", "2"}},
        {"lengths may differ", "1\n1 2 3\n", {{0}, {0, 1, 2}}, {"1", "2"}},
    };
    for (const TCase& test : cases) {
        TPopulationFile population;
        readers::readTokens(test.text, true, population);
        EXPECT_EQ(numbers(population), test.individuals) << test.name;
        EXPECT_EQ(population.names, test.names) << test.name;
        EXPECT_TRUE(population.symbols.empty()) << test.name << ": few symbols are bytes";
    }
}

TEST(TokenFormat, EmptyGenesAreRefusedNamingTheLine) {
    const std::vector<std::pair<std::string, int>> refused = {
        {"1,,2\n", 1}, {"1 2\n,1 2\n", 2}, {"1 2\n\n1, 2 ,\n", 3}, {"1\n , \n", 2}};
    for (const auto& [text, line] : refused) {
        TPopulationFile population;
        try {
            readers::readTokens(text, false, population);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const readers::TInputError& error) {
            EXPECT_EQ(std::string(error.what()), "line " + std::to_string(line) +
                                                     ": an empty gene: a comma needs a gene on "
                                                     "either side");
        }
    }
}

// The 255th distinct symbol still fits in a byte below the separator; the 256th does not.
TEST(TokenFormat, BeyondTwoHundredFiftyFiveSymbolsTheGenesAreWide) {
    for (const int distinct : {255, 256, 1000}) {
        std::string text;
        for (int i = distinct - 1; i >= 0; --i)
            text += std::to_string(i) + (i % 10 == 0 ? "\n" : " ");
        TPopulationFile population;
        readers::readTokens(text, false, population);
        const auto individuals = numbers(population);
        ASSERT_FALSE(individuals.empty());
        EXPECT_EQ(individuals.front().front(), 0u);
        EXPECT_EQ(individuals.back().back(), static_cast<std::uint64_t>(distinct - 1));
        EXPECT_EQ(population.symbols.empty(), distinct <= 255) << distinct;
        EXPECT_EQ(population.individuals.empty(), distinct > 255) << distinct;
    }
}

} // namespace
