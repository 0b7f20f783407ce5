#pragma once

// The Hamming distances of a population of few distinct bytes as a matrix kind of
// matrix_rows.h, compared as bit planes.

#include "diversity/byte_codes.h"
#include "diversity/diversity.h"
#include "diversity/matrix_rows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace diversity::detail {

// Hamming distances as whole counts. Each byte that occurs becomes a code, and one more code
// stands for "past the end" when lengths differ, so that two individuals agree at a position
// exactly when their codes do, and past the end of the shorter they never agree. Each
// individual is held as the 1 to 4 bit planes of its codes and a pair is compared 64 positions
// per word.
class THammingPlanesMatrix {
public:
    using TValue = std::uint32_t;
    using TScratch = TNoScratch;
    static constexpr std::size_t columnsPerTask = 256;

    // The bit planes a population needs: 1 to 4, or 0 when it holds more than 16 codes, too
    // many for this kind.
    static unsigned planesFor(const Population& population);

    // Throws std::length_error for individuals of 2^32 bytes or more, whose distances would
    // not fit. Precondition: planesFor(population) != 0.
    explicit THammingPlanesMatrix(const Population& population);

    std::size_t blockRows() const { return 64; }
    void prepareRows(std::size_t, std::size_t, unsigned) {}
    TScratch makeScratch() const { return {}; }

    void fill(const TTile<TValue>& tile, TScratch&) const;

private:
    void setPlanes(std::size_t i, const Individual& individual, const TByteCodes& codes,
                   std::uint8_t end, std::size_t longest);

    unsigned planes_;
    std::size_t words_ = 0;
    // Individual i's planes from i * words_ * planes_, word by word, its planes side by side.
    std::vector<std::uint64_t> bits_;
};

} // namespace diversity::detail
