// Runs the real parvex-measure on alignments with missing data and mixed case: the --popgen
// statistics, --missing and --dna, and the rows of --window.

#include "diversity/diversity.h"
#include "diversity/polymorphism.h"
#include "program_run.h"
#include "support/population.h"
#include "support/random_alignment.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using diversity::Population;
using program_run::tsvRows;
using support::PrintTo;
using TRow = std::map<std::string, std::string>;

// Records are named s1, s2 and so on, counting from 1, and the bytes go out unchanged, so the
// program meets the same mixed case and missing characters as the library does.
std::string fasta(const Population& population) {
    std::string out;
    for (std::size_t i = 0; i < population.size(); ++i)
        out += ">s" + std::to_string(i + 1) + "\n" +
               std::string(population[i].begin(), population[i].end()) + "\n";
    return out;
}

using support::population;

// A random alignment in mixed case, with gaps, N and ? in places, its common values bases.
Population randomAlignment(std::mt19937& random, std::size_t n, std::size_t length) {
    return support::randomAlignment(random, n, length, std::string("ACGTacgtN-?"),
                                    {.commonAmongFirst = 4, .ownOneIn = 4});
}

struct TTsvRun : program_run::TRun {
    std::vector<TRow> rows;
};

class AlignmentProgram : public program_run::MeasureProgram {
protected:
    // Runs the program and reads its rows when it wrote TSV.
    TTsvRun run(const std::string& arguments) const {
        // The qualified name reaches the base fixture's run, which this one hides; an unqualified
        // call would recurse without end.
        TTsvRun result{MeasureProgram::run(arguments), {}};
        // Help text or an empty output does not start with this header, so its rows stay empty.
        // Tests therefore check the status or the number of rows before they index one.
        if (result.out.starts_with("file\t"))
            result.rows = tsvRows(result.out);
        return result;
    }
};

// The ten names are those expectPolymorphism compares; UnequalLengths uses them to check that the
// whole set turns to NA together. A new statistic belongs in both places.
const char* const POLYMORPHISM_COLUMNS[] = {"columns",
                                            "complete_sites",
                                            "pi",
                                            "mean_pairwise_differences",
                                            "mean_pairwise_differences_complete",
                                            "segregating_sites",
                                            "theta_watterson",
                                            "tajimas_d",
                                            "haplotypes",
                                            "haplotype_diversity"};

std::string field(std::optional<double> value) {
    if (!value)
        return "NA";
    std::ostringstream out;
    // 17 significant digits are enough to tell any two doubles apart, so a failure message shows
    // even a difference in the last bit.
    out.precision(17);
    out << *value;
    return out.str();
}

// The statistics in a row, as numbers that read back exactly, beside the library's.
void expectPolymorphism(const TRow& row, const diversity::TPolymorphism& expected,
                        const std::string& why) {
    const auto count = [](std::optional<std::int64_t> value) {
        return value ? std::to_string(*value) : std::string("NA");
    };
    // The comparison is exact, with no tolerance, so the program has to print enough digits for
    // strtod to give back the very same double. row.at throws when a column is absent, which fails
    // the test too.
    const auto same = [&](const char* column, std::optional<double> value) {
        if (!value)
            EXPECT_EQ(row.at(column), "NA") << why << ": " << column;
        else
            EXPECT_EQ(std::strtod(row.at(column).c_str(), nullptr), *value)
                << why << ": " << column << " " << field(value);
    };
    EXPECT_EQ(row.at("columns"), count(expected.sites)) << why;
    EXPECT_EQ(row.at("complete_sites"), count(expected.completeSites)) << why;
    EXPECT_EQ(row.at("segregating_sites"), count(expected.segregatingSites)) << why;
    EXPECT_EQ(row.at("haplotypes"), count(expected.haplotypes)) << why;
    same("pi", expected.pi);
    same("mean_pairwise_differences", expected.meanPairwiseDifferences);
    same("mean_pairwise_differences_complete", expected.meanPairwiseDifferencesComplete);
    same("theta_watterson", expected.thetaWatterson);
    same("tajimas_d", expected.tajimasD);
    same("haplotype_diversity", expected.haplotypeDiversity);
}

TEST_F(AlignmentProgram, DnaReadsOneHaplotypeInMixedCaseWithGapsAsOne) {
    // Folded to upper case, the rows differ from ACGTACGT only where they hold a gap, N or ?.
    // Those fall in columns 1, 3, 4, 5, 6 and 8, so only columns 2 and 7 are complete, and no pair
    // of individuals differs at a column where both have a base.
    const Population one =
        population({"ACGTACGT", "acgtacgt", "AC--ACGT", "ACGTNNGT", "?CGTacg?", "ACgtACGT"});
    const std::string file = write("one.fa", fasta(one));
    const TTsvRun asBytes = run("--tsv --pi --popgen '" + file + "'");
    const TTsvRun dna = run("--tsv --pi --popgen --dna '" + file + "'");
    ASSERT_EQ(asBytes.status, 0) << asBytes.err;
    ASSERT_EQ(dna.status, 0) << dna.err;
    ASSERT_EQ(dna.rows.size(), 1u);
    const TRow& row = dna.rows[0];
    EXPECT_EQ(row.at("pi"), "0");
    EXPECT_EQ(row.at("segregating_sites"), "0");
    EXPECT_EQ(row.at("haplotypes"), "1");
    EXPECT_EQ(row.at("haplotype_diversity"), "0");
    // Tajima's D divides by a standard deviation that is zero without segregating sites, so it is
    // undefined here, not 0.
    EXPECT_EQ(row.at("tajimas_d"), "NA");
    // Read as plain bytes, the same file does show differences, which proves that the zeros above
    // come from --dna and not from identical input.
    EXPECT_NE(asBytes.rows.at(0).at("pi"), "0");

    // Folding reaches the default columns; the missing bytes cut the substrings but the
    // nucleotide values still compare them.
    Population folded = one;
    diversity::foldCase(folded);
    // Both nucleotide values have to be taken before cutAtMissing changes the folded copy, because
    // they are expected from the uncut rows.
    EXPECT_EQ(std::strtod(row.at("nucleotide_diversity").c_str(), nullptr),
              *diversity::nucleotideDiversity(folded));
    EXPECT_EQ(std::strtod(row.at("nucleotide_diversity_per_pair").c_str(), nullptr),
              *diversity::nucleotideDiversityPerPair(folded));
    diversity::cutAtMissing(folded, diversity::alignmentReading({}, true));
    EXPECT_EQ(std::strtod(row.at("substring_diversity").c_str(), nullptr),
              diversity::substringDiversity(folded));
}

// How the program is told to read the alignments, and the missing bytes that means.
struct TReading {
    const char* why;
    // One reading told twice: `option` goes to the program and `missing` to the library, so the
    // two must agree. --dna leaves `missing` empty because the test passes that choice to
    // alignmentReading as a flag.
    std::string option, missing;
};

class Readings : public AlignmentProgram, public testing::WithParamInterface<TReading> {};

INSTANTIATE_TEST_SUITE_P(AlignmentProgram, Readings,
                         testing::Values(TReading{"dna", "--dna", ""},
                                         TReading{"missing gaps question marks and N",
                                                  "--missing '-?N'", "-?N"},
                                         TReading{"every byte", "", ""}),
                         support::NamedByWhy());

TEST_P(Readings, GiveTheLibrarysStatisticsOfRandomAlignments) {
    std::mt19937 random(1313);
    const std::string& option = GetParam().option;
    const std::string& missing = GetParam().missing;
    std::string files;
    std::vector<Population> alignments;
    for (int i = 0; i < 6; ++i) {
        // Sizes run from 2 to 11 individuals and from 1 to 60 columns, so there is at least one
        // pair and one column to compare.
        alignments.push_back(randomAlignment(random, 2 + random() % 10, 1 + random() % 60));
        const std::string name = std::to_string(i) + ".fa";
        files += " '";
        files += write(name, fasta(alignments.back()));
        files += "'";
    }
    const TTsvRun result = run("--tsv --popgen " + option + files);
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.rows.size(), alignments.size()) << result.out;
    const auto reading = diversity::alignmentReading(
        {reinterpret_cast<const std::uint8_t*>(missing.data()), missing.size()}, option == "--dna");
    for (std::size_t i = 0; i < alignments.size(); ++i) {
        // The program folds case itself while reading the file, but the library's caller has to do
        // it before polymorphism. Folding works in place, hence the copy.
        Population alignment = alignments[i];
        if (reading.foldCase)
            diversity::foldCase(alignment);
        expectPolymorphism(result.rows[i], diversity::polymorphism(alignment, reading),
                           option + " file " + std::to_string(i));
    }
}

// A window's size and step.
struct TWindowing {
    const char* why;
    std::size_t size, step;
};

class Windowings : public AlignmentProgram, public testing::WithParamInterface<TWindowing> {};

// With 23 columns, 5 by 5 gives five windows, the last cut to 21-23. Step 3 gives eight, and the
// last, 22-23, is there although 19-23 already reached the end. Size 30 gives the single window
// 1-23. Size 4 with step 9 gives 1-4, 10-13 and 19-22, which leaves column 23 in no window.
INSTANTIATE_TEST_SUITE_P(AlignmentProgram, Windowings,
                         testing::Values(TWindowing{"5 by 5", 5, 5},
                                         TWindowing{"5 overlapping by 3", 5, 3},
                                         TWindowing{"one longer than the alignment", 30, 30},
                                         TWindowing{"4 with gaps between", 4, 9}),
                         support::NamedByWhy());

// Each window's row is what the program gives for a file holding just the window's columns.
TEST_P(Windowings, AreTheirSlicesMeasuredAlone) {
    std::mt19937 random(99);
    const Population alignment = randomAlignment(random, 7, 23);
    const std::string file = write("alignment.fa", fasta(alignment));
    const std::string columns = "--tsv --pi --counts --popgen --dna ";
    const std::size_t size = GetParam().size;
    const std::size_t step = GetParam().step;
    const std::string why = "--window " + std::to_string(size) + " --step " + std::to_string(step);
    const TTsvRun windows = run(columns + why + " '" + file + "'");
    ASSERT_EQ(windows.status, 0) << windows.err;
    std::size_t start = 1;
    for (const TRow& row : windows.rows) {
        const std::size_t end = std::min(start + size - 1, alignment.front().size());
        EXPECT_EQ(row.at("file"), file) << why;
        EXPECT_EQ(row.at("window_start"), std::to_string(start)) << why;
        EXPECT_EQ(row.at("window_end"), std::to_string(end)) << why;
        // Windows count columns from 1 and include both ends, in the program's rows and in
        // columnsOf alike. The casts are needed because braces do not allow narrowing from size_t.
        const std::string slice = write(
            "slice.fa", fasta(diversity::columnsOf(alignment, {static_cast<std::int64_t>(start),
                                                               static_cast<std::int64_t>(end)})));
        TTsvRun alone = run(columns + "'" + slice + "'");
        ASSERT_EQ(alone.rows.size(), 1u) << alone.err;
        // The slice's own run knows neither the original file name nor a window, so these three
        // fields are filled in. Comparing whole maps then also catches a column that only one of
        // the two runs has.
        TRow expected = alone.rows[0];
        expected["file"] = file;
        expected["window_start"] = row.at("window_start");
        expected["window_end"] = row.at("window_end");
        EXPECT_EQ(row, expected) << why;
        start += step;
    }
    // The loop checks only the rows that came, so missing windows show up here. A window starts at
    // 1, 1 + step and so on up to the last column: for 23 columns and step 3, 22 / 3 + 1 = 8.
    EXPECT_EQ(windows.rows.size(), (alignment.front().size() - 1) / step + 1) << why;
}

TEST_F(AlignmentProgram, UnequalLengths) {
    const std::string ragged = write("ragged.txt", "ACGT\nACG\nACGTT\n");
    const std::string aligned = write("aligned.txt", "ACGT\nACGA\n");

    const TTsvRun statistics = run("--tsv --popgen '" + ragged + "'");
    EXPECT_EQ(statistics.status, 0) << statistics.err;
    ASSERT_EQ(statistics.rows.size(), 1u);
    for (const char* column : POLYMORPHISM_COLUMNS)
        EXPECT_EQ(statistics.rows[0].at(column), "NA") << column;

    // A file that cannot be windowed does not stop the next one: the aligned file still gets its
    // rows, while the status reports the failure. No --step is given, so the two windows over four
    // columns also show that the step defaults to the window's size.
    const TTsvRun windows = run("--tsv --window 2 '" + ragged + "' '" + aligned + "'");
    EXPECT_EQ(windows.status, 2);
    EXPECT_EQ(windows.err, "parvex-measure: " + ragged +
                               ": windows need aligned individuals of one length; their lengths "
                               "run from 3 to 5\n");
    ASSERT_EQ(windows.rows.size(), 2u) << "the aligned file's two windows";
    EXPECT_EQ(windows.rows[0].at("file"), aligned);

    // Two records without sequence have equal lengths, both 0, so this reaches a different refusal
    // from the ragged file's.
    const TTsvRun empty = run("--window 2 '" + write("empty.fa", ">a\n>b\n") + "'");
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("windows need alignment columns"), std::string::npos) << empty.err;
}

TEST_F(AlignmentProgram, OptionErrorsAndHelp) {
    const std::string file = write("a.txt", "ACGT\n");
    for (const char* wrong : {"--window 0", "--window -3", "--step 2", "--window 2 --step 0"}) {
        const TTsvRun result = run(std::string(wrong) + " '" + file + "'");
        EXPECT_EQ(result.status, 2) << wrong;
        EXPECT_TRUE(result.rows.empty() && result.out.empty()) << wrong;
        EXPECT_FALSE(result.err.empty()) << wrong;
    }
    const TTsvRun help = run("--help");
    for (const char* phrase :
         {"--missing CHARS", "--dna", "--popgen", "--window W", "--step S", "S / (L x N^2)",
          "S / (W x N^2)", "pairwise deletion", "missing ones included"})
        EXPECT_NE(help.out.find(phrase), std::string::npos) << phrase;
}

} // namespace
