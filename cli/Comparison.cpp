/*
 * Turns population files already read into a list of named populations, either by grouping one
 * file's individuals through an assignment or by taking each file whole, and words the reason when
 * such a list cannot be cut into windows. The files come in by value, so their individuals are
 * moved into the result, not copied. The window check looks at bytes or at symbols, as the first
 * population of the list decides.
 */
#include "Comparison.h"

#include <utility>

namespace measure {

namespace {

// The individuals of `all` at `members`, moved out of it.
template <class Individuals>
Individuals takeMembers(Individuals& all, const std::vector<std::size_t>& members) {
    Individuals taken;
    taken.reserve(members.size());
    // Each move gives up one slot of `all`, so `members` may not repeat an index: the second take
    // would get a moved-from individual.
    for (std::size_t i : members)
        taken.push_back(std::move(all[i]));
    return taken;
}

bool holdsSymbols(const std::vector<TNamedPopulation>& populations) {
    // Needs at least one population, since front() of an empty vector is undefined.
    return !populations.front().symbols.empty();
}

// Why the populations' individuals, of bytes or of genes, cannot be cut into windows, or nothing.
template <class Individuals>
std::string windowsRefusal(const std::vector<TNamedPopulation>& populations,
                           Individuals TNamedPopulation::*field) {
    // With lengths 5, 5 in A and 5, 4 in B, the text names individual 2 of B with length 4 beside
    // individual 1 of A with 5.
    const std::size_t length = (populations.front().*field).front().size();
    for (const TNamedPopulation& population : populations)
        for (std::size_t i = 0; i < (population.*field).size(); ++i)
            if ((population.*field)[i].size() != length)
                return "windows need aligned individuals of one length; individual " +
                       std::to_string(i + 1) + " of population " +
                       readers::escapedOnOneLine(population.name) + " has length " +
                       std::to_string((population.*field)[i].size()) + ", individual 1 of " +
                       readers::escapedOnOneLine(populations.front().name) + " " +
                       std::to_string(length);
    // Past the loop all lengths are equal, so zero here means that no individual has a column.
    if (length == 0)
        return "windows need alignment columns; the individuals are empty";
    return {};
}

} // namespace

std::vector<TNamedPopulation>
populationsByAssignment(readers::TPopulationFile file,
                        const readers::TPopulationAssignment& assignment, std::size_t& leftOut) {
    const readers::TGroupedIndividuals grouped = readers::groupByPopulation(file.names, assignment);
    leftOut = grouped.leftOut;
    std::vector<TNamedPopulation> populations;
    for (std::size_t p = 0; p < grouped.members.size(); ++p) {
        TNamedPopulation& population = populations.emplace_back();
        population.name = assignment.populations[p];
        if (file.symbols.empty())
            population.individuals = takeMembers(file.individuals, grouped.members[p]);
        else
            population.symbols = takeMembers(file.symbols, grouped.members[p]);
    }
    return populations;
}

std::vector<TNamedPopulation> populationsOfFiles(std::vector<readers::TPopulationFile> files,
                                                 const std::vector<std::string>& names) {
    std::vector<TNamedPopulation> populations;
    // `names` runs parallel to `files` and must be at least as long.
    for (std::size_t f = 0; f < files.size(); ++f)
        populations.push_back(
            {names[f], std::move(files[f].individuals), std::move(files[f].symbols)});
    return populations;
}

std::string comparisonRefusal(const std::vector<TNamedPopulation>& populations, bool windows) {
    if (!windows)
        return {};
    return holdsSymbols(populations) ? windowsRefusal(populations, &TNamedPopulation::symbols)
                                     : windowsRefusal(populations, &TNamedPopulation::individuals);
}

} // namespace measure
