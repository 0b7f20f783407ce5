// Every output of parvex-measure shows the statistics of the one table, in its order and by its
// names: a statistic added to the table reaches the table, TSV, JSON and --help.

#include "measurement/Statistics.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using measure::TGroup;
using measure::TStatistic;
using program_run::split;

// Runs the measuring program on small inputs and compares the column names it prints with names
// built from the statistics table at run time, so no list of names is kept here. Rows of sequence
// files are checked by a parameterised test, once per kind of row, and VCF rows by a test of their
// own. Helper functions build the expected names or pull the printed ones out of a table header or
// a JSON line. The comparisons are of whole vectors, so a missing, extra or misplaced column fails
// them; the help text is only searched for each entry.
constexpr TGroup ALL_GROUPS[] = {TGroup::Window,  TGroup::Sizes,  TGroup::Diversity,
                                 TGroup::PerPair, TGroup::Counts, TGroup::Polymorphism};
// The same groups without Window, as a row for a whole file has no window columns.
constexpr TGroup WHOLE_FILE_GROUPS[] = {TGroup::Sizes, TGroup::Diversity, TGroup::PerPair,
                                        TGroup::Counts, TGroup::Polymorphism};

// "file" is put first by hand because the groups' statistics do not supply it.
std::vector<std::string> keysOf(std::span<const TGroup> groups) {
    std::vector<std::string> keys = {"file"};
    for (const TStatistic* statistic : measure::statisticsOf(groups))
        keys.emplace_back(statistic->key);
    return keys;
}

std::vector<std::string> labelsOf(std::span<const TGroup> groups) {
    std::vector<std::string> labels = {"file"};
    for (const TStatistic* statistic : measure::statisticsOf(groups))
        labels.emplace_back(statistic->label);
    return labels;
}

// The columns of the table's header line, which are two blanks or more apart.
std::vector<std::string> tableHeadings(const std::string& table) {
    // Labels may hold single blanks, so only a double blank ends one: "file  theta W" has its gap
    // at 4, giving "file", then resumes at 6 and gives "theta W".
    const std::string header = split(table, '\n').at(0);
    std::vector<std::string> headings;
    std::size_t start = 0;
    while (start < header.size()) {
        // Without a further gap find returns npos; clamping it to the header's size takes the last
        // heading whole and lets the loop end.
        const std::size_t gap = std::min(header.find("  ", start), header.size());
        headings.push_back(header.substr(start, gap - start));
        start = std::min(header.find_first_not_of(' ', gap), header.size());
    }
    return headings;
}

std::vector<std::string> jsonKeys(const std::string& line) {
    // ordered_json keeps the keys as the line has them; plain json would sort them and hide a
    // wrong order.
    const auto object = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

class StatisticsTable : public program_run::MeasureProgram {};

// A kind of row: the options that ask for it and the groups of statistics it shows.
struct TRowKind {
    const char* name;
    const char* options;
    // A view that owns nothing: the groups must outlive the tests, as the constexpr arrays above
    // do.
    std::span<const TGroup> groups;
};

// GoogleTest finds this by argument-dependent lookup and prints the row kind's name for a
// parameter.
void PrintTo(const TRowKind& kind, std::ostream* out) {
    *out << kind.name;
}

class EveryOutput : public StatisticsTable, public testing::WithParamInterface<TRowKind> {};

TEST_P(EveryOutput, ShowsTheTableInItsOrder) {
    const std::string file = write("a.txt", "ACGTAC\nACGAAC\nTCGTA-\nACGTTC\n");
    const std::string options =
        std::string("--pi --counts --popgen --missing - ") + GetParam().options + " ";
    const auto tsv = run(options + "--tsv '" + file + "'");
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    EXPECT_EQ(split(split(tsv.out, '\n').at(0), '\t'), keysOf(GetParam().groups));
    const auto json = run(options + "--json '" + file + "'");
    EXPECT_EQ(jsonKeys(split(json.out, '\n').at(0)), keysOf(GetParam().groups));
    EXPECT_EQ(tableHeadings(run(options + "'" + file + "'").out), labelsOf(GetParam().groups));
}

INSTANTIATE_TEST_SUITE_P(RowKinds, EveryOutput,
                         testing::Values(TRowKind{"WholeFiles", "", WHOLE_FILE_GROUPS},
                                         TRowKind{"Windows", "--window 4 --step 2", ALL_GROUPS}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps a statistic that shares at least one bit with `rows`, so two kinds joined by | give the
// union of their columns, in table order and without repeats.
std::vector<std::string> vcfKeysOf(unsigned rows) {
    std::vector<std::string> keys;
    for (const TStatistic* statistic : measure::vcfStatistics(true))
        if ((statistic->rows & rows) != 0)
            keys.emplace_back(statistic->key);
    return keys;
}

// A VCF's rows of a population and of a pair, in the table's columns of VCF rows.
TEST_F(StatisticsTable, VcfRowsShowTheTableInItsOrder) {
    const std::string vcf =
        write("calls.vcf", "##fileformat=VCFv4.2\n##contig=<ID=c1,length=6>\n"
                           "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\n"
                           "c1\t2\t.\tA\tG\t.\tPASS\t.\tGT\t0|1\t1|1\t0|0\n");
    // Two populations make one pair, so the output has rows for X, Y and then X with Y.
    const std::string populations = write("populations.txt", "a X\nb X\nc Y\n");
    const std::string options =
        "--assume-invariant --populations '" + populations + "' '" + vcf + "' ";
    const auto tsv = run(options + "--tsv");
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    EXPECT_EQ(split(split(tsv.out, '\n').at(1), '\t'),
              vcfKeysOf(measure::ROW_VCF_WINDOW | measure::ROW_VCF_PAIR));
    EXPECT_EQ(tableHeadings(split(run(options).out, '\n').at(1)),
              vcfKeysOf(measure::ROW_VCF_WINDOW | measure::ROW_VCF_PAIR));
    const std::vector<std::string> json = split(run(options + "--json").out, '\n');
    EXPECT_EQ(jsonKeys(json.at(1)), vcfKeysOf(measure::ROW_VCF_WINDOW));
    EXPECT_EQ(jsonKeys(json.at(3)), vcfKeysOf(measure::ROW_VCF_PAIR));
}

TEST_F(StatisticsTable, HelpDescribesEveryStatistic) {
    const std::string help = run("--help").out;
    for (const TStatistic& statistic : measure::statistics()) {
        // The leading blanks and the bracketed label keep a short key from matching inside a
        // longer one.
        const std::string entry =
            "  " + std::string(statistic.key) + " (" + std::string(statistic.label) + "): ";
        EXPECT_NE(help.find(entry), std::string::npos) << entry;
    }
}

} // namespace
