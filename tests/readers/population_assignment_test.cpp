// Populations files: which population each named individual belongs to, the lines refused,
// and the grouping of a population file's individuals by them.

#include "readers/PopulationAssignment.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using readers::TPopulationAssignment;
using support::PrintTo;

// Each entry as "individual:population@line".
std::vector<std::string> entriesOf(const TPopulationAssignment& assignment) {
    // An entry holds its population as an index into the list of names, so the name is looked up
    // here to make a mismatch readable.
    std::vector<std::string> entries;
    for (const auto& entry : assignment.entries)
        entries.push_back(entry.individual + ":" + assignment.populations[entry.population] + "@" +
                          std::to_string(entry.line));
    return entries;
}

TEST(PopulationAssignment, ReadsTwoColumnsSeparatedByBlanksOrTabs) {
    const TPopulationAssignment assignment =
        readers::parsePopulationAssignment("# individual population\n"
                                           "seq1\tnorth\n"
                                           "\n"
                                           "  seq2   south  \r\n"
                                           "   \t\n"
                                           "seq3 \t north\n"
                                           "#seq4 east\n"
                                           "7 east");
    EXPECT_EQ(assignment.populations, (std::vector<std::string>{"north", "south", "east"}))
        << "in the order they first appear";
    EXPECT_EQ(entriesOf(assignment), (std::vector<std::string>{"seq1:north@2", "seq2:south@4",
                                                               "seq3:north@6", "7:east@8"}));
    // The parser accepts an empty text and gives no entries; refusing an empty list is left to
    // readPopulationAssignment.
    EXPECT_TRUE(readers::parsePopulationAssignment("").entries.empty());
}

// One refused text, with the exact message expected; the first field names the test.
struct TRefusedText {
    const char* why;
    const char* text;
    const char* message;
};

class RefusedLines : public testing::TestWithParam<TRefusedText> {};

TEST_P(RefusedLines, NameTheirNumber) {
    try {
        (void)readers::parsePopulationAssignment(GetParam().text);
        ADD_FAILURE() << "accepted: " << GetParam().text;
    } catch (const readers::TInputError& error) {
        // Made a string so that the text is compared and not two pointers.
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PopulationAssignment, RefusedLines,
    testing::Values(
        TRefusedText{"one column", "a x\nb\n",
                     "line 2: expected two columns, an individual's name and its population's "
                     "name; found 1"},
        TRefusedText{"three columns after a blank line", "a x\n\nb x y\n",
                     "line 3: expected two columns, an individual's name and its "
                     "population's name; found 3"},
        TRefusedText{"a name twice", "a x\nb y\na y\n",
                     "line 3: 'a' is listed twice, first on line 1"}),
    support::NamedByWhy());

// Holds a single path for each test, unlike a fixture that numbers its files.
class PopulationsFile : public testing::Test {
protected:
    std::string write(const std::string& text) {
        // Opening the file again empties it, so a second write in a test replaces the first text.
        // The stream closes at the end of the statement, before the path is handed to a reader.
        std::ofstream(path_, std::ios::binary) << text;
        return path_.string();
    }
    void TearDown() override { std::filesystem::remove(path_); }

private:
    // Every test in a process gets the same path, which works because the file is removed after
    // each one; the process id keeps other processes away from it.
    std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                  ("parvex-populations-" + std::to_string(::getpid()) + ".txt");
};

TEST_F(PopulationsFile, SkipsAByteOrderMarkAndRefusesAnEmptyList) {
    // The literal is split after the byte order mark because "a" is a hex digit and would be taken
    // into the escape before it.
    EXPECT_EQ(entriesOf(readers::readPopulationAssignment(write("\xEF\xBB\xBF"
                                                                "a x\n"))),
              std::vector<std::string>{"a:x@1"});
    // A comment and a blank line hold no entry, so reading this file is refused, and so is a path
    // that cannot be opened.
    EXPECT_THROW((void)readers::readPopulationAssignment(write("# nothing\n\n")),
                 readers::TInputError);
    EXPECT_THROW((void)readers::readPopulationAssignment("/nonexistent/populations.txt"),
                 readers::TInputError);
}

TEST(GroupByPopulation, GroupsTheListedAndCountsTheOthers) {
    const TPopulationAssignment assignment =
        readers::parsePopulationAssignment("s4 B\ns1 A\ns2 B\ns5 A\n");
    const readers::TGroupedIndividuals grouped =
        readers::groupByPopulation({"s1", "s2", "s3", "s4", "s5", "s6"}, assignment);
    // B is listed first, so it is group 0 with s2 and s4 at indices 1 and 3, though the list has
    // s4 before s2. A is group 1 with s1 and s5 at 0 and 4.
    EXPECT_EQ(grouped.members, (std::vector<std::vector<std::size_t>>{{1, 3}, {0, 4}}))
        << "populations in the file's order, individuals in the population file's";
    // The two left out are s3 and s6. An individual that is not listed is counted, not refused.
    EXPECT_EQ(grouped.leftOut, 2U);
}

struct TUnplacedNames {
    const char* why;
    std::vector<std::string> names;
    const char* message;
};

class UnplacedNames : public testing::TestWithParam<TUnplacedNames> {};

TEST_P(UnplacedNames, AreRefused) {
    const TPopulationAssignment assignment = readers::parsePopulationAssignment("s1 A\ns9 B\n");
    try {
        (void)readers::groupByPopulation(GetParam().names, assignment);
        ADD_FAILURE() << GetParam().message;
    } catch (const readers::TInputError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

// Positions in the message count from 1, so the two s9 at indices 0 and 2 are reported as 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    GroupByPopulation, UnplacedNames,
    testing::Values(
        TUnplacedNames{"listed but absent",
                       {"s1", "s2"},
                       "'s9', listed on line 2 of the populations file, is not an individual of "
                       "this file"},
        TUnplacedNames{"listed once, present twice",
                       {"s9", "s1", "s9"},
                       "'s9', listed on line 2 of the populations file, names two individuals (1 "
                       "and 3)"}),
    support::NamedByWhy());

} // namespace
