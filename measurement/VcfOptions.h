#pragma once

// What a measurement of a VCF or BCF file is asked for, as parvex-measure's options and the
// Python module's keywords name it, and the one translation of that into TVcfMeasureOptions.

#include "measurement/VcfWindows.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace measure {

struct TVcfRequest {
    std::vector<std::string> regions;
    // BED files: the callable positions, and the windows; empty when not given.
    std::string sites;
    std::string windows;
    // The populations file; empty: all samples are one population, unless `assignment` gives
    // the populations instead (the module's dict).
    std::string populations;
    std::optional<readers::TPopulationAssignment> assignment;
    bool assumeInvariant = false;
    bool allSites = false;
    bool allFilters = false;
    // Positions per window and between window starts; 0: one row per contig.
    std::size_t window = 0;
    std::size_t step = 0;
    // 0: one per hardware thread.
    unsigned threads = 0;
    // As the errors name the options.
    TOptionNames names = TOOL_OPTIONS;
};

// The measurement's options for `request`, with the BED and populations files it names read.
// Throws TInputError for a file that cannot be read or is not what it should be.
[[nodiscard]] TVcfMeasureOptions vcfMeasureOptions(const TVcfRequest& request);

// How the positions a file does not list are counted, as the JSON lines and the Python module
// name it: "not called", "invariant" or "invariant where callable".
[[nodiscard]] std::string_view unlistedPositionsName(TUnlistedPositions unlisted);
// The way of counting of that name, nothing for another text.
[[nodiscard]] std::optional<TUnlistedPositions> unlistedPositionsNamed(std::string_view name);

} // namespace measure
