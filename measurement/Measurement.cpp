#include "measurement/Measurement.h"

#include "diversity/loci.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace measure {

namespace {

// The shortest and the longest individual's lengths.
template <class Individuals>
std::pair<std::size_t, std::size_t> lengthRange(const Individuals& population) {
    // The population must not be empty: both iterators are dereferenced below.
    const auto [shortest, longest] =
        std::minmax_element(population.begin(), population.end(),
                            [](const auto& a, const auto& b) { return a.size() < b.size(); });
    return {shortest->size(), longest->size()};
}

// The values of each locus and of the distinct individuals, every byte or symbol a value as it
// was read.
template <class Individuals> void lociValues(const Individuals& population, TRow& result) {
    result.distinctIndividuals = diversity::distinctIndividuals(population);
    if (result.shortest == result.longest && result.longest > 0)
        result.meanLocusEntropy = diversity::meanLocusEntropy(population);
}

// What every population gives, of bytes or of symbols: its size, its lengths and its nucleotide
// values, which compare every position as it was read, and the values of each locus.
template <class Individuals>
TRow sizesAndNucleotideValues(const Individuals& population, const TMeasureOptions& options) {
    TRow result;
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
void countSubstrings(const Individuals& population, unsigned threads, TRow& result) {
    result.counts = diversity::countPopulationSubstrings(population, threads);
    result.substringDiversity = diversity::substringDiversity(population.size(), result.counts);
}

// The columns' sums and complete flags, added up by add(columns, adder) as addColumnSums hands
// them, and the statistics read from them.
template <class Individuals, class AddColumns>
void polymorphismOf(const Individuals& population, const AddColumns& add, TRow& row) {
    if (population.empty() || lengthRange(population).first != lengthRange(population).second)
        return;
    diversity::TDiversitySums sums;
    std::vector<std::uint8_t> complete(population.front().size());
    add([&](std::int64_t column, const diversity::TDiversitySums& counted) {
        sums += counted;
        complete[static_cast<std::size_t>(column - 1)] =
            static_cast<std::uint8_t>(counted.completeSites);
    });
    setPolymorphism(row, sums, diversity::polymorphismOf(population, sums, complete));
}

// The byte values and statistics, which read the bytes as they are, then the substrings.
TRow valuesBeforeSubstrings(const diversity::Population& population,
                            const TMeasureOptions& options) {
    TRow result = sizesAndNucleotideValues(population, options);
    if (options.polymorphism)
        measurePolymorphism(population, options.reading, result);
    return result;
}

// measurePopulation for a population of the caller's own, which is cut in place.
TRow measureOwnPopulation(diversity::Population population, const TMeasureOptions& options) {
    TRow result = valuesBeforeSubstrings(population, options);
    diversity::cutAtMissing(population, options.reading);
    countSubstrings(population, options.threads, result);
    return result;
}

} // namespace

TRow measurePopulation(const diversity::Population& population, const TMeasureOptions& options) {
    if (options.reading.anyMissing())
        return measureOwnPopulation(population, options);
    TRow result = valuesBeforeSubstrings(population, options);
    countSubstrings(population, options.threads, result);
    return result;
}

TRow measurePopulation(const diversity::SymbolPopulation& population,
                       const TMeasureOptions& options) {
    TRow result = sizesAndNucleotideValues(population, options);
    if (options.polymorphism)
        measurePolymorphism(population, result);
    countSubstrings(population, options.threads, result);
    return result;
}

void measurePolymorphism(const diversity::Population& population,
                         const diversity::TAlignmentReading& reading, TRow& row) {
    polymorphismOf(
        population,
        [&](const diversity::TAddColumn& add) {
            diversity::addColumnSums(population, reading, add);
        },
        row);
}

void measurePolymorphism(const diversity::SymbolPopulation& population, TRow& row) {
    polymorphismOf(
        population,
        [&](const diversity::TAddColumn& add) { diversity::addColumnSums(population, add); }, row);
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
