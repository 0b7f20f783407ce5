/*
 * Turns BED text into stretches of contigs, and joins such stretches into a set without overlaps.
 * Reading goes line by line: a cursor walks the tab-separated fields, two of them become checked
 * numbers, and the 0-based half-open pair is stored 1-based and inclusive. Merging is a separate
 * step on one contig's list, so the reader itself keeps file order, duplicates and overlaps.
 */
#include "BedReader.h"

#include "DecompressedInput.h"
#include "LineReader.h"
#include "InputError.h"

#include <algorithm>
#include <charconv>

namespace readers {

namespace {

// The next tab-separated field of `line` from `at`, moving `at` past it.
std::string_view nextField(std::string_view line, std::size_t& at) {
    // Past the last field the cursor is one beyond the end, where substr would throw; a missing
    // column comes back empty instead.
    if (at > line.size())
        return {};
    const std::size_t tab = std::min(line.find('\t', at), line.size());
    const std::string_view field = line.substr(at, tab - at);
    at = tab + 1;
    return field;
}

std::int64_t coordinate(std::string_view field, std::size_t line) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Trailing characters, as in "12x", stop the parse early and are refused, as is a number too
    // large for 64 bits.
    if (error != std::errc() || end != field.data() + field.size() || value < 0)
        throw TInputError("line " + std::to_string(line) + ": '" + escapedOnOneLine(field) +
                          "' is not a coordinate (a whole number, 0 or more)");
    if (value > LARGEST_BED_COORDINATE)
        throw TInputError("line " + std::to_string(line) + ": the coordinate " +
                          std::to_string(value) + " lies beyond 2^62, past any genome");
    return value;
}

bool isSkipped(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos || line.starts_with('#') ||
           line.starts_with("track") || line.starts_with("browser");
}

} // namespace

TBedIntervals readBed(const std::string& path) {
    TDecompressedInput input(path, nullptr);
    std::size_t number = 0;
    // The count grows only after a line arrives, so an error while reading one needs the count
    // plus 1.
    TLineReader lines(input, [&] { return "line " + std::to_string(number + 1); });
    TBedIntervals intervals;
    std::string_view line;
    while (lines.next(line)) {
        ++number;
        if (isSkipped(line))
            continue;
        std::size_t at = 0;
        const std::string_view contig = nextField(line, at);
        const std::string_view startField = nextField(line, at);
        const std::string_view endField = nextField(line, at);
        if (contig.empty() || startField.empty() || endField.empty())
            throw TInputError("line " + std::to_string(number) +
                              ": a BED line needs CONTIG, START and END separated by tabs");
        const std::int64_t start = coordinate(startField, number);
        const std::int64_t end = coordinate(endField, number);
        if (end < start)
            throw TInputError("line " + std::to_string(number) + ": the end " +
                              std::to_string(end) + " lies before the start " +
                              std::to_string(start));
        // Only the start shifts: 9 to 12 becomes 10 to 12, still 3 positions.
        if (end > start)
            intervals[std::string(contig)].push_back({start + 1, end});
    }
    return intervals;
}

std::vector<diversity::TWindow> mergedIntervals(std::vector<diversity::TWindow> intervals) {
    std::sort(intervals.begin(), intervals.end(), [](const auto& a, const auto& b) {
        return std::pair(a.start, a.end) < std::pair(b.start, b.end);
    });
    std::vector<diversity::TWindow> merged;
    for (const diversity::TWindow& interval : intervals) {
        // Sorted by start, an interval can only join the last stretch. The plus 1 joins
        // neighbours: 1-5 and 6-9 give 1-9, while 7-9 stays apart.
        if (!merged.empty() && interval.start <= merged.back().end + 1)
            merged.back().end = std::max(merged.back().end, interval.end);
        else
            merged.push_back(interval);
    }
    return merged;
}

} // namespace readers
