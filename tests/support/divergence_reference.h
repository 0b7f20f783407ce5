#pragma once

// The statistics between two populations, as the core's diversity::TDivergence holds them,
// straight from their definitions, pair of individuals by pair of individuals: slow, and
// obviously right, for checking the library's per-column counts and its use of the distance
// matrix. Generic over bytes and symbols: `isMissing` says
// which values are missing data and `cutsSubstrings` which ones end a substring.

#include "diversity/divergence.h"
#include "support/polymorphism_reference.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace reference {

// Differing called pairs over called pairs, for the pairs that `takesPair(i, j)` takes of the
// individuals of `all`.
template <class Individuals, class IsMissing, class TakesPair>
std::optional<double> differingShareOfPairs(const Individuals& all, IsMissing isMissing,
                                            TakesPair takesPair) {
    double called = 0;
    double differing = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = 0; j < all.size(); ++j) {
            if (!takesPair(i, j))
                continue;
            for (std::size_t column = 0; column < all[i].size(); ++column) {
                if (isMissing(all[i][column]) || isMissing(all[j][column]))
                    continue;
                called += 1;
                differing += all[i][column] != all[j][column] ? 1 : 0;
            }
        }
    if (called == 0)
        return std::nullopt;
    return differing / called;
}

// Snn of the first `ofX` individuals of `all` against the others, over the columns where no
// individual is missing.
template <class Individuals, class IsMissing>
double nearestNeighbourStatistic(const Individuals& all, std::size_t ofX, IsMissing isMissing) {
    std::vector<std::size_t> complete;
    for (std::size_t column = 0; column < all.front().size(); ++column) {
        bool missingHere = false;
        for (const auto& individual : all)
            missingHere = missingHere || isMissing(individual[column]);
        if (!missingHere)
            complete.push_back(column);
    }
    const auto distance = [&](std::size_t i, std::size_t j) {
        std::size_t differing = 0;
        for (std::size_t column : complete)
            differing += all[i][column] != all[j][column] ? 1 : 0;
        return differing;
    };
    double sum = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::size_t nearest = std::numeric_limits<std::size_t>::max();
        for (std::size_t j = 0; j < all.size(); ++j)
            if (j != i)
                nearest = std::min(nearest, distance(i, j));
        double neighbours = 0;
        double own = 0;
        for (std::size_t j = 0; j < all.size(); ++j) {
            if (j == i || distance(i, j) != nearest)
                continue;
            neighbours += 1;
            own += (i < ofX) == (j < ofX) ? 1 : 0;
        }
        sum += own / neighbours;
    }
    return sum / static_cast<double>(all.size());
}

// Every substring of the individuals that holds no value that cuts, collected into a set.
template <class Individuals, class CutsSubstrings>
auto substringsOf(const Individuals& population, CutsSubstrings cuts) {
    using Value = typename Individuals::value_type::value_type;
    // Bytes as text: GCC 12 warns of its own sets of byte vectors.
    using Substring = std::conditional_t<sizeof(Value) == 1, std::string, std::vector<Value>>;
    std::set<Substring> found;
    for (const auto& individual : population)
        for (std::size_t start = 0; start < individual.size(); ++start)
            for (std::size_t end = start; end < individual.size() && !cuts(individual[end]); ++end)
                found.emplace(individual.begin() + static_cast<std::ptrdiff_t>(start),
                              individual.begin() + static_cast<std::ptrdiff_t>(end) + 1);
    return found;
}

// 2 |S(X) or S(Y)| / (|S(X)| + |S(Y)|) of the sets of substrings; nothing when both are empty.
template <class Individuals, class CutsSubstrings>
std::optional<double> substringDifferentiation(const Individuals& x, const Individuals& y,
                                               CutsSubstrings cutsSubstrings) {
    const auto ofX = substringsOf(x, cutsSubstrings);
    const auto ofY = substringsOf(y, cutsSubstrings);
    auto ofBoth = ofX;
    ofBoth.insert(ofY.begin(), ofY.end());
    if (ofX.empty() && ofY.empty())
        return std::nullopt;
    return 2.0 * static_cast<double>(ofBoth.size()) / static_cast<double>(ofX.size() + ofY.size());
}

// Everything but the substring differentiation; nothing at all unless x and y are of one length.
template <class Individuals, class IsMissing>
diversity::TDivergence alignmentDivergence(const Individuals& x, const Individuals& y,
                                           IsMissing isMissing) {
    diversity::TDivergence result;
    Individuals all = x;
    all.insert(all.end(), y.begin(), y.end());
    for (const auto& individual : all)
        if (individual.size() != all.front().size())
            return result;
    const std::size_t n = x.size();
    result.pi1 = differingShareOfPairs(
        all, isMissing, [&](std::size_t i, std::size_t j) { return i < j && j < n; });
    result.pi2 = differingShareOfPairs(
        all, isMissing, [&](std::size_t i, std::size_t j) { return n <= i && i < j; });
    result.dxy = differingShareOfPairs(
        all, isMissing, [&](std::size_t i, std::size_t j) { return i < n && n <= j; });
    if (result.dxy && result.pi1 && result.pi2) {
        result.da = *result.dxy - (*result.pi1 + *result.pi2) / 2;
        if (*result.dxy != 0)
            result.fstHudson = 1 - (*result.pi1 + *result.pi2) / 2 / *result.dxy;
    }
    result.snn = nearestNeighbourStatistic(all, n, isMissing);
    return result;
}

// Every statistic, `isMissing` and `cutsSubstrings` saying which values are missing data and
// which end a substring.
template <class Individuals, class IsMissing, class CutsSubstrings>
diversity::TDivergence divergenceWith(const Individuals& x, const Individuals& y,
                                      IsMissing isMissing, CutsSubstrings cutsSubstrings) {
    diversity::TDivergence result = alignmentDivergence(x, y, isMissing);
    result.substringDifferentiation = substringDifferentiation(x, y, cutsSubstrings);
    return result;
}

// For bytes as a user gives them: `missing` and `dna` as polymorphism() reads them. A missing
// byte and the separator byte cut the substrings.
inline diversity::TDivergence divergence(const diversity::Population& x,
                                         const diversity::Population& y, const std::string& missing,
                                         bool dna) {
    const auto isMissing = missingTest(missing, dna);
    return divergenceWith(
        foldedForDna(x, dna), foldedForDna(y, dna), isMissing,
        [&](std::uint8_t byte) { return isMissing(byte) || byte == diversity::SEPARATOR_BYTE; });
}

// For symbols, which are never missing and never cut.
inline diversity::TDivergence divergence(const diversity::SymbolPopulation& x,
                                         const diversity::SymbolPopulation& y) {
    const auto never = [](diversity::Symbol) { return false; };
    return divergenceWith(x, y, never, never);
}

} // namespace reference
