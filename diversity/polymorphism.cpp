#include "diversity/polymorphism.h"

#include "diversity/column_codes.h"
#include "diversity/fnv_hash.h"
#include "diversity/pairwise.h"
#include "diversity/site_sums.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>

namespace diversity {

namespace {

constexpr std::uint8_t upperCase(std::uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

// A byte as the DNA reading sees it: upper case, with RNA's U as T.
constexpr std::uint8_t dnaBase(std::uint8_t byte) {
    const std::uint8_t upper = upperCase(byte);
    return upper == 'U' ? 'T' : upper;
}

// One pass over the individuals per block of columns, counting the values of each column in a
// table: each earlier individual with the same called value in a column agrees with this one.
// Values are below `alphabet`; isMissing(value) tells the missing ones. Each column's sums go
// to add(column, sums), 0-based, in order of columns.
template <class Individuals, class IsMissing, class Add>
void countColumns(const Individuals& population, std::size_t alphabet, IsMissing isMissing,
                  Add add) {
    // A table of about 2 MiB: 2,048 columns of bytes, fewer of a larger alphabet.
    const std::size_t blockColumns = std::max<std::size_t>(1, 2048 * 256 / alphabet);
    const std::size_t length = population.front().size();
    const std::int64_t individuals = static_cast<std::int64_t>(population.size());
    std::vector<std::uint32_t> byteCounts(std::min(length, blockColumns) * alphabet);
    std::vector<TSiteTally> tallies(std::min(length, blockColumns));

    for (std::size_t first = 0; first < length; first += blockColumns) {
        const std::size_t columns = std::min(blockColumns, length - first);
        std::fill_n(byteCounts.begin(), columns * alphabet, 0);
        std::fill_n(tallies.begin(), columns, TSiteTally{});
        for (const auto& individual : population) {
            for (std::size_t column = 0; column < columns; ++column) {
                const auto value = individual[first + column];
                if (!isMissing(value))
                    tallies[column].addCopy(byteCounts[column * alphabet + value]++);
            }
        }
        for (std::size_t column = 0; column < columns; ++column)
            add(first + column, siteSums(tallies[column], individuals - tallies[column].called));
    }
}

// Each column's symbols renumbered on their own: only equal values at one column matter, and
// the renumbered ones index a table as small as the column's variety. Sets `alphabet` to the
// largest variety.
std::vector<std::vector<std::uint32_t>> codedColumns(const SymbolPopulation& population,
                                                     std::uint32_t& alphabet) {
    const std::size_t length = population.front().size();
    std::vector<std::vector<std::uint32_t>> coded(population.size(),
                                                  std::vector<std::uint32_t>(length));
    detail::TSymbolColumnCodes codes(population.size());
    alphabet = 1;
    for (std::size_t column = 0; column < length; ++column) {
        codes.startColumn();
        for (std::size_t i = 0; i < population.size(); ++i)
            coded[i][column] = codes.code(population[i], column);
        alphabet = std::max(alphabet, codes.count());
    }
    return coded;
}

// Every column of a population of symbols to add(column, sums), 0-based.
template <class Add> void countSymbolColumns(const SymbolPopulation& population, Add add) {
    std::uint32_t alphabet = 1;
    const auto coded = codedColumns(population, alphabet);
    countColumns(
        coded, alphabet, [](std::uint32_t) { return false; }, add);
}

// What the statistics need of the columns: their sums, as a genome's windows sum them, and
// which columns are complete (one byte per column, 1 where it is).
struct TColumnTotals {
    TDiversitySums sums;
    std::vector<std::uint8_t> complete;

    // The adder of countColumns for all `length` columns.
    static auto adding(TColumnTotals& totals, std::size_t length) {
        totals.complete.assign(length, 0);
        return [&totals](std::size_t column, const TDiversitySums& sums) {
            totals.sums += sums;
            totals.complete[column] = static_cast<std::uint8_t>(sums.completeSites);
        };
    }
};

// The distinct individuals over the complete columns, by a hash of those columns' bytes
// (expected O(N x L)); individuals with equal hashes are compared column by column.
template <class Individuals>
std::int64_t countHaplotypes(const Individuals& population, std::span<const std::uint8_t> complete,
                             std::vector<std::int64_t>& sizes) {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(population.size());
    for (const auto& individual : population) {
        detail::TFnvHash hash;
        for (std::size_t column = 0; column < individual.size(); ++column)
            if (complete[column] != 0)
                hash.add(individual[column]);
        hashes.push_back(hash.value());
    }
    const auto hashOf = [&](std::size_t i) { return static_cast<std::size_t>(hashes[i]); };
    const auto same = [&](std::size_t i, std::size_t j) {
        if (hashes[i] != hashes[j])
            return false;
        const auto& a = population[i];
        const auto& b = population[j];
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

// N / (N - 1) x (1 - sum of (n_i / N)^2) = (N^2 - sum of n_i^2) / (N (N - 1)) over the sizes
// n_i of the haplotypes, the integers exact and one rounding.
double haplotypeDiversity(std::int64_t n, const std::vector<std::int64_t>& sizes) {
    std::int64_t sumOfSquares = 0;
    for (std::int64_t size : sizes)
        sumOfSquares += size * size;
    return static_cast<double>(n * n - sumOfSquares) / static_cast<double>(n * (n - 1));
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
            byte = dnaBase(byte);
}

void cutAtMissing(Population& population, const TAlignmentReading& reading) {
    for (Individual& individual : population)
        for (std::uint8_t& byte : individual)
            if (reading.missing[byte])
                byte = SEPARATOR_BYTE;
}

namespace {

// The statistics from the columns' sums and the haplotypes of the complete columns.
template <class Individuals>
TPolymorphism statisticsOf(const Individuals& population, const TDiversitySums& sums,
                           std::span<const std::uint8_t> complete) {
    const std::int64_t n = static_cast<std::int64_t>(population.size());

    TPolymorphism result;
    result.sites = static_cast<std::int64_t>(population.front().size());
    result.completeSites = sums.completeSites;
    const TDiversity statistics = diversityOf(sums);
    result.segregatingSites = statistics.segregatingSites;
    result.pi = statistics.pi;
    result.thetaWatterson = statistics.thetaWatterson;
    result.tajimasD = statistics.tajimasD;
    if (n >= 2)
        result.meanPairwiseDifferences =
            static_cast<double>(sums.differences) / static_cast<double>(pairsOf(n));
    // The statistics of the complete columns have nothing to read without one.
    if (sums.completeSites == 0)
        return result;
    std::vector<std::int64_t> sizes;
    result.haplotypes = countHaplotypes(population, complete, sizes);
    if (n >= 2) {
        result.meanPairwiseDifferencesComplete =
            static_cast<double>(sums.completeDifferences) / static_cast<double>(pairsOf(n));
        result.haplotypeDiversity = haplotypeDiversity(n, sizes);
    }
    return result;
}

template <class Individuals>
TPolymorphism statisticsOf(const Individuals& population, const TColumnTotals& totals) {
    return statisticsOf(population, totals.sums, totals.complete);
}

// The adder of addColumnSums as countColumns calls it, with columns 1-based.
auto columnsFromOne(const TAddColumn& add) {
    return [&add](std::size_t column, const TDiversitySums& sums) {
        add(static_cast<std::int64_t>(column) + 1, sums);
    };
}

} // namespace

TPolymorphism polymorphism(const Population& population, const TAlignmentReading& reading) {
    if (population.empty() || !detail::allOfOneLength(population))
        return {};
    TColumnTotals totals;
    countColumns(
        population, 256, [&](std::uint8_t byte) { return reading.missing[byte]; },
        TColumnTotals::adding(totals, population.front().size()));
    return statisticsOf(population, totals);
}

TPolymorphism polymorphism(const SymbolPopulation& population) {
    if (population.empty() || !detail::allOfOneLength(population))
        return {};
    TColumnTotals totals;
    countSymbolColumns(population, TColumnTotals::adding(totals, population.front().size()));
    return statisticsOf(population, totals);
}

void addColumnSums(const Population& population, const TAlignmentReading& reading,
                   const TAddColumn& add) {
    assert(!population.empty() && detail::allOfOneLength(population));
    countColumns(
        population, 256, [&](std::uint8_t byte) { return reading.missing[byte]; },
        columnsFromOne(add));
}

void addColumnSums(const SymbolPopulation& population, const TAddColumn& add) {
    assert(!population.empty() && detail::allOfOneLength(population));
    countSymbolColumns(population, columnsFromOne(add));
}

TPolymorphism polymorphismOf(const Population& columns, const TDiversitySums& sums,
                             std::span<const std::uint8_t> complete) {
    return statisticsOf(columns, sums, complete);
}

TPolymorphism polymorphismOf(const SymbolPopulation& columns, const TDiversitySums& sums,
                             std::span<const std::uint8_t> complete) {
    return statisticsOf(columns, sums, complete);
}

namespace {

template <class Individuals> Individuals slicesOf(const Individuals& population, TWindow window) {
    assert(window.start >= 1 && window.start <= window.end);
    const auto first = static_cast<std::ptrdiff_t>(window.start - 1);
    const auto last = static_cast<std::ptrdiff_t>(window.end);
    Individuals slices;
    slices.reserve(population.size());
    for (const auto& individual : population) {
        assert(static_cast<std::ptrdiff_t>(individual.size()) >= last);
        slices.emplace_back(individual.begin() + first, individual.begin() + last);
    }
    return slices;
}

} // namespace

Population columnsOf(const Population& population, TWindow window) {
    return slicesOf(population, window);
}

SymbolPopulation columnsOf(const SymbolPopulation& population, TWindow window) {
    return slicesOf(population, window);
}

} // namespace diversity
