#pragma once

// Which population each individual of a file belongs to, as a populations file says: one line
// per individual, its name as the population file names it and its population's name.

#include "PopulationReader.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace readers {

struct TPopulationAssignment {
    // The populations' names in the order they first appear in the file.
    std::vector<std::string> populations;

    // One listed individual: its name, the index of its population in `populations`, and the
    // line of the file that lists it (1-based), for messages.
    struct TEntry {
        std::string individual;
        std::size_t population = 0;
        std::size_t line = 0;
    };
    // In the order of the file.
    std::vector<TEntry> entries;
};

// Reads the text of a populations file: two columns separated by blanks or tabs, an
// individual's name and its population's name. Blank lines and lines starting with '#' are
// skipped, a final CR is dropped. Throws TInputError naming the line of a line that is not two
// columns and of an individual listed twice.
[[nodiscard]] TPopulationAssignment parsePopulationAssignment(std::string_view text);

// The same from the file at `path` ("-": standard input), plain or compressed as population
// files are, a UTF-8 byte-order mark skipped. Throws TInputError also for a file that cannot be
// read or lists no individual.
[[nodiscard]] TPopulationAssignment readPopulationAssignment(const std::string& path);

// The individuals of a population file grouped by population.
struct TGroupedIndividuals {
    // members[p]: the indices, in the population file, of the individuals of population p of
    // the assignment, in file order.
    std::vector<std::vector<std::size_t>> members;
    // The individuals of the file that the assignment does not list.
    std::size_t leftOut = 0;
};

// Groups the individuals called `names` (one per individual of the population file, as
// TPopulationFile::names holds them) by `assignment`. Throws TInputError for a listed name that
// the file does not hold and for one that the file gives two individuals. Every population then
// has an individual: each is named by a listed one.
[[nodiscard]] TGroupedIndividuals groupByPopulation(const std::vector<std::string>& names,
                                                    const TPopulationAssignment& assignment);

} // namespace readers
