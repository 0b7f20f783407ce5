/*
 * Measures one file with two callbacks that hand its listing and its rows straight to the writer,
 * then finishes the writer, tells what was skipped and flushes. Input errors and exhausted memory
 * become one line on standard error and FAILED.
 */
#include "VcfRun.h"

#include "RunStatus.h"
#include "VcfRows.h"
#include "readers/InputError.h"

#include <iostream>
#include <new>

namespace measure {

int runVcfCommand(const std::string& file, const TVcfRequest& request, TVcfRowWriter& rows) {
    const auto fail = [&](const std::string& why) {
        // Rows already written come out before the message, which keeps their order where both
        // streams share a terminal.
        std::cout.flush();
        std::cerr << "parvex-measure: " << readers::escapedOnOneLine(file) << ": " << why << '\n';
        return FAILED;
    };
    try {
        const TVcfSummary summary = measureVcfWindows(
            file, vcfMeasureOptions(request),
            [&](const TVcfListing& listing) { rows.begin(file, listing); },
            [&](const TRow& row) { rows.add(row); });
        rows.finish();
        if (const std::string skipped = skippedLine(summary); !skipped.empty())
            std::cerr << "parvex-measure: " << readers::escapedOnOneLine(file) << ": " << skipped
                      << '\n';
    } catch (const readers::TInputError& error) {
        return fail(error.what());
    } catch (const std::bad_alloc&) {
        return fail("too large for memory");
    }
    return flushedRows(readers::escapedOnOneLine(file)) ? 0 : FAILED;
}

} // namespace measure
