#pragma once

// Arrays of many megabytes for the suffix array count, backed by huge pages where the system
// offers them on request: the count touches every page of its arrays once at random, and each
// first touch of a small page costs a page fault, a tenth of the count's time on a virtual
// machine.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <sys/mman.h>

namespace diversity::detail {

struct TFreeLargeBuffer {
    void operator()(void* memory) const noexcept { std::free(memory); }
};

template <class T> using TLargeBuffer = std::unique_ptr<T[], TFreeLargeBuffer>;

// Room for `count` elements, not initialised. Throws std::bad_alloc when there is none.
template <class T> TLargeBuffer<T> makeLargeBuffer(std::size_t count) {
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(T);
    if (bytes < hugePage) {
        void* memory = std::malloc(bytes);
        if (memory == nullptr)
            throw std::bad_alloc();
        return TLargeBuffer<T>(static_cast<T*>(memory));
    }
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* memory = std::aligned_alloc(hugePage, rounded);
    if (memory == nullptr)
        throw std::bad_alloc();
    madvise(memory, rounded, MADV_HUGEPAGE); // advice only: without huge pages all still works
    return TLargeBuffer<T>(static_cast<T*>(memory));
}

} // namespace diversity::detail
