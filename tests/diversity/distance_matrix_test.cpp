#include "diversity/distance_matrix.h"
#include "support/reference.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using diversity::Individual;
using diversity::Population;
using diversity::TDistance;

// The whole matrix, row after row, checking that the rows come in order, each once.
std::vector<double> matrixOf(const Population& population, TDistance distance, unsigned threads) {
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
    {"17 bytes, compared byte by byte", allBytesFrom('a', 17), 25, 70, 70},
    {"every byte", allBytesFrom(0, 256), 25, 0, 100},
    {"separators inside", "ab\xff", 30, 0, 12},
    {"more than a block of rows", "ACGT", 150, 0, 20},
};

TEST(DistanceMatrix, EveryEntryIsTheDistanceOfItsPair) {
    std::mt19937 random(3);
    for (const TRandomPopulation& shape : shapes) {
        const Population population = randomPopulation(shape, random);
        const std::size_t n = population.size();
        for (unsigned threads : {1U, 3U}) {
            const std::vector<double> hamming = matrixOf(population, TDistance::Hamming, threads);
            const std::vector<double> substring =
                matrixOf(population, TDistance::Substring, threads);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j) {
                    ASSERT_EQ(hamming[i * n + j],
                              diversity::hammingDistance(population[i], population[j]))
                        << shape.why << ", threads " << threads << ": " << i << ", " << j;
                    ASSERT_EQ(substring[i * n + j],
                              diversity::substringDistance(population[i], population[j]))
                        << shape.why << ", threads " << threads << ": " << i << ", " << j;
                }
        }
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
