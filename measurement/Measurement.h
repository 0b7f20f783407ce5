#pragma once

// The row of a population, or of a window of its columns: the one measurement that
// parvex-measure and the Python module both make. It knows no options and no interpreter.

#include "diversity/divergence.h"
#include "diversity/diversity.h"
#include "diversity/polymorphism.h"
#include "diversity/symbols.h"
#include "diversity/windows.h"
#include "measurement/Row.h"

#include <cstddef>
#include <optional>
#include <string>

namespace measure {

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
[[nodiscard]] TRow measurePopulation(const diversity::Population& population,
                                     const TMeasureOptions& options);

// The same for individuals of symbols wider than a byte, which have no missing data: every
// column is complete for the polymorphism statistics, and options.reading does not apply.
[[nodiscard]] TRow measurePopulation(const diversity::SymbolPopulation& population,
                                     const TMeasureOptions& options);

// The population as the substring measures read it: a copy in which every missing byte of
// `reading` is SEPARATOR_BYTE, so that no substring spans missing data.
[[nodiscard]] diversity::Population withMissingCut(const diversity::Population& population,
                                                   const diversity::TAlignmentReading& reading);

// The polymorphism statistics of the population into `row` (setPolymorphism), as
// diversity::polymorphism reads them; nothing when the individuals differ in length.
void measurePolymorphism(const diversity::Population& population,
                         const diversity::TAlignmentReading& reading, TRow& row);
void measurePolymorphism(const diversity::SymbolPopulation& population, TRow& row);

// Why the windows of this population cannot be measured, or an empty text when they can.
[[nodiscard]] std::string windowRefusal(const diversity::Population& population);
[[nodiscard]] std::string windowRefusal(const diversity::SymbolPopulation& population);

} // namespace measure
