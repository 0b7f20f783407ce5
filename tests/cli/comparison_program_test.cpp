// parvex-measure --populations and --compare run end to end: the rows of each population and
// each pair, per window too, against the library's statistics of the same populations; the
// errors; gene-token islands; a real alignment split by species.

#include "diversity/divergence.h"
#include "diversity/polymorphism.h"
#include "program_run.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using diversity::Population;
using nlohmann::json;
using program_run::TRun;
using support::PrintTo;

// The TSV's rows as maps from column name to field, empty fields at the end of a line kept.
std::vector<std::map<std::string, std::string>> tsvRows(const std::string& out) {
    // Starting with one empty part makes n tabs give n + 1 fields, so "a<tab>" yields "a" and "".
    // The empty key fields of population and pair rows depend on this.
    const auto fields = [](const std::string& line) {
        std::vector<std::string> parts(1);
        for (char c : line) {
            if (c == '\t')
                parts.emplace_back();
            else
                parts.back() += c;
        }
        return parts;
    };
    const std::vector<std::string> lines = program_run::split(out, '\n');
    std::vector<std::map<std::string, std::string>> rows;
    const std::vector<std::string> header = fields(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> values = fields(lines[i]);
        // This cannot be an ASSERT, since gtest's fatal checks need a function returning void. The
        // loop below stops at the shorter of the two lengths, so a malformed line is reported
        // without reading past the end.
        EXPECT_EQ(values.size(), header.size()) << lines[i];
        auto& row = rows.emplace_back();
        for (std::size_t k = 0; k < std::min(values.size(), header.size()); ++k)
            row[header[k]] = values[k];
    }
    return rows;
}

// The program writes one JSON object per line. json::parse throws on a broken line, which fails
// the calling test.
std::vector<json> jsonRows(const std::string& out) {
    std::vector<json> rows;
    for (const std::string& line : program_run::split(out, '\n'))
        rows.push_back(json::parse(line));
    return rows;
}

void expectValue(const json& row, const char* key, std::optional<double> expected) {
    // An undefined value must be present as null, so a missing key is a failure of its own.
    // Returning here also matters because operator[] on a const json must not be given a key that
    // is absent.
    ASSERT_TRUE(row.contains(key)) << key << " in " << row.dump();
    if (!expected) {
        EXPECT_TRUE(row[key].is_null()) << key << " in " << row.dump();
        return;
    }
    // EXPECT_DOUBLE_EQ allows a difference of 4 units in the last place.
    EXPECT_DOUBLE_EQ(row[key].get<double>(), *expected) << key << " in " << row.dump();
}

void expectPair(const json& row, const diversity::TDivergence& expected) {
    expectValue(row, "dxy", expected.dxy);
    expectValue(row, "da", expected.da);
    expectValue(row, "fst_hudson", expected.fstHudson);
    expectValue(row, "snn", expected.snn);
    expectValue(row, "substring_differentiation", expected.substringDifferentiation);
    expectValue(row, "pi_1", expected.pi1);
    expectValue(row, "pi_2", expected.pi2);
    EXPECT_FALSE(row.contains("individuals")) << "a pair's row holds no population's values";
}

// A random alignment in mixed case with gaps, as FASTA records s1, s2, ...
struct TAlignment {
    std::vector<std::string> rows;
    std::string fasta() const {
        std::string text;
        // The word after the name makes the header longer than the name, so the populations files,
        // which list just s1, s2 and so on, match only if the name ends at the blank.
        for (std::size_t i = 0; i < rows.size(); ++i)
            text += ">s" + std::to_string(i + 1) + " individual\n" + rows[i] + "\n";
        return text;
    }
};

TAlignment randomAlignment(std::mt19937& random, std::size_t n, std::size_t length) {
    const std::string alphabet = "ACGTacgtN-";
    std::string common;
    for (std::size_t column = 0; column < length; ++column)
        common += alphabet[random() % 4];
    TAlignment alignment;
    for (std::size_t i = 0; i < n; ++i) {
        std::string row = common;
        // About a quarter of the bases are drawn again from the ten characters, and one such draw
        // in ten gives the common base back, so roughly 22% of a row differs from the common one.
        // The rows stay related, yet hold lower case, N and gaps.
        for (char& base : row)
            if (random() % 4 == 0)
                base = alphabet[random() % alphabet.size()];
        alignment.rows.push_back(row);
    }
    return alignment;
}

// The individuals `members` (0-based) of the alignment, folded as --dna reads them.
Population folded(const TAlignment& alignment, const std::vector<std::size_t>& members,
                  std::optional<diversity::TWindow> window = std::nullopt) {
    // The individuals are taken in the order of `members`. A window counts columns from 1 with
    // both ends included; without one, the whole rows are returned.
    Population population;
    for (std::size_t i : members) {
        const std::string& row = alignment.rows[i];
        population.emplace_back(row.begin(), row.end());
    }
    diversity::foldCase(population);
    return window ? diversity::columnsOf(population, *window) : population;
}

const diversity::TAlignmentReading DNA = diversity::alignmentReading({}, true);

class ComparisonProgram : public program_run::MeasureProgram {};

TEST_F(ComparisonProgram, PopulationsFileGivesEachPopulationThenEachPair) {
    std::mt19937 random(19);
    const TAlignment alignment = randomAlignment(random, 9, 40);
    const std::string fasta = write("alignment.fa", alignment.fasta());
    // Populations in the order they first appear here; s9 is not listed.
    const std::string populations = write("populations.txt", "# name population\n"
                                                             "s4 south\ns1\tnorth\ns2 north\n"
                                                             "s5 south\n\ns3 east\ns6 south\n"
                                                             "s7 east\ns8 north\n");
    // The local variable `run` is already in scope in its own initializer and hides the method, so
    // this-> is needed.
    const TRun run =
        this->run("--json --dna --popgen --populations '" + populations + "' '" + fasta + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    // Leaving out an unlisted individual is only a notice: the status stays 0. The reverse, a
    // listed name that the file lacks, is refused, as ComparisonRefusal checks.
    EXPECT_EQ(run.err, "parvex-measure: " + fasta + ": 1 individual not listed in " + populations +
                           " left out\n");
    const std::vector<json> rows = jsonRows(run.out);
    ASSERT_EQ(rows.size(), 3U + 3U);
    // Indices count from 0, so s4, s5 and s6 are 3, 4 and 5. The order is that of first
    // appearance: south by s4, north by s1, east by s3.
    const std::vector<std::pair<std::string, std::vector<std::size_t>>> expected = {
        {"south", {3, 4, 5}}, {"north", {0, 1, 7}}, {"east", {2, 6}}};
    for (std::size_t p = 0; p < expected.size(); ++p) {
        EXPECT_EQ(rows[p]["file"], fasta);
        EXPECT_EQ(rows[p]["population"], expected[p].first);
        EXPECT_EQ(rows[p]["individuals"], expected[p].second.size());
        expectValue(rows[p], "pi",
                    diversity::polymorphism(folded(alignment, expected[p].second), DNA).pi);
        EXPECT_FALSE(rows[p].contains("dxy"));
    }
    // Each population is paired with the later ones, in the same order. Swapping the two sides
    // would exchange pi_1 and pi_2 as well as the names.
    const std::pair<std::size_t, std::size_t> pairs[] = {{0, 1}, {0, 2}, {1, 2}};
    for (std::size_t k = 0; k < 3; ++k) {
        const json& row = rows[3 + k];
        const auto [a, b] = pairs[k];
        EXPECT_EQ(row["population_1"], expected[a].first);
        EXPECT_EQ(row["population_2"], expected[b].first);
        expectPair(row, diversity::divergence(folded(alignment, expected[a].second),
                                              folded(alignment, expected[b].second), DNA));
    }
}

TEST_F(ComparisonProgram, WindowsGiveBothKindsOfRowPerWindow) {
    std::mt19937 random(7);
    const TAlignment alignment = randomAlignment(random, 5, 10);
    const std::string fasta = write("alignment.fa", alignment.fasta());
    const std::string populations = write("populations.txt", "s1 a\ns2 a\ns3 b\ns4 b\ns5 b\n");
    const TRun tsv =
        run("--tsv --dna --window 4 --step 3 --populations '" + populations + "' '" + fasta + "'");
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    // The exact header fixes the order: file and window, then the keys, then a population's
    // values, then a pair's. Both kinds of row share it, so each leaves the other kind's fields
    // empty.
    EXPECT_EQ(program_run::split(tsv.out, '\n').front(),
              "file\twindow_start\twindow_end\tpopulation\tpopulation_1\tpopulation_2\t"
              "individuals\tshortest\tlongest\tsubstring_diversity\tnucleotide_diversity\tdxy\t"
              "da\tfst_hudson\tsnn\tsubstring_differentiation\tpi_1\tpi_2");
    const auto rows = tsvRows(tsv.out);
    // A window starts at 1, 4, 7 and 10 because each start up to the last column counts. The
    // fourth is cut to the single column 10.
    const std::vector<diversity::TWindow> windows = {{1, 4}, {4, 7}, {7, 10}, {10, 10}};
    ASSERT_EQ(rows.size(), windows.size() * 3);
    for (std::size_t w = 0; w < windows.size(); ++w) {
        // A window's three rows are population a, population b and their pair, in that order.
        const auto& pair = rows[3 * w + 2];
        for (std::size_t r = 0; r < 3; ++r) {
            EXPECT_EQ(rows[3 * w + r].at("window_start"), std::to_string(windows[w].start));
            EXPECT_EQ(rows[3 * w + r].at("window_end"), std::to_string(windows[w].end));
        }
        EXPECT_EQ(rows[3 * w].at("population"), "a");
        EXPECT_EQ(rows[3 * w + 1].at("population"), "b");
        EXPECT_EQ(pair.at("population"), "") << "an empty field, not 'not defined'";
        EXPECT_EQ(pair.at("individuals"), "");
        const diversity::TDivergence expected = diversity::divergence(
            folded(alignment, {0, 1}, windows[w]), folded(alignment, {2, 3, 4}, windows[w]), DNA);
        // Missing bases can leave a narrow window with nothing to compare between the populations.
        // The field is then NA, on which std::stod would throw, so the numeric checks are skipped.
        if (!expected.dxy) {
            EXPECT_EQ(pair.at("dxy"), "NA");
            continue;
        }
        EXPECT_DOUBLE_EQ(std::stod(pair.at("dxy")), *expected.dxy);
        EXPECT_DOUBLE_EQ(std::stod(pair.at("snn")), *expected.snn);
    }
}

TEST_F(ComparisonProgram, TheTableShowsTheKeysReadably) {
    const std::string fasta = write("a.fa", ">a1\nACGT\n>a2\nACGA\n>b1\nTTGA\n");
    const std::string populations = write("p.txt", "a1 left\na2 left\nb1 right\n");
    const TRun table = run("--populations '" + populations + "' '" + fasta + "'");
    ASSERT_EQ(table.status, 0) << table.err;
    const std::vector<std::string> lines = program_run::split(table.out, '\n');
    // The header, left, right and the one pair. Without --tsv or --json the program prints this
    // table, where keys such as population_1 are written with a blank.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_NE(lines[0].find("population 1  population 2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Fst (Hudson)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[3].find("not defined"), std::string::npos) << "one individual has no pi";
    for (const std::string& line : lines)
        EXPECT_NE(line.back(), ' ') << "no trailing blanks: '" << line << "'";
}

// Islands of a genetic algorithm, one token file each: a token is one symbol in every file.
TEST_F(ComparisonProgram, IslandsOfGeneTokens) {
    // The differentiation checked below is twice the number of distinct substrings in both islands
    // together, divided by the sum of their own numbers: 2 x 6 / (5 + 3). It is 1 for equal sets
    // and 2 for sets that share nothing.
    const std::string first = write("island1.txt", "1 2\n1 3\n");
    const std::string second = write("island2.txt", "3 1\n");
    const TRun run =
        this->run("--json --compare --format-in tokens '" + first + "' '" + second + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> rows = jsonRows(run.out);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0]["population"], first);
    EXPECT_EQ(rows[1]["population"], second);
    EXPECT_EQ(rows[2]["population_1"], first);
    // {1, 2, 3, 12, 13} and {3, 1, 31}: six together. Read file by file, 3 1 would be numbered
    // as 1 2 is, and the value would be 10 / 8.
    EXPECT_DOUBLE_EQ(rows[2]["substring_differentiation"].get<double>(), 12.0 / 8.0);
    // 3 1 differs from both 1 2 and 1 3 at each locus, so the mean is 1. With tokens numbered file
    // by file, it would equal 1 2 and differ from 1 3 at one locus of two, giving 0.25.
    EXPECT_DOUBLE_EQ(rows[2]["dxy"].get<double>(), 1.0);
    EXPECT_TRUE(rows[2]["fst_hudson"].is_null()) << "one individual has no pi";
}

// Islands whose genes take 1,000 values, more than a byte holds: each window's rows of each
// island and of the pair against the library's statistics of the same genes.
TEST_F(ComparisonProgram, IslandsOfManyGeneValuesTakeWindowsAndPopgen) {
    std::mt19937 random(1000);
    std::vector<diversity::SymbolPopulation> islands(2);
    std::vector<std::string> files;
    for (std::size_t island = 0; island < islands.size(); ++island) {
        std::string text;
        for (std::size_t i = 0; i < 6; ++i) {
            diversity::SymbolIndividual& genes = islands[island].emplace_back();
            for (std::size_t locus = 0; locus < 10; ++locus) {
                // Values of the first island run up to 999, beyond a byte, while the second has
                // only 0, 1 and 2. The same number goes into the library's population and into the
                // text, so both sides measure the same genes.
                genes.push_back(random() % (island == 0 ? 1'000 : 3));
                text += std::to_string(genes.back()) + (locus + 1 < 10 ? " " : "\n");
            }
        }
        files.push_back(write("island" + std::to_string(island + 1) + ".txt", text));
    }
    const TRun run =
        this->run("--json --popgen --window 4 --step 3 --compare --format-in tokens '" + files[0] +
                  "' '" + files[1] + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> rows = jsonRows(run.out);
    const std::vector<diversity::TWindow> windows = {{1, 4}, {4, 7}, {7, 10}, {10, 10}};
    ASSERT_EQ(rows.size(), windows.size() * 3);
    for (std::size_t w = 0; w < windows.size(); ++w) {
        // The ten loci give the same four windows as in the alignment test above. No reading is
        // passed here, since tokens have neither case nor missing bytes to interpret.
        const auto first = diversity::columnsOf(islands[0], windows[w]);
        const auto second = diversity::columnsOf(islands[1], windows[w]);
        expectValue(rows[3 * w], "tajimas_d", diversity::polymorphism(first).tajimasD);
        expectValue(rows[3 * w + 1], "pi", diversity::polymorphism(second).pi);
        expectPair(rows[3 * w + 2], diversity::divergence(first, second));
    }
}

// A run the tool refuses: its arguments and the message after "parvex-measure: ", where DIR/
// stands for the test's folder, which holds the files of ComparisonRefusal.
struct TRefusal {
    const char* why;
    std::string arguments;
    std::string message;
};

class ComparisonRefusal : public program_run::MeasureProgram,
                          public testing::WithParamInterface<TRefusal> {
protected:
    // `text` with each DIR/ replaced by the test's folder.
    std::string inFolder(std::string text) const {
        // The four characters replaced include the slash, so path("") has to end in one itself.
        const std::string folder = path("");
        // The search goes on behind the inserted folder, so a folder whose own path contains DIR/
        // is not expanded again and the loop ends.
        for (std::size_t at = text.find("DIR/"); at != std::string::npos;
             at = text.find("DIR/", at + folder.size()))
            text.replace(at, 4, folder);
        return text;
    }
};

TEST_P(ComparisonRefusal, GivesOneLineAndNoRow) {
    // b1 has three bases where a1 and a2 have four, which only the case with windows minds.
    // DIR/none.txt and DIR/none.fa are deliberately not written.
    write("a.fa", ">a1\nACGT\n>a2\nACGA\n>b1\nTTG\n");
    write("twice.txt", "a1 x\nb1 y\na1 y\n");
    write("absent.txt", "a1 x\nzz y\n");
    write("columns.txt", "a1 x\na2\n");
    write("good.txt", "a1 x\na2 x\nb1 y\n");
    const TRun run = this->run(inFolder(GetParam().arguments));
    EXPECT_EQ(run.status, 2);
    // Nothing may be printed before the refusal, even when the first file is readable and only the
    // second cannot be opened.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("parvex-measure: " + inFolder(GetParam().message)), std::string::npos)
        << run.err;
}

// Messages that name an individual by number count within its population: b1 is the third record
// of a.fa but individual 1 of y.
INSTANTIATE_TEST_SUITE_P(
    ComparisonProgram, ComparisonRefusal,
    testing::Values(
        TRefusal{"listed twice", "--populations 'DIR/twice.txt' 'DIR/a.fa'",
                 "DIR/twice.txt: line 3: 'a1' is listed twice, first on line 1"},
        TRefusal{"not in the file", "--populations 'DIR/absent.txt' 'DIR/a.fa'",
                 "DIR/a.fa: 'zz', listed on line 2 of the populations file, is not an individual "
                 "of this file"},
        TRefusal{"one column", "--populations 'DIR/columns.txt' 'DIR/a.fa'",
                 "DIR/columns.txt: line 2: expected two columns, an individual's name and its "
                 "population's name; found 1"},
        TRefusal{"no populations file", "--populations 'DIR/none.txt' 'DIR/a.fa'",
                 "DIR/none.txt: cannot open"},
        TRefusal{"two files", "--populations 'DIR/good.txt' 'DIR/a.fa' 'DIR/a.fa'",
                 "--populations takes exactly one FILE"},
        TRefusal{"one file to compare", "--compare 'DIR/a.fa'",
                 "--compare takes two FILEs or more"},
        TRefusal{"windows of unequal lengths", "--window 2 --populations 'DIR/good.txt' 'DIR/a.fa'",
                 "DIR/a.fa: windows need aligned individuals of one length; individual 1 of "
                 "population y has length 3, individual 1 of x 4"},
        TRefusal{"a file that is not there", "--compare 'DIR/a.fa' 'DIR/none.fa'",
                 "DIR/none.fa: cannot open"}),
    support::NamedByWhy());

// The Adh genes of three Drosophila species, split by species: no individual's nearest
// neighbour is of another species.
TEST_F(ComparisonProgram, DrosophilaSpecies) {
    const std::string adh = "/usr/share/doc/python-biopython-doc/Tests/codonalign/"
                            "drosophilla.fasta.gz";
    // The sequences come from an installed documentation package, so a machine without it skips
    // the test instead of failing.
    if (!std::filesystem::exists(adh))
        GTEST_SKIP() << adh << " is not installed";
    // PARVEX_TEST_DATA has to be a string literal, because it is joined to its neighbours at
    // compile time.
    const TRun run =
        this->run("--json --dna --populations '" PARVEX_TEST_DATA "/drosophila_adh.populations' '" +
                  adh + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    // An empty error output also shows that the populations file lists every individual of the
    // alignment; otherwise the notice about those left out would appear.
    EXPECT_EQ(run.err, "");
    const std::vector<json> rows = jsonRows(run.out);
    ASSERT_EQ(rows.size(), 6U);
    EXPECT_EQ(rows[0]["population"], "simulans");
    EXPECT_EQ(rows[1]["population"], "yakuba");
    EXPECT_EQ(rows[2]["population"], "melanogaster");
    // Rows 3 to 5 are the pairs, after the three species.
    for (std::size_t k = 3; k < 6; ++k) {
        EXPECT_EQ(rows[k]["snn"], 1.0) << rows[k].dump();
        EXPECT_GT(rows[k]["fst_hudson"].get<double>(), 0.5) << rows[k].dump();
    }
}

} // namespace
