#pragma once

// The matrix of distances between every two individuals of a population, computed a block of
// rows at a time so that a caller can write or copy the rows as they come.

#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace diversity {

enum class TDistance {
    // hammingDistance: differing positions, those past the end of the shorter included.
    Hamming,
    // substringDistance: the Jaccard distance of the two sets of distinct substrings.
    Substring,
};

// Rows first .. first + count - 1 of an N x N distance matrix: row first + r is
// [r * N .. r * N + N - 1] of `counts` for the Hamming distances of bytes, which are whole
// counts, and of `values` otherwise; the other span is empty.
struct TDistanceRows {
    std::size_t first = 0;
    std::size_t count = 0;
    std::span<const std::uint32_t> counts;
    std::span<const double> values;

    // visit(distances) with whichever span holds them, so that a caller writes one generic
    // loop and each kind is read as it is held.
    template <class Visit> decltype(auto) visit(Visit&& visit) const {
        return counts.empty() ? visit(values) : visit(counts);
    }
};

// Computes the N x N matrix of `distance` between the N individuals of `population` and hands
// its rows to `consume` in order, a block of rows at a time, on the calling thread; `values`
// is valid during the call only. Entry (i, j) is exactly hammingDistance or substringDistance
// of individuals i and j: symmetric, 0 on the diagonal. An empty population gives no call.
//
// The work is shared by up to `threads` threads (ALL_HARDWARE_THREADS: one per hardware thread).
// Hamming compares 64 positions per instruction when the population holds at most 16 distinct
// bytes (one bit plane per bit of a byte's code); with more, it renumbers each position's
// values on their own and compares one row's code with those of 32, 16 or 8 other individuals
// per instruction, as the codes need 1, 2 or 4 bytes. Either way it computes each row whole,
// so that every pair is computed twice but memory stays at the population's codes and one
// block of rows, and the time does not grow with the alphabet beyond 16. Substring
// builds each individual's suffix automaton once and, for a pair, runs the other individual
// through it: O(L) per pair for individuals of at most L bytes, each unordered pair once.
// Computing each pair once costs memory: the distances already computed for rows not yet
// handed over are kept, at most N x N / 4 of them, halfway through. An exception thrown by
// `consume` or by the computation (std::bad_alloc; std::length_error for a Hamming distance
// of 2^32 or more) ends it and is rethrown.
void computeDistanceMatrix(const Population& population, TDistance distance, unsigned threads,
                           const std::function<void(const TDistanceRows&)>& consume);

// The same matrix for individuals of symbols, compared as whole values. A population of at most
// 255 distinct symbols is renumbered onto bytes and computed as above. Beyond that, Hamming is
// computed as for bytes of more than 16 values, at the same speed; substring counts each pair's
// joined symbols on its own (O(L log L) per pair), each row on `threads` threads, and hands all
// N x N values over in one call.
void computeDistanceMatrix(const SymbolPopulation& population, TDistance distance, unsigned threads,
                           const std::function<void(const TDistanceRows&)>& consume);

} // namespace diversity

namespace diversity::detail {

// Bytes of pairs (individuals x their total bytes) per thread started: below, a thread costs
// more than it shares. Measured on DNA: substring distances, at 40,000 two threads take a
// third longer than one, at 250,000 a fifth less; Hamming distances, with every row computed
// whole a block at a time, take twice as long on two threads at 16 million, as long at 1,000
// million and a third less at 4,000 million.
inline constexpr std::uint64_t substringPairBytesPerThread = 100'000;
inline constexpr std::uint64_t hammingPairBytesPerThread = 1'000'000'000;

} // namespace diversity::detail
