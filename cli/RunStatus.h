#pragma once

// How a run of parvex-measure ends, the same for every kind of file: its exit status and its
// messages about standard output.

#include <string_view>

namespace measure {

// The exit status when a file could not be measured, or the options cannot be.
inline constexpr int FAILED = 2;

// Flushes the rows written to standard output; when they cannot be written, says so on
// standard error, after the name of the one file measured when it is given, and returns false.
[[nodiscard]] bool flushedRows(std::string_view file = {});

} // namespace measure
