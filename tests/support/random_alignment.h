#pragma once

// Random alignments shaped like real ones, for the cross-checks against the references.

#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace support {

// How the columns of a random alignment are drawn.
struct TColumnDraw {
    // A column's common value is one of the first this many values; 0 for any of them.
    std::size_t commonAmongFirst = 0;
    // Each individual draws a value of its own at a column one time in this many.
    unsigned ownOneIn = 3;
};

// An alignment of `n` individuals of `length` columns whose columns are mostly one value, as
// in real ones, drawn from `values`.
template <class Population, class Values>
Population randomColumns(std::mt19937& random, std::size_t n, std::size_t length,
                         const Values& values, TColumnDraw draw) {
    using Value = typename Population::value_type::value_type;
    const std::size_t commonValues =
        draw.commonAmongFirst == 0 ? values.size() : draw.commonAmongFirst;
    Population alignment(n, typename Population::value_type(length));
    for (std::size_t column = 0; column < length; ++column) {
        const auto common = values[random() % commonValues];
        for (auto& individual : alignment)
            individual[column] = static_cast<Value>(
                random() % draw.ownOneIn == 0 ? values[random() % values.size()] : common);
    }
    return alignment;
}

// Of the bytes of `alphabet`.
inline diversity::Population randomAlignment(std::mt19937& random, std::size_t n,
                                             std::size_t length, const std::string& alphabet,
                                             TColumnDraw draw = {}) {
    return randomColumns<diversity::Population>(random, n, length, alphabet, draw);
}

// Of the symbols `values`.
inline diversity::SymbolPopulation randomAlignment(std::mt19937& random, std::size_t n,
                                                   std::size_t length,
                                                   const std::vector<diversity::Symbol>& values,
                                                   TColumnDraw draw = {}) {
    return randomColumns<diversity::SymbolPopulation>(random, n, length, values, draw);
}

// Alphabets of random alignments: bases in both cases with N, gaps and question marks; few
// values; the bases alone; letters of both cases with gaps and dots; two letters.
inline const std::string MIXED_ALPHABETS[] = {"ACGTacgtN-?", "AC-", "ACGT", "AaCc-.", "ab"};

// How a random alignment is read: its missing bytes as a user types them, and whether as DNA.
struct TRandomReading {
    std::string missing;
    bool dna = false;
};

inline const TRandomReading RANDOM_READINGS[] = {
    {"", true}, {"-?N", false}, {"", false}, {"-", true}, {".n", true}};

// A random round and its reading as messages name them: "round 7, missing '-' --dna".
inline std::string roundName(int round, const TRandomReading& reading) {
    return "round " + std::to_string(round) + ", missing '" + reading.missing + "'" +
           (reading.dna ? " --dna" : "");
}

} // namespace support
