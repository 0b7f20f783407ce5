// parvex-measure --format-in tokens run end to end: gene-token files, as genetic algorithms
// log integer genomes, give the values of the same genes measured as symbols.

#include "diversity/diversity.h"
#include "diversity/polymorphism.h"
#include "diversity/symbols.h"
#include "program_run.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using diversity::SymbolPopulation;
using program_run::TRun;
using support::PrintTo;

// The TSV's one row as a map from column name to field.
std::map<std::string, std::string> tsvRow(const std::string& out) {
    const auto rows = program_run::tsvRows(out);
    // No row, or more than one, gives an empty map, so a caller's at() throws std::out_of_range
    // and the test fails instead of comparing the wrong row.
    return rows.size() == 1 ? rows.front() : std::map<std::string, std::string>{};
}

// The genes as a token file: separators of every kind a log may use, lists as Python prints
// them, a blank line, CR LF and CR line ends.
std::string tokenText(const SymbolPopulation& population, std::mt19937& random) {
    // Each entry holds at most one comma, because two commas with no gene between them are refused
    // as an empty gene. Blanks around a comma still make one separator.
    const std::vector<std::string> separators = {" ", ",", ", ", "\t", "  ,  "};
    std::uniform_int_distribution<std::size_t> pick(0, separators.size() - 1);
    const std::vector<std::string> lineEnds = {"\n", "\r\n\n", "\r"};
    std::string text = "\n";
    for (const auto& individual : population) {
        const bool list = random() % 3 == 0;
        text += list ? "[" : "";
        for (std::size_t i = 0; i < individual.size(); ++i)
            text += (i == 0 ? ""
                     : list ? ", "
                            : separators[pick(random)]) +
                    std::to_string(individual[i]);
        text += (list ? "]" : "") + lineEnds[random() % lineEnds.size()];
    }
    return text;
}

// Pairwise Hamming sum by its definition, for individuals of one length.
double hammingSum(const SymbolPopulation& population) {
    double sum = 0;
    // Starting b at a + 1 counts each unordered pair once and no individual against itself. For
    // {1,2}, {1,3} and {4,3} the pairs differ in 1, 2 and 1 places, so the sum is 4. The length of
    // a bounds the index into b, hence the need for equal lengths.
    for (std::size_t a = 0; a < population.size(); ++a)
        for (std::size_t b = a + 1; b < population.size(); ++b)
            for (std::size_t i = 0; i < population[a].size(); ++i)
                sum += population[a][i] != population[b][i] ? 1 : 0;
    return sum;
}

// Writes genes as tokens, runs the program beside them and holds its row against results computed
// in the test's own process. Its run hides the base class's, so tests name files relative to their
// directory, while write and path go on giving full paths.
class MeasureTokens : public program_run::MeasureProgram {
protected:
    // Runs the program in the test's directory.
    TRun run(const std::string& arguments) const {
        // After the cd, the shell resolves the program's path and both output paths from the new
        // directory, so these must be absolute. A failed cd stops the command before the program
        // starts. The bare file names are also what the refusal messages print.
        return MeasureProgram::run(arguments, "/dev/null", "cd '" + dir_.string() + "' && ");
    }

    // Measures the genes written as tokens and checks the row against the symbol measures and
    // the Hamming sum by definition.
    void expectMeasured(const SymbolPopulation& population, std::mt19937& random,
                        const std::string& why) {
        write("genes.txt", tokenText(population, random));
        const TRun measured = run("--format-in tokens --tsv --pi --counts genes.txt");
        // A failed ASSERT leaves this helper alone, not the calling test, so a loop over several
        // populations goes on with the next one.
        ASSERT_EQ(measured.status, 0) << why << ": " << measured.err;
        const auto row = tsvRow(measured.out);
        const auto counts = diversity::countPopulationSubstrings(population);
        EXPECT_EQ(row.at("individuals"), std::to_string(population.size())) << why;
        EXPECT_EQ(row.at("longest"), std::to_string(population.front().size())) << why;
        EXPECT_EQ(row.at("substrings_of_population"), std::to_string(counts.ofPopulation)) << why;
        EXPECT_EQ(row.at("substrings_sum_over_individuals"),
                  std::to_string(counts.sumOfIndividuals))
            << why;
        // Exact equality needs the printed number to carry enough digits to read back as the same
        // double.
        EXPECT_EQ(std::stod(row.at("substring_diversity")),
                  diversity::substringDiversity(population))
            << why;
        const double n = static_cast<double>(population.size());
        const double length = static_cast<double>(population.front().size());
        // The divisor has n * n while each pair enters the sum once. Two individuals of length 3
        // that differ in one place give 1 / (3 * 2 * 2), about 0.0833.
        EXPECT_DOUBLE_EQ(std::stod(row.at("nucleotide_diversity")),
                         hammingSum(population) / (length * n * n))
            << why;
        // Here the length is multiplied by the number of pairs, n * (n - 1) / 2, so the same two
        // individuals give 1 / 3. A single individual would make the divisor zero.
        EXPECT_DOUBLE_EQ(std::stod(row.at("nucleotide_diversity_per_pair")),
                         hammingSum(population) / (length * n * (n - 1) / 2))
            << why;
    }
};

TEST_F(MeasureTokens, IntegerGenesGiveTheSymbolMeasures) {
    std::mt19937 random(14);
    // Alphabets on either side of the byte limit, with gene values far beyond 255.
    for (const std::uint64_t alphabet : {2u, 200u, 255u, 256u, 5000u}) {
        SymbolPopulation population(30, diversity::SymbolIndividual(40));
        std::uniform_int_distribution<std::uint64_t> gene(0, alphabet - 1);
        // The factor keeps different genes different and spreads them out: an alphabet of 2 gives
        // 0 and 1,000,003, one of 5,000 reaches up to 4,999,014,997, which no longer fits in 32
        // bits.
        for (auto& individual : population)
            for (auto& value : individual)
                value = gene(random) * 1'000'003;
        expectMeasured(population, random, "alphabet of " + std::to_string(alphabet));
    }
}

TEST_F(MeasureTokens, ThousandCityPermutationsAreMeasured) {
    std::mt19937 random(1000);
    SymbolPopulation population(40, diversity::SymbolIndividual(1000));
    for (auto& tour : population) {
        std::iota(tour.begin(), tour.end(), 0);
        std::shuffle(tour.begin(), tour.end(), random);
    }
    // A few tours shared, as selection leaves them.
    population[1] = population[0];
    population[2] = population[0];
    expectMeasured(population, random, "1000-city tours");
}

TEST_F(MeasureTokens, OnlyReadAsTokensWhenAskedFor) {
    write("genes.txt", "3 17 42 8\n3 17 42 9\n");
    // Without a format the blanks and digits count as bytes: 1 + 1 + 2 + 1 + 2 + 1 + 1 = 9 for "3
    // 17 42 8".
    const TRun asLines = run("--tsv genes.txt");
    ASSERT_EQ(asLines.status, 0) << asLines.err;
    EXPECT_EQ(tsvRow(asLines.out).at("longest"), "9") << "nine bytes, when no format is named";
    // The capitals check that the format's name is matched without regard to case.
    const TRun asTokens = run("--tsv --format-in TOKENS genes.txt");
    ASSERT_EQ(asTokens.status, 0) << asTokens.err;
    EXPECT_EQ(tsvRow(asTokens.out).at("longest"), "4") << "four genes";
}

// A token file the tool refuses, and the message, which names the line.
struct TRefusedTokens {
    const char* why;
    std::string content;
    std::string message;
};

class RefusedTokens : public MeasureTokens, public testing::WithParamInterface<TRefusedTokens> {};

TEST_P(RefusedTokens, NameTheirLine) {
    write("genes.txt", GetParam().content);
    const TRun refused = run("--format-in tokens genes.txt");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "parvex-measure: genes.txt: " + GetParam().message + "\n");
    EXPECT_EQ(refused.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    MeasureTokens, RefusedTokens,
    testing::Values(TRefusedTokens{"an empty gene", "1,2,3\n\n1,,3\n",
                                   "line 3: an empty gene: a comma needs a gene on either side"},
                    TRefusedTokens{
                        "a bracket outside a list", "[1, 2, 3]\n[1, 2], [3]\n",
                        "line 2: a bracket inside the genes; a line is either genes alone or one "
                        "list such as [1, 2, 3]"}),
    support::NamedByWhy());

// Genes of 1,000 values in 300 individuals, more than bytes hold even in one column: the
// matrix against the Hamming distances by definition, the alignment statistics and windows
// against the library's statistics of the same genes.
TEST_F(MeasureTokens, WideAlphabetsTakeTheMatrixWindowsAndPopgen) {
    std::mt19937 random(300);
    SymbolPopulation population(300, diversity::SymbolIndividual(10));
    for (auto& individual : population)
        for (auto& value : individual)
            value = random() % 1'000;
    population[7] = population[3];
    write("genes.txt", tokenText(population, random));

    const TRun matrix = run("--format-in tokens --matrix m.csv --tsv genes.txt");
    ASSERT_EQ(matrix.status, 0) << matrix.err;
    const std::vector<std::string> lines =
        program_run::split(program_run::readFile(path("m.csv")), '\n');
    ASSERT_EQ(lines.size(), population.size() + 1);
    for (std::size_t i = 0; i < population.size(); ++i) {
        const std::vector<std::string> fields = program_run::split(lines[i + 1], ',');
        ASSERT_EQ(fields.size(), population.size() + 1);
        for (std::size_t j = 0; j < population.size(); ++j) {
            double differing = 0;
            for (std::size_t k = 0; k < 10; ++k)
                differing += population[i][k] != population[j][k] ? 1 : 0;
            ASSERT_EQ(std::stod(fields[j + 1]), differing) << i << ", " << j;
        }
    }

    const TRun popgen = run("--format-in tokens --popgen --tsv genes.txt");
    ASSERT_EQ(popgen.status, 0) << popgen.err;
    const auto row = tsvRow(popgen.out);
    const diversity::TPolymorphism expected = diversity::polymorphism(population);
    EXPECT_EQ(row.at("haplotypes"), "299");
    EXPECT_EQ(row.at("segregating_sites"), "10");
    EXPECT_DOUBLE_EQ(std::stod(row.at("pi")), *expected.pi);
    EXPECT_DOUBLE_EQ(std::stod(row.at("tajimas_d")), *expected.tajimasD);

    const TRun windows = run("--format-in tokens --window 4 --popgen --tsv genes.txt");
    ASSERT_EQ(windows.status, 0) << windows.err;
    const auto rows = program_run::tsvRows(windows.out);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t w = 0; w < rows.size(); ++w) {
        const auto start = static_cast<std::int64_t>(4 * w + 1);
        const diversity::TWindow window{start, std::min<std::int64_t>(10, start + 3)};
        const SymbolPopulation slice = diversity::columnsOf(population, window);
        EXPECT_EQ(std::stod(rows[w].at("substring_diversity")),
                  diversity::substringDiversity(slice))
            << "window " << w;
        EXPECT_DOUBLE_EQ(std::stod(rows[w].at("pi")), *diversity::polymorphism(slice).pi)
            << "window " << w;
    }
}

} // namespace
