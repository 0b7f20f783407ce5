#pragma once

#include <cstddef>

namespace bench {

// Heap bytes in use at their highest since the last reset, counted by this program's own
// replacement of operator new and delete.
void resetPeakHeapBytes();
std::size_t peakHeapBytes();
std::size_t currentHeapBytes();

// The process's resident-set high-water mark, in bytes (VmHWM); reset clears it first.
void resetPeakResidentBytes();
std::size_t peakResidentBytes();
std::size_t currentResidentBytes();

} // namespace bench
