#include "diversity/distance_matrix.h"
#include "diversity/hamming_lanes.h"
#include "support/reference.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using diversity::Individual;
using diversity::Population;
using diversity::Symbol;
using diversity::SymbolIndividual;
using diversity::SymbolPopulation;
using diversity::TDistance;
using support::PrintTo;

// The whole matrix, row after row, checking that the rows come in order, each once.
template <class Individuals = Population>
std::vector<double> matrixOf(const Individuals& population, TDistance distance, unsigned threads) {
    std::vector<double> matrix;
    diversity::computeDistanceMatrix(
        population, distance, threads, [&](const diversity::TDistanceRows& rows) {
            EXPECT_EQ(rows.first * population.size(), matrix.size());
            rows.visit([&](const auto& distances) {
                EXPECT_EQ(distances.size(), rows.count * population.size());
                matrix.insert(matrix.end(), distances.begin(), distances.end());
            });
        });
    EXPECT_EQ(matrix.size(), population.size() * population.size());
    return matrix;
}

struct TRandomPopulation {
    const char* why;
    std::string alphabet;
    std::size_t individuals;
    std::size_t shortest, longest;
};

Population randomPopulation(const TRandomPopulation& shape, std::mt19937& random) {
    Population population(shape.individuals);
    for (Individual& individual : population) {
        individual.resize(shape.shortest + random() % (shape.longest - shape.shortest + 1));
        for (std::uint8_t& byte : individual)
            byte = static_cast<std::uint8_t>(shape.alphabet[random() % shape.alphabet.size()]);
    }
    return population;
}

std::string allBytesFrom(int first, int count) {
    std::string bytes;
    for (int byte = first; byte < first + count; ++byte)
        bytes += static_cast<char>(byte);
    return bytes;
}

// Populations across the engines' cases: one word and several, every plane count and the
// byte comparison, lengths that differ (one more code), empty individuals, the separator
// inside individuals, and more rows than one block.
const TRandomPopulation shapes[] = {
    {"one byte", "a", 20, 0, 5},
    {"two bytes, one length", "ab", 40, 9, 9},
    {"DNA over several words", "ACGT", 30, 150, 150},
    {"DNA of differing lengths", "ACGT", 30, 60, 140},
    {"8 bytes, 3 planes", "ACGTRYKM", 25, 70, 70},
    {"16 bytes, 4 planes", allBytesFrom('a', 16), 25, 1, 80},
    {"17 bytes, compared by vectors", allBytesFrom('a', 17), 25, 70, 70},
    {"every byte", allBytesFrom(0, 256), 25, 0, 100},
    {"agreeing at more places than a byte counts", "abcdefghijklmnopq", 40, 600, 610},
    {"separators inside", "ab\xff", 30, 0, 12},
    {"more than a block of rows", "ACGT", 150, 0, 20},
};

// A shape of population and the threads that compute its matrix, named by both.
template <class Shape> using TShapeOnThreads = std::tuple<Shape, unsigned>;

struct NamedByShapeAndThreads {
    template <class Info> std::string operator()(const Info& info) const {
        return support::testName(std::get<0>(info.param).why) + "_on_" +
               std::to_string(std::get<1>(info.param)) + "_threads";
    }
};

class RandomPopulations : public testing::TestWithParam<TShapeOnThreads<TRandomPopulation>> {};

INSTANTIATE_TEST_SUITE_P(DistanceMatrix, RandomPopulations,
                         testing::Combine(testing::ValuesIn(shapes), testing::Values(1U, 3U)),
                         NamedByShapeAndThreads());

TEST_P(RandomPopulations, GiveEveryEntryTheDistanceOfItsPair) {
    const auto& [shape, threads] = GetParam();
    std::mt19937 random(3);
    const Population population = randomPopulation(shape, random);
    const std::size_t n = population.size();
    const std::vector<double> hamming = matrixOf(population, TDistance::Hamming, threads);
    const std::vector<double> substring = matrixOf(population, TDistance::Substring, threads);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            ASSERT_EQ(hamming[i * n + j], diversity::hammingDistance(population[i], population[j]))
                << shape.why << ", threads " << threads << ": " << i << ", " << j;
            ASSERT_EQ(substring[i * n + j],
                      diversity::substringDistance(population[i], population[j]))
                << shape.why << ", threads " << threads << ": " << i << ", " << j;
        }
}

// Threads are started from twice the pair bytes (individuals x their bytes) one thread is worth
// on: just below and at that edge, the matrix is that of one thread.
TEST(DistanceMatrix, AtTheEdgeOfThreadsIsTheMatrixOfOneThread) {
    struct TEdge {
        TDistance distance;
        std::string alphabet;
        std::size_t individuals;
        std::uint64_t pairBytesPerThread;
    };
    for (const TEdge& edge :
         {TEdge{TDistance::Hamming, "ACGT", 1000, diversity::detail::hammingPairBytesPerThread},
          TEdge{TDistance::Hamming, allBytesFrom('a', 17), 1000,
                diversity::detail::hammingPairBytesPerThread},
          TEdge{TDistance::Substring, "ACGT", 20, diversity::detail::substringPairBytesPerThread}})
        for (const std::size_t shorter : {1, 0}) {
            std::mt19937 random(5);
            const std::size_t length =
                2 * edge.pairBytesPerThread / edge.individuals / edge.individuals;
            Population population =
                randomPopulation({"", edge.alphabet, edge.individuals, length, length}, random);
            population.back().resize(length - shorter);
            EXPECT_EQ(matrixOf(population, edge.distance, 3),
                      matrixOf(population, edge.distance, 1))
                << edge.alphabet.size() << " letters, " << shorter << " byte short";
        }
}

// The shared substrings the automaton finds, against sets of every substring.
TEST(DistanceMatrix, SubstringDistanceMatchesTheSetsOfSubstrings) {
    std::mt19937 random(8);
    const TRandomPopulation shape{"small", "abc\xff", 40, 0, 10};
    for (int round = 0; round < 5; ++round) {
        const Population population = randomPopulation(shape, random);
        const std::vector<double> matrix = matrixOf(population, TDistance::Substring, 2);
        const std::size_t n = population.size();
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                const auto ofA =
                    reference::distinctSubstrings(population[i], diversity::SEPARATOR_BYTE);
                const auto ofB =
                    reference::distinctSubstrings(population[j], diversity::SEPARATOR_BYTE);
                std::set<std::string> both = ofA;
                both.insert(ofB.begin(), ofB.end());
                const double shared = static_cast<double>(ofA.size() + ofB.size() - both.size());
                const double expected =
                    both.empty() ? 0.0 : 1.0 - shared / static_cast<double>(both.size());
                ASSERT_DOUBLE_EQ(matrix[i * n + j], expected)
                    << "round " << round << ": " << i << ", " << j;
            }
    }
}

TEST(DistanceMatrix, WorkedExamples) {
    const Population words = {{'a', 'b', 'a', 'b'}, {'b', 'a', 'b', 'a'}, {'a', 'b'}};
    // abab: a b ab ba aba bab abab (7); baba: a b ab ba aba bab baba (7); ab: a b ab (3).
    // abab and baba share 6 of 8; abab and ab share 3 of 7; baba and ab share 3 of 7.
    const std::vector<double> substring = {
        0, 1 - 6.0 / 8, 1 - 3.0 / 7, 1 - 6.0 / 8, 0, 1 - 3.0 / 7, 1 - 3.0 / 7, 1 - 3.0 / 7, 0};
    EXPECT_EQ(matrixOf(words, TDistance::Substring, 1), substring);
    // Past the end of the shorter, every position differs.
    EXPECT_EQ(matrixOf(words, TDistance::Hamming, 1),
              (std::vector<double>{0, 4, 2, 4, 0, 4, 2, 4, 0}));
    EXPECT_EQ(matrixOf({}, TDistance::Hamming, 1), std::vector<double>{});
    EXPECT_EQ(matrixOf({{}}, TDistance::Substring, 1), std::vector<double>{0});
}

// Positions counted the obvious way, each past the end of the shorter one a difference.
template <class Individual> double bruteForceHamming(const Individual& a, const Individual& b) {
    double differences = 0;
    for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k)
        differences += k >= a.size() || k >= b.size() || a[k] != b[k] ? 1 : 0;
    return differences;
}

struct TRandomGenes {
    const char* why;
    std::size_t individuals;
    std::size_t shortest, longest;
    Symbol values;   // genes drawn from 0 .. values - 1
    Symbol spreadBy; // and multiplied by this, to spread them over 64 bits
};

SymbolPopulation randomGenes(const TRandomGenes& shape, std::mt19937_64& random) {
    SymbolPopulation population(shape.individuals);
    for (SymbolIndividual& individual : population) {
        individual.resize(shape.shortest + random() % (shape.longest - shape.shortest + 1));
        for (Symbol& gene : individual)
            gene = random() % shape.values * shape.spreadBy;
    }
    return population;
}

// Integer genes of more values than bytes hold: 1-byte codes while no position holds more
// than 256 values (past the end counted as one), 2-byte codes beyond; more individuals than a
// block of rows and a task of columns, lengths that differ, empty individuals.
const TRandomGenes geneShapes[] = {
    {"256 values, one length", 40, 30, 30, 256, 1},
    {"1,001 values over 64 bits, few individuals", 9, 0, 50, 1'001, 0x9E3779B97F4A7C15ULL},
    {"1,001 values, differing lengths", 70, 0, 40, 1'001, 1},
    {"300 individuals of 400 values, 2-byte codes", 300, 5, 12, 400, 3},
};

class GenesOfWideAlphabets : public testing::TestWithParam<TShapeOnThreads<TRandomGenes>> {};

INSTANTIATE_TEST_SUITE_P(DistanceMatrix, GenesOfWideAlphabets,
                         testing::Combine(testing::ValuesIn(geneShapes), testing::Values(1U, 3U)),
                         NamedByShapeAndThreads());

TEST_P(GenesOfWideAlphabets, GiveTheHammingDistancesCountedByBruteForce) {
    const auto& [shape, threads] = GetParam();
    std::mt19937_64 random(21);
    const SymbolPopulation population = randomGenes(shape, random);
    const std::size_t n = population.size();
    const std::vector<double> matrix = matrixOf(population, TDistance::Hamming, threads);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            ASSERT_EQ(matrix[i * n + j], bruteForceHamming(population[i], population[j]))
                << shape.why << ", threads " << threads << ": " << i << ", " << j;
}

// 255 values go through bytes, 256 do not: the same Hamming matrix either way.
TEST(DistanceMatrix, GenesOfOneValueMoreThanBytesGiveTheMatrixOfTheSameBytes) {
    std::mt19937_64 random(5);
    const SymbolPopulation genes = randomGenes({"", 60, 0, 30, 255, 1}, random);
    Population bytes;
    SymbolPopulation shifted;
    for (const SymbolIndividual& individual : genes) {
        bytes.emplace_back(individual.begin(), individual.end());
        shifted.push_back(individual);
        for (Symbol& gene : shifted.back())
            gene += 1'000;
    }
    bytes.push_back({255, 3});
    shifted.push_back({7, 1'003}); // a 256th value
    EXPECT_EQ(matrixOf(shifted, TDistance::Hamming, 2), matrixOf(bytes, TDistance::Hamming, 2));
}

// 65,600 values at position 1.
SymbolPopulation manyValuesAtOnePosition() {
    SymbolPopulation manyValues(65'600, SymbolIndividual(3, 1));
    for (std::size_t i = 0; i < manyValues.size(); ++i)
        manyValues[i][1] = i;
    manyValues[5][2] = 2;
    return manyValues;
}

// 257 codes at the last position, the 257th past the end of the shortest individual, and
// 70,000 positions of which pairs agree at almost all.
SymbolPopulation longAgreements() {
    std::mt19937_64 random(65);
    SymbolPopulation longAgreeing(257, SymbolIndividual(70'000, 1));
    for (std::size_t i = 0; i < 256; ++i) {
        longAgreeing[i].back() = i + 1'000;
        for (int mutation = 0; mutation < 5; ++mutation)
            longAgreeing[i][random() % 70'000] = random() % 3;
    }
    longAgreeing[256].resize(69'990);
    return longAgreeing;
}

// A population too large for a whole matrix, made when its test runs, and the bytes of its
// codes.
struct TTileCase {
    const char* why;
    SymbolPopulation (*make)();
    std::size_t codeBytes;
};

class TilesOfLargePopulations : public testing::TestWithParam<TTileCase> {};

INSTANTIATE_TEST_SUITE_P(
    DistanceMatrix, TilesOfLargePopulations,
    testing::Values(TTileCase{"65,600 values at one position", manyValuesAtOnePosition, 4},
                    TTileCase{"70,000 positions, 257 codes", longAgreements, 2}),
    support::NamedByWhy());

// Past 65,536 values at one position the codes take 4 bytes, and past 65,535 agreeing
// positions a 2-byte lane's counter must have been moved to the sums: both checked on a tile of
// the kernel, since a full matrix of so many individuals would not fit.
TEST_P(TilesOfLargePopulations, CountWideCodesAndLongAgreementsExactly) {
    using diversity::detail::TTile;
    const SymbolPopulation population = GetParam().make();
    const diversity::detail::THammingLanesMatrix matrix(population);
    EXPECT_EQ(matrix.codeBytes(), GetParam().codeBytes);
    const std::size_t n = population.size();
    // Rows that straddle lane blocks against the first and the last columns.
    for (const std::size_t columnFirst : {std::size_t{0}, n - 40}) {
        const std::size_t rowFirst = n - 30, rows = 13, columns = 40;
        std::vector<std::uint32_t> out(rows * n, 0xDEAD);
        diversity::detail::TNoScratch scratch;
        matrix.fill(TTile<std::uint32_t>{rowFirst, rowFirst + rows, columnFirst,
                                         columnFirst + columns, out.data(), n, false},
                    scratch);
        for (std::size_t i = rowFirst; i < rowFirst + rows; ++i)
            for (std::size_t j = columnFirst; j < columnFirst + columns; ++j)
                ASSERT_EQ(out[(i - rowFirst) * n + j],
                          bruteForceHamming(population[i], population[j]))
                    << "columns from " << columnFirst << ": " << i << ", " << j;
    }
}

TEST(DistanceMatrix, AFailingConsumerStopsTheComputation) {
    const Population population(200, Individual{'a', 'c'});
    std::size_t calls = 0;
    EXPECT_THROW(diversity::computeDistanceMatrix(population, TDistance::Substring, 2,
                                                  [&](const diversity::TDistanceRows&) {
                                                      ++calls;
                                                      throw std::runtime_error("disk full");
                                                  }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1u);
}

} // namespace
