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
    result.nucleotideDiversity = diversity::nucleotideDiversity(population);
    if (perPair)
        result.nucleotideDiversityPerPair = diversity::nucleotideDiversityPerPair(population);
    return result;
}

} // namespace measure
