/*
 * Checks that measuring an alignment window by window gives, for each window, the row that its
 * columns give when cut out and measured on their own. Rows reach the tests through a callback
 * that collects them in order, and each is compared field by field with one built from
 * diversity::columnsOf and measure::measurePopulation. Random byte and symbol alignments cover
 * single populations. A fixed layout then covers comparisons, where the position of a row tells
 * which window, population or pair it belongs to.
 */
#include "measurement/AlignmentWindows.h"
#include "measurement/Comparison.h"
#include "measurement/Measurement.h"
#include "support/random_alignment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using diversity::Population;
using diversity::SymbolPopulation;
using diversity::TWindow;
using diversity::TWindowLayout;
using measure::TRow;

// Doubles equal to the bit, NaN included: the rows of windows must not merely be close.
std::optional<std::uint64_t> bits(std::optional<double> value) {
    // An absent value stays absent, so it matches nothing but another absent one. Comparing bits
    // lets two identical NaNs match, which == would refuse, and tells 0.0 from -0.0.
    return value ? std::optional(std::bit_cast<std::uint64_t>(*value)) : std::nullopt;
}

// The population's name and the pair are left out, since a population measured alone has no such
// labels to compare; the comparison test checks them itself.
void expectSameRow(const TRow& row, const TRow& expected, const std::string& why) {
    EXPECT_EQ(row.window, expected.window) << why;
    EXPECT_EQ(row.individuals, expected.individuals) << why;
    EXPECT_EQ(row.shortest, expected.shortest) << why;
    EXPECT_EQ(row.longest, expected.longest) << why;
    EXPECT_EQ(bits(row.substringDiversity), bits(expected.substringDiversity)) << why;
    EXPECT_EQ(bits(row.nucleotideDiversity), bits(expected.nucleotideDiversity)) << why;
    EXPECT_EQ(bits(row.nucleotideDiversityPerPair), bits(expected.nucleotideDiversityPerPair))
        << why;
    EXPECT_EQ(row.counts, expected.counts) << why;
    EXPECT_EQ(row.sums, expected.sums) << why;
    EXPECT_EQ(row.columns, expected.columns) << why;
    EXPECT_EQ(bits(row.meanPairwiseDifferences), bits(expected.meanPairwiseDifferences)) << why;
    EXPECT_EQ(bits(row.meanPairwiseDifferencesComplete),
              bits(expected.meanPairwiseDifferencesComplete))
        << why;
    EXPECT_EQ(row.haplotypes, expected.haplotypes) << why;
    EXPECT_EQ(bits(row.haplotypeDiversity), bits(expected.haplotypeDiversity)) << why;
    EXPECT_EQ(bits(row.meanLocusEntropy), bits(expected.meanLocusEntropy)) << why;
    EXPECT_EQ(row.distinctIndividuals, expected.distinctIndividuals) << why;
}

// Turns on the optional measures, so that the fields compared in expectSameRow are put to the test
// and do not merely match as empty on both sides.
measure::TMeasureOptions everything(const support::TRandomReading& reading) {
    measure::TMeasureOptions options;
    options.perPair = true;
    options.polymorphism = true;
    options.loci = true;
    options.reading = diversity::alignmentReading(
        {reinterpret_cast<const std::uint8_t*>(reading.missing.data()), reading.missing.size()},
        reading.dna);
    options.threads = 1;
    return options;
}

template <class Individuals>
std::vector<TRow> windowRows(const Individuals& population, const TWindowLayout& layout,
                             const measure::TMeasureOptions& options) {
    std::vector<TRow> rows;
    measure::TRowOutput output;
    // The callback copies each row into a local vector, so the rows must have been delivered by
    // the time measureWindows returns.
    output.row = [&](const TRow& row) { rows.push_back(row); };
    measure::measureWindows(population, layout, options, output);
    return rows;
}

// Each window's row from the sums of its columns is the row of its columns measured alone,
// on random alignments longer than a block of counted columns, windows overlapping or not.
template <class Individuals>
void expectWindowsMeasuredAlone(const Individuals& population, std::size_t size, std::size_t step,
                                const measure::TMeasureOptions& options, const std::string& why) {
    // Needs at least one individual; the first one's length stands for the whole alignment.
    const auto length = static_cast<std::int64_t>(population.front().size());
    const TWindowLayout layout = TWindowLayout::columns(size, step);
    // Windows count columns from 1 and include both ends, so the full range is 1 to length.
    const std::vector<TWindow> windows = diversity::windowsIn(layout, {1, length});
    const std::vector<TRow> rows = windowRows(population, layout, options);
    // Must stop here on a mismatch, since the loop indexes both vectors by the same number. It
    // leaves this helper but not the test that called it.
    ASSERT_EQ(rows.size(), windows.size()) << why;
    for (std::size_t w = 0; w < rows.size(); ++w) {
        TRow expected =
            measure::measurePopulation(diversity::columnsOf(population, windows[w]), options);
        // The cut columns carry no memory of where they came from, so the window is filled in by
        // hand before the rows are compared.
        expected.window = windows[w];
        expectSameRow(rows[w], expected, why + ", window " + std::to_string(w));
    }
}

TEST(AlignmentWindows, AreTheirColumnsMeasuredAlone) {
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        const support::TRandomReading& reading =
            support::RANDOM_READINGS[round % std::size(support::RANDOM_READINGS)];
        const std::string& alphabet =
            support::MIXED_ALPHABETS[round % std::size(support::MIXED_ALPHABETS)];
        // Rounds 0, 8, 16, 24 and 32 may draw up to 5000 columns, to go past a block of counted
        // columns; the others stay at 70 or fewer, which keeps the test quick.
        const std::size_t length = 1 + random() % (round % 8 == 0 ? 5000 : 70);
        const std::size_t size = 1 + random() % (round % 8 == 0 ? 3000 : 20);
        // The step is drawn apart from the size, so windows may overlap or leave gaps: size 5 with
        // step 25 gives columns 1 to 5, then 26 to 30.
        const std::size_t step = 1 + random() % (round % 8 == 0 ? 2500 : 25);
        Population population =
            support::randomAlignment(random, 2 + random() % 9, length, alphabet);
        const measure::TMeasureOptions options = everything(reading);
        // Both the windows and the columns measured alone come from this one population, so
        // folding it here keeps the two sides alike.
        if (options.reading.foldCase)
            diversity::foldCase(population);
        expectWindowsMeasuredAlone(population, size, step, options,
                                   support::roundName(round, reading) + ", " +
                                       std::to_string(length) + " columns in windows of " +
                                       std::to_string(size) + " every " + std::to_string(step));
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(AlignmentWindows, OfSymbolsAreTheirColumnsMeasuredAlone) {
    std::mt19937 random(23);
    const std::vector<diversity::Symbol> values = {1, 2, 300, 70000, 1ull << 40};
    for (int round = 0; round < 12; ++round) {
        // At least one column, so that the range from 1 to the length is never empty.
        const std::size_t length = 1 + random() % 60;
        const SymbolPopulation population =
            support::randomAlignment(random, 1 + random() % 8, length, values);
        expectWindowsMeasuredAlone(population, 1 + random() % 15, 1 + random() % 15, everything({}),
                                   "round " + std::to_string(round));
        if (testing::Test::HasFailure())
            return;
    }
}

// The rows of a comparison window by window: each population's as its windows alone give it,
// then each pair's, in the order of the populations; and the pairs' alone when asked.
TEST(ComparisonWindows, GivePopulationsThenPairsInEachWindow) {
    std::mt19937 random(5);
    // The alphabet below holds both symbols of this reading's missing set, so the populations can
    // have gaps of either kind.
    const measure::TMeasureOptions options = everything({"-N", false});
    std::vector<measure::TNamedPopulation> populations;
    for (const char* name : {"a", "b", "c"})
        populations.push_back({name, support::randomAlignment(random, 4, 31, "ACGN-"), {}});
    measure::TComparing comparing;
    comparing.windows = TWindowLayout::columns(10, 7);
    std::vector<TRow> rows;
    measure::TRowOutput output;
    output.row = [&](const TRow& row) { rows.push_back(row); };
    measure::measureComparison(populations, options, comparing, output);

    // Windows start every 7 columns from 1 while the start is within the 31 columns. The one
    // starting at 29 would end at 38, so it is cut to 31.
    const std::vector<TWindow> windows = {{1, 10}, {8, 17}, {15, 24}, {22, 31}, {29, 31}};
    // Six rows a window: the three populations, then the pairs a-b, a-c and b-c. That makes 30
    // rows, and the indices below rest on this count.
    ASSERT_EQ(rows.size(), windows.size() * 6);
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const auto population = [&](std::size_t p) {
            return diversity::columnsOf(populations[p].individuals, windows[w]);
        };
        for (std::size_t p = 0; p < 3; ++p) {
            TRow expected = measure::measurePopulation(population(p), options);
            expected.window = windows[w];
            // Row 6 * w + p holds population p of window w: for window 2 and population 1, row 13.
            expectSameRow(rows[6 * w + p], expected, "window " + std::to_string(w));
            EXPECT_EQ(rows[6 * w + p].population, populations[p].name);
        }
        // Pairs follow the three population rows, so in window 1 they are rows 9, 10 and 11. The
        // inner loop moves r along with b, in step with the order of the pairs.
        std::size_t r = 6 * w + 3;
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t b = a + 1; b < 3; ++b, ++r) {
                // Checked before the pair is read, as reading an empty optional is undefined.
                ASSERT_TRUE(rows[r].pair.has_value());
                EXPECT_EQ(rows[r].window, windows[w]);
                EXPECT_EQ(rows[r].pair->first, populations[a].name);
                EXPECT_EQ(rows[r].pair->second, populations[b].name);
                EXPECT_EQ(rows[r].pair->divergence,
                          measure::divergenceOf(population(a), population(b), options));
            }
    }

    comparing.populationRows = false;
    std::vector<TRow> pairs;
    // A new callback and vector keep the earlier rows intact, since they are the reference for
    // this second run.
    output.row = [&](const TRow& row) { pairs.push_back(row); };
    measure::measureComparison(populations, options, comparing, output);
    ASSERT_EQ(pairs.size(), windows.size() * 3);
    // With three rows a window, r / 3 is the window and r % 3 the pair. Row 7 is the second pair
    // of window 2, which was row 6 * 2 + 3 + 1 = 16 of the full output.
    for (std::size_t r = 0; r < pairs.size(); ++r)
        EXPECT_EQ(pairs[r].pair->divergence, rows[6 * (r / 3) + 3 + r % 3].pair->divergence);
}

} // namespace
