#include "diversity/polymorphism.h"

#include "diversity/pairwise.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_set>

namespace diversity {

namespace {

constexpr std::uint8_t upperCase(std::uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

std::int64_t pairsOf(std::int64_t n) {
    return n * (n - 1) / 2;
}

// What the statistics need of the columns, summed over them.
struct TColumnTotals {
    std::int64_t completeSites = 0;
    std::int64_t segregatingSites = 0;
    std::int64_t calledPairs = 0;
    std::int64_t differingPairs = 0;
    // Differing pairs of the complete columns alone.
    std::int64_t differingCompletePairs = 0;
    // One byte per column: 1 where the column is complete.
    std::vector<std::uint8_t> complete;
};

// One pass over the individuals per block of columns, counting the bytes of each column in a
// table: each earlier individual with the same called byte in a column agrees with this one.
TColumnTotals countColumns(const Population& population, const TAlignmentReading& reading) {
    constexpr std::size_t blockColumns = 2048;
    const std::size_t length = population.front().size();
    const std::int64_t individuals = static_cast<std::int64_t>(population.size());
    std::vector<std::uint32_t> byteCounts(std::min(length, blockColumns) * 256);
    std::vector<std::uint32_t> called(std::min(length, blockColumns));
    std::vector<std::int64_t> agreeing(called.size());
    std::vector<std::uint16_t> alleles(called.size());

    TColumnTotals totals;
    totals.complete.assign(length, 0);
    for (std::size_t first = 0; first < length; first += blockColumns) {
        const std::size_t columns = std::min(blockColumns, length - first);
        std::fill_n(byteCounts.begin(), columns * 256, 0);
        std::fill_n(called.begin(), columns, 0);
        std::fill_n(agreeing.begin(), columns, 0);
        std::fill_n(alleles.begin(), columns, 0);
        for (const Individual& individual : population) {
            for (std::size_t column = 0; column < columns; ++column) {
                const std::uint8_t byte = individual[first + column];
                if (reading.missing[byte])
                    continue;
                const std::uint32_t before = byteCounts[column * 256 + byte]++;
                agreeing[column] += before;
                alleles[column] += before == 0 ? 1 : 0;
                ++called[column];
            }
        }
        for (std::size_t column = 0; column < columns; ++column) {
            const std::int64_t pairs = pairsOf(called[column]);
            const std::int64_t differing = pairs - agreeing[column];
            totals.calledPairs += pairs;
            totals.differingPairs += differing;
            if (called[column] != individuals)
                continue;
            totals.complete[first + column] = 1;
            ++totals.completeSites;
            totals.differingCompletePairs += differing;
            totals.segregatingSites += alleles[column] >= 2 ? 1 : 0;
        }
    }
    return totals;
}

// The distinct individuals over the complete columns, by a hash of those columns' bytes
// (expected O(N x L)); individuals with equal hashes are compared column by column.
std::int64_t countHaplotypes(const Population& population,
                             const std::vector<std::uint8_t>& complete,
                             std::vector<std::int64_t>& sizes) {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(population.size());
    for (const Individual& individual : population) {
        std::uint64_t hash = 0xcbf29ce484222325ULL; // FNV-1a
        for (std::size_t column = 0; column < individual.size(); ++column) {
            if (complete[column] == 0)
                continue;
            hash = (hash ^ individual[column]) * 0x100000001b3ULL;
        }
        hashes.push_back(hash);
    }
    const auto hashOf = [&](std::size_t i) { return static_cast<std::size_t>(hashes[i]); };
    const auto same = [&](std::size_t i, std::size_t j) {
        if (hashes[i] != hashes[j])
            return false;
        const Individual& a = population[i];
        const Individual& b = population[j];
        for (std::size_t column = 0; column < a.size(); ++column)
            if (complete[column] != 0 && a[column] != b[column])
                return false;
        return true;
    };
    // Each haplotype is represented by its first individual, whose index maps to its count.
    std::unordered_set<std::size_t, decltype(hashOf), decltype(same)> firsts(population.size(),
                                                                             hashOf, same);
    std::vector<std::int64_t> countOf(population.size(), 0);
    for (std::size_t i = 0; i < population.size(); ++i)
        ++countOf[*firsts.insert(i).first];
    sizes.clear();
    for (std::int64_t count : countOf)
        if (count > 0)
            sizes.push_back(count);
    return static_cast<std::int64_t>(sizes.size());
}

// 1 + 1/2^power + ... + 1/terms^power, each power a product of whole numbers.
double harmonic(std::int64_t terms, int power = 1) {
    double sum = 0;
    for (std::int64_t i = 1; i <= terms; ++i) {
        double term = 1;
        for (int factor = 0; factor < power; ++factor)
            term *= static_cast<double>(i);
        sum += 1.0 / term;
    }
    return sum;
}

// Tajima (1989): (k - S / a1) / sqrt(e1 S + e2 S (S - 1)).
double tajimasD(std::int64_t individuals, double k, std::int64_t segregating) {
    const double n = static_cast<double>(individuals);
    const double a1 = harmonic(individuals - 1);
    const double a2 = harmonic(individuals - 1, 2);
    const double b1 = (n + 1) / (3 * (n - 1));
    const double b2 = 2 * (n * n + n + 3) / (9 * n * (n - 1));
    const double c1 = b1 - 1 / a1;
    const double c2 = b2 - (n + 2) / (a1 * n) + a2 / (a1 * a1);
    const double e1 = c1 / a1;
    const double e2 = c2 / (a1 * a1 + a2);
    const double s = static_cast<double>(segregating);
    return (k - s / a1) / std::sqrt(e1 * s + e2 * s * (s - 1));
}

// N / (N - 1) x (1 - sum of (n_i / N)^2) = (N^2 - sum of n_i^2) / (N (N - 1)) over the sizes
// n_i of the haplotypes, the integers exact and one rounding.
double haplotypeDiversity(std::int64_t n, const std::vector<std::int64_t>& sizes) {
    std::int64_t sumOfSquares = 0;
    for (std::int64_t size : sizes)
        sumOfSquares += size * size;
    return static_cast<double>(n * n - sumOfSquares) / static_cast<double>(n * (n - 1));
}

// k over the complete columns, theta W, Tajima's D and the haplotypes, for an alignment with at
// least one complete column.
void addCompleteColumnStatistics(const Population& population, const TColumnTotals& totals,
                                 TPolymorphism& result) {
    const std::int64_t n = static_cast<std::int64_t>(population.size());
    std::vector<std::int64_t> sizes;
    result.haplotypes = countHaplotypes(population, totals.complete, sizes);
    if (n < 2)
        return;
    const double k =
        static_cast<double>(totals.differingCompletePairs) / static_cast<double>(pairsOf(n));
    result.meanPairwiseDifferencesComplete = k;
    result.thetaWatterson = static_cast<double>(totals.segregatingSites) / harmonic(n - 1) /
                            static_cast<double>(totals.completeSites);
    if (n >= 4 && totals.segregatingSites > 0)
        result.tajimasD = tajimasD(n, k, totals.segregatingSites);
    result.haplotypeDiversity = haplotypeDiversity(n, sizes);
}

} // namespace

bool TAlignmentReading::anyMissing() const {
    return std::find(missing.begin(), missing.end(), true) != missing.end();
}

TAlignmentReading alignmentReading(std::span<const std::uint8_t> missing, bool dna) {
    TAlignmentReading reading;
    reading.foldCase = dna;
    if (dna) {
        reading.missing.fill(true);
        for (std::uint8_t base : {'A', 'C', 'G', 'T'})
            reading.missing[base] = false;
    }
    for (std::uint8_t byte : missing)
        reading.missing[reading.foldCase ? upperCase(byte) : byte] = true;
    return reading;
}

void foldCase(Population& population) {
    for (Individual& individual : population)
        for (std::uint8_t& byte : individual)
            byte = upperCase(byte);
}

void cutAtMissing(Population& population, const TAlignmentReading& reading) {
    for (Individual& individual : population)
        for (std::uint8_t& byte : individual)
            if (reading.missing[byte])
                byte = SEPARATOR_BYTE;
}

TPolymorphism polymorphism(const Population& population, const TAlignmentReading& reading) {
    if (population.empty() || !detail::allOfOneLength(population))
        return {};
    const std::int64_t n = static_cast<std::int64_t>(population.size());
    const TColumnTotals totals = countColumns(population, reading);

    TPolymorphism result;
    result.sites = static_cast<std::int64_t>(population.front().size());
    result.completeSites = totals.completeSites;
    result.segregatingSites = totals.segregatingSites;
    if (totals.calledPairs > 0)
        result.pi =
            static_cast<double>(totals.differingPairs) / static_cast<double>(totals.calledPairs);
    if (n >= 2)
        result.meanPairwiseDifferences =
            static_cast<double>(totals.differingPairs) / static_cast<double>(pairsOf(n));
    // The statistics of the complete columns have nothing to read without one.
    if (totals.completeSites > 0)
        addCompleteColumnStatistics(population, totals, result);
    return result;
}

std::vector<TWindow> slidingWindows(std::size_t length, std::size_t size, std::size_t step) {
    assert(size >= 1 && step >= 1);
    std::vector<TWindow> windows;
    for (std::size_t first = 0; first < length; first += step) {
        windows.push_back({first, first + std::min(size, length - first)});
        if (length - first <= step)
            break; // the next start would pass the end, or overflow
    }
    return windows;
}

Population columnsOf(const Population& population, TWindow window) {
    Population slices;
    slices.reserve(population.size());
    for (const Individual& individual : population) {
        assert(individual.size() >= window.last);
        slices.emplace_back(individual.begin() + static_cast<std::ptrdiff_t>(window.first),
                            individual.begin() + static_cast<std::ptrdiff_t>(window.last));
    }
    return slices;
}

} // namespace diversity
