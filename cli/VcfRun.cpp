#include "VcfRun.h"

#include "VcfRows.h"
#include "readers/PopulationReader.h"

#include <algorithm>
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

// A count of base pairs as positions count them; beyond any genome's length, a count is as
// good as 2^62, which keeps the windows' ends from overflowing.
std::int64_t basePairs(std::size_t count) {
    return static_cast<std::int64_t>(std::min<std::size_t>(count, std::size_t{1} << 62));
}

TVcfMeasureOptions measureOptions(const TVcfCommand& command) {
    TVcfMeasureOptions options;
    if (!command.windows.empty()) {
        options.windows = readers::readBed(command.windows);
        options.windowsListed = true;
    } else if (command.window > 0) {
        const std::int64_t size = basePairs(command.window);
        options.layout = diversity::TWindowLayout::sliding(
            size, command.step > 0 ? basePairs(command.step) : size);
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
    // One thread parses what the others decompress: more than a few of them wait.
    constexpr unsigned decompressing = 4;
    options.reading.decompressionThreads =
        threads > 1 ? static_cast<int>(std::min(threads, decompressing)) : 0;
    options.threads = threads;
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
