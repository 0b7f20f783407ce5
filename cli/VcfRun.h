#pragma once

// parvex-measure on a VCF or BCF file: the run of one file, its rows handed to the writers the
// tool made for every kind of file.

#include "measurement/VcfOptions.h"

#include <string>

namespace measure {

class TVcfRowWriter;

// Measures the windows of `file` that `request` asks for and hands their rows to `rows`; what was
// skipped and any error go to standard error in one line each, starting "parvex-measure: FILE: ".
// Returns the exit status: 0, or FAILED when the file could not be measured or its rows not
// written.
[[nodiscard]] int runVcfCommand(const std::string& file, const TVcfRequest& request,
                                TVcfRowWriter& rows);

} // namespace measure
