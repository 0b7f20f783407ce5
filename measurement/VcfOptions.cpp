/*
 * Turns a request of plain strings, counts and flags into the settings measureVcfWindows runs on,
 * and maps the ways of counting unlisted positions to their names and back. BED and populations
 * files are read here, before the VCF is opened, so a bad one stops the run early. Where two
 * settings of the request compete, the order of the branches decides which one counts.
 */
#include "VcfOptions.h"

#include "diversity/parallel.h"
#include "readers/BedReader.h"
#include "readers/PopulationAssignment.h"
#include "readers/PopulationReader.h"

#include <algorithm>

namespace measure {

namespace {

// A count of base pairs as positions count them; beyond any genome's length, a count is as
// good as 2^62, which keeps the windows' ends from overflowing.
std::int64_t basePairs(std::size_t count) {
    // The minimum is taken before the cast: a count of 2^64 - 1 cast directly would become -1.
    return static_cast<std::int64_t>(std::min<std::size_t>(count, std::size_t{1} << 62));
}

// What `read` makes of the file an option names; its refusal names the option and the file, since
// the caller's message names only the VCF.
template <class Read> auto readNamedFile(const char* option, const std::string& path, Read read) {
    try {
        return read(path);
    } catch (const readers::TInputError& error) {
        // The kind is kept, so callers can still tell refusals apart; other exceptions pass
        // through unchanged.
        throw readers::TInputError(error.kind(), std::string(option) + " " +
                                                     readers::escapedOnOneLine(path) + ": " +
                                                     error.what());
    }
}

} // namespace

TVcfMeasureOptions vcfMeasureOptions(const TVcfRequest& request) {
    TVcfMeasureOptions options;
    // Listed windows win over a window size, and a step without a size has no effect.
    if (!request.windows.empty()) {
        options.windows = readNamedFile(request.names.windows, request.windows, readers::readBed);
        options.windowsListed = true;
    } else if (request.window > 0) {
        const std::int64_t size = basePairs(request.window);
        // A size of 1000 with step 0 starts windows 1000 apart; step 500 makes neighbours share
        // half.
        options.layout = diversity::TWindowLayout::sliding(
            size, request.step > 0 ? basePairs(request.step) : size);
    }
    options.regions = request.regions;
    // A sites file wins when assumeInvariant is set too.
    if (!request.sites.empty()) {
        options.unlisted = TUnlistedPositions::InvariantWhereCallable;
        options.callable = readNamedFile(request.names.sites, request.sites, readers::readBed);
    } else if (request.assumeInvariant) {
        options.unlisted = TUnlistedPositions::Invariant;
    }
    options.allSites = request.allSites;
    options.names = request.names;
    // A populations file wins over an assignment, which is then ignored.
    if (!request.populations.empty())
        options.populations = readNamedFile(request.names.populations, request.populations,
                                            readers::readPopulationAssignment);
    else
        options.populations = request.assignment;
    options.reading.allFilters = request.allFilters;
    options.threads = diversity::resolvedThreads(request.threads);
    return options;
}

namespace {

// unlistedPositionsNamed searches only this table, so a new enumerator must be added here as well
// as to the switch.
constexpr TUnlistedPositions UNLISTED_POSITIONS[] = {TUnlistedPositions::NotCalled,
                                                     TUnlistedPositions::Invariant,
                                                     TUnlistedPositions::InvariantWhereCallable};

} // namespace

std::string_view unlistedPositionsName(TUnlistedPositions unlisted) {
    switch (unlisted) {
    case TUnlistedPositions::NotCalled:
        break;
    case TUnlistedPositions::Invariant:
        return "invariant";
    case TUnlistedPositions::InvariantWhereCallable:
        return "invariant where callable";
    }
    return "not called";
}

std::optional<TUnlistedPositions> unlistedPositionsNamed(std::string_view name) {
    // Comparing with the names given above keeps both directions in step; the match is exact, so
    // "Invariant" finds nothing.
    for (const TUnlistedPositions unlisted : UNLISTED_POSITIONS)
        if (unlistedPositionsName(unlisted) == name)
            return unlisted;
    return std::nullopt;
}

} // namespace measure
