#pragma once

// The bytes that occur in a population, renumbered onto small codes: the alphabet that the
// distance kernels and the suffix automata index by.

#include "diversity/diversity.h"

#include <array>
#include <cstdint>

namespace diversity::detail {

// The bytes that occur in a population renumbered 0, 1, ... in byte order.
struct TByteCodes {
    std::array<std::uint8_t, 256> code{};
    unsigned count = 0;
};

inline TByteCodes codesOf(const Population& population) {
    std::array<bool, 256> present{};
    for (const Individual& individual : population)
        for (std::uint8_t byte : individual)
            present[byte] = true;
    TByteCodes codes;
    for (unsigned byte = 0; byte < 256; ++byte)
        if (present[byte])
            codes.code[byte] = static_cast<std::uint8_t>(codes.count++);
    return codes;
}

} // namespace diversity::detail
