/*
 * Fills the shared row type from results that are already measured. Whatever a function does not
 * set stays empty or zero, and the optional fields that are set later tell the kinds of row apart.
 * A pair's row therefore leaves the row's own population empty and names its two populations
 * inside the pair.
 */
#include "measurement/Row.h"

namespace measure {

// The sizes, lengths and substring values already in the row are left as they are.
void setPolymorphism(TRow& row, const diversity::TDiversitySums& sums,
                     const diversity::TPolymorphism& polymorphism) {
    row.sums = sums;
    row.columns = polymorphism.sites;
    row.meanPairwiseDifferences = polymorphism.meanPairwiseDifferences;
    row.meanPairwiseDifferencesComplete = polymorphism.meanPairwiseDifferencesComplete;
    row.haplotypes = polymorphism.haplotypes;
    row.haplotypeDiversity = polymorphism.haplotypeDiversity;
}

TRow alignmentPairRow(const std::string& first, const std::string& second,
                      const diversity::TDivergence& divergence,
                      const std::optional<diversity::TWindow>& window) {
    TRow row;
    row.window = window;
    // A new row has no pair, so it must be created before its members are written.
    row.pair.emplace();
    row.pair->first = first;
    row.pair->second = second;
    row.pair->divergence = divergence;
    return row;
}

TRow vcfPopulationRow(const std::string& contig, const diversity::TWindow& window,
                      const std::string& population, const diversity::TDiversitySums& sums,
                      const diversity::THaplotypeStatistics& haplotypes) {
    TRow row;
    row.contig = contig;
    row.window = window;
    row.population = population;
    row.sums = sums;
    row.substringDiversity = haplotypes.substringDiversity;
    row.haplotypes = haplotypes.haplotypes;
    row.haplotypeDiversity = haplotypes.haplotypeDiversity;
    return row;
}

TRow vcfPairRow(const std::string& contig, const diversity::TWindow& window,
                const std::string& first, const std::string& second,
                const diversity::TDiversitySums& sums1, const diversity::TDiversitySums& sums2,
                const diversity::TBetweenSums& between,
                const diversity::TWeirCockerhamSums& weirCockerham) {
    TRow row;
    row.contig = contig;
    row.window = window;
    // The first population's sums take the row's own place and the second's go into the pair.
    row.sums = sums1;
    row.pair.emplace();
    row.pair->first = first;
    row.pair->second = second;
    // Derived from the same three sums that the row stores, so its ratios and counts agree.
    row.pair->divergence = diversity::divergenceOf(sums1, sums2, between);
    row.pair->sums2 = sums2;
    row.pair->between = between;
    row.pair->weirCockerham = weirCockerham;
    return row;
}

} // namespace measure
