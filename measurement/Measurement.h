#pragma once

// The values one result row shows for a population, or for a window of its columns: the one
// measurement that parvex-measure and the Python module both make. It knows no options and no
// interpreter; Statistics.h names its values.

#include "diversity/divergence.h"
#include "diversity/diversity.h"
#include "diversity/polymorphism.h"
#include "diversity/symbols.h"
#include "diversity/windows.h"

#include <cstddef>
#include <optional>
#include <string>

namespace measure {

// The row of a pair of populations compared: their names and the statistics between them.
struct TPairOfPopulations {
    std::string first;
    std::string second;
    diversity::TDivergence values;
};

struct TMeasurement {
    std::size_t individuals = 0;
    std::size_t shortest = 0;
    std::size_t longest = 0;
    // NaN when no individual has a substring (all hold only the separator byte or missing data).
    double substringDiversity = 0;
    // S / (L x N x N), as the window shows it; nothing when the lengths differ.
    std::optional<double> nucleotideDiversity;
    // S / (L x N(N - 1) / 2), taken only when asked for; nothing where undefined.
    std::optional<double> nucleotideDiversityPerPair;
    diversity::TSubstringCounts counts;
    // The standard statistics of an alignment, taken only when asked for.
    diversity::TPolymorphism polymorphism;
    // The mean of the loci's Shannon entropies in bits, taken only when asked for; nothing when
    // the individuals differ in length or are empty.
    std::optional<double> meanLocusEntropy;
    // The individuals that differ, each set of equal ones counted once; taken only when asked.
    std::optional<std::size_t> distinctIndividuals;
    // The columns of a window's row; nothing for a row of a whole population.
    std::optional<diversity::TWindow> window;
    // Set on the row of one population of a comparison: its name.
    std::optional<std::string> population;
    // Set on the row of a pair of populations compared, which holds nothing else but `window`.
    std::optional<TPairOfPopulations> pair;
};

// What to measure beyond the values every row has.
struct TMeasureOptions {
    bool perPair = false;
    bool polymorphism = false;
    // The mean locus entropy and the distinct individuals.
    bool loci = false;
    // Folding has been done by the caller; the missing bytes cut the substrings and are skipped
    // by the polymorphism statistics.
    diversity::TAlignmentReading reading;
    // 0: one per hardware thread.
    unsigned threads = diversity::ALL_HARDWARE_THREADS;
};

// Measures a non-empty population with the diversity library, never changing it. The
// nucleotide values compare every byte; the substrings are counted as withMissingCut gives the
// population. Throws what the library throws for a population too large to count.
[[nodiscard]] TMeasurement measurePopulation(const diversity::Population& population,
                                             const TMeasureOptions& options);

// The same for individuals of symbols wider than a byte, which have no missing data: every
// column is complete for the polymorphism statistics, and options.reading does not apply.
[[nodiscard]] TMeasurement measurePopulation(const diversity::SymbolPopulation& population,
                                             const TMeasureOptions& options);

// The population as the substring measures read it: a copy in which every missing byte of
// `reading` is SEPARATOR_BYTE, so that no substring spans missing data.
[[nodiscard]] diversity::Population withMissingCut(const diversity::Population& population,
                                                   const diversity::TAlignmentReading& reading);

// Why the windows of this population cannot be measured, or an empty text when they can.
[[nodiscard]] std::string windowRefusal(const diversity::Population& population);
[[nodiscard]] std::string windowRefusal(const diversity::SymbolPopulation& population);

} // namespace measure
