#pragma once

// The Hamming distances of a population over any alphabet as a matrix kind of matrix_rows.h,
// comparing the codes of many individuals at once.

#include "diversity/diversity.h"
#include "diversity/matrix_rows.h"
#include "diversity/symbols.h"

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace diversity::detail {

// Hamming distances as whole counts for populations of bytes or symbols of any alphabet.
//
// Only values at the same position are ever compared, so each position's values are
// renumbered on their own, in the order first seen, with one more code for "past the end" of
// an individual that ends before it: 1-byte codes while no position holds more than 256
// values, 2-byte codes up to 65,536, else 4-byte codes. The codes of 32 bytes' worth of
// individuals (32, 16 or 8) lie side by side for each position, a lane each, so that one vector
// comparison tests one row's code against all of them; a tile takes four rows against one
// such block of columns at a time and counts in each lane the positions where the pair agrees.
// The distance is the longest length less the agreements, since positions where both have
// ended agree and those where one has ended do not. The speed does not depend on the
// alphabet, only on the code width. Throws std::length_error for individuals of 2^32 values or
// more, whose distances would not fit.
class THammingLanesMatrix {
public:
    using TValue = std::uint32_t;
    using TScratch = TNoScratch;
    static constexpr std::size_t columnsPerTask = 256;

    explicit THammingLanesMatrix(const Population& population);
    explicit THammingLanesMatrix(const SymbolPopulation& population);

    // Blocks of many rows: each block ends in a wait for every thread, which costs more than
    // the block's memory where the machine is busy.
    std::size_t blockRows() const { return 256; }
    void prepareRows(std::size_t, std::size_t, unsigned) {}
    TScratch makeScratch() const { return {}; }

    void fill(const TTile<TValue>& tile, TScratch&) const;

    // The width of the codes in bytes: 1, 2 or 4.
    std::size_t codeBytes() const;

private:
    template <class Individuals> void encode(const Individuals& population);

    std::size_t longest_ = 0;
    // Lane block b's codes of position k from (b * longest_ + k) * lanes on.
    std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>, std::vector<std::uint32_t>>
        codes_;
};

} // namespace diversity::detail
