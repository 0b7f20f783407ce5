/*
 * Checks that a row read through the statistics table reports the same polymorphism values as a
 * direct call of diversity::polymorphism. Random alignments, of bytes and then of wider symbols,
 * go through measure::measurePopulation on one side and the direct call on the other, both under
 * the same reading. The shared helper looks up each column by its key, turns the reference into
 * the table's value type and compares the two, doubles also by their bits. The generators have
 * fixed seeds, so a failing round comes back on the next run.
 */
#include "diversity/polymorphism.h"
#include "measurement/Measurement.h"
#include "measurement/Statistics.h"
#include "support/random_alignment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using diversity::TPolymorphism;
using measure::TValue;

// The value the table gives for `key` in the row.
TValue valueOf(std::string_view key, const measure::TRow& row) {
    // A linear search by key. The value returned is a copy, so it outlives the row.
    for (const measure::TStatistic& statistic : measure::statistics())
        if (statistic.key == key)
            return *measure::valueIn(statistic, row);
    // The failure has to be recorded here, because the empty value returned next would equal an
    // expected empty one and a misspelt key could pass.
    ADD_FAILURE() << "no column " << key;
    return {};
}

// What the statistic held before it was a row's: a count, or a measure equal to the bit.
TValue expected(const std::optional<std::int64_t>& value) {
    return value ? TValue(*value) : TValue();
}

// The overload is picked by the field's type, so a count stays an integer and a measure stays a
// double. An absent value becomes the default TValue in both.
TValue expected(const std::optional<double>& value) {
    return value ? TValue(*value) : TValue();
}

// Gives nothing for a count or an empty value, so the comparison of bits adds a check for doubles
// alone.
std::optional<std::uint64_t> bitsOf(const TValue& value) {
    if (const auto* measure = std::get_if<double>(&value))
        return std::bit_cast<std::uint64_t>(*measure);
    return std::nullopt;
}

// Each polymorphism column of a population's row, read from its sums or from what the row holds
// beside them, is the very value diversity::polymorphism gives.
void expectPolymorphismColumns(const measure::TRow& row, const TPolymorphism& reference,
                               const std::string& why) {
    const std::pair<std::string_view, TValue> columns[] = {
        {"columns", expected(reference.sites)},
        {"complete_sites", expected(reference.completeSites)},
        {"pi", expected(reference.pi)},
        {"mean_pairwise_differences", expected(reference.meanPairwiseDifferences)},
        {"mean_pairwise_differences_complete", expected(reference.meanPairwiseDifferencesComplete)},
        {"segregating_sites", expected(reference.segregatingSites)},
        {"theta_watterson", expected(reference.thetaWatterson)},
        {"tajimas_d", expected(reference.tajimasD)},
        {"haplotypes", expected(reference.haplotypes)},
        {"haplotype_diversity", expected(reference.haplotypeDiversity)},
    };
    for (const auto& [key, value] : columns) {
        const TValue read = valueOf(key, row);
        // Variants are equal when they hold the same alternative and equal values, so a count of 3
        // does not match a measure of 3.0. The comparison of bits below adds what == lets through,
        // such as 0.0 against -0.0.
        EXPECT_EQ(read, value) << why << ", " << key;
        EXPECT_EQ(bitsOf(read), bitsOf(value)) << why << ", " << key;
    }
}

measure::TMeasureOptions polymorphismOptions(const diversity::TAlignmentReading& reading) {
    measure::TMeasureOptions options;
    options.polymorphism = true;
    options.reading = reading;
    options.threads = 1;
    return options;
}

TEST(Row, ReadsAnAlignmentsPolymorphismAsThePolymorphismStatisticsGiveIt) {
    std::mt19937 random(41);
    for (int round = 0; round < 60; ++round) {
        const support::TRandomReading& reading =
            support::RANDOM_READINGS[round % std::size(support::RANDOM_READINGS)];
        const std::string& alphabet =
            support::MIXED_ALPHABETS[round % std::size(support::MIXED_ALPHABETS)];
        // Between 1 and 9 individuals of 0 to 59 columns, so a lone individual and an alignment
        // without columns can both come up.
        diversity::Population population =
            support::randomAlignment(random, 1 + random() % 9, random() % 60, alphabet);
        const diversity::TAlignmentReading alignmentReading = diversity::alignmentReading(
            {reinterpret_cast<const std::uint8_t*>(reading.missing.data()), reading.missing.size()},
            reading.dna);
        // Folded once, before either side reads it, so the row and the reference see the same
        // letters.
        if (alignmentReading.foldCase)
            diversity::foldCase(population);
        const std::string why = support::roundName(round, reading);
        expectPolymorphismColumns(
            measure::measurePopulation(population, polymorphismOptions(alignmentReading)),
            diversity::polymorphism(population, alignmentReading), why);
        // Individuals of different lengths have none of these statistics.
        population.push_back(population.front());
        // The copy of the first individual gets one more symbol: 3 individuals of 10 columns
        // become 4, the last of 11. The default reference then expects an empty value in every
        // column.
        population.back().push_back('A');
        expectPolymorphismColumns(
            measure::measurePopulation(population, polymorphismOptions(alignmentReading)), {},
            why + ", one individual longer");
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(Row, ReadsASymbolAlignmentsPolymorphismAsThePolymorphismStatisticsGiveIt) {
    std::mt19937 random(43);
    // The last three values need more than 8, 16 and 32 bits in turn, so a symbol cut to a
    // narrower type would show as a wrong count or measure.
    const std::vector<diversity::Symbol> values = {1, 2, 300, 70000, 1ull << 40};
    for (int round = 0; round < 20; ++round) {
        const diversity::SymbolPopulation population =
            support::randomAlignment(random, 1 + random() % 8, random() % 40, values);
        expectPolymorphismColumns(measure::measurePopulation(population, polymorphismOptions({})),
                                  diversity::polymorphism(population),
                                  "round " + std::to_string(round));
    }
}

} // namespace
