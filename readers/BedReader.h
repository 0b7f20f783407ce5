#pragma once

// BED intervals (CONTIG START END, 0-based and half-open), as stretches of contigs counted
// 1-based and inclusive.

#include "diversity/windows.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace readers {

// The intervals of each contig, in the order of the file.
using TBedIntervals = std::map<std::string, std::vector<diversity::TWindow>>;

// The largest coordinate a BED line may hold: far beyond any genome, and low enough that the
// ends of intervals and windows, plus one or a step, stay inside 64 bits.
inline constexpr std::int64_t LARGEST_BED_COORDINATE = std::int64_t{1} << 62;

// Reads a BED file, plain or compressed: the first three tab-separated columns of each line,
// more columns ignored; "track" and "browser" lines, lines starting with '#' and blank lines
// skipped. Throws TInputError naming the line for a line without three columns, a coordinate
// that is not a whole number or above LARGEST_BED_COORDINATE, or an end before its start. An
// empty interval (start = end) covers nothing and is dropped.
[[nodiscard]] TBedIntervals readBed(const std::string& path);

// The intervals of one contig sorted and merged where they overlap or touch, for a set of
// positions rather than a list of windows.
[[nodiscard]] std::vector<diversity::TWindow>
mergedIntervals(std::vector<diversity::TWindow> intervals);

} // namespace readers
