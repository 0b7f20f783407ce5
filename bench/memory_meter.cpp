/*
 * Replaces the global operator new and delete so that every block passing through them is counted,
 * and reads the process's resident memory from Linux's /proc. Two atomics shared by all threads
 * hold the bytes in use and their peak, so a measurement resets the peak, runs its work, then
 * reads it.
 */
#include "memory_meter.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

void* allocate(std::size_t size) {
    // malloc(0) may return null, which the check below would take for exhaustion.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    // Counts the usable size, not the requested one, because release can ask for the same figure
    // again.
    const std::size_t now = inUse += malloc_usable_size(block);
    std::size_t seen = peak.load();
    // A failed exchange reloads `seen`, so the loop also ends once another thread has stored a
    // higher peak.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return block;
}

void release(void* block) noexcept {
    if (block == nullptr)
        return;
    inUse -= malloc_usable_size(block);
    std::free(block);
}

std::size_t statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    // A line "VmRSS: 12 kB" yields 12 * 1024 = 12288; stoul skips the blanks and stops at the
    // unit.
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoul(line.substr(prefix.size())) * 1024;
    return 0;
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}

namespace bench {

void resetPeakHeapBytes() {
    peak = inUse.load();
}
std::size_t peakHeapBytes() {
    return peak;
}
std::size_t currentHeapBytes() {
    return inUse;
}

void resetPeakResidentBytes() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
std::size_t peakResidentBytes() {
    return statusField("VmHWM");
}
std::size_t currentResidentBytes() {
    return statusField("VmRSS");
}

} // namespace bench
