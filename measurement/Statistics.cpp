/*
 * Holds one table that describes every statistic a row can show: its names, its group, its kind,
 * its explanation and the function that reads it from a TMeasurement. Callers choose entries by
 * group through statisticsOf, then ask belongsTo whether an entry applies to a given row before
 * reading it. The order matters because some readers dereference optional parts of the row without
 * a test. Values that are absent or not finite come out as a default TValue, so undefined
 * statistics need no handling by the table's users. The order of the table is the order of the
 * columns in either selection.
 */
#include "measurement/Statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace measure {

namespace {

// Counts are held signed, so a size goes through std::int64_t before it becomes a TValue; this
// keeps sizes and the substring counts in one representation.
TValue count(std::size_t count) {
    return static_cast<std::int64_t>(count);
}

// The test is for presence, not for zero: a count of 0 stays 0, and only a count that was not
// taken or is not defined becomes a default TValue.
TValue count(std::optional<std::int64_t> count) {
    return count ? TValue(*count) : TValue();
}

// Takes plain doubles as well, which convert to a filled optional. NaN and the infinities are
// treated like a missing value: the substring diversity of individuals without any substring is
// NaN in the row and becomes a default TValue here.
TValue measured(std::optional<double> value) {
    return value && std::isfinite(*value) ? TValue(*value) : TValue();
}

using diversity::TPolymorphism;

// A statistic between the two populations of a pair's row.
template <auto field> TValue between(const TMeasurement& m) {
    // Reads the member named by the template argument, so that each instantiation is a plain
    // function the table can hold. m.pair must be set, as nothing tests it here; belongsTo is true
    // for the Divergence group only on such rows.
    return measured(m.pair->values.*field);
}

// clang-format off
const std::array STATISTICS = {
    TStatistic{"window_start", "start", TGroup::Window, TKind::Count,
               "the window's first column, 1-based",
               [](const TMeasurement& m) { return count(m.window->start); }},
    TStatistic{"window_end", "end", TGroup::Window, TKind::Count,
               "the window's last column",
               [](const TMeasurement& m) { return count(m.window->end); }},
    TStatistic{"population", "population", TGroup::Population, TKind::Text,
               "the population's name: the populations file names it, or --compare's FILE is it",
               [](const TMeasurement& m) { return TValue(*m.population); }},
    TStatistic{"population_1", "population 1", TGroup::Pair, TKind::Text,
               "the first population of the pair, in the order the populations first appear",
               [](const TMeasurement& m) { return TValue(m.pair->first); }},
    TStatistic{"population_2", "population 2", TGroup::Pair, TKind::Text,
               "the second",
               [](const TMeasurement& m) { return TValue(m.pair->second); }},
    TStatistic{"individuals", "N", TGroup::Sizes, TKind::Count,
               "N, the individuals",
               [](const TMeasurement& m) { return count(m.individuals); }},
    TStatistic{"shortest", "shortest", TGroup::Sizes, TKind::Count,
               "the shortest individual's length",
               [](const TMeasurement& m) { return count(m.shortest); }},
    TStatistic{"longest", "longest", TGroup::Sizes, TKind::Count,
               "the longest individual's length",
               [](const TMeasurement& m) { return count(m.longest); }},
    TStatistic{"substring_diversity", "substring diversity", TGroup::Diversity, TKind::Measure,
               "N x D(all) / (D(individual 1) + ... + D(individual N)), D counting distinct "
               "substrings and D(all) each substring of any individual once; not defined when the "
               "individuals hold nothing but the byte 255 or missing data",
               [](const TMeasurement& m) { return measured(m.substringDiversity); }},
    TStatistic{"nucleotide_diversity", "nucleotide diversity", TGroup::Diversity, TKind::Measure,
               "S / (L x N^2) as the window shows it, S the differing bytes summed over all "
               "pairs (S / (W x N^2) for a window of W columns); not defined when lengths differ",
               [](const TMeasurement& m) { return measured(m.nucleotideDiversity); }},
    TStatistic{"nucleotide_diversity_per_pair", "pi (per pair)", TGroup::PerPair, TKind::Measure,
               "the per-pair estimator S / (L x N(N - 1) / 2)",
               [](const TMeasurement& m) { return measured(m.nucleotideDiversityPerPair); }},
    TStatistic{"substrings_of_population", "substrings of population", TGroup::Counts,
               TKind::Count, "D(all), the distinct substrings of the population",
               [](const TMeasurement& m) { return TValue(m.counts.ofPopulation); }},
    TStatistic{"substrings_sum_over_individuals", "sum over individuals", TGroup::Counts,
               TKind::Count, "the sum of D(individual) over the individuals",
               [](const TMeasurement& m) { return TValue(m.counts.sumOfIndividuals); }},
    TStatistic{"sites", "sites", TGroup::Polymorphism, TKind::Count,
               "L, every column",
               [](const TMeasurement& m) { return count(m.polymorphism.sites); }},
    TStatistic{"complete_sites", "complete", TGroup::Polymorphism, TKind::Count,
               "the complete columns, where no individual is missing",
               [](const TMeasurement& m) { return count(m.polymorphism.completeSites); }},
    TStatistic{"pi", "pi", TGroup::Polymorphism, TKind::Measure,
               "the differing pairs over the pairs with both bytes called, summed over all "
               "columns (pairwise deletion)",
               [](const TMeasurement& m) { return measured(m.polymorphism.pi); }},
    TStatistic{"mean_pairwise_differences", "k", TGroup::Polymorphism, TKind::Measure,
               "k, the differing called pairs of all columns over N(N-1)/2 (pairwise deletion)",
               [](const TMeasurement& m) {
                   // Pairs called in incomplete columns count here, unlike in the next statistic.
                   // With N = 4 there are 6 pairs, so an incomplete column with one differing
                   // called pair adds 1/6 to this value and nothing to the other.
                   return measured(m.polymorphism.meanPairwiseDifferences);
               }},
    TStatistic{"mean_pairwise_differences_complete", "k complete", TGroup::Polymorphism,
               TKind::Measure,
               "k over the complete columns alone, the k of Tajima's D (not defined without a "
               "complete column)",
               [](const TMeasurement& m) {
                   // This is the k that goes with S, theta W and Tajima's D, which are also over
                   // the complete columns. Reading the pairwise-deletion field here would make the
                   // row disagree with its own D.
                   return measured(m.polymorphism.meanPairwiseDifferencesComplete);
               }},
    TStatistic{"segregating_sites", "S", TGroup::Polymorphism, TKind::Count,
               "S, the complete columns holding two different bytes or more",
               [](const TMeasurement& m) { return count(m.polymorphism.segregatingSites); }},
    TStatistic{"theta_watterson", "theta W", TGroup::Polymorphism, TKind::Measure,
               "S / a1 / complete sites, a1 = 1 + 1/2 + ... + 1/(N-1), per site (not defined "
               "without a complete column)",
               [](const TMeasurement& m) { return measured(m.polymorphism.thetaWatterson); }},
    TStatistic{"tajimas_d", "Tajima's D", TGroup::Polymorphism, TKind::Measure,
               "Tajima's D from S and k complete, both over the complete columns (not defined "
               "for S = 0 or N < 4)",
               [](const TMeasurement& m) { return measured(m.polymorphism.tajimasD); }},
    TStatistic{"haplotypes", "haplotypes", TGroup::Polymorphism, TKind::Count,
               "the distinct individuals over the complete columns (not defined without one)",
               [](const TMeasurement& m) { return count(m.polymorphism.haplotypes); }},
    TStatistic{"haplotype_diversity", "Hd", TGroup::Polymorphism, TKind::Measure,
               "their diversity N/(N-1) (1 - sum p^2) (Nei 1987; not defined for N < 2 or "
               "without a complete column)",
               [](const TMeasurement& m) { return measured(m.polymorphism.haplotypeDiversity); }},
    TStatistic{"mean_locus_entropy", "locus entropy", TGroup::Loci, TKind::Measure,
               "the Shannon entropy in bits of each column's bytes or genes, missing ones "
               "included, averaged over the columns; not defined when lengths differ",
               [](const TMeasurement& m) { return measured(m.meanLocusEntropy); }},
    TStatistic{"distinct_individuals", "distinct", TGroup::Loci, TKind::Count,
               "the different individuals, equal ones counted once",
               [](const TMeasurement& m) {
                   // The value is dereferenced only when the row has it; otherwise the statistic
                   // shows as undefined instead of as 0.
                   return m.distinctIndividuals ? count(*m.distinctIndividuals) : TValue();
               }},
    TStatistic{"dxy", "dxy", TGroup::Divergence, TKind::Measure,
               "the pairs (x in X, y in Y) whose two bytes are called and differ over the pairs "
               "whose two bytes are called, summed over all columns (Nei 1987); not defined when "
               "no pair is called",
               between<&diversity::TDivergence::dxy>},
    TStatistic{"da", "da", TGroup::Divergence, TKind::Measure,
               "net divergence dxy - (pi_1 + pi_2) / 2 (Nei and Li 1979)",
               between<&diversity::TDivergence::da>},
    TStatistic{"fst_hudson", "Fst (Hudson)", TGroup::Divergence, TKind::Measure,
               "1 - ((pi_1 + pi_2) / 2) / dxy (Hudson, Slatkin and Maddison 1992), a ratio of "
               "sums over the columns (Bhatia et al. 2013); not defined where dxy is 0",
               between<&diversity::TDivergence::fstHudson>},
    TStatistic{"snn", "Snn", TGroup::Divergence, TKind::Measure,
               "Hudson's (2000) nearest-neighbour statistic over the columns complete in both: "
               "the mean share of each individual's nearest neighbours (ties shared) in its own "
               "population; near 0.5 for one panmictic population, 1 when they never mix",
               between<&diversity::TDivergence::snn>},
    TStatistic{"substring_differentiation", "substring differentiation", TGroup::Divergence,
               TKind::Measure,
               "2 D(X and Y) / (D(X) + D(Y)) with D the distinct substrings: 1 when both hold the "
               "same substrings, 2 when they share none; any lengths",
               between<&diversity::TDivergence::substringDifferentiation>},
    TStatistic{"pi_1", "pi 1", TGroup::Divergence, TKind::Measure,
               "pi of the first population, as --popgen gives it",
               between<&diversity::TDivergence::pi1>},
    TStatistic{"pi_2", "pi 2", TGroup::Divergence, TKind::Measure,
               "pi of the second",
               between<&diversity::TDivergence::pi2>},
};
// clang-format on

} // namespace

// Decides which columns a table has, whatever its rows hold; whether a row fills a column is for
// belongsTo to say. A new group needs a case here, or its statistics are left out of every
// selection made by TColumns.
bool TColumns::includes(TGroup group) const {
    switch (group) {
    case TGroup::Window:
        return windows;
    // Sizes and the two diversities depend on no flag, so every selection has them.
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
    // One flag brings in all three groups, since a comparison mixes rows of single populations
    // with rows of pairs and needs the columns of both.
    case TGroup::Population:
    case TGroup::Pair:
    case TGroup::Divergence:
        return populations;
    }
    // Reached only by a value that none of the cases lists.
    return false;
}

// Guards the readers that dereference window, population or pair: for those groups it is true
// exactly when the row has that part. A pair's row for a window, for example, takes the Window,
// Pair and Divergence statistics and refuses Sizes, Diversity and the others.
bool belongsTo(const TStatistic& statistic, const TMeasurement& row) {
    const bool ofPairs = statistic.group == TGroup::Pair || statistic.group == TGroup::Divergence;
    // Tested apart from the pair rule below, because rows of populations and rows of pairs can
    // both carry a window.
    if (statistic.group == TGroup::Window)
        return row.window.has_value();
    // A row of a whole population outside a comparison has no name, so its population column must
    // not be read.
    if (statistic.group == TGroup::Population)
        return row.population.has_value();
    // Both sides must agree: pair statistics go only to pair rows, and the remaining groups only
    // to rows without a pair, whose own values are filled. On a pair's row those fields hold just
    // their defaults, and a size of 0 would look like a measurement.
    return ofPairs == row.pair.has_value();
}

// The span views the table itself, which lives as long as the program, so callers may keep it.
std::span<const TStatistic> statistics() {
    return STATISTICS;
}

// The pointers lead into the static table and stay valid; the caller owns only the vector. Entries
// come in table order.
std::vector<const TStatistic*> statisticsOf(TColumns columns) {
    std::vector<const TStatistic*> chosen;
    for (const TStatistic& statistic : STATISTICS)
        if (columns.includes(statistic.group))
            chosen.push_back(&statistic);
    return chosen;
}

// Walks the table rather than the groups, so the order in which groups are given has no effect and
// a group given twice adds its statistics once. No groups give an empty result, and unlike the
// selection by TColumns, Sizes and Diversity come only when asked for.
std::vector<const TStatistic*> statisticsOf(std::span<const TGroup> groups) {
    std::vector<const TStatistic*> chosen;
    for (const TStatistic& statistic : STATISTICS)
        if (std::find(groups.begin(), groups.end(), statistic.group) != groups.end())
            chosen.push_back(&statistic);
    return chosen;
}

} // namespace measure
