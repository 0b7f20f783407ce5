#pragma once

// Writing a whole output file so that a failure never leaves a partial one behind.

#include <string>
#include <string_view>

namespace measure {

// Writes `bytes` to `path`. A regular file, or a new one, is written as a temporary file in
// the same directory that is renamed over `path` once complete, so that a failed write leaves
// what was there before untouched (a symbolic link is followed, and the file keeps its
// permissions). A device, a pipe, or a name under /dev or /proc (such as /dev/stdout, which
// stands for a descriptor already open) is written in place.
//
// Throws std::runtime_error "cannot write PATH: REASON" with the system's reason.
void writeOutputFile(const std::string& path, std::string_view bytes);

} // namespace measure
