#pragma once

// The statistics of an alignment computed straight from their definitions, pair by pair and
// column by column, with the folding and the missing bytes applied here on their own: slow,
// and obviously right, for checking the library's per-column counts.

#include "diversity/polymorphism.h"
#include "support/tajima_reference.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace reference {

struct TPolymorphismReference {
    std::int64_t sites = 0;
    std::int64_t completeSites = 0;
    std::optional<double> pi;
    std::optional<double> meanPairwiseDifferences;
    std::optional<double> meanPairwiseDifferencesComplete;
    std::int64_t segregatingSites = 0;
    std::optional<double> thetaWatterson;
    std::optional<double> tajimasD;
    std::optional<std::int64_t> haplotypes;
    std::optional<double> haplotypeDiversity;
};

// Whether a byte, after folding, is missing data: `missing` lists the missing bytes as a user
// types them; with `dna`, everything but A, C, G and T is missing as well.
inline auto missingTest(const std::string& missing, bool dna) {
    return [missing, dna](std::uint8_t byte) {
        if (dna && std::string("ACGT").find(static_cast<char>(byte)) == std::string::npos)
            return true;
        for (char listed : missing) {
            const auto listedByte = static_cast<std::uint8_t>(listed);
            if ((dna ? std::toupper(listedByte) : listedByte) == byte)
                return true;
        }
        return false;
    };
}

// The population with a-z read as A-Z when `dna`, else as it is.
inline diversity::Population foldedForDna(diversity::Population population, bool dna) {
    if (dna)
        for (auto& individual : population)
            for (auto& byte : individual)
                if (byte < 128)
                    byte = static_cast<std::uint8_t>(std::toupper(byte));
    return population;
}

// `missing` lists the missing bytes as a user types them; with `dna`, case is folded and
// everything but A, C, G and T is missing. Individuals of one length only.
inline TPolymorphismReference polymorphism(diversity::Population population,
                                           const std::string& missing, bool dna) {
    const auto isMissing = missingTest(missing, dna);
    population = foldedForDna(std::move(population), dna);

    const std::size_t n = population.size();
    const std::size_t length = population.front().size();
    TPolymorphismReference result;
    result.sites = static_cast<std::int64_t>(length);
    double called = 0;
    double differing = 0;
    double differingComplete = 0;
    std::vector<std::size_t> completeColumns;
    for (std::size_t column = 0; column < length; ++column) {
        bool complete = true;
        for (const auto& individual : population)
            complete = complete && !isMissing(individual[column]);
        bool segregating = false;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                const std::uint8_t a = population[i][column];
                const std::uint8_t b = population[j][column];
                if (isMissing(a) || isMissing(b))
                    continue;
                called += 1;
                if (a != b) {
                    differing += 1;
                    differingComplete += complete ? 1 : 0;
                    segregating = true;
                }
            }
        }
        if (complete) {
            ++result.completeSites;
            result.segregatingSites += segregating ? 1 : 0;
            completeColumns.push_back(column);
        }
    }

    const double pairs = static_cast<double>(n) * static_cast<double>(n - 1) / 2;
    if (called > 0)
        result.pi = differing / called;
    const double s = static_cast<double>(result.segregatingSites);
    if (n >= 2) {
        result.meanPairwiseDifferences = differing / pairs;
        if (result.completeSites > 0) {
            result.meanPairwiseDifferencesComplete = differingComplete / pairs;
            const auto a1 = static_cast<double>(tajimaConstants(n).a1);
            result.thetaWatterson = s / a1 / static_cast<double>(result.completeSites);
            result.tajimasD = tajimasD(n, differingComplete / pairs,
                                       static_cast<std::size_t>(result.segregatingSites));
        }
    }

    // No complete column tells no individual from another: no haplotypes.
    if (result.completeSites == 0)
        return result;
    std::map<std::string, int> haplotypes;
    for (const auto& individual : population) {
        std::string haplotype;
        for (std::size_t column : completeColumns)
            haplotype += static_cast<char>(individual[column]);
        ++haplotypes[haplotype];
    }
    result.haplotypes = static_cast<std::int64_t>(haplotypes.size());
    if (n >= 2) {
        double sumOfSquares = 0;
        for (const auto& [haplotype, count] : haplotypes)
            sumOfSquares += (count / static_cast<double>(n)) * (count / static_cast<double>(n));
        result.haplotypeDiversity =
            static_cast<double>(n) / static_cast<double>(n - 1) * (1 - sumOfSquares);
    }
    return result;
}

} // namespace reference
