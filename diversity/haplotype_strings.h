#pragma once

// The statistics of a population of haplotypes given as whole strings, every position called:
// the chromosome copies of a window of phased variant calls, each read as the string of its
// alleles. The definitions are those of the alignment statistics and of the substring
// diversity, which these functions call.

#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <cstdint>
#include <optional>

namespace diversity {

struct THaplotypeStatistics {
    // Distinct strings, as TPolymorphism::haplotypes counts them.
    std::optional<std::int64_t> haplotypes;
    // TPolymorphism::haplotypeDiversity: N / (N - 1) x (1 - sum of p^2).
    std::optional<double> haplotypeDiversity;
    // substringDiversity of the strings.
    std::optional<double> substringDiversity;

    friend bool operator==(const THaplotypeStatistics&, const THaplotypeStatistics&) = default;
};

// The three statistics of strings of one length, each nothing where its own definition gives
// nothing: all three for no string or strings of length 0; haplotype diversity for one string.
// Bytes must lie below SEPARATOR_BYTE, which would cut a string. O(N x L) for the haplotypes,
// the suffix array of the joined strings for the substring diversity.
[[nodiscard]] THaplotypeStatistics haplotypeStatistics(const Population& strings);
[[nodiscard]] THaplotypeStatistics haplotypeStatistics(const SymbolPopulation& strings);

} // namespace diversity
