/*
 * Fills one result value for a population by a fixed sequence of library calls; both public
 * overloads forward to one template, so byte and symbol populations go through the same steps.
 */
#include "Measurement.h"

#include <algorithm>

namespace measure {
namespace {

// Byte and symbol individuals are measured alike, through the overloads of the library.
template <class Individuals>
TMeasurement measureIndividuals(const Individuals& population, bool perPair, unsigned threads) {
    TMeasurement result;
    result.individuals = population.size();
    // The population must not be empty: both iterators would then be end(), and reading a size
    // through them is undefined. Lengths 3, 5 and 4 give shortest 3 and longest 5.
    const auto [shortest, longest] =
        std::minmax_element(population.begin(), population.end(),
                            [](const auto& a, const auto& b) { return a.size() < b.size(); });
    result.shortest = shortest->size();
    result.longest = longest->size();
    result.counts = diversity::countPopulationSubstrings(population, threads);
    result.substringDiversity = diversity::substringDiversity(population.size(), result.counts);
    const diversity::TNucleotideDiversity nucleotide = diversity::nucleotideDiversities(population);
    result.nucleotideDiversity = nucleotide.perSquare;
    // One call yields both forms; the flag decides just whether this one is kept, and without it
    // the field stays empty.
    if (perPair)
        result.nucleotideDiversityPerPair = nucleotide.perPair;
    return result;
}

} // namespace

TMeasurement measurePopulation(const diversity::Population& population, bool perPair,
                               unsigned threads) {
    return measureIndividuals(population, perPair, threads);
}

TMeasurement measurePopulation(const diversity::SymbolPopulation& population, bool perPair,
                               unsigned threads) {
    return measureIndividuals(population, perPair, threads);
}

} // namespace measure
