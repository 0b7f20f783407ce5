#pragma once

// The diversity of populations in windows along the contigs of a VCF or BCF file, read as a
// stream: memory holds the samples and the windows of the latest position, whatever the
// length of the genome.

#include "diversity/divergence.h"
#include "diversity/haplotype_strings.h"
#include "diversity/site_sums.h"
#include "diversity/weir_cockerham.h"
#include "diversity/windows.h"
#include "measurement/Row.h"
#include "readers/BedReader.h"
#include "readers/PopulationAssignment.h"
#include "readers/PopulationReader.h"
#include "readers/VcfReader.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace measure {

// How messages name the options: as parvex-measure's options or as the Python module's keywords.
struct TOptionNames {
    // The callable positions, with what they take, and alone.
    const char* sitesBed;
    const char* sites;
    const char* assumeInvariant;
    const char* allSites;
    const char* allFilters;
    const char* populations;
    const char* windows;
};

inline constexpr TOptionNames TOOL_OPTIONS{"--sites BED", "--sites",       "--assume-invariant",
                                           "--all-sites", "--all-filters", "--populations",
                                           "--windows"};
inline constexpr TOptionNames PYTHON_KEYWORDS{
    "sites=BED",   "sites",  "assume_invariant=True", "all_sites=True", "all_filters=True",
    "populations", "windows"};

// Where the positions that the file does not list stand.
enum class TUnlistedPositions {
    // They are not callable: the file must list every site it calls (an all-sites file).
    NotCalled,
    // Those of the --sites BED are invariant and called in every sample; the others are not.
    InvariantWhereCallable,
    // Every one is invariant and called in every sample (--assume-invariant).
    Invariant,
};

// How one part of a file measured in parts is read, for its rows to be those of one reading of
// the whole file. A part that lists variant sites only is no error then, even when `unlisted` is
// NotCalled, since a part may be a stretch of an all-sites file that lists few: the caller decides
// over all parts, from each part's TVcfSummary::allSites. Rows are handed out at once,
// and TVcfSummary::ploidyChanges is filled.
struct TVcfPart {
    // The ploidy of each sample, in the order of the file's samples, at the start of each region,
    // as the records of the contig before it give it (a sample's ploidy is the most copies of its
    // called genotypes on the contig so far, and a lone '.' misses that many, two before its first
    // call; 0: not called yet). Empty (or of another length than the samples): no call before, as
    // at a contig's start.
    std::vector<int> enteringPloidy;
    // Past the end of each region up to this position: one reading of the whole contig counts the
    // positions after a region's last record with the ploidies that the contig's next record
    // raises, so the first record after the region raises them here too. 0: nothing past the
    // region is read.
    std::int64_t lookAheadTo = 0;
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
    // The file lists every site it calls, whatever its records cover (--all-sites).
    bool allSites = false;
    // The callable positions of each contig, for InvariantWhereCallable.
    readers::TBedIntervals callable;
    readers::TVcfReadOptions reading;
    // The threads of the run (at least one), shared between decompressing, parsing and
    // measuring: contigs (or regions) are measured at once, each by its own reader through the
    // file's index; a file without an index, or of one contig and no more than one region, is
    // read by one reader, which reads ahead of the measuring thread. `reading`'s threads that
    // decompress are set from them.
    unsigned threads = 1;
    // The population of each sample by its name (--populations); samples not listed belong to
    // none. Nothing: every sample in one population, "all".
    std::optional<readers::TPopulationAssignment> populations;
    // Set for one part of a file measured in parts (regions on several machines).
    std::optional<TVcfPart> part;
    // As the errors name the options.
    TOptionNames names = TOOL_OPTIONS;
};

// The ploidy of a sample grew at a record: the ploidies of all samples after it.
struct TVcfPloidyChange {
    std::string contig;
    std::int64_t position = 0;
    std::vector<int> ploidy;
};

// How much of a stretch (a contig, or a region) its records list: the positions from its first
// measured record to its last, its records (measured or skipped) and the invariant ones (no
// ALT) among them. A file lists all sites when its first stretch has an invariant record and
// records at half of those positions or more (see listsAllSites): a file of all sites has one
// at nearly every position, a file of variant sites only a few invariant ones at most among
// long gaps (one in the VCF format's own example; a subset of samples written with
// bcftools view -a has one wherever the subset is monomorphic).
struct TStretchCover {
    std::string contig;
    std::int64_t positions = 0;
    std::int64_t records = 0;
    std::int64_t invariantRecords = 0;
};

[[nodiscard]] bool listsAllSites(const TStretchCover& cover);

// What the file turned out to be, known before its first row.
struct TVcfListing {
    // The file lists all sites: as --all-sites says, or as its first stretch's records cover it.
    bool allSites = false;
    TUnlistedPositions unlisted = TUnlistedPositions::NotCalled;
    // More than one population: rows of pairs follow the rows of populations.
    bool pairs = false;
};

// What was passed over in the whole run.
struct TVcfSummary {
    readers::TVcfSkipped skipped;
    // Records outside the callable positions of --sites.
    std::int64_t notCallable = 0;
    // Samples that --populations does not list.
    std::size_t samplesLeftOut = 0;
    // The file lists all sites, as TVcfListing::allSites; for a part, as its own first stretch
    // covers it.
    bool allSites = false;
    // For a part (TVcfMeasureOptions::part): where a sample's ploidy grew, in the order of the
    // records: at the first measured record of each region and at any later one that has more
    // copies of a sample, from which the caller knows the next part's entering ploidy.
    std::vector<TVcfPloidyChange> ploidyChanges;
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
// (by its first stretch) when `options.unlisted` is NotCalled, `options.allSites` is not set and
// `options.part` is not set (no row is handed out then).
TVcfSummary measureVcfWindows(const std::string& path, const TVcfMeasureOptions& options,
                              const std::function<void(const TVcfListing&)>& begin,
                              const std::function<void(const TRow&)>& row);

// The error of a file that lists variant sites only, when `unlisted` is NotCalled: with the
// counts of the stretch that tells, when one does.
[[nodiscard]] readers::TInputError
variantOnlyError(const std::optional<TStretchCover>& cover = std::nullopt,
                 const TOptionNames& names = TOOL_OPTIONS);

// The one line that tells what was skipped, or an empty text when nothing was.
[[nodiscard]] std::string skippedLine(const TVcfSummary& summary,
                                      const TOptionNames& names = TOOL_OPTIONS);

} // namespace measure
