// Runs the real parvex-measure on files written here and checks what a user sees: its rows,
// its matrices, its messages and its exit status.

#include "diversity/diversity.h"
#include "program_run.h"
#include "support/population.h"
#include "support/reference.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using namespace program_run;
using diversity::Individual;
using diversity::Population;

using support::population;
using support::PrintTo;

// The bytes are copied one to one, so a byte of 255 reaches the file as "\xff".
std::string text(const Individual& individual) {
    return {individual.begin(), individual.end()};
}

// Writes a population as FASTA with ids id1, id2 and so on. "banana" becomes the lines "ban" and
// "ana", so a reader that does not join lines would give other values.
std::string fasta(const Population& population) {
    std::string out;
    for (std::size_t i = 0; i < population.size(); ++i) {
        // Sequences broken over lines of at most 3 bytes, as FASTA files often wrap them.
        out += ">id" + std::to_string(i + 1) + " a comment\n";
        const std::string sequence = text(population[i]);
        for (std::size_t at = 0; at < sequence.size(); at += 3)
            out += sequence.substr(at, 3) + '\n';
    }
    return out;
}

// The quality line is made exactly as long as the sequence, since a shorter one is an error to the
// program.
std::string fastq(const Population& population) {
    std::string out;
    for (std::size_t i = 0; i < population.size(); ++i)
        out += "@read" + std::to_string(i + 1) + "\n" + text(population[i]) + "\n+\n" +
               std::string(population[i].size(), 'I') + "\n";
    return out;
}

std::string lines(const Population& population) {
    std::string out;
    for (const Individual& individual : population)
        out += text(individual) + "\n";
    return out;
}

// Turns each line feed into CR LF. It expects text without CR, which fasta, fastq and lines give.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// CR LF line ends and a blank line after each header.
std::string windowsFasta(const Population& population) {
    // The searched text " a comment\r\n" is 12 bytes long, so at + 12 is the start of the line
    // after the header, and the CR LF put there makes a blank line. The search resumes one byte
    // further on and finds the next header.
    std::string out = withCrLf(fasta(population));
    for (std::size_t at = out.find(" a comment\r\n"); at != std::string::npos;
         at = out.find(" a comment\r\n", at + 1))
        out.insert(at + 12, "\r\n");
    return out;
}

// CR LF line ends, and blank lines before, between and after the individuals.
std::string windowsLines(const Population& population) {
    // The second line holds two blanks and the last a tab: lines of blanks only must count as no
    // individual, just as empty ones do.
    std::string out = "\r\n  \r\n";
    for (const Individual& individual : population)
        out += text(individual) + "\r\n\r\n";
    return out + "\t\n";
}

double number(const std::string& field) {
    return std::strtod(field.c_str(), nullptr);
}

// The row holds exactly the library's values (full precision reads back as the same double).
void expectLibraryValues(const std::map<std::string, std::string>& row,
                         const Population& population, const std::string& why) {
    // Compares one TSV row with the library called directly on the same population. The row must
    // come from a run with ALL_COLUMNS, because at() throws on a column that was not asked for.
    const auto counts = diversity::countPopulationSubstrings(population);
    EXPECT_EQ(row.at("individuals"), std::to_string(population.size())) << why;
    EXPECT_EQ(row.at("substrings_of_population"), std::to_string(counts.ofPopulation)) << why;
    EXPECT_EQ(row.at("substrings_sum_over_individuals"), std::to_string(counts.sumOfIndividuals))
        << why;
    // substringDiversity reports a value that is not defined as NaN, while the nucleotide
    // functions return an empty optional. Both must appear as NA, and NaN needs its own branch
    // because it never equals itself.
    const double substring = diversity::substringDiversity(population);
    if (std::isnan(substring))
        EXPECT_EQ(row.at("substring_diversity"), "NA") << why;
    else
        EXPECT_EQ(number(row.at("substring_diversity")), substring) << why;
    // Checks a measure that may have no value: the number must be equal to the last bit, and an
    // empty optional must be written as NA.
    const auto expectMeasure = [&](const std::string& column, std::optional<double> expected) {
        if (expected)
            EXPECT_EQ(number(row.at(column)), *expected) << why << ": " << column;
        else
            EXPECT_EQ(row.at(column), "NA") << why << ": " << column;
    };
    expectMeasure("nucleotide_diversity", diversity::nucleotideDiversity(population));
    expectMeasure("nucleotide_diversity_per_pair",
                  diversity::nucleotideDiversityPerPair(population));
}

// Options for the columns expectLibraryValues reads: --pi adds the per-pair diversity and --counts
// the two substring counts.
const char* const ALL_COLUMNS = "--tsv --pi --counts";

// A format the worked examples are written in.
struct TFormat {
    const char* why;
    // A plain function pointer, which a lambda without captures converts to as well, as the CR LF
    // FASTQ case does.
    std::string (*encode)(const Population&);
};

// Runs the same populations through each way of writing them. The expected values do not depend on
// the format, so a difference points at the reader.
class EveryFormat : public MeasureProgram, public testing::WithParamInterface<TFormat> {};

INSTANTIATE_TEST_SUITE_P(
    MeasureProgram, EveryFormat,
    testing::Values(TFormat{"fasta", fasta}, TFormat{"fastq", fastq}, TFormat{"lines", lines},
                    TFormat{"crlf fasta", windowsFasta},
                    TFormat{"crlf fastq", [](const Population& p) { return withCrLf(fastq(p)); }},
                    TFormat{"crlf lines", windowsLines}),
    support::NamedByWhy());

TEST_P(EveryFormat, GivesTheWorkedExamplesPlainAndCompressed) {
    // Small populations that each stress one thing: a single individual, two equal ones, two with
    // nothing in common, shared letters in another order, and "a" beside "A", which must stay
    // different bytes.
    const Population examples[] = {
        population({"banana"}),
        population({"ab", "ab"}),
        population({"ab", "cd"}),
        population({"ab", "ba"}),
        population({"aab", "abb"}),
        population({"ACGT", "TGCA"}),
        population({"AAAA", "AAAT", "AATT"}),
        population({"a", "A"}),
        population({"A", "C", "G", "T"}),
    };
    // File names are built from the case's test name and get no extension that tells the format,
    // so the program has to find it in the content.
    const std::string format = support::testName(GetParam().why);
    const auto encode = GetParam().encode;
    std::string files;
    for (std::size_t i = 0; i < std::size(examples); ++i) {
        const std::string name = std::string(format) + std::to_string(i);
        files += " '" + write(name, encode(examples[i])) + "'";
        // The compressed copy directly follows the plain file on the command line. The checks
        // below rely on this order.
        files += " '" + writeGzip(name + ".gz", encode(examples[i])) + "'";
    }
    const TRun result = run(std::string(ALL_COLUMNS) + files);
    EXPECT_EQ(result.status, 0) << format << ": " << result.err;
    EXPECT_EQ(result.err, "");
    const auto rows = tsvRows(result.out);
    // Nine examples, each plain and compressed, give 18 rows. The size is asserted first because
    // the loop indexes examples by row.
    ASSERT_EQ(rows.size(), 2 * std::size(examples)) << format;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row i belongs to example i / 2, and odd rows are the compressed copies: row 5 is example
        // 2 read from its .gz file.
        const std::string name =
            path(std::string(format) + std::to_string(i / 2)) + (i % 2 == 1 ? ".gz" : "");
        EXPECT_EQ(rows[i].at("file"), name);
        expectLibraryValues(rows[i], examples[i / 2], name);
    }
}

TEST_F(MeasureProgram, TableShowsThreeDecimalsAndWhatIsNotDefined) {
    // The two differ in one of four columns, which gives 0.25 per pair and a quarter of that,
    // 0.0625, as nucleotide diversity.
    const std::string sixteenth = write("sixteenth", "AAAA\nAAAT\n");
    // "ab" and "abc" have 3 and 6 substrings and 6 together, so 2 x 6 / 9 = 1.333. Their lengths
    // differ, so the other two measures have no value.
    const std::string unequal = write("unequal", "ab\nabc\n");
    // Individuals made only of the byte 255, the separator, which is part of no counted substring.
    // With no substring at all, the diversity is not defined, although the row still counts two
    // individuals of lengths 1 and 2.
    const std::string separators = write("separators", "\xff\xff\n\xff\n");
    const TRun result = run("--pi '" + sixteenth + "' '" + unequal + "' '" + separators + "'");
    EXPECT_EQ(result.status, 0) << result.err;
    // 2 x 8 / 11 = 1.4545...; 1/16 is exact in binary and rounds to the even digit.
    const auto left = [&](const std::string& file) {
        // Pads a name to the file column's width, which is that of the longest path. "separators"
        // has to remain the longest of the three names, or the unsigned subtraction would wrap
        // around.
        return file + std::string(separators.size() - file.size(), ' ');
    };
    EXPECT_EQ(
        result.out,
        left("file") +
            "  N  shortest  longest  substring diversity  nucleotide diversity  pi (per pair)\n" +
            left(sixteenth) +
            "  2         4        4                1.455                 0.062          0.250\n" +
            left(unequal) +
            "  2         2        3                1.333           not defined    not defined\n" +
            left(separators) +
            "  2         1        2          not defined           not defined    not defined\n");
}

// The two ways of asking for standard input, which must give the same row.
struct TStandardInput {
    const char* why;
    const char* arguments;
};

class StandardInput : public MeasureProgram, public testing::WithParamInterface<TStandardInput> {};

INSTANTIATE_TEST_SUITE_P(MeasureProgram, StandardInput,
                         testing::Values(TStandardInput{"without a file", "--tsv"},
                                         TStandardInput{"named by a dash", "--tsv -"}),
                         support::NamedByWhy());

TEST_P(StandardInput, IsRead) {
    const std::string input = write("input", ">x\nACGT\n>y\nTGCA\n");
    const std::string arguments = GetParam().arguments;
    // The second argument of run is the file connected to standard input. No path of it reaches
    // the program, so the row has to be labelled "standard input".
    const TRun result = run(arguments, input);
    EXPECT_EQ(result.status, 0) << arguments;
    const auto rows = tsvRows(result.out);
    ASSERT_EQ(rows.size(), 1u) << arguments;
    EXPECT_EQ(rows[0].at("file"), "standard input");
    // ACGT and TGCA have 10 substrings each and share only the four letters: 2 x 16 / 20 = 1.6.
    EXPECT_EQ(rows[0].at("substring_diversity"), "1.6");
    EXPECT_EQ(rows[0].at("nucleotide_diversity"), "0.25");
}

TEST_F(MeasureProgram, OtherFilesAreMeasuredAfterOneFails) {
    const std::string first = write("first", "ab\nab\n");
    const std::string missing = path("missing.fa");
    const std::string last = write("last", "ab\ncd\n");
    const TRun result = run("--tsv '" + first + "' '" + missing + "' '" + last + "'");
    // One failure sets the exit status for the whole run, although both other files are measured.
    // The missing file stands in the middle, to show that the run goes on after it.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "parvex-measure: " + missing + ": cannot open: No such file or directory\n");
    const auto rows = tsvRows(result.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("file"), first);
    // Two equal individuals give 2 x 3 / 6 = 1 and two with nothing in common 2 x 6 / 6 = 2, the
    // least and the greatest value for two individuals.
    EXPECT_EQ(rows[0].at("substring_diversity"), "1");
    EXPECT_EQ(rows[1].at("file"), last);
    EXPECT_EQ(rows[1].at("substring_diversity"), "2");
}

// Random populations of random lengths, the byte 255 and blanks inside individuals included,
// counted on two threads against the library on one.
TEST_F(MeasureProgram, RandomPopulationsGiveTheLibrarysValues) {
    // A fixed seed, so each run of the test measures the same populations and a failure can be
    // repeated.
    std::mt19937 random(11);
    const std::string alphabet = "ab-N \xff";
    std::vector<Population> populations(40);
    std::string files;
    for (std::size_t p = 0; p < populations.size(); ++p) {
        const std::size_t commonLength = 1 + random() % 30;
        // At least one individual and, below, at least one byte in each. This keeps individual[0]
        // valid and gives every file a line to read.
        populations[p].resize(1 + random() % 12);
        for (Individual& individual : populations[p]) {
            // Populations with an even number share one length, so their nucleotide values are
            // defined. Those with an odd number draw a length for each individual and mostly test
            // the NA branch.
            individual.resize(p % 2 == 0 ? commonLength : 1 + random() % 30);
            for (std::uint8_t& byte : individual)
                byte = static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
            // A first byte that no guess takes for a header, and no line of blanks only.
            individual[0] = 'a';
        }
        files += " '" + write("population" + std::to_string(p), lines(populations[p])) + "'";
    }
    const TRun result = run(std::string(ALL_COLUMNS) + " --threads 2" + files);
    EXPECT_EQ(result.status, 0) << result.err;
    const auto rows = tsvRows(result.out);
    ASSERT_EQ(rows.size(), populations.size());
    for (std::size_t p = 0; p < populations.size(); ++p)
        expectLibraryValues(rows[p], populations[p], "population " + std::to_string(p));
}

TEST_F(MeasureProgram, JsonHasTheDocumentedFields) {
    const std::string equal = write("equal.fa", fasta(population({"ACGT", "TGCA"})));
    const std::string unequal = write("unequal.txt", "ab\nabc\n");
    const TRun result = run("--json --pi --counts '" + equal + "' '" + unequal + "'");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> objects = split(result.out, '\n');
    // There is one JSON object on each line and none around them, so each line is parsed by
    // itself.
    ASSERT_EQ(objects.size(), 2u) << result.out;
    const auto first = nlohmann::json::parse(objects[0]);
    EXPECT_EQ(first["file"], equal);
    EXPECT_EQ(first["individuals"], 2);
    EXPECT_EQ(first["shortest"], 4);
    EXPECT_EQ(first["longest"], 4);
    // Compared exactly as a double: the JSON has to carry enough digits to read back as the same
    // value.
    EXPECT_EQ(first["substring_diversity"], 1.6);
    EXPECT_EQ(first["nucleotide_diversity"], 0.25);
    EXPECT_EQ(first["nucleotide_diversity_per_pair"], 1.0);
    // 10 + 10 substrings less the four single letters found in both make 16. The sum over
    // individuals counts those twice and stays 20.
    EXPECT_EQ(first["substrings_of_population"], 16);
    EXPECT_EQ(first["substrings_sum_over_individuals"], 20);
    const auto second = nlohmann::json::parse(objects[1]);
    // A value that is not defined is null in JSON, where the TSV has NA, and its field is still
    // present.
    EXPECT_TRUE(second["nucleotide_diversity"].is_null());
    EXPECT_TRUE(second["nucleotide_diversity_per_pair"].is_null());
    EXPECT_EQ(second["substring_diversity"], 2.0 * 6 / 9) << "a b c ab bc abc of 3 + 6";

    // Without --pi and --counts the extra fields are missing altogether. This differs from null,
    // which means asked for but not defined.
    const auto plain = nlohmann::json::parse(split(run("--json '" + equal + "'").out, '\n')[0]);
    EXPECT_FALSE(plain.contains("nucleotide_diversity_per_pair"));
    EXPECT_FALSE(plain.contains("substrings_of_population"));
}

// A CSV line split into fields, quoted fields unquoted.
std::vector<std::string> csvFields(const std::string& line) {
    // Starts with one empty field, because a line always has one field more than it has separating
    // commas. The matrix header, which starts with a comma, thus gets "" as its first name.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A doubled quote inside a quoted field stands for one quote, and ++i skips its second
        // half. This has to be tested before the single quote below, which would otherwise end the
        // field. The text "x,""y""" gives x,"y".
        if (line[i] == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += line[++i];
        else if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += line[i];
    }
    return fields;
}

// Draws individuals of 1 to 9 letters from only three, so that they share many substrings and
// distances other than 0 and 1 come up.
Population randomPopulation(std::mt19937& random, std::size_t individuals, bool equalLengths) {
    Population result(individuals);
    // Drawn even when the lengths are to differ, so changing equalLengths alters the later numbers
    // too.
    const std::size_t length = 1 + random() % 9;
    for (Individual& individual : result) {
        individual.resize(equalLengths ? length : 1 + random() % 9);
        for (std::uint8_t& byte : individual)
            byte = static_cast<std::uint8_t>("abc"[random() % 3]);
    }
    return result;
}

// The count of columns that differ, not divided by the length. It reads b at each index of a, so
// both must have the same length.
double hammingByDefinition(const Individual& a, const Individual& b) {
    double differences = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        differences += a[k] != b[k] ? 1 : 0;
    return differences;
}

// One minus the shared part of all distinct substrings of the two. ACGT has 10 and ACGA 9, with 13
// together, so 10 + 9 - 13 = 6 are shared and the distance is 1 - 6 / 13 = 0.538.
double jaccardByDefinition(const Individual& a, const Individual& b) {
    const auto ofA = reference::distinctSubstrings(a, diversity::SEPARATOR_BYTE);
    const auto ofB = reference::distinctSubstrings(b, diversity::SEPARATOR_BYTE);
    std::set<std::string> both = ofA;
    both.insert(ofB.begin(), ofB.end());
    // Two individuals without a substring count as equal, and the division by zero below is
    // avoided.
    if (both.empty())
        return 0;
    const auto shared = static_cast<double>(ofA.size() + ofB.size() - both.size());
    return 1.0 - shared / static_cast<double>(both.size());
}

// A distance, the lengths of the individuals it is measured on, and its definition.
struct TMatrixCase {
    const char* why;
    // Options that choose the distance. Empty for Hamming, which is what the program uses when
    // none is named.
    const char* distance;
    bool equalLengths;
    double (*definition)(const Individual&, const Individual&);
};

class Matrices : public MeasureProgram, public testing::WithParamInterface<TMatrixCase> {};

INSTANTIATE_TEST_SUITE_P(MeasureProgram, Matrices,
                         testing::Values(TMatrixCase{"Hamming", "", true, hammingByDefinition},
                                         TMatrixCase{"substring", "--distance substring", false,
                                                     jaccardByDefinition}),
                         support::NamedByWhy());

TEST_P(Matrices, MatchTheirDefinitions) {
    std::mt19937 random(5);
    const TMatrixCase& c = GetParam();
    const Population individuals = randomPopulation(random, 30, c.equalLengths);
    // FASTA ids are the names; one holds a comma and a quote, which CSV must quote.
    std::string content = fasta(individuals);
    // The blank after id2 belongs to the searched text, so id20 to id29 cannot match, and it is
    // put back to end the new name. The rest of the header is a comment and must not appear in the
    // matrix.
    content.replace(content.find(">id2 "), 5, ">x,\"y\" ");
    const std::string matrix = path("matrix.csv");
    // The population is written while the command line is being put together, so the file exists
    // before the program starts. Three threads share the work, and the result must not show it.
    const TRun result = run("--tsv --threads 3 --matrix '" + matrix + "' " + c.distance + " '" +
                            write("population.fa", content) + "'");
    EXPECT_EQ(result.status, 0) << c.distance << result.err;
    EXPECT_EQ(tsvRows(result.out).size(), 1u) << "the row is written beside the matrix";
    const std::vector<std::string> csv = split(readFile(matrix), '\n');
    // 30 rows and the header. Sizes are asserted before indexing here and for each row below.
    ASSERT_EQ(csv.size(), individuals.size() + 1) << c.distance;
    // The header's first cell is empty; each row starts with its record's name.
    const std::vector<std::string> names = csvFields(csv[0]);
    ASSERT_EQ(names.size(), individuals.size() + 1);
    EXPECT_EQ(names[0], "");
    EXPECT_EQ(names[1], "id1");
    EXPECT_EQ(names[2], "x,\"y\"");
    for (std::size_t i = 0; i < individuals.size(); ++i) {
        const std::vector<std::string> row = csvFields(csv[i + 1]);
        ASSERT_EQ(row.size(), individuals.size() + 1);
        EXPECT_EQ(row[0], names[i + 1]);
        // Every cell is checked, the diagonal and both halves included. ASSERT stops at the first
        // wrong one instead of printing up to 900. DOUBLE_EQ allows for the last bits, as the
        // definition may round in other steps than the program.
        for (std::size_t j = 0; j < individuals.size(); ++j)
            ASSERT_DOUBLE_EQ(number(row[j + 1]), c.definition(individuals[i], individuals[j]))
                << c.distance << " " << i << ", " << j;
    }
}

TEST_F(MeasureProgram, MatrixNamesLinesByTheirNumbers) {
    // The second line is empty: it gives no individual but is counted, so the names are 1, 3 and
    // 4. The third ends in CR LF, and its distance of 0 to the first shows that the CR is not part
    // of the individual.
    const std::string population = write("population.txt", "ab\n\nab\r\nba\n");
    const TRun result = run("--matrix '" + path("m.csv") + "' '" + population + "'");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(path("m.csv")), ",1,3,4\n1,0,0,2\n3,0,0,2\n4,2,2,0\n");
}

TEST_F(MeasureProgram, RefusedMatricesGiveAnErrorAndNoRow) {
    std::string many;
    // One individual more than the Hamming matrix accepts, each taking two bytes with its line
    // end.
    for (int i = 0; i < 20'001; ++i)
        many += "a\n";
    const std::string unequal = write("unequal.fa", ">p\nab\n>q\nabc\n");
    const std::string tooMany = write("many.txt", many);
    // The first 2 x 5001 bytes are 5001 whole lines, one above the lower limit of the substring
    // distance.
    const std::string tooManyForSubstring = write("many-substring.txt", many.substr(0, 2 * 5'001));
    struct Case {
        std::string file, distance, message;
    };
    const Case cases[] = {
        {unequal, "",
         "--distance hamming needs individuals of one length: 'q' has length 3 where 'p' has 2; "
         "--distance substring takes any lengths"},
        {tooMany, "",
         "a --distance hamming matrix is refused above 20000 individuals; this population has "
         "20001"},
        {tooManyForSubstring, "--distance substring",
         "a --distance substring matrix is refused above 5000 individuals; this population has "
         "5001"},
    };
    for (const Case& c : cases) {
        const TRun result =
            run("--matrix '" + path("m.csv") + "' " + c.distance + " '" + c.file + "'");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "parvex-measure: " + c.file + ": " + c.message + "\n");
        EXPECT_EQ(result.out, "");
        // A refusal must come before the matrix file is created, so not even an empty one may
        // exist.
        EXPECT_FALSE(fs::exists(path("m.csv")));
    }

    const std::string population = write("population.txt", "ab\nba\n");
    const std::string nowhere = path("no-such-directory/m.csv");
    const TRun result = run("--matrix '" + nowhere + "' '" + population + "'");
    EXPECT_EQ(result.status, 2);
    // Names the input as well as the matrix path, as the failure belongs to that input. Its row is
    // held back too.
    EXPECT_EQ(result.err, "parvex-measure: " + population + ": cannot write " + nowhere +
                              ": No such file or directory\n");
    EXPECT_EQ(result.out, "");
}

TEST_F(MeasureProgram, BadInputGivesOneLineAndNoRow) {
    // Two records, so that cutting the stream below breaks it after the first one and the message
    // can name record 2.
    const std::string gzipped = writeGzip("whole.gz", fasta(population({"ACGTACGT", "TTTT"})));
    const std::string compressed = readFile(gzipped);
    fs::create_directory(path("directory"));
    // why only labels a failure. message is what follows the file's path on the one line of
    // standard error.
    struct Case {
        const char* why;
        std::string file;
        std::string options;
        std::string message;
    };
    // A gzip stream ends in 8 bytes of checksum and length, so cutting 12 also takes the last of
    // the compressed data. The corrupt file keeps the 10-byte gzip header and goes on with 'x',
    // 0x78, whose low bits announce a stored block. Its length and the complement after it are
    // then both 0x7878, which do not match, and that is zlib's message.
    const Case cases[] = {
        {"missing", path("missing"), "", "cannot open: No such file or directory"},
        {"directory", path("directory"), "", "is a directory"},
        {"truncated gzip", write("cut.gz", compressed.substr(0, compressed.size() - 12)), "",
         "record 2 (id2): truncated gzip stream"},
        {"corrupt gzip", write("corrupt.gz", compressed.substr(0, 10) + std::string(40, 'x')), "",
         "line 1: cannot read: invalid stored block lengths"},
        {"quality shorter than sequence", write("short.fq", "@r1\nAC\n+\nII\n@r2\nACGT\n+\nIII\n"),
         "", "record 2 (r2): its quality line is missing or not as long as its sequence"},
        {"no quality", write("noquality.fq", "@r1\nACGT\n+\nIIII\n@r2\nACGT\n@r3\nAC\n"), "",
         "record 2 (r2): no '+' line and quality"},
        {"quality in FASTA", write("quality.fa", ">r1\nAC\n+\nII\n"), "",
         "record 1 (r1): a FASTQ quality section in FASTA"},
        {"lines read as FASTA", write("lines.txt", "ACGT\n"), "--format-in fasta",
         "not FASTA: it starts with 'A' where a record starts with '>'"},
        {"FASTA read as FASTQ", write("records.fa", ">r\nACGT\n"), "--format-in fastq",
         "not FASTQ: it starts with '>' where a record starts with '@'"},
        {"empty", write("empty", ""), "", "no individuals"},
        {"blank lines only", write("blank", "\n \r\n\t\n"), "", "no individuals"},
        {"empty gzip", writeGzip("empty.gz", ""), "", "no individuals"},
    };
    for (const Case& c : cases) {
        // The output format must not matter. For --tsv this also means that no header line is
        // written when no row follows.
        for (const char* format : {"", "--json", "--tsv"}) {
            const TRun result = run(std::string(format) + " " + c.options + " '" + c.file + "'");
            EXPECT_EQ(result.status, 2) << c.why;
            EXPECT_EQ(result.err, "parvex-measure: " + c.file + ": " + c.message + "\n") << c.why;
            EXPECT_EQ(result.out, "") << c.why;
        }
    }
}

// An individual that does not fit in the memory allowed: an error, not a crash.
TEST_F(MeasureProgram, PopulationTooLargeForMemoryIsAnError) {
    // A sanitizer reserves far more address space than the limit set below, so the program could
    // not even start under it.
    if (PARVEX_SANITIZED)
        GTEST_SKIP() << "the sanitizers need more address space than the test allows";
    // 150 MB of one letter, which gzip shrinks to a small file, so the size shows only while it is
    // being read.
    const std::string huge(150'000'000, 'A');
    // The same individual as a plain line and as a FASTA record, since both ways of reading have
    // to report the lack of memory.
    for (const auto& [name, content] :
         {std::pair{"huge.txt.gz", huge + "\n"}, std::pair{"huge.fa.gz", ">x\n" + huge + "\n"}}) {
        const std::string file = writeGzip(name, content);
        // ulimit -v counts in units of 1024 bytes, so the program gets about 205 MB of address
        // space. The individual alone takes 150 MB, which leaves too little for the rest. The
        // limit holds only for the shell that starts this run.
        const TRun result = run("'" + file + "'", "/dev/null", "ulimit -v 200000; ");
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_EQ(result.err, "parvex-measure: " + file + ": too large for memory\n") << name;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(MeasureProgram, HelpVersionAndUsageErrors) {
    const TRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    // Single phrases are looked for and not the whole text, so other parts of the help can change
    // freely. The phrases that span a line break also fix where the help wraps.
    EXPECT_NE(help.out.find("no case folding"), std::string::npos);
    EXPECT_NE(help.out.find("In lines, every byte but\nthe line end belongs to the individual, "
                            "blanks and tabs included"),
              std::string::npos);
    EXPECT_NE(help.out.find("Examples:\n  parvex-measure population.fa"), std::string::npos);
    const TRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "parvex-measure 1.0\n");

    const std::string file = write("p", "ab\n");
    // A valid file is added to each command line, so only the arguments can be at fault. The last
    // case thus names three inputs with one --matrix, and --distance substring stands without the
    // --matrix it belongs to.
    for (const std::string& arguments :
         std::vector<std::string>{"--tsv --json", "--format-in fasto", "--distance substring",
                                  "--threads -1", "--threads 1025", "--no-such-option",
                                  "--matrix m.csv '" + file + "' '" + file + "'"}) {
        const TRun result = run(arguments + " '" + file + "'");
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
        // Only asks for some message, since the wording differs from one error to the next.
        EXPECT_NE(result.err, "") << arguments;
    }
}

} // namespace
