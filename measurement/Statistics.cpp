#include "measurement/Statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace measure {

namespace {

TValue count(std::size_t count) {
    return static_cast<std::int64_t>(count);
}

TValue count(std::optional<std::int64_t> count) {
    return count ? TValue(*count) : TValue();
}

TValue measured(std::optional<double> value) {
    return value && std::isfinite(*value) ? TValue(*value) : TValue();
}

using diversity::TPolymorphism;

// clang-format off
const std::array STATISTICS = {
    TStatistic{"window_start", "start", TGroup::Window, TKind::Count,
               "the window's first column, 1-based",
               [](const TMeasurement& m) { return count(m.window->start); }},
    TStatistic{"window_end", "end", TGroup::Window, TKind::Count,
               "the window's last column",
               [](const TMeasurement& m) { return count(m.window->end); }},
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
                   return measured(m.polymorphism.meanPairwiseDifferences);
               }},
    TStatistic{"mean_pairwise_differences_complete", "k complete", TGroup::Polymorphism,
               TKind::Measure,
               "k over the complete columns alone, the k of Tajima's D (not defined without a "
               "complete column)",
               [](const TMeasurement& m) {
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
};
// clang-format on

} // namespace

bool TColumns::includes(TGroup group) const {
    switch (group) {
    case TGroup::Window:
        return windows;
    case TGroup::Sizes:
    case TGroup::Diversity:
        return true;
    case TGroup::PerPair:
        return perPair;
    case TGroup::Counts:
        return counts;
    case TGroup::Polymorphism:
        return polymorphism;
    }
    return false;
}

std::span<const TStatistic> statistics() {
    return STATISTICS;
}

std::vector<const TStatistic*> statisticsOf(TColumns columns) {
    std::vector<const TStatistic*> chosen;
    for (const TStatistic& statistic : STATISTICS)
        if (columns.includes(statistic.group))
            chosen.push_back(&statistic);
    return chosen;
}

std::vector<const TStatistic*> statisticsOf(std::span<const TGroup> groups) {
    std::vector<const TStatistic*> chosen;
    for (const TStatistic& statistic : STATISTICS)
        if (std::find(groups.begin(), groups.end(), statistic.group) != groups.end())
            chosen.push_back(&statistic);
    return chosen;
}

} // namespace measure
