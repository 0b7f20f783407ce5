/*
 * Lays out a row of a VCF window as a list of keyed cells and tells how a column is headed and
 * whether it is a measure. vcfCells decides the columns and their order from `pairs` alone, so
 * rows of populations and of pairs line up under one heading, which vcfColumnKeys reads from the
 * cells of an empty row. A cell without a value has no place in that row, while one holding an
 * empty TValue is not defined. Labels and kinds come from the statistics table first, then from a
 * short list kept here.
 */
#include "VcfColumns.h"

#include <algorithm>
#include <iterator>

namespace measure {

namespace {

// Tests whether a value is present, not its size: a measure of 0.0 stays 0.0, and only a missing
// one becomes std::monostate.
TValue measured(const std::optional<double>& value) {
    return value ? TValue(*value) : TValue();
}

TValue counted(const std::optional<std::int64_t>& value) {
    return value ? TValue(*value) : TValue();
}

// Matched by position with populationValues: index 3 is tajimas_d here and values.tajimasD there.
// Change both together, since vcfCells loops over the values and would read past these keys if
// there were more values. The same holds for PAIR_STATISTICS and pairValues.
const std::string_view POPULATION_STATISTICS[] = {
    "pi",          "segregating_sites",   "theta_watterson",     "tajimas_d",
    "haplotypes",  "haplotype_diversity", "substring_diversity", "sites",
    "differences", "comparisons",         "missing_comparisons", "complete_sites"};
const std::string_view PAIR_STATISTICS[] = {"dxy",
                                            "da",
                                            "fst_hudson",
                                            "fst_wc",
                                            "between_differences",
                                            "between_comparisons",
                                            "missing_between_comparisons",
                                            "fst_wc_numerator",
                                            "fst_wc_denominator"};

std::vector<TValue> populationValues(const TVcfWindowRow& row) {
    const diversity::TDiversitySums& sums = row.sums;
    const diversity::TDiversity values = diversity::diversityOf(sums);
    return {measured(values.pi),
            sums.segregatingSites,
            measured(values.thetaWatterson),
            measured(values.tajimasD),
            counted(row.haplotypes.haplotypes),
            measured(row.haplotypes.haplotypeDiversity),
            measured(row.haplotypes.substringDiversity),
            sums.sites,
            sums.differences,
            sums.comparisons,
            sums.missingComparisons,
            sums.completeSites};
}

// `x` holds the sums of the pair's first population, taken from the row itself; those of the
// second and the sums between the two come with `pair`.
std::vector<TValue> pairValues(const diversity::TDiversitySums& x, const TVcfPairSums& pair) {
    const diversity::TDivergence values = diversity::divergenceOf(x, pair.sums2, pair.between);
    const diversity::TWeirCockerhamSums& wc = pair.weirCockerham;
    // The sums of a window where a sample is not diploid are no components of theta.
    const auto component = [&](double sum) {
        // Gives a value that is not defined rather than an empty cell, since the column still has
        // its place in a pair's row.
        return measured(wc.notDiploidSites == 0 ? std::optional<double>(sum) : std::nullopt);
    };
    return {measured(values.dxy),
            measured(values.da),
            measured(values.fstHudson),
            measured(diversity::fstWeirCockerham(wc)),
            pair.between.differences,
            pair.between.comparisons,
            pair.between.missingComparisons,
            component(wc.numerator),
            component(wc.denominator)};
}

} // namespace

// Gives 16 cells without `pairs` and 27 with them (two more names and nine statistics). A pair's
// row needs `pairs` true: otherwise only its contig and window are filled.
std::vector<TVcfCell> vcfCells(const TVcfWindowRow& row, bool pairs) {
    std::vector<TVcfCell> cells;
    // The key is added even where the column does not apply, which keeps the cells of all rows in
    // step.
    const auto add = [&](std::string_view key, bool applies, const TValue& value) {
        cells.push_back({key, std::nullopt});
        if (applies)
            cells.back().value.emplace(value);
    };
    // Added one by one: a list of cells built in place trips GCC 12's -Wmaybe-uninitialized.
    add("contig", true, row.contig);
    add("window_start", true, row.window.start);
    add("window_end", true, row.window.end);
    const bool isPair = row.pair.has_value();
    add("population", !isPair, row.population);
    if (pairs) {
        add("population_1", isPair, row.population);
        // Arguments are evaluated before `add` looks at isPair, so the condition is needed here
        // too, to keep from reading an absent pair.
        add("population_2", isPair, isPair ? row.pair->population2 : std::string());
    }
    const std::vector<TValue> ofPopulation = populationValues(row);
    for (std::size_t i = 0; i < ofPopulation.size(); ++i)
        add(POPULATION_STATISTICS[i], !isPair, ofPopulation[i]);
    if (!pairs)
        return cells;
    // A population's row gets as many placeholders as there are pair keys, so the loop below still
    // adds those columns, left empty.
    const std::vector<TValue> ofPair =
        isPair ? pairValues(row.sums, *row.pair) : std::vector<TValue>(std::size(PAIR_STATISTICS));
    for (std::size_t i = 0; i < ofPair.size(); ++i)
        add(PAIR_STATISTICS[i], isPair, ofPair[i]);
    return cells;
}

// Works on a default row because no key depends on the row's content; a column added to vcfCells
// only for some rows would break this.
std::vector<std::string_view> vcfColumnKeys(bool pairs) {
    std::vector<std::string_view> keys;
    for (const TVcfCell& cell : vcfCells({}, pairs))
        keys.push_back(cell.key);
    return keys;
}

namespace {

struct TVcfMeasure {
    std::string_view key;
    std::string_view label;
};

// The measures of VCF windows that the statistics table does not list, since alignments have
// no such value; a column here gets a panel of --plot. One not yet among the columns is
// harmless.
const TVcfMeasure MEASURES_OF_VCF_ALONE[] = {{"fst_wc", "Fst (W&C)"}};

// The pointer leads into the table itself, not a copy; null means the key is not listed.
const TStatistic* listedStatistic(std::string_view key) {
    const auto table = statistics();
    const auto found = std::find_if(table.begin(), table.end(), [&](const TStatistic& statistic) {
        return statistic.key == key;
    });
    return found == table.end() ? nullptr : &*found;
}

const TVcfMeasure* measureOfVcfAlone(std::string_view key) {
    const auto found =
        std::find_if(std::begin(MEASURES_OF_VCF_ALONE), std::end(MEASURES_OF_VCF_ALONE),
                     [&](const TVcfMeasure& measure) { return measure.key == key; });
    return found == std::end(MEASURES_OF_VCF_ALONE) ? nullptr : found;
}

} // namespace

// The table has the last word on a key it lists: one of kind Count, Sum or Text gives false
// without a look at the list above.
bool isVcfMeasure(std::string_view key) {
    if (const TStatistic* statistic = listedStatistic(key))
        return statistic->kind == TKind::Measure;
    return measureOfVcfAlone(key) != nullptr;
}

// An unlisted key is its own heading. The view returned is then the caller's, valid only as long
// as the text behind `key`.
std::string_view vcfColumnLabel(std::string_view key) {
    if (const TStatistic* statistic = listedStatistic(key))
        return statistic->label;
    if (const TVcfMeasure* measure = measureOfVcfAlone(key))
        return measure->label;
    return key;
}

} // namespace measure
