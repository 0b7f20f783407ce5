#pragma once

// parvex-measure on a VCF or BCF file: what it is asked for with the format of its rows, and the
// run.

#include "RowWriter.h"
#include "measurement/VcfOptions.h"

#include <string>

namespace measure {

struct TVcfCommand : TVcfRequest {
    TRowFormat format = TRowFormat::Table;
};

class TVcfRowWriter;

// Measures the windows of `file` and writes their rows to standard output, and hands them to
// `alsoTo` too when it is given (for --plot); what was skipped and any error go to standard
// error in one line each, starting "parvex-measure: FILE: ". Returns the exit status: 0, or 2
// when the file could not be measured.
[[nodiscard]] int runVcfCommand(const std::string& file, const TVcfCommand& command,
                                TVcfRowWriter* alsoTo = nullptr);

} // namespace measure
