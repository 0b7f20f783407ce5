#include "diversity/hamming_planes.h"

#include "diversity/pairwise.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

// The popcount of the Hamming kernel is one instruction on every x86-64 processor of the last
// fifteen years, but not in the architecture's baseline that distributions build for: the
// kernel is compiled twice and the loader picks the version the processor runs.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define PARVEX_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
#endif
#ifndef PARVEX_POPCOUNT_CLONES
#define PARVEX_POPCOUNT_CLONES
#endif

namespace diversity::detail {

namespace {

// Positions at which two individuals of bit planes differ: a position differs when any plane
// holds different bits there. `planes` planes of `words` 64-bit words, interleaved word by word.
template <unsigned planes>
[[gnu::always_inline]] inline std::uint32_t
differingPositions(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
    std::uint32_t differences = 0;
    for (std::size_t word = 0; word < words * planes; word += planes) {
        std::uint64_t differing = 0;
        for (unsigned plane = 0; plane < planes; ++plane)
            differing |= a[word + plane] ^ b[word + plane];
        differences += static_cast<std::uint32_t>(std::popcount(differing));
    }
    return differences;
}

// The same for four individuals a at once against one b, whose words are then read once for
// the four: the loads, not the arithmetic, would limit the speed.
template <unsigned planes>
[[gnu::always_inline]] inline void
differingPositions4(const std::uint64_t* a, std::size_t perIndividual, const std::uint64_t* b,
                    std::size_t words, std::uint32_t* differences, std::size_t step) {
    std::uint32_t counts[4] = {0, 0, 0, 0};
    for (std::size_t word = 0; word < words * planes; word += planes) {
        std::uint64_t differing[4] = {0, 0, 0, 0};
        for (unsigned plane = 0; plane < planes; ++plane) {
            const std::uint64_t bWord = b[word + plane];
            for (std::size_t k = 0; k < 4; ++k)
                differing[k] |= a[k * perIndividual + word + plane] ^ bWord;
        }
        for (std::size_t k = 0; k < 4; ++k)
            counts[k] += static_cast<std::uint32_t>(std::popcount(differing[k]));
    }
    for (std::size_t k = 0; k < 4; ++k)
        differences[k * step] = counts[k];
}

template <unsigned planes>
[[gnu::always_inline]] inline void fillPlaneTile(const TTile<std::uint32_t>& tile,
                                                 const std::uint64_t* bits, std::size_t words) {
    const std::size_t perIndividual = words * planes;
    for (std::size_t j = tile.columnFirst; j < tile.columnLast; ++j) {
        const std::uint64_t* b = bits + j * perIndividual;
        const std::size_t rowEnd = tile.rowsEndAt(j);
        std::size_t i = tile.rowFirst;
        for (; i + 4 <= rowEnd; i += 4)
            differingPositions4<planes>(bits + i * perIndividual, perIndividual, b, words,
                                        tile.out + (i - tile.rowFirst) * tile.stride + j,
                                        tile.stride);
        for (; i < rowEnd; ++i)
            tile.out[(i - tile.rowFirst) * tile.stride + j] =
                differingPositions<planes>(bits + i * perIndividual, b, words);
    }
}

PARVEX_POPCOUNT_CLONES void fillPlaneTile(const TTile<std::uint32_t>& tile, unsigned planes,
                                          const std::uint64_t* bits, std::size_t words) {
    switch (planes) {
    case 1:
        return fillPlaneTile<1>(tile, bits, words);
    case 2:
        return fillPlaneTile<2>(tile, bits, words);
    case 3:
        return fillPlaneTile<3>(tile, bits, words);
    default:
        return fillPlaneTile<4>(tile, bits, words);
    }
}

} // namespace

namespace {

// The bytes' codes and one more for "past the end" when lengths differ.
unsigned codesNeeded(const Population& population, const TByteCodes& codes, std::size_t longest) {
    const bool lengthsDiffer =
        std::any_of(population.begin(), population.end(),
                    [&](const Individual& individual) { return individual.size() != longest; });
    return codes.count + (lengthsDiffer ? 1 : 0);
}

} // namespace

unsigned THammingPlanesMatrix::planesFor(const Population& population) {
    const unsigned count = codesNeeded(population, codesOf(population), longestOf(population));
    if (count > 16)
        return 0;
    return count <= 2 ? 1 : static_cast<unsigned>(std::bit_width(count - 1));
}

THammingPlanesMatrix::THammingPlanesMatrix(const Population& population)
    : planes_(planesFor(population)) {
    const std::size_t longest = longestOf(population);
    if (longest > std::numeric_limits<TValue>::max())
        throw std::length_error("a Hamming distance matrix of individuals of 2^32 bytes "
                                "or more");
    const TByteCodes codes = codesOf(population);
    words_ = (longest + 63) / 64;
    bits_.assign(population.size() * words_ * planes_, 0);
    for (std::size_t i = 0; i < population.size(); ++i)
        setPlanes(i, population[i], codes, static_cast<std::uint8_t>(codes.count), longest);
}

void THammingPlanesMatrix::fill(const TTile<TValue>& tile, TScratch&) const {
    fillPlaneTile(tile, planes_, bits_.data(), words_);
}

void THammingPlanesMatrix::setPlanes(std::size_t i, const Individual& individual,
                                     const TByteCodes& codes, std::uint8_t end,
                                     std::size_t longest) {
    std::uint64_t* bits = bits_.data() + i * words_ * planes_;
    for (std::size_t position = 0; position < longest; ++position) {
        const unsigned code = position < individual.size() ? codes.code[individual[position]] : end;
        for (unsigned plane = 0; plane < planes_; ++plane)
            bits[position / 64 * planes_ + plane] |= std::uint64_t{(code >> plane) & 1U}
                                                     << (position % 64);
    }
}

} // namespace diversity::detail
