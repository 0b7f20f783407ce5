#pragma once

// The diversity of populations in windows along the contigs of a VCF or BCF file, read as a
// stream: memory holds the samples and the windows of the latest position, whatever the
// length of the genome.

#include "diversity/divergence.h"
#include "diversity/site_sums.h"
#include "diversity/windows.h"
#include "readers/BedReader.h"
#include "readers/PopulationAssignment.h"
#include "readers/VcfReader.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace measure {

// Where the positions that the file does not list stand.
enum class TUnlistedPositions {
    // They are not callable: the file must list every site it calls (an all-sites file).
    NotCalled,
    // Those of the --sites BED are invariant and called in every sample; the others are not.
    InvariantWhereCallable,
    // Every one is invariant and called in every sample (--assume-invariant).
    Invariant,
};

struct TVcfMeasureOptions {
    // The windows of every contig, unless they are listed.
    diversity::TWindowLayout layout = diversity::TWindowLayout::whole();
    // The windows listed for each contig (--windows BED); a contig not listed has no rows.
    bool windowsListed = false;
    readers::TBedIntervals windows;
    // "CONTIG" or "CONTIG:START-END", each read through the index; none: the whole file.
    std::vector<std::string> regions;
    TUnlistedPositions unlisted = TUnlistedPositions::NotCalled;
    // The callable positions of each contig, for InvariantWhereCallable.
    readers::TBedIntervals callable;
    readers::TVcfReadOptions reading;
    // Contigs (or regions) measured at once, each by its own reader through the file's index;
    // a file without an index, or of one contig and no more than one region, is read by one.
    unsigned threads = 1;
    // The population of each sample by its name (--populations); samples not listed belong to
    // none. Nothing: every sample in one population, "all".
    std::optional<readers::TPopulationAssignment> populations;
};

// What the file turned out to be, known before its first row.
struct TVcfListing {
    // An invariant record (no ALT) was seen.
    bool allSites = false;
    TUnlistedPositions unlisted = TUnlistedPositions::NotCalled;
    // More than one population: rows of pairs follow the rows of populations.
    bool pairs = false;
};

// What a row of a pair of populations is read from.
struct TVcfPairSums {
    std::string population2;
    diversity::TDiversitySums sums2;
    diversity::TBetweenSums between;
};

// The row of one population in one window, or of one pair (`pair` set, `population` and
// `sums` then being those of the pair's first population).
struct TVcfWindowRow {
    std::string contig;
    diversity::TGenomeWindow window;
    std::string population;
    diversity::TDiversitySums sums;
    std::optional<TVcfPairSums> pair;
};

// What was passed over in the whole run.
struct TVcfSummary {
    readers::TVcfSkipped skipped;
    // Records outside the callable positions of --sites.
    std::int64_t notCallable = 0;
    // Samples that --populations does not list.
    std::size_t samplesLeftOut = 0;
};

// Measures the file window by window, for each population: `begin` is called once before the
// first row, then `row` for each window and population, in the order of the file's contigs
// (or of the regions), of the windows' starts and of the populations, each window's
// populations followed by its pairs of populations (first with second, first with third, ...,
// second with third, ...). Windows that no site
// reaches have rows with empty sums. A contig without a measured record has no rows. The rows,
// the summary and any error are the same on any number of threads; `row` and `begin` are
// called on the calling thread.
// Throws TInputError for a file the reader refuses, for records out of order, for a sample that
// --populations lists and the file does not hold, and for a file that lists variant sites only
// when `options.unlisted` is NotCalled (no row is handed out then).
TVcfSummary measureVcfWindows(const std::string& path, const TVcfMeasureOptions& options,
                              const std::function<void(const TVcfListing&)>& begin,
                              const std::function<void(const TVcfWindowRow&)>& row);

// The one line that tells what was skipped, or an empty text when nothing was.
[[nodiscard]] std::string skippedLine(const TVcfSummary& summary);

} // namespace measure
