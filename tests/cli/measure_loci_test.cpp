// parvex-measure --loci run end to end: the mean entropy of the columns and the distinct
// individuals of byte and gene-token files, against their definitions.

#include "program_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::uint64_t>>;

// The mean over the columns of -sum p log2 p, and the different rows.
double meanEntropy(const Rows& rows, std::size_t first, std::size_t last) {
    // The columns run from first up to but not including last, so the division at the end needs
    // last above first, and every row must be at least last values long.
    double sum = 0;
    for (std::size_t column = first; column < last; ++column) {
        std::map<std::uint64_t, double> counts;
        for (const auto& row : rows)
            ++counts[row[column]];
        // A value enters the map only when a row holds it, so p is above 0 and log2 is finite. A
        // column split 30 to 30 over 60 rows adds 0.5 twice, which is 1 bit.
        for (const auto& [value, count] : counts) {
            const double p = count / static_cast<double>(rows.size());
            sum -= p * std::log2(p);
        }
    }
    return sum / static_cast<double>(last - first);
}

std::size_t distinct(const Rows& rows, std::size_t first, std::size_t last) {
    // The set holds slices, not whole rows, so two rows that differ only outside the columns asked
    // for count as one individual.
    std::set<std::vector<std::uint64_t>> seen;
    for (const auto& row : rows)
        seen.emplace(row.begin() + static_cast<std::ptrdiff_t>(first),
                     row.begin() + static_cast<std::ptrdiff_t>(last));
    return seen.size();
}

// Copies of a few parents with a mutation now and then, values drawn below `values`.
Rows randomRows(std::size_t count, std::size_t length, std::uint64_t values, std::mt19937& random) {
    // The raw output of mt19937 is fixed by the standard, so with the remainder taken here a seed
    // gives the same rows on any platform, which a standard distribution would not promise.
    Rows parents(5, std::vector<std::uint64_t>(length));
    for (auto& parent : parents)
        for (auto& value : parent)
            value = random() % values;
    Rows rows;
    for (std::size_t i = 0; i < count; ++i) {
        rows.push_back(parents[random() % parents.size()]);
        // The drawn value can equal the one it replaces, so a mutated row may still be a copy of
        // its parent.
        if (random() % 2 == 0)
            rows.back()[random() % length] = random() % values;
    }
    return rows;
}

class MeasureLoci : public program_run::MeasureProgram {
protected:
    // The TSV rows of the program run on `file` with `options`, after checking that it worked.
    std::vector<std::map<std::string, std::string>> rowsOf(const std::string& options,
                                                           const std::string& file) {
        const program_run::TRun result = run("--tsv --loci " + options + " '" + file + "'");
        // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. After a
        // failed run the callers' at() throws if no row came back.
        EXPECT_EQ(result.status, 0) << result.err;
        return program_run::tsvRows(result.out);
    }

    void expectLociValues(const std::map<std::string, std::string>& row, const Rows& rows,
                          std::size_t first, std::size_t last, const std::string& why) {
        // The tolerance is absolute near an entropy of 0 and grows with larger ones. The count of
        // individuals is whole, so its text must match exactly.
        const double expected = meanEntropy(rows, first, last);
        EXPECT_NEAR(std::stod(row.at("mean_locus_entropy")), expected, 1e-12 * (1 + expected))
            << why;
        EXPECT_EQ(row.at("distinct_individuals"), std::to_string(distinct(rows, first, last)))
            << why;
    }
};

TEST_F(MeasureLoci, BytesAndGenesOfAnyAlphabetMatchTheDefinitions) {
    std::mt19937 random(17);
    // Lines of letters: bytes.
    const Rows letters = randomRows(60, 30, 4, random);
    std::string text;
    for (const auto& row : letters) {
        for (const auto value : row)
            text += static_cast<char>('A' + value);
        text += '\n';
    }
    expectLociValues(rowsOf("", write("letters.txt", text)).at(0), letters, 0, 30, "letters");
    // Genes of 1,000 values: more tokens than bytes hold.
    for (const std::uint64_t values : {std::uint64_t{7}, std::uint64_t{1'000}}) {
        const Rows genes = randomRows(400, 25, values, random);
        // Multiplying by 13 spreads the tokens out, up to 12987 for the value 999, but keeps
        // different values different, so neither the entropy nor the count of individuals changes.
        std::string tokens;
        for (const auto& row : genes) {
            for (const auto value : row)
                tokens += std::to_string(value * 13) + ' ';
            tokens += '\n';
        }
        const auto rows = rowsOf("--format-in tokens", write("genes.txt", tokens));
        expectLociValues(rows.at(0), genes, 0, 25, std::to_string(values) + " values");
    }
}

TEST_F(MeasureLoci, EachWindowHasTheValuesOfItsColumns) {
    std::mt19937 random(18);
    const Rows rows = randomRows(40, 10, 3, random);
    std::string fasta;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        fasta += ">r" + std::to_string(i) + "\n";
        for (const auto value : rows[i])
            fasta += "ACG"[value];
        fasta += '\n';
    }
    const auto windows = rowsOf("--window 4 --step 3", write("aligned.fa", fasta));
    ASSERT_EQ(windows.size(), 4u); // columns 1-4, 4-7, 7-10 and 10, cut short
    // Window w covers columns 3w up to 3w + 4, counted from 0 and cut at 10. The last one, w = 3,
    // is column 9 alone.
    for (std::size_t w = 0; w < windows.size(); ++w)
        expectLociValues(windows[w], rows, 3 * w, std::min<std::size_t>(10, 3 * w + 4),
                         "window " + std::to_string(w + 1));
}

TEST_F(MeasureLoci, LengthsThatDifferLeaveOnlyTheEntropyNotDefined) {
    // Columns do not line up when lengths differ, but whole individuals can still be compared:
    // ACGT occurs twice and ACG once, which makes 2.
    const auto rows = rowsOf("", write("ragged.txt", "ACGT\nACG\nACGT\n"));
    EXPECT_EQ(rows.at(0).at("mean_locus_entropy"), "NA");
    EXPECT_EQ(rows.at(0).at("distinct_individuals"), "2");
}

} // namespace
