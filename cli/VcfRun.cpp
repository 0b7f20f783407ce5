#include "VcfRun.h"

#include "RunStatus.h"
#include "VcfRows.h"
#include "readers/PopulationReader.h"

#include <iostream>
#include <new>

namespace measure {

int runVcfCommand(const std::string& file, const TVcfCommand& command, TVcfRowWriter* alsoTo) {
    const auto fail = [&](const std::string& why) {
        std::cout.flush();
        std::cerr << "parvex-measure: " << readers::escapedOnOneLine(file) << ": " << why << '\n';
        return FAILED;
    };
    const std::unique_ptr<TVcfRowWriter> writer = makeVcfRowWriter(command.format, std::cout);
    try {
        const TVcfSummary summary = measureVcfWindows(
            file, vcfMeasureOptions(command),
            [&](const TVcfListing& listing) {
                writer->begin(file, listing);
                if (alsoTo != nullptr)
                    alsoTo->begin(file, listing);
            },
            [&](const TVcfWindowRow& row) {
                writer->add(row);
                if (alsoTo != nullptr)
                    alsoTo->add(row);
            });
        writer->finish();
        if (alsoTo != nullptr)
            alsoTo->finish();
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
