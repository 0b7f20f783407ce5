#pragma once

// The values at one position of a population's individuals renumbered 0, 1, ... in the order
// first seen, position after position: what the Hamming kernel compares and the statistics of
// one locus count. An individual that has ended before the position counts as one value more,
// "past the end".

#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace diversity::detail {

// The codes of byte values at one position after another, "past the end" being value 256.
// Usage: startColumn(), then code(individual, position) for each individual at that position.
class TByteColumnCodes {
public:
    // `individuals`: how many individuals a position holds at most (unused for bytes).
    explicit TByteColumnCodes(std::size_t /*individuals*/) {}

    void startColumn() {
        ++column_;
        count_ = 0;
    }

    std::uint32_t code(const Individual& individual, std::size_t position) {
        const unsigned value = position < individual.size() ? individual[position] : 256;
        if (seenIn_[value] != column_) {
            seenIn_[value] = column_;
            code_[value] = count_++;
        }
        return code_[value];
    }

    // How many codes the position has given.
    std::uint32_t count() const { return count_; }

private:
    std::array<std::uint32_t, 257> seenIn_{}; // the position, counted from 1, that gave a code
    std::array<std::uint32_t, 257> code_{};
    std::uint32_t column_ = 0;
    std::uint32_t count_ = 0;
};

// The same for symbols: an open-addressing table at most half full for one position's values,
// whose slots count as empty once the next position starts.
class TSymbolColumnCodes {
public:
    explicit TSymbolColumnCodes(std::size_t individuals)
        : slots_(std::bit_ceil(std::max<std::size_t>(16, 2 * individuals))),
          shift_(64 - std::countr_zero(slots_.size())) {}

    void startColumn() {
        ++column_;
        count_ = 0;
    }

    std::uint32_t code(const SymbolIndividual& individual, std::size_t position) {
        if (position >= individual.size()) {
            if (endSeenIn_ != column_) {
                endSeenIn_ = column_;
                endCode_ = count_++;
            }
            return endCode_;
        }
        const Symbol symbol = individual[position];
        for (std::size_t slot = (symbol * 0x9E3779B97F4A7C15ULL) >> shift_;;
             slot = (slot + 1) & (slots_.size() - 1)) {
            TSlot& place = slots_[slot];
            if (place.column != column_) {
                place = TSlot{symbol, column_, count_};
                return count_++;
            }
            if (place.symbol == symbol)
                return place.code;
        }
    }

    std::uint32_t count() const { return count_; }

private:
    struct TSlot {
        Symbol symbol = 0;
        std::uint32_t column = 0; // the position, counted from 1, that filled the slot
        std::uint32_t code = 0;
    };

    std::vector<TSlot> slots_;
    unsigned shift_;
    std::uint32_t column_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t endSeenIn_ = 0;
    std::uint32_t endCode_ = 0;
};

template <class Individuals>
using TColumnCodes = std::conditional_t<std::is_same_v<Individuals, Population>, TByteColumnCodes,
                                        TSymbolColumnCodes>;

} // namespace diversity::detail
