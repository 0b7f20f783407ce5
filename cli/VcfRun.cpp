#include "VcfRun.h"

#include "VcfRows.h"
#include "readers/PopulationReader.h"

#include <iostream>
#include <new>
#include <thread>

namespace measure {

namespace {

constexpr int FAILED = 2;

std::unique_ptr<TVcfRowWriter> writerFor(TVcfCommand::TFormat format) {
    switch (format) {
    case TVcfCommand::TFormat::Tsv:
        return makeVcfTsvWriter(std::cout);
    case TVcfCommand::TFormat::Json:
        return makeVcfJsonWriter(std::cout);
    case TVcfCommand::TFormat::Table:
        break;
    }
    return makeVcfTableWriter(std::cout);
}

TVcfMeasureOptions measureOptions(const TVcfCommand& command) {
    TVcfMeasureOptions options;
    if (!command.windows.empty()) {
        options.windows = readers::readBed(command.windows);
        options.windowsListed = true;
    } else if (command.window > 0) {
        const auto size = static_cast<std::int64_t>(command.window);
        options.layout = diversity::TWindowLayout::sliding(
            size, command.step > 0 ? static_cast<std::int64_t>(command.step) : size);
    }
    options.regions = command.regions;
    if (!command.sites.empty()) {
        options.unlisted = TUnlistedPositions::InvariantWhereCallable;
        options.callable = readers::readBed(command.sites);
    } else if (command.assumeInvariant) {
        options.unlisted = TUnlistedPositions::Invariant;
    }
    if (!command.populations.empty())
        options.populations = readers::readPopulationAssignment(command.populations);
    options.reading.allFilters = command.allFilters;
    const unsigned threads =
        command.threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : command.threads;
    options.reading.decompressionThreads = threads > 1 ? static_cast<int>(threads) : 0;
    return options;
}

} // namespace

int runVcfCommand(const std::string& file, const TVcfCommand& command) {
    const auto fail = [&](const std::string& why) {
        std::cout.flush();
        std::cerr << "parvex-measure: " << readers::escapedOnOneLine(file) << ": " << why << '\n';
        return FAILED;
    };
    const std::unique_ptr<TVcfRowWriter> writer = writerFor(command.format);
    try {
        const TVcfSummary summary = measureVcfWindows(
            file, measureOptions(command),
            [&](const TVcfListing& listing) { writer->begin(file, listing); },
            [&](const TVcfWindowRow& row) { writer->add(row); });
        writer->finish();
        if (const std::string skipped = skippedLine(summary); !skipped.empty())
            std::cerr << "parvex-measure: " << readers::escapedOnOneLine(file) << ": " << skipped
                      << '\n';
    } catch (const readers::TInputError& error) {
        return fail(error.what());
    } catch (const std::bad_alloc&) {
        return fail("too large for memory");
    }
    if (!std::cout.flush())
        return fail("cannot write the results to standard output");
    return 0;
}

} // namespace measure
