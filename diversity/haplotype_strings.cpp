/*
 * Answers an empty population or empty strings with no statistics; otherwise runs the polymorphism
 * count and the substring diversity over the same strings and merges their results.
 */
#include "diversity/haplotype_strings.h"

#include "diversity/polymorphism.h"

#include <cmath>

namespace diversity {

namespace {

// Looks at the first string alone, which is enough only because the strings share one length.
bool holdsNothing(const auto& strings) {
    return strings.empty() || strings.front().empty();
}

THaplotypeStatistics statisticsOf(const TPolymorphism& haplotypes, double substrings) {
    THaplotypeStatistics statistics;
    statistics.haplotypes = haplotypes.haplotypes;
    statistics.haplotypeDiversity = haplotypes.haplotypeDiversity;
    // NaN becomes an absent value; stored, it would make a result compare unequal even to itself.
    if (!std::isnan(substrings))
        statistics.substringDiversity = substrings;
    return statistics;
}

} // namespace

THaplotypeStatistics haplotypeStatistics(const Population& strings) {
    if (holdsNothing(strings))
        return {};
    // No byte is missing data: every allele of the strings is called.
    return statisticsOf(polymorphism(strings, TAlignmentReading{}), substringDiversity(strings));
}

THaplotypeStatistics haplotypeStatistics(const SymbolPopulation& strings) {
    if (holdsNothing(strings))
        return {};
    return statisticsOf(polymorphism(strings), substringDiversity(strings));
}

} // namespace diversity
