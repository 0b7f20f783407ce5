#include "measurement/Measurement.h"

#include "diversity/loci.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace measure {

namespace {

// The shortest and the longest individual's lengths.
template <class Individuals>
std::pair<std::size_t, std::size_t> lengthRange(const Individuals& population) {
    const auto [shortest, longest] =
        std::minmax_element(population.begin(), population.end(),
                            [](const auto& a, const auto& b) { return a.size() < b.size(); });
    return {shortest->size(), longest->size()};
}

// The values of each locus and of the distinct individuals, every byte or symbol a value as it
// was read.
template <class Individuals> void lociValues(const Individuals& population, TMeasurement& result) {
    result.distinctIndividuals = diversity::distinctIndividuals(population);
    if (result.shortest == result.longest && result.longest > 0)
        result.meanLocusEntropy = diversity::meanLocusEntropy(population);
}

// What every population gives, of bytes or of symbols: its size, its lengths and its nucleotide
// values, which compare every position as it was read, and the values of each locus.
template <class Individuals>
TMeasurement sizesAndNucleotideValues(const Individuals& population,
                                      const TMeasureOptions& options) {
    TMeasurement result;
    result.individuals = population.size();
    std::tie(result.shortest, result.longest) = lengthRange(population);
    const diversity::TNucleotideDiversity nucleotide = diversity::nucleotideDiversities(population);
    result.nucleotideDiversity = nucleotide.perSquare;
    if (options.perPair)
        result.nucleotideDiversityPerPair = nucleotide.perPair;
    if (options.loci)
        lociValues(population, result);
    return result;
}

template <class Individuals>
void countSubstrings(const Individuals& population, unsigned threads, TMeasurement& result) {
    result.counts = diversity::countPopulationSubstrings(population, threads);
    result.substringDiversity = diversity::substringDiversity(population.size(), result.counts);
}

// The byte values and statistics, which read the bytes as they are, then the substrings.
TMeasurement valuesBeforeSubstrings(const diversity::Population& population,
                                    const TMeasureOptions& options) {
    TMeasurement result = sizesAndNucleotideValues(population, options);
    if (options.polymorphism)
        result.polymorphism = diversity::polymorphism(population, options.reading);
    return result;
}

// measurePopulation for a population of the caller's own, which is cut in place.
TMeasurement measureOwnPopulation(diversity::Population population,
                                  const TMeasureOptions& options) {
    TMeasurement result = valuesBeforeSubstrings(population, options);
    diversity::cutAtMissing(population, options.reading);
    countSubstrings(population, options.threads, result);
    return result;
}

} // namespace

TMeasurement measurePopulation(const diversity::Population& population,
                               const TMeasureOptions& options) {
    if (options.reading.anyMissing())
        return measureOwnPopulation(population, options);
    TMeasurement result = valuesBeforeSubstrings(population, options);
    countSubstrings(population, options.threads, result);
    return result;
}

TMeasurement measurePopulation(const diversity::SymbolPopulation& population,
                               const TMeasureOptions& options) {
    TMeasurement result = sizesAndNucleotideValues(population, options);
    if (options.polymorphism)
        result.polymorphism = diversity::polymorphism(population);
    countSubstrings(population, options.threads, result);
    return result;
}

diversity::Population withMissingCut(const diversity::Population& population,
                                     const diversity::TAlignmentReading& reading) {
    diversity::Population cut = population;
    diversity::cutAtMissing(cut, reading);
    return cut;
}

namespace {

template <class Individuals> std::string refusalOfWindows(const Individuals& population) {
    const auto [shortest, longest] = lengthRange(population);
    if (longest == 0)
        return "windows need alignment columns; the individuals are empty";
    if (shortest == longest)
        return {};
    return "windows need aligned individuals of one length; their lengths run from " +
           std::to_string(shortest) + " to " + std::to_string(longest);
}

} // namespace

std::string windowRefusal(const diversity::Population& population) {
    return refusalOfWindows(population);
}

std::string windowRefusal(const diversity::SymbolPopulation& population) {
    return refusalOfWindows(population);
}

} // namespace measure
