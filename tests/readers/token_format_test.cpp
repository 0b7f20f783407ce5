// Gene-token text read into populations: the genes of each line, each distinct token one
// symbol, and the lines that are refused.

#include "readers/TokenFormat.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using readers::TPopulationFile;

// The individuals as the symbols' first-appearance numbers, whichever form holds them.
std::vector<std::vector<std::uint64_t>> numbers(const TPopulationFile& population) {
    // Widened to 64 bits so that one expected table can be compared with either form, byte genes
    // or wide symbols.
    std::vector<std::vector<std::uint64_t>> result;
    for (const auto& individual : population.individuals)
        result.emplace_back(individual.begin(), individual.end());
    // Appended after the byte individuals, so line order holds only while one of the two
    // containers is empty, which the tests check separately.
    for (const auto& individual : population.symbols)
        result.emplace_back(individual.begin(), individual.end());
    return result;
}

struct TCase {
    // Becomes part of the test's name through the lambda at the instantiation, so it must be
    // unique in the suite and hold only letters, digits and underscores.
    const char* name;
    std::string text;
    // Numbering runs on across lines: after "3 17 42 8" gives 0 to 3, the line "8 3 17 42" gives
    // 3, 0, 1, 2.
    std::vector<std::vector<std::uint64_t>> individuals;
    std::vector<std::string> names;
};

class TokenLines : public testing::TestWithParam<TCase> {};

TEST_P(TokenLines, ReadAsGenesSeparatedByBlanksOrCommas) {
    const TCase& test = GetParam();
    TPopulationFile population;
    readers::readTokens(test.text, true, population);
    EXPECT_EQ(numbers(population), test.individuals);
    EXPECT_EQ(population.names, test.names);
    EXPECT_TRUE(population.symbols.empty()) << "few symbols are bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TokenLines,
    testing::Values(
        TCase{"blanks", "3 17 42 8\n8 3 17 42\n", {{0, 1, 2, 3}, {3, 0, 1, 2}}, {"1", "2"}},
        TCase{"commas_with_and_without_blanks",
              "12,0,7\n7, 0 ,12\n",
              {{0, 1, 2}, {2, 1, 0}},
              {"1", "2"}},
        TCase{"tabs_runs_of_blanks_CRLF",
              "a\t\tb  c\r\nc b a\r\n",
              {{0, 1, 2}, {2, 1, 0}},
              {"1", "2"}},
        TCase{"old_mac_line_ends", "a b\rb a\r", {{0, 1}, {1, 0}}, {"1", "2"}},
        TCase{"blank_lines_skipped_numbered_all_the_same",
              "\n  \t\r\n1 2\n\n2 1",
              {{0, 1}, {1, 0}},
              {"3", "5"}},
        TCase{"tokens_compared_as_text", "7 07 7.0 7\n", {{0, 1, 2, 0}}, {"1"}},
        TCase{"words_and_any_bytes",
              "left up \xC3\xA9t\xC3\xA9\nup left\n",
              {{0, 1, 2}, {1, 0}},
              {"1", "2"}},
        TCase{"lengths_may_differ", "1\n1 2 3\n", {{0}, {0, 1, 2}}, {"1", "2"}},
        // A list as Python prints it is its genes, the same as written without brackets.
        TCase{"python_lists",
              "[3, 17, 42]\n  [42,3,17]\t\n3 17 42\n['a', 'b']\n",
              {{0, 1, 2}, {2, 0, 1}, {0, 1, 2}, {3, 4}},
              {"1", "2", "3", "4"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TRefusal {
    const char* name;
    std::string text;
    std::string message;
};

class TokenRefusals : public testing::TestWithParam<TRefusal> {};

TEST_P(TokenRefusals, NameTheLine) {
    TPopulationFile population;
    try {
        readers::readTokens(GetParam().text, false, population);
        // Without this a text that is read without an exception would pass the test, since the
        // only comparison is in the handler.
        ADD_FAILURE() << "accepted";
    } catch (const readers::TInputError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

const std::string EMPTY_GENE = ": an empty gene: a comma needs a gene on either side";
const std::string BRACKET =
    ": a bracket inside the genes; a line is either genes alone or one list such as [1, 2, 3]";

INSTANTIATE_TEST_SUITE_P(
    Errors, TokenRefusals,
    testing::Values(TRefusal{"two_commas", "1,,2\n", "line 1" + EMPTY_GENE},
                    TRefusal{"leading_comma", "1 2\n,1 2\n", "line 2" + EMPTY_GENE},
                    TRefusal{"trailing_comma", "1 2\n\n1, 2 ,\n", "line 3" + EMPTY_GENE},
                    TRefusal{"comma_alone", "1\n , \n", "line 2" + EMPTY_GENE},
                    TRefusal{"trailing_comma_in_a_list", "[1, 2,]\n", "line 1" + EMPTY_GENE},
                    TRefusal{"list_not_closed", "1 2\n[1, 2\n", "line 2" + BRACKET},
                    TRefusal{"bracket_inside", "1 2\n\r\n1 [2] 3\n", "line 3" + BRACKET},
                    TRefusal{"nested_lists", "[[1, 2], [3]]\n", "line 1" + BRACKET},
                    TRefusal{"empty_list", "1\n[ ]\n",
                             "line 2: an empty list; an individual has at least one gene"}),
    [](const auto& info) { return std::string(info.param.name); });

// The 255th distinct symbol still fits in a byte below the separator; the 256th does not.
class DistinctTokens : public testing::TestWithParam<int> {};

// The last count that fits in bytes, the first that does not, and one well past the limit.
INSTANTIATE_TEST_SUITE_P(TokenFormat, DistinctTokens, testing::Values(255, 256, 1000),
                         support::namedAfter<int>("Distinct"));

// Beyond 255 distinct tokens the genes are wide symbols; up to 255 they are bytes.
TEST_P(DistinctTokens, GiveBytesUpTo255AndWideGenesBeyond) {
    const int distinct = GetParam();
    std::string text;
    // Counting down keeps a token's text apart from its symbol number: for 255 the first token
    // "254" is symbol 0 and the last, "0", is symbol 254. A line ends after each multiple of ten,
    // so the first line holds 254 to 250 and the later ones ten genes each.
    for (int i = distinct - 1; i >= 0; --i)
        text += std::to_string(i) + (i % 10 == 0 ? "\n" : " ");
    TPopulationFile population;
    readers::readTokens(text, false, population);
    const auto individuals = numbers(population);
    // Fatal, because front() and back() below are undefined on an empty vector.
    ASSERT_FALSE(individuals.empty());
    EXPECT_EQ(individuals.front().front(), 0u);
    EXPECT_EQ(individuals.back().back(), static_cast<std::uint64_t>(distinct - 1));
    // Together with the next check, this shows that exactly one of the two forms is filled.
    EXPECT_EQ(population.symbols.empty(), distinct <= 255) << distinct;
    EXPECT_EQ(population.individuals.empty(), distinct > 255) << distinct;
}

} // namespace
