#include "diversity/hamming_lanes.h"

#include "diversity/column_codes.h"
#include "diversity/pairwise.h"
#include "diversity/vector_clones.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace diversity::detail {

namespace {

constexpr std::size_t vectorBytes = 32;
template <class Code> constexpr std::size_t lanesOf = vectorBytes / sizeof(Code);
// One vector of codes, and the 32-bit agreements of its lanes.
template <class Code> using TCodes [[gnu::vector_size(vectorBytes)]] = Code;
template <class Code>
using TAgreements [[gnu::vector_size(vectorBytes / sizeof(Code) * 4)]] = std::uint32_t;
// Rows compared at once with a block of columns: each code of the block is loaded once for
// them, and their counters still fit in the registers of the baseline.
constexpr std::size_t groupRows = 4;

// The most codes any position needs.
template <class Individuals>
std::uint32_t widestColumn(const Individuals& population, std::size_t longest) {
    TColumnCodes<Individuals> codes(population.size());
    std::uint32_t widest = 0;
    for (std::size_t position = 0; position < longest; ++position) {
        codes.startColumn();
        for (const auto& individual : population)
            codes.code(individual, position);
        widest = std::max(widest, codes.count());
    }
    return widest;
}

// The codes in lane blocks; lanes past the last individual hold 0 and are never read out.
template <class Code, class Individuals>
std::vector<Code> laneCodes(const Individuals& population, std::size_t longest) {
    constexpr std::size_t lanes = lanesOf<Code>;
    const std::size_t blocks = (population.size() + lanes - 1) / lanes;
    std::vector<Code> laid(blocks * longest * lanes, 0);
    TColumnCodes<Individuals> codes(population.size());
    for (std::size_t position = 0; position < longest; ++position) {
        codes.startColumn();
        for (std::size_t i = 0; i < population.size(); ++i)
            laid[((i / lanes) * longest + position) * lanes + i % lanes] =
                static_cast<Code>(codes.code(population[i], position));
    }
    return laid;
}

// agreements[r] += the positions at which row r of a group agrees with each lane of a block
// of columns. `column` is the block's codes, `rows` the group's first code, both at position 0;
// a position's codes are `lanes` apart in both. Each lane counts in a counter of the codes'
// width, moved to the 32-bit sums before it can overflow.
template <class Code>
[[gnu::always_inline]] inline void addAgreements(const Code* column, const Code* rows,
                                                 std::size_t longest,
                                                 TAgreements<Code> (&agreements)[groupRows]) {
    using TVector = TCodes<Code>;
    constexpr std::size_t lanes = lanesOf<Code>;
    constexpr std::size_t segment = std::numeric_limits<Code>::max();
    for (std::size_t first = 0; first < longest; first += segment) {
        const std::size_t last = std::min(longest, first + segment);
        TVector counters[groupRows] = {};
        for (std::size_t position = first; position < last; ++position) {
            TVector codes;
            std::memcpy(&codes, column + position * lanes, sizeof codes);
            const Code* rowCodes = rows + position * lanes;
            for (std::size_t r = 0; r < groupRows; ++r)
                counters[r] -= reinterpret_cast<TVector>(codes == rowCodes[r]);
        }
        for (std::size_t r = 0; r < groupRows; ++r)
            agreements[r] += __builtin_convertvector(counters[r], TAgreements<Code>);
    }
}

template <class Code>
[[gnu::always_inline]] inline void fillLaneTile(const TTile<std::uint32_t>& tile, const Code* codes,
                                                std::size_t longest) {
    constexpr std::size_t lanes = lanesOf<Code>;
    const std::size_t perBlock = longest * lanes;
    for (std::size_t block = tile.columnFirst / lanes; block * lanes < tile.columnLast; ++block) {
        const std::size_t blockFirst = block * lanes;
        const std::size_t columnEnd = std::min(tile.columnLast, blockFirst + lanes);
        const std::size_t columnBegin = std::max(tile.columnFirst, blockFirst);
        for (std::size_t group = tile.rowFirst - tile.rowFirst % groupRows; group < tile.rowLast;
             group += groupRows) {
            // Above the diagonal only: no pair of this group and block is.
            if (tile.upperOnly && group + 1 >= columnEnd)
                break;
            const Code* rows = codes + (group / lanes) * perBlock + group % lanes;
            TAgreements<Code> agreements[groupRows] = {};
            addAgreements(codes + block * perBlock, rows, longest, agreements);
            for (std::size_t r = 0; r < groupRows; ++r) {
                const std::size_t i = group + r;
                if (i < tile.rowFirst || i >= tile.rowLast)
                    continue;
                std::uint32_t* out = tile.out + (i - tile.rowFirst) * tile.stride;
                for (std::size_t j = tile.upperOnly ? std::max(columnBegin, i + 1) : columnBegin;
                     j < columnEnd; ++j)
                    out[j] = static_cast<std::uint32_t>(longest - agreements[r][j - blockFirst]);
            }
        }
    }
}

PARVEX_VECTOR_CLONES void fillLaneTile(const TTile<std::uint32_t>& tile,
                                       const std::vector<std::uint8_t>& codes,
                                       std::size_t longest) {
    fillLaneTile(tile, codes.data(), longest);
}

PARVEX_VECTOR_CLONES void fillLaneTile(const TTile<std::uint32_t>& tile,
                                       const std::vector<std::uint16_t>& codes,
                                       std::size_t longest) {
    fillLaneTile(tile, codes.data(), longest);
}

PARVEX_VECTOR_CLONES void fillLaneTile(const TTile<std::uint32_t>& tile,
                                       const std::vector<std::uint32_t>& codes,
                                       std::size_t longest) {
    fillLaneTile(tile, codes.data(), longest);
}

} // namespace

THammingLanesMatrix::THammingLanesMatrix(const Population& population) {
    encode(population);
}

THammingLanesMatrix::THammingLanesMatrix(const SymbolPopulation& population) {
    encode(population);
}

template <class Individuals> void THammingLanesMatrix::encode(const Individuals& population) {
    longest_ = longestOf(population);
    if (longest_ > std::numeric_limits<TValue>::max())
        throw std::length_error("a Hamming distance matrix of individuals of 2^32 values "
                                "or more");
    const std::uint32_t widest = widestColumn(population, longest_);
    if (widest <= 1U << 8)
        codes_ = laneCodes<std::uint8_t>(population, longest_);
    else if (widest <= 1U << 16)
        codes_ = laneCodes<std::uint16_t>(population, longest_);
    else
        codes_ = laneCodes<std::uint32_t>(population, longest_);
}

void THammingLanesMatrix::fill(const TTile<TValue>& tile, TScratch&) const {
    std::visit([&](const auto& codes) { fillLaneTile(tile, codes, longest_); }, codes_);
}

std::size_t THammingLanesMatrix::codeBytes() const {
    return std::visit(
        [](const auto& codes) {
            return sizeof(typename std::decay_t<decltype(codes)>::value_type);
        },
        codes_);
}

} // namespace diversity::detail
