#pragma once

// The row of one population, or of one pair of populations, in one window of a VCF or BCF
// file: the sums its statistics are read from. Statistics.h names its columns.

#include "diversity/divergence.h"
#include "diversity/haplotype_strings.h"
#include "diversity/site_sums.h"
#include "diversity/weir_cockerham.h"
#include "diversity/windows.h"

#include <optional>
#include <string>

namespace measure {

// What a row of a pair of populations is read from.
struct TVcfPairSums {
    std::string population2;
    diversity::TDiversitySums sums2;
    diversity::TBetweenSums between;
    // Weir and Cockerham's components over the diploid samples of the two populations.
    diversity::TWeirCockerhamSums weirCockerham;
};

// The row of one population in one window, or of one pair (`pair` set, `population` and
// `sums` then being those of the pair's first population).
struct TVcfWindowRow {
    std::string contig;
    diversity::TWindow window;
    std::string population;
    diversity::TDiversitySums sums;
    // Of the population's chromosome copies, each read as the string of its alleles at the
    // window's sites where every copy of the population is called, when every sample of the
    // population is phased or haploid there; all nothing otherwise, and in a pair's row.
    diversity::THaplotypeStatistics haplotypes;
    std::optional<TVcfPairSums> pair;
};

} // namespace measure
