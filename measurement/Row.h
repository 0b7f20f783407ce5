#pragma once

// The one row of every kind (a file's, an alignment window's, a population's or a pair's, and a
// VCF window's of a population or of a pair): where it lies, who it is of, the sums over the
// sites it was made of and the statistics of its strings. Statistics.h names its columns and
// reads each of them from here in one way, whatever the kind of row.

#include "diversity/divergence.h"
#include "diversity/diversity.h"
#include "diversity/haplotype_strings.h"
#include "diversity/polymorphism.h"
#include "diversity/site_sums.h"
#include "diversity/weir_cockerham.h"
#include "diversity/windows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace measure {

// Who a pair's row compares, and what lies between them.
struct TPairRow {
    std::string first;
    std::string second;
    // The statistics between the two: measured from an alignment's columns, or read from the
    // sums below in a VCF window.
    diversity::TDivergence divergence;
    // A VCF window's sums of the second population, between the two, and of Weir and
    // Cockerham's components over their diploid samples; nothing is added up in an alignment's.
    diversity::TDiversitySums sums2;
    diversity::TBetweenSums between;
    diversity::TWeirCockerhamSums weirCockerham;
};

struct TRow {
    // Where: the contig of a VCF window's row; nothing in an alignment's rows, whose file the
    // writer is handed with them.
    std::optional<std::string> contig;
    // The columns (positions) of a window's row, 1-based and inclusive; nothing for a row of a
    // whole population.
    std::optional<diversity::TWindow> window;
    // Who: the population of a comparison's row or of a VCF window's, or the pair of a pair's
    // row, which holds nothing else but `where`.
    std::optional<std::string> population;
    std::optional<TPairRow> pair;

    // N and the lengths of an alignment's individuals.
    std::size_t individuals = 0;
    std::size_t shortest = 0;
    std::size_t longest = 0;

    // The sums over the sites the row was made of: a VCF window's (of the first population in
    // a pair's row), or an alignment's columns' when the polymorphism statistics are asked for
    // and the individuals are of one length; the statistics they share are read from them.
    std::optional<diversity::TDiversitySums> sums;

    // N x D(all) / sum of D(individual); NaN or nothing when no individual has a substring. A
    // VCF window reads it of its chromosome copies' strings.
    std::optional<double> substringDiversity;
    // S / (L x N x N), as the window shows it; nothing when the lengths differ.
    std::optional<double> nucleotideDiversity;
    // S / (L x N(N - 1) / 2), taken only when asked for; nothing where undefined.
    std::optional<double> nucleotideDiversityPerPair;
    diversity::TSubstringCounts counts;
    // What an alignment's polymorphism statistics hold beyond the sums: L, k over all columns
    // and over the complete ones.
    std::optional<std::int64_t> columns;
    std::optional<double> meanPairwiseDifferences;
    std::optional<double> meanPairwiseDifferencesComplete;
    // The distinct individuals (chromosome copies) over the complete columns (positions), and
    // their diversity.
    std::optional<std::int64_t> haplotypes;
    std::optional<double> haplotypeDiversity;
    // The mean of the loci's Shannon entropies in bits, taken only when asked for; nothing when
    // the individuals differ in length or are empty.
    std::optional<double> meanLocusEntropy;
    // The individuals that differ, each set of equal ones counted once; taken only when asked.
    std::optional<std::size_t> distinctIndividuals;
};

// Sets the row's polymorphism statistics from an alignment's: its sums and what it holds
// beyond them.
void setPolymorphism(TRow& row, const diversity::TDiversitySums& sums,
                     const diversity::TPolymorphism& polymorphism);

// The row of a pair of an alignment's populations, whole or in `window`, with the statistics
// measured between them.
[[nodiscard]] TRow alignmentPairRow(const std::string& first, const std::string& second,
                                    const diversity::TDivergence& divergence,
                                    const std::optional<diversity::TWindow>& window);

// The row of one population in a VCF window, and of a pair of populations there.
[[nodiscard]] TRow vcfPopulationRow(const std::string& contig, const diversity::TWindow& window,
                                    const std::string& population,
                                    const diversity::TDiversitySums& sums,
                                    const diversity::THaplotypeStatistics& haplotypes);
[[nodiscard]] TRow vcfPairRow(const std::string& contig, const diversity::TWindow& window,
                              const std::string& first, const std::string& second,
                              const diversity::TDiversitySums& sums1,
                              const diversity::TDiversitySums& sums2,
                              const diversity::TBetweenSums& between,
                              const diversity::TWeirCockerhamSums& weirCockerham);

} // namespace measure
