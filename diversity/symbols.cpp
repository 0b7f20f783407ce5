// The measures over symbols. Counts of substrings and Hamming distances depend only on which
// symbols are equal, so a population is first renumbered: onto bytes when it holds at most 255
// distinct symbols, counted then by the byte engines at their speed; onto 32-bit codes
// otherwise, counted by the suffix array over symbols.

#include "diversity/symbols.h"

#include "diversity/count_engines.h"
#include "diversity/pairwise.h"
#include "diversity/parallel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <span>
#include <stdexcept>

namespace diversity {
namespace {

// Numbers symbols 0, 1, ... in the order they are first seen: an open-addressing hash table,
// at most half full, each key beside its number so that a lookup reads one place.
class TSymbolNumbering {
public:
    explicit TSymbolNumbering(std::size_t expected) {
        slots_.assign(std::bit_ceil(std::max<std::size_t>(16, 2 * expected)), TSlot{0, empty});
        shift_ = 64 - std::countr_zero(slots_.size());
    }

    // The number of `symbol`, the next one if it has none yet.
    std::uint32_t number(Symbol symbol) {
        for (std::size_t slot = home(symbol);; slot = (slot + 1) & (slots_.size() - 1)) {
            TSlot& place = slots_[slot];
            if (place.key == symbol && place.number != empty)
                return place.number;
            if (place.number == empty) {
                if (2 * (count_ + 1) > slots_.size()) {
                    grow();
                    return number(symbol);
                }
                place = TSlot{symbol, count_};
                return count_++;
            }
        }
    }

    // How many symbols have a number.
    std::uint32_t count() const { return count_; }

private:
    static constexpr std::uint32_t empty = std::numeric_limits<std::uint32_t>::max();

    struct TSlot {
        Symbol key;
        std::uint32_t number;
    };

    std::size_t home(Symbol symbol) const {
        return static_cast<std::size_t>((symbol * 0x9E3779B97F4A7C15ULL) >> shift_);
    }

    void grow() {
        if (count_ >= empty - 1)
            throw std::length_error("a population of symbols holds more than 2^32 - 2 distinct "
                                    "symbols, which cannot be counted");
        TSymbolNumbering larger(slots_.size());
        for (const TSlot& place : slots_)
            if (place.number != empty)
                larger.insert(place);
        larger.count_ = count_;
        *this = std::move(larger);
    }

    void insert(const TSlot& place) {
        std::size_t slot = home(place.key);
        while (slots_[slot].number != empty)
            slot = (slot + 1) & (slots_.size() - 1);
        slots_[slot] = place;
    }

    std::vector<TSlot> slots_;
    unsigned shift_;
    std::uint32_t count_ = 0;
};

// Numbers up to 255 symbols 0, 1, ... in the order they are first seen, for a population that
// may fit in bytes: an open-addressing table of 512 keys, small enough to stay in the
// first-level cache, each key with its code (SEPARATOR_BYTE: an empty slot).
class TByteNumbering {
public:
    TByteNumbering() { codes_.fill(SEPARATOR_BYTE); }

    // The code of `symbol`, or SEPARATOR_BYTE for a 256th distinct symbol.
    std::uint8_t code(Symbol symbol) {
        for (std::size_t slot = (symbol * 0x9E3779B97F4A7C15ULL) >> (64 - slotBits);;
             slot = (slot + 1) % slots) {
            if (keys_[slot] == symbol && codes_[slot] != SEPARATOR_BYTE)
                return codes_[slot];
            if (codes_[slot] == SEPARATOR_BYTE) {
                if (count_ == SEPARATOR_BYTE)
                    return SEPARATOR_BYTE;
                keys_[slot] = symbol;
                codes_[slot] = static_cast<std::uint8_t>(count_);
                return static_cast<std::uint8_t>(count_++);
            }
        }
    }

private:
    static constexpr unsigned slotBits = 9;
    static constexpr std::size_t slots = std::size_t{1} << slotBits;
    std::array<Symbol, slots> keys_{};
    std::array<std::uint8_t, slots> codes_;
    unsigned count_ = 0;
};

std::size_t totalLength(const SymbolPopulation& population) {
    std::size_t length = 0;
    for (const SymbolIndividual& individual : population)
        length += individual.size();
    return length;
}

Symbol largestSymbol(const SymbolPopulation& population) {
    Symbol largest = 0;
    for (const SymbolIndividual& individual : population)
        for (const Symbol symbol : individual)
            largest = std::max(largest, symbol);
    return largest;
}

// A population's individuals renumbered onto units and joined by a separator unit, individual
// i at text[starts[i] .. starts[i] + lengths[i]).
template <class Unit> struct TJoined {
    std::vector<Unit> text;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> lengths;

    std::span<const Unit> individual(std::size_t i) const {
        return std::span(text).subspan(starts[i], lengths[i]);
    }
};

// A population renumbered onto 32-bit codes 0 .. alphabet - 1, its individuals joined by the
// code `alphabet`, which no symbol has.
struct TCodedPopulation : TJoined<std::uint32_t> {
    std::uint32_t alphabet = 0;

    std::uint32_t separator() const { return alphabet; }
};

TCodedPopulation renumberOntoCodes(const SymbolPopulation& population) {
    TCodedPopulation coded;
    coded.text.reserve(totalLength(population) + population.size());
    coded.starts.reserve(population.size());
    coded.lengths.reserve(population.size());
    TSymbolNumbering numbering(256);
    for (const SymbolIndividual& individual : population) {
        coded.starts.push_back(coded.text.size());
        coded.lengths.push_back(individual.size());
        for (const Symbol symbol : individual)
            coded.text.push_back(numbering.number(symbol));
        coded.text.push_back(0); // the separator's place, its value known at the end
    }
    coded.alphabet = numbering.count();
    for (std::size_t i = 0; i < population.size(); ++i)
        coded.text[coded.starts[i] + coded.lengths[i]] = coded.separator();
    if (!coded.text.empty())
        coded.text.pop_back(); // no separator after the last individual
    return coded;
}

// What one thread needs to count individuals of codes one after another: each individual is
// renumbered again on its own, so that one of few symbols goes to the byte engines.
struct TSymbolScratch {
    detail::TCountScratch bytes;
    std::vector<std::uint32_t> ownNumber;   // by population code
    std::vector<std::uint32_t> numberedFor; // by population code: the individual it was for
    std::uint32_t individual = 0;           // 1 + the individuals renumbered so far
    std::vector<std::uint32_t> renumbered;
    Individual narrowed;
};

std::int64_t countIndividual(std::span<const std::uint32_t> codes, std::uint32_t alphabet,
                             TSymbolScratch& scratch) {
    if (scratch.numberedFor.size() < alphabet) {
        scratch.ownNumber.resize(alphabet);
        scratch.numberedFor.assign(alphabet, 0);
        scratch.individual = 0;
    }
    if (++scratch.individual == 0) { // after 2^32 individuals, the marks start again
        std::fill(scratch.numberedFor.begin(), scratch.numberedFor.end(), 0);
        scratch.individual = 1;
    }
    std::uint32_t distinct = 0;
    scratch.renumbered.resize(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::uint32_t code = codes[i];
        if (scratch.numberedFor[code] != scratch.individual) {
            scratch.numberedFor[code] = scratch.individual;
            scratch.ownNumber[code] = distinct++;
        }
        scratch.renumbered[i] = scratch.ownNumber[code];
    }
    if (distinct < SEPARATOR_BYTE) {
        scratch.narrowed.assign(scratch.renumbered.begin(), scratch.renumbered.end());
        return detail::countDistinct(scratch.narrowed, SEPARATOR_BYTE, scratch.bytes);
    }
    return detail::countSymbolsWithSuffixArray(scratch.renumbered, distinct);
}

std::vector<std::span<const std::uint32_t>> rowsOf(const TCodedPopulation& coded) {
    std::vector<std::span<const std::uint32_t>> rows;
    rows.reserve(coded.starts.size());
    for (std::size_t i = 0; i < coded.starts.size(); ++i)
        rows.push_back(coded.individual(i));
    return rows;
}

// Symbols onto bytes, for a population of at most 255 distinct symbols: as they are when all
// are below 255, else numbered as first seen.
class TByteNarrowing {
public:
    explicit TByteNarrowing(const SymbolPopulation& population)
        : asTheyAre_(largestSymbol(population) < SEPARATOR_BYTE) {}

    // Writes the bytes of `individual` to `out`; false when a 256th distinct symbol comes.
    bool narrow(const SymbolIndividual& individual, std::uint8_t* out) {
        if (asTheyAre_) {
            std::transform(individual.begin(), individual.end(), out,
                           [](Symbol symbol) { return static_cast<std::uint8_t>(symbol); });
            return true;
        }
        for (const Symbol symbol : individual) {
            *out = numbering_.code(symbol);
            if (*out++ == SEPARATOR_BYTE)
                return false;
        }
        return true;
    }

private:
    bool asTheyAre_;
    TByteNumbering numbering_;
};

// A population narrowed onto bytes and joined by SEPARATOR_BYTE, as the byte measures join it.
using TJoinedBytes = TJoined<std::uint8_t>;

// Narrowed straight into the joined text, with no population of bytes made on the way, so
// that the count costs what it costs for the same population given as bytes.
std::optional<TJoinedBytes> joinedOntoBytes(const SymbolPopulation& population) {
    TByteNarrowing narrowing(population);
    TJoinedBytes joined;
    joined.starts.reserve(population.size());
    joined.lengths.reserve(population.size());
    joined.text.resize(totalLength(population) + population.size() - (population.empty() ? 0 : 1));
    std::size_t at = 0;
    for (const SymbolIndividual& individual : population) {
        if (!joined.starts.empty())
            joined.text[at++] = SEPARATOR_BYTE;
        joined.starts.push_back(at);
        joined.lengths.push_back(individual.size());
        if (!narrowing.narrow(individual, joined.text.data() + at))
            return std::nullopt;
        at += individual.size();
    }
    return joined;
}

} // namespace

std::optional<Population> renumberOntoBytes(const SymbolPopulation& population) {
    TByteNarrowing narrowing(population);
    Population bytes;
    bytes.reserve(population.size());
    for (const SymbolIndividual& individual : population)
        if (!narrowing.narrow(individual, bytes.emplace_back(individual.size()).data()))
            return std::nullopt;
    return bytes;
}

TSubstringCounts countPopulationSubstrings(const SymbolPopulation& population, unsigned threads) {
    if (const std::optional<TJoinedBytes> joined = joinedOntoBytes(population))
        return detail::countJoinedAndIndividuals<detail::TCountScratch>(
            population.size(), joined->text.size(), threads,
            detail::countsOnSuffixArray(joined->text.size()),
            [&](detail::TCountScratch& scratch, unsigned joinedThreads) {
                return detail::countDistinct(joined->text, SEPARATOR_BYTE, scratch, joinedThreads);
            },
            [&](std::size_t i, detail::TCountScratch& scratch) {
                return detail::countDistinct(joined->individual(i), SEPARATOR_BYTE, scratch);
            });
    const TCodedPopulation coded = renumberOntoCodes(population);
    return detail::countJoinedAndIndividuals<TSymbolScratch>(
        population.size(), coded.text.size(), threads, false,
        [&](TSymbolScratch&, unsigned) {
            return detail::countSymbolsWithSuffixArray(coded.text, coded.separator());
        },
        [&](std::size_t i, TSymbolScratch& scratch) {
            return countIndividual(coded.individual(i), coded.alphabet, scratch);
        });
}

std::int64_t countJoinedSubstrings(const SymbolPopulation& population) {
    if (const std::optional<TJoinedBytes> joined = joinedOntoBytes(population)) {
        detail::TCountScratch scratch;
        return detail::countDistinct(joined->text, SEPARATOR_BYTE, scratch);
    }
    const TCodedPopulation coded = renumberOntoCodes(population);
    return detail::countSymbolsWithSuffixArray(coded.text, coded.separator());
}

double substringDiversity(const SymbolPopulation& population, unsigned threads) {
    return substringDiversity(population.size(), countPopulationSubstrings(population, threads));
}

double sumPairwiseDistances(const SymbolPopulation& population) {
    if (const std::optional<Population> bytes = renumberOntoBytes(population))
        return sumPairwiseDistances(*bytes);
    const TCodedPopulation coded = renumberOntoCodes(population);
    return static_cast<double>(
        detail::sumOfDifferences<std::uint32_t>(rowsOf(coded), coded.alphabet));
}

TNucleotideDiversity nucleotideDiversities(const SymbolPopulation& population) {
    return detail::nucleotideDiversitiesOfPopulation(population);
}

std::optional<double> nucleotideDiversity(const SymbolPopulation& population) {
    return nucleotideDiversities(population).perSquare;
}

std::optional<double> nucleotideDiversityPerPair(const SymbolPopulation& population) {
    return nucleotideDiversities(population).perPair;
}

} // namespace diversity
