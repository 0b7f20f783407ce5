/*
 * Holds one table with an entry for each output column: its names, its group, the kinds of row it
 * applies to, its description and the function that reads it from a row. Callers first select
 * entries, by group, by kind of row or in the order of a VCF table, and then read each selected
 * entry from a row with valueIn. That call checks the kind of row before it runs the entry's
 * function, because many of those functions dereference optional fields without a test. An empty
 * TValue stands for a statistic that applies to the row but is not defined there.
 */
#include "measurement/Statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace measure {

namespace {

// TValue carries counts as signed 64-bit integers, so sizes are converted here in one place.
TValue count(std::size_t count) {
    return static_cast<std::int64_t>(count);
}

// A missing count becomes an empty value rather than 0, which would read as a real result.
TValue count(std::optional<std::int64_t> count) {
    return count ? TValue(*count) : TValue();
}

// NaN and the infinities are treated like a missing value, so a ratio such as 0 / 0 shows as not
// defined and no caller has to test for it.
TValue measured(std::optional<double> value) {
    return value && std::isfinite(*value) ? TValue(*value) : TValue();
}

// A value of the row itself: a count or a measure, by the field's type.
template <auto field> TValue ofRow(const TRow& row) {
    // The reference and const must be stripped before the types are compared. Without decay_t the
    // test would fail for every field, and an std::optional<double> would convert silently to the
    // optional count: 0.37 would come out as 0.
    const auto& value = row.*field;
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<double>>)
        return measured(value);
    else
        return count(value);
}

// A sum as it is: a site count, or a pair count, which may be wider than 64 bits.
template <class Sum> TValue sum(Sum value) {
    // Only pair counts go through the range check of pairCount; the other sums are taken to fit in
    // 64 bits and are converted directly.
    if constexpr (std::is_same_v<Sum, diversity::TPairCount>)
        return pairCount(value);
    else
        return TValue(static_cast<std::int64_t>(value));
}

// A sum of the sites the row was made of, as it is.
template <auto field> TValue ofSums(const TRow& row) {
    // An alignment's row has no sums when the polymorphism statistics were not asked for or the
    // lengths differ; the value is then empty, while a sum that was counted as 0 stays 0.
    return row.sums ? sum((*row.sums).*field) : TValue();
}

// A statistic read from the sums, the same for the columns of an alignment and the positions of
// a VCF window.
template <auto field> TValue ofDiversity(const TRow& row) {
    // This test has to come first, since diversityOf is handed the dereferenced sums.
    if (!row.sums)
        return {};
    // All the statistics are worked out from the sums on each call and one field is kept, so no
    // derived value is stored that could drift from the sums.
    const auto value = diversity::diversityOf(*row.sums).*field;
    // Whatever is not an optional double is handled as a count. Wrapping it in an optional lets a
    // plain integer and an optional one take the same path.
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<double>>)
        return measured(value);
    else
        return count(std::optional<std::int64_t>(value));
}

// A statistic between the two populations of a pair's row.
template <auto field> TValue between(const TRow& row) {
    // Requires a pair in the row. The entries that use this are limited to pairs' rows, so going
    // through valueIn guarantees it.
    return measured(row.pair->divergence.*field);
}

// Reads the raw counts between the two populations, which only a VCF pair's row fills in; in an
// alignment pair's row they would be untouched defaults, so the entries are limited to
// ROW_VCF_PAIR.
template <auto field> TValue ofBetween(const TRow& row) {
    return sum(row.pair->between.*field);
}

// A sum of Weir and Cockerham's components: not one of theta's in a window where a sample is not
// diploid.
template <auto field> TValue ofWeirCockerham(const TRow& row) {
    const diversity::TWeirCockerhamSums& sums = row.pair->weirCockerham;
    // A single site with a sample that is not diploid empties the value for the whole window, even
    // if every other site could be used.
    return sums.notDiploidSites == 0 ? TValue(sums.*field) : TValue();
}

// Rows that describe one set of an alignment's individuals. ROW_PAIR is left out because a pair's
// row has no sizes, counts or sums of its own; inAlignmentRows adds it back where pairs matter.
constexpr unsigned ALIGNMENT_ROWS = ROW_FILE | ROW_WINDOW | ROW_POPULATION;
constexpr unsigned VCF_ROWS = ROW_VCF_WINDOW | ROW_VCF_PAIR;
// The kinds of row that can lie in a window, not those that must: a population's or a pair's row
// may also cover the whole alignment, and belongsTo settles that for each row.
constexpr unsigned WINDOW_ROWS = ROW_WINDOW | ROW_POPULATION | ROW_PAIR | VCF_ROWS;
// The statistics of a single population that an alignment and a VCF window share. A VCF pair's row
// is left out even though it holds sums, because those are the first population's alone.
constexpr unsigned POPULATION_ROWS = ALIGNMENT_ROWS | ROW_VCF_WINDOW;
constexpr unsigned PAIR_ROWS = ROW_PAIR | ROW_VCF_PAIR;

using diversity::TBetweenSums;
using diversity::TDivergence;
using diversity::TDiversity;
using diversity::TDiversitySums;
using diversity::TWeirCockerhamSums;

// clang-format off
const std::array STATISTICS = {
    TStatistic{"contig", "contig", TGroup::Window, TKind::Text, VCF_ROWS,
               "the contig (CHROM) the window lies on",
               [](const TRow& row) { return TValue(*row.contig); }, 1},
    TStatistic{"window_start", "start", TGroup::Window, TKind::Count, WINDOW_ROWS,
               "the window's first column (a VCF's: position), 1-based",
               [](const TRow& row) { return TValue(row.window->start); }, 2},
    TStatistic{"window_end", "end", TGroup::Window, TKind::Count, WINDOW_ROWS,
               "the window's last column (position), inclusive",
               [](const TRow& row) { return TValue(row.window->end); }, 3},
    TStatistic{"population", "population", TGroup::Population, TKind::Text,
               ROW_POPULATION | ROW_VCF_WINDOW,
               "the population's name: the populations file names it, or --compare's FILE is it; "
               "a VCF's samples without --populations are one population, all",
               [](const TRow& row) { return TValue(*row.population); }, 4},
    TStatistic{"population_1", "population 1", TGroup::Pair, TKind::Text, PAIR_ROWS,
               "the first population of the pair, in the order the populations first appear",
               [](const TRow& row) { return TValue(row.pair->first); }, 5},
    TStatistic{"population_2", "population 2", TGroup::Pair, TKind::Text, PAIR_ROWS,
               "the second population of the pair",
               [](const TRow& row) { return TValue(row.pair->second); }, 6},
    TStatistic{"individuals", "N", TGroup::Sizes, TKind::Count, ALIGNMENT_ROWS,
               "N, the individuals",
               ofRow<&TRow::individuals>},
    TStatistic{"shortest", "shortest", TGroup::Sizes, TKind::Count, ALIGNMENT_ROWS,
               "the shortest individual's length",
               ofRow<&TRow::shortest>},
    TStatistic{"longest", "longest", TGroup::Sizes, TKind::Count, ALIGNMENT_ROWS,
               "the longest individual's length",
               ofRow<&TRow::longest>},
    TStatistic{"substring_diversity", "substring diversity", TGroup::Diversity, TKind::Measure,
               POPULATION_ROWS,
               "N x D(all) / (D(individual 1) + ... + D(individual N)), D counting distinct "
               "substrings and D(all) each substring of any individual once; not defined when the "
               "individuals hold nothing but the byte 255 or missing data. In a VCF window the "
               "individuals are the chromosome copies, each the string of its alleles at the "
               "positions where every copy is called; not defined unless every sample is phased "
               "or haploid there",
               ofRow<&TRow::substringDiversity>, 13},
    TStatistic{"nucleotide_diversity", "nucleotide diversity", TGroup::Diversity, TKind::Measure,
               ALIGNMENT_ROWS,
               "S / (L x N^2) as the window shows it, S the differing bytes summed over all "
               "pairs (S / (W x N^2) for a window of W columns); not defined when lengths differ",
               ofRow<&TRow::nucleotideDiversity>},
    TStatistic{"nucleotide_diversity_per_pair", "pi (per pair)", TGroup::PerPair, TKind::Measure,
               ALIGNMENT_ROWS,
               "the per-pair estimator S / (L x N(N - 1) / 2)",
               ofRow<&TRow::nucleotideDiversityPerPair>},
    TStatistic{"substrings_of_population", "substrings of population", TGroup::Counts,
               TKind::Count, ALIGNMENT_ROWS, "D(all), the distinct substrings of the population",
               [](const TRow& row) { return TValue(row.counts.ofPopulation); }},
    TStatistic{"substrings_sum_over_individuals", "sum over individuals", TGroup::Counts,
               TKind::Count, ALIGNMENT_ROWS, "the sum of D(individual) over the individuals",
               [](const TRow& row) { return TValue(row.counts.sumOfIndividuals); }},
    TStatistic{"columns", "columns", TGroup::Polymorphism, TKind::Count, ALIGNMENT_ROWS,
               "L, every column of the alignment (W, every column of the window), called or not",
               ofRow<&TRow::columns>},
    TStatistic{"sites", "sites", TGroup::Polymorphism, TKind::Count, ROW_VCF_WINDOW,
               "the window's positions with at least one called pair (two called copies); a "
               "position the file does not list counts when --sites or --assume-invariant make "
               "it invariant and called",
               ofSums<&TDiversitySums::sites>, 14},
    TStatistic{"complete_sites", "complete", TGroup::Polymorphism, TKind::Count, POPULATION_ROWS,
               "the complete columns (positions), where no individual (copy) is missing",
               ofSums<&TDiversitySums::completeSites>, 18},
    TStatistic{"pi", "pi", TGroup::Polymorphism, TKind::Measure, POPULATION_ROWS,
               "the differing pairs over the pairs with both bytes called, summed over all "
               "columns (pairwise deletion); not defined without a called pair",
               ofDiversity<&TDiversity::pi>, 7},
    TStatistic{"mean_pairwise_differences", "k", TGroup::Polymorphism, TKind::Measure,
               ALIGNMENT_ROWS,
               "k, the differing called pairs of all columns over N(N-1)/2 (pairwise deletion)",
               ofRow<&TRow::meanPairwiseDifferences>},
    TStatistic{"mean_pairwise_differences_complete", "k complete", TGroup::Polymorphism,
               TKind::Measure, ALIGNMENT_ROWS,
               "k over the complete columns alone, the k of Tajima's D (not defined without a "
               "complete column)",
               ofRow<&TRow::meanPairwiseDifferencesComplete>},
    TStatistic{"segregating_sites", "S", TGroup::Polymorphism, TKind::Count, POPULATION_ROWS,
               "S, the complete columns holding two different bytes (alleles) or more",
               ofDiversity<&TDiversity::segregatingSites>, 8},
    TStatistic{"singletons", "singletons", TGroup::Polymorphism, TKind::Count, POPULATION_ROWS,
               "eta_s, the alleles a single copy carries at the complete columns, one fewer at a "
               "column where every copy differs (Fu and Li 1993)",
               ofSums<&TDiversitySums::singletons>, 28},
    TStatistic{"theta_watterson", "theta W", TGroup::Polymorphism, TKind::Measure,
               POPULATION_ROWS,
               "S / a1 / complete sites, a1 = 1 + 1/2 + ... + 1/(N-1), per site (not defined "
               "without a complete column, or in a VCF window whose complete positions differ "
               "in their copies)",
               ofDiversity<&TDiversity::thetaWatterson>, 9},
    TStatistic{"tajimas_d", "Tajima's D", TGroup::Polymorphism, TKind::Measure, POPULATION_ROWS,
               "Tajima's D from S and k complete, both over the complete columns (not defined "
               "for S = 0 or N < 4)",
               ofDiversity<&TDiversity::tajimasD>, 10},
    TStatistic{"haplotypes", "haplotypes", TGroup::Polymorphism, TKind::Count, POPULATION_ROWS,
               "the distinct individuals over the complete columns (not defined without one; "
               "in a VCF window, unless every sample is phased or haploid)",
               ofRow<&TRow::haplotypes>, 11},
    TStatistic{"haplotype_diversity", "Hd", TGroup::Polymorphism, TKind::Measure,
               POPULATION_ROWS,
               "their diversity N/(N-1) (1 - sum p^2) (Nei 1987; not defined for N < 2 or "
               "without a complete column)",
               ofRow<&TRow::haplotypeDiversity>, 12},
    TStatistic{"differences", "differences", TGroup::Polymorphism, TKind::Count, ROW_VCF_WINDOW,
               "the called pairs whose two alleles differ, summed over the positions: pi's "
               "numerator",
               ofSums<&TDiversitySums::differences>, 15},
    TStatistic{"comparisons", "comparisons", TGroup::Polymorphism, TKind::Count, ROW_VCF_WINDOW,
               "the called pairs, summed over the positions: pi's denominator",
               ofSums<&TDiversitySums::comparisons>, 16},
    TStatistic{"missing_comparisons", "missing comparisons", TGroup::Polymorphism, TKind::Count,
               ROW_VCF_WINDOW,
               "the pairs with at least one missing copy, summed over the positions",
               ofSums<&TDiversitySums::missingComparisons>, 17},
    TStatistic{"mean_locus_entropy", "locus entropy", TGroup::Loci, TKind::Measure,
               ALIGNMENT_ROWS,
               "the Shannon entropy in bits of each column's bytes or genes, missing ones "
               "included, averaged over the columns; not defined when lengths differ",
               ofRow<&TRow::meanLocusEntropy>},
    TStatistic{"distinct_individuals", "distinct", TGroup::Loci, TKind::Count, ALIGNMENT_ROWS,
               "the different individuals, equal ones counted once",
               [](const TRow& row) {
                   // The field is set only when the loci were asked for, so it is tested before it
                   // is read. Dereferenced, it is a plain size and takes the first overload of
                   // count.
                   return row.distinctIndividuals ? count(*row.distinctIndividuals) : TValue();
               }},
    TStatistic{"dxy", "dxy", TGroup::Divergence, TKind::Measure, PAIR_ROWS,
               "the pairs (x in X, y in Y) whose two bytes are called and differ over the pairs "
               "whose two bytes are called, summed over all columns (Nei 1987); not defined when "
               "no pair is called",
               between<&TDivergence::dxy>, 19},
    TStatistic{"da", "da", TGroup::Divergence, TKind::Measure, PAIR_ROWS,
               "net divergence dxy - (pi_1 + pi_2) / 2 (Nei and Li 1979)",
               between<&TDivergence::da>, 20},
    TStatistic{"fst_hudson", "Fst (Hudson)", TGroup::Divergence, TKind::Measure, PAIR_ROWS,
               "1 - ((pi_1 + pi_2) / 2) / dxy (Hudson, Slatkin and Maddison 1992), a ratio of "
               "sums over the columns (Bhatia et al. 2013); not defined where dxy is 0",
               between<&TDivergence::fstHudson>, 21},
    TStatistic{"fst_wc", "Fst (W&C)", TGroup::Divergence, TKind::Measure, ROW_VCF_PAIR,
               "Weir and Cockerham's (1984) theta over the diploid samples of the two "
               "populations, fst_wc_numerator / fst_wc_denominator; not defined where a sample "
               "is not diploid or the denominator is 0",
               [](const TRow& row) {
                   // Taken from the window's summed components, not as a mean of ratios per site;
                   // measured turns a missing or non-finite result into an empty value.
                   return measured(diversity::fstWeirCockerham(row.pair->weirCockerham));
               },
               22},
    TStatistic{"snn", "Snn", TGroup::Divergence, TKind::Measure, ROW_PAIR,
               "Hudson's (2000) nearest-neighbour statistic over the columns complete in both: "
               "the mean share of each individual's nearest neighbours (ties shared) in its own "
               "population; near 0.5 for one panmictic population, 1 when they never mix",
               between<&TDivergence::snn>},
    TStatistic{"substring_differentiation", "substring differentiation", TGroup::Divergence,
               TKind::Measure, ROW_PAIR,
               "2 D(X and Y) / (D(X) + D(Y)) with D the distinct substrings: 1 when both hold the "
               "same substrings, 2 when they share none; any lengths",
               between<&TDivergence::substringDifferentiation>},
    TStatistic{"pi_1", "pi 1", TGroup::Divergence, TKind::Measure, ROW_PAIR,
               "pi of the first population, as --popgen gives it",
               between<&TDivergence::pi1>},
    TStatistic{"pi_2", "pi 2", TGroup::Divergence, TKind::Measure, ROW_PAIR,
               "pi of the second population",
               between<&TDivergence::pi2>},
    TStatistic{"between_differences", "between differences", TGroup::Divergence, TKind::Count,
               ROW_VCF_PAIR,
               "the called pairs (x in X, y in Y) whose two alleles differ, summed over the "
               "positions: dxy's numerator",
               ofBetween<&TBetweenSums::differences>, 23},
    TStatistic{"between_comparisons", "between comparisons", TGroup::Divergence, TKind::Count,
               ROW_VCF_PAIR,
               "the called pairs (x in X, y in Y), summed over the positions: dxy's denominator",
               ofBetween<&TBetweenSums::comparisons>, 24},
    TStatistic{"missing_between_comparisons", "missing between comparisons", TGroup::Divergence,
               TKind::Count, ROW_VCF_PAIR,
               "the pairs (x in X, y in Y) with at least one missing copy, summed over the "
               "positions",
               ofBetween<&TBetweenSums::missingComparisons>, 25},
    TStatistic{"fst_wc_numerator", "Fst (W&C) numerator", TGroup::Divergence, TKind::Sum,
               ROW_VCF_PAIR,
               "the sum over the positions of the numerators of Weir and Cockerham's variance "
               "components, which windows and parts add up; not defined where a sample is not "
               "diploid",
               ofWeirCockerham<&TWeirCockerhamSums::numerator>, 26},
    TStatistic{"fst_wc_denominator", "Fst (W&C) denominator", TGroup::Divergence, TKind::Sum,
               ROW_VCF_PAIR,
               "the sum of their denominators; not defined where a sample is not diploid",
               ofWeirCockerham<&TWeirCockerhamSums::denominator>, 27},
};
// clang-format on

} // namespace

// Keeps a count as an ordinary integer for as long as it fits, so that readers meet the wide type
// only when they must. 9223372036854775807 is still returned as a 64-bit integer; one more than
// that is returned as a TWideCount.
TValue pairCount(diversity::TPairCount count) {
    constexpr auto widest = std::numeric_limits<std::int64_t>::max();
    // -widest - 1 is the smallest signed 64-bit value. Negating the largest value first and then
    // subtracting 1 reaches it without overflow.
    if (count >= -widest - 1 && count <= widest)
        return static_cast<std::int64_t>(count);
    // Past the range a cast would lose the high bits, so the full count is handed on in its own
    // type.
    return TWideCount{count};
}

// Tells whether a whole group of columns is wanted; it does not look at the kind of row, which the
// callers check separately. The switch has no default case, so a compiler that warns about
// unhandled enumerators can point out a group added later.
bool TColumns::includes(TGroup group) const {
    switch (group) {
    case TGroup::Window:
        return windows;
    // The sizes and the main diversity values have no flag: with every flag off, they are what
    // remains, five columns from individuals to nucleotide_diversity.
    case TGroup::Sizes:
    case TGroup::Diversity:
        return true;
    case TGroup::PerPair:
        return perPair;
    case TGroup::Counts:
        return counts;
    case TGroup::Polymorphism:
        return polymorphism;
    case TGroup::Loci:
        return loci;
    // One flag governs all three groups, so divergence values cannot appear without the columns
    // that name the populations they belong to.
    case TGroup::Population:
    case TGroup::Pair:
    case TGroup::Divergence:
        return populations;
    }
    // Reached only by a value that is none of the listed groups; such a column is left out.
    return false;
}

// Expects a single kind. The kinds are flags that can be combined in a mask, and a combination
// such as ROW_WINDOW | ROW_PAIR matches no case and gives an empty text.
std::string_view rowKindName(TRowKind kind) {
    switch (kind) {
    case ROW_FILE:
        return "file";
    case ROW_WINDOW:
        return "window";
    case ROW_POPULATION:
        return "population";
    case ROW_PAIR:
        return "pair";
    case ROW_VCF_WINDOW:
        return "VCF window";
    case ROW_VCF_PAIR:
        return "VCF pair";
    }
    return "";
}

// Works the kind out from the fields that are set, so the order of the tests matters. The contig
// comes first because VCF rows also hold a pair or a population. The window comes last because it
// does not decide the kind of a named row: population "A" measured in columns 1 to 100 is still a
// ROW_POPULATION, and only a row with a window and no name is a ROW_WINDOW.
TRowKind rowKindOf(const TRow& row) {
    if (row.contig)
        return row.pair ? ROW_VCF_PAIR : ROW_VCF_WINDOW;
    // A pair of an alignment gives this kind both for the whole alignment and within a window.
    if (row.pair)
        return ROW_PAIR;
    if (row.population)
        return ROW_POPULATION;
    return row.window ? ROW_WINDOW : ROW_FILE;
}

// The mask alone is not enough for the window's columns. For a pair measured over the whole
// alignment, window_start has ROW_PAIR in its mask, yet row.window is empty, so the second
// condition rejects it. Without that condition its function would dereference an empty optional.
bool belongsTo(const TStatistic& statistic, const TRow& row) {
    // A population's row or a pair's is a window's only when measured in windows.
    return (statistic.rows & rowKindOf(row)) != 0 &&
           (statistic.group != TGroup::Window || row.window.has_value());
}

// The two levels of emptiness mean different things: nullopt says that the column does not apply
// to this kind of row, while an empty TValue inside says that it applies but has no defined value.
// The conditional evaluates statistic.value only when belongsTo holds, which the unchecked
// dereferences in the table rely on.
std::optional<TValue> valueIn(const TStatistic& statistic, const TRow& row) {
    return belongsTo(statistic, row) ? std::optional(statistic.value(row)) : std::nullopt;
}

// One shared kind is enough. pi is kept because its mask covers alignments as well as VCF windows,
// while sites and contig, which only VCF rows have, are left out.
bool inAlignmentRows(const TStatistic& statistic) {
    return (statistic.rows & (ALIGNMENT_ROWS | ROW_PAIR)) != 0;
}

// The span views the table itself, which lives as long as the program, so it may be kept.
std::span<const TStatistic> statistics() {
    return STATISTICS;
}

// The pointers lead into the table, so the caller owns nothing and may keep them. The columns come
// out in the table's order, which makes the order of its entries the order of an alignment's
// columns.
std::vector<const TStatistic*> statisticsOf(TColumns columns) {
    std::vector<const TStatistic*> chosen;
    for (const TStatistic& statistic : STATISTICS)
        if (inAlignmentRows(statistic) && columns.includes(statistic.group))
            chosen.push_back(&statistic);
    return chosen;
}

// The groups act as a set: their order and any repeats change nothing, the result follows the
// table, and an empty span selects no column.
std::vector<const TStatistic*> statisticsOf(std::span<const TGroup> groups) {
    std::vector<const TStatistic*> chosen;
    for (const TStatistic& statistic : STATISTICS)
        if (inAlignmentRows(statistic) &&
            std::find(groups.begin(), groups.end(), statistic.group) != groups.end())
            chosen.push_back(&statistic);
    return chosen;
}

// VCF columns follow their own order, given by vcfPlace, instead of the table's. For example, pi
// has place 7 and substring_diversity place 13, so pi comes first here although the table lists it
// later. Without pairs, the columns that only a pair's row has, such as dxy, are dropped and the
// others keep their relative order.
std::vector<const TStatistic*> vcfStatistics(bool pairs) {
    std::vector<const TStatistic*> chosen =
        statisticsOfRows(pairs ? ROW_VCF_WINDOW | ROW_VCF_PAIR : ROW_VCF_WINDOW);
    // std::sort may reorder equal elements, so the result is fixed only because each VCF column
    // has a place of its own. A new column for VCF rows needs an unused place; singletons holds
    // the last one, 28, and so follows even the pairs' columns.
    std::sort(chosen.begin(), chosen.end(),
              [](const TStatistic* a, const TStatistic* b) { return a->vcfPlace < b->vcfPlace; });
    return chosen;
}

// Selects by kind of row alone, whatever the group. A statistic that matches several of the kinds
// is still listed once, the table's order is kept, and a mask of 0 selects nothing.
std::vector<const TStatistic*> statisticsOfRows(unsigned kinds) {
    std::vector<const TStatistic*> chosen;
    for (const TStatistic& statistic : STATISTICS)
        if ((statistic.rows & kinds) != 0)
            chosen.push_back(&statistic);
    return chosen;
}

} // namespace measure
