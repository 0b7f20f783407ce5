#pragma once

// Arrays of many megabytes for the suffix array count, backed by huge pages where the system
// offers them on request: the count touches every page of its arrays once at random, and each
// first touch of a small page costs a page fault, a tenth of the count's time on a virtual
// machine. They are mapped from the system directly, not through malloc, so that their pages
// go back to it the moment they are freed: malloc keeps freed blocks below its mapping
// threshold, which rises to 32 MiB once a mapped block is freed, and a count's freed scratch
// would stay resident beside the arrays that come after it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <sys/mman.h>

namespace diversity::detail {

// Unmaps a mapped buffer of `mappedBytes`, or frees one from malloc (mappedBytes 0).
struct TFreeLargeBuffer {
    std::size_t mappedBytes = 0;

    void operator()(void* memory) const noexcept {
        if (mappedBytes != 0)
            munmap(memory, mappedBytes);
        else
            std::free(memory);
    }
};

template <class T> using TLargeBuffer = std::unique_ptr<T[], TFreeLargeBuffer>;

// Room for `count` elements, not initialised (mapped memory reads as zeros). Throws
// std::bad_alloc when there is none.
template <class T> TLargeBuffer<T> makeLargeBuffer(std::size_t count) {
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    if (count > (SIZE_MAX - 2 * hugePage) / sizeof(T))
        throw std::bad_alloc();
    const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(T);
    if (bytes < hugePage) {
        void* memory = std::malloc(bytes);
        if (memory == nullptr)
            throw std::bad_alloc();
        return TLargeBuffer<T>(static_cast<T*>(memory));
    }
    // A huge page more than needed, so that the buffer can start on a huge page's boundary;
    // the spare head and tail are unmapped.
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* mapped = mmap(nullptr, rounded + hugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + hugePage - 1) / hugePage * hugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t spare = start + hugePage - aligned; spare > 0)
        munmap(reinterpret_cast<void*>(aligned + rounded), spare);
    auto* memory = reinterpret_cast<void*>(aligned);
    madvise(memory, rounded, MADV_HUGEPAGE); // advice only: without huge pages all still works
    return TLargeBuffer<T>(static_cast<T*>(memory), TFreeLargeBuffer{rounded});
}

// The system call's number for collapsing pages into huge ones (Linux 6.1 on), which the C
// library's headers here may lack.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

// Asks the system to move the whole huge pages' worth of [memory, memory + bytes) into huge
// pages now, its contents unchanged, where it can; else nothing changes. Memory that a count
// reads at random, such as its text, then takes one entry of the processor's page cache per
// 2 MiB instead of per 4 KiB, and far fewer of its reads wait for a walk of the page tables.
inline void collapseIntoHugePages(const void* memory, std::size_t bytes) noexcept {
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t begin = (start + hugePage - 1) / hugePage * hugePage;
    const std::uintptr_t end = (start + bytes) / hugePage * hugePage;
    if (begin < end)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_COLLAPSE); // advice only
}

} // namespace diversity::detail
