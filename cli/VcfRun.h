#pragma once

// parvex-measure on a VCF or BCF file: the options that only variant calls have, and the run.

#include <cstddef>
#include <string>
#include <vector>

namespace measure {

struct TVcfCommand {
    std::vector<std::string> regions;
    // BED files: the callable positions, and the windows; empty when not given.
    std::string sites;
    std::string windows;
    // The populations file; empty: all samples are one population.
    std::string populations;
    bool assumeInvariant = false;
    bool allFilters = false;
    // Positions per window and between window starts; 0: one row per contig.
    std::size_t window = 0;
    std::size_t step = 0;
    // 0: one per hardware thread.
    unsigned threads = 0;
    enum class TFormat { Table, Tsv, Json } format = TFormat::Table;
};

class TVcfRowWriter;

// Measures the windows of `file` and writes their rows to standard output, and hands them to
// `alsoTo` too when it is given (for --plot); what was skipped and any error go to standard
// error in one line each, starting "parvex-measure: FILE: ". Returns the exit status: 0, or 2
// when the file could not be measured.
[[nodiscard]] int runVcfCommand(const std::string& file, const TVcfCommand& command,
                                TVcfRowWriter* alsoTo = nullptr);

} // namespace measure
