#include "Measurement.h"

#include <algorithm>

namespace measure {

TMeasurement measurePopulation(const diversity::Population& population, bool perPair,
                               unsigned threads) {
    TMeasurement result;
    result.individuals = population.size();
    const auto [shortest, longest] =
        std::minmax_element(population.begin(), population.end(),
                            [](const auto& a, const auto& b) { return a.size() < b.size(); });
    result.shortest = shortest->size();
    result.longest = longest->size();
    result.counts = diversity::countPopulationSubstrings(population, threads);
    result.substringDiversity = diversity::substringDiversity(population.size(), result.counts);
    const diversity::TNucleotideDiversity nucleotide = diversity::nucleotideDiversities(population);
    result.nucleotideDiversity = nucleotide.perSquare;
    if (perPair)
        result.nucleotideDiversityPerPair = nucleotide.perPair;
    return result;
}

} // namespace measure
