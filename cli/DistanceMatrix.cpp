#include "DistanceMatrix.h"

#include "ResultWriter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>

namespace measure {

namespace {

// The distance between individuals i and j of the population.
using TDistanceFunction = std::function<double(std::size_t, std::size_t)>;

unsigned threadCount(unsigned threads) {
    return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

// Rows first..first + count of the matrix, each computed whole, so that rows can be written
// in order without keeping the N x N matrix.
std::vector<double> computeRows(std::size_t n, const TDistanceFunction& distance, std::size_t first,
                                std::size_t count, unsigned threads) {
    std::vector<double> rows(count * n);
    const auto work = [&](unsigned worker) {
        for (std::size_t r = worker; r < count; r += threads)
            for (std::size_t j = 0; j < n; ++j)
                rows[r * n + j] = distance(first + r, j);
    };
    std::vector<std::jthread> workers;
    for (unsigned worker = 1; worker < threads; ++worker)
        workers.emplace_back(work, worker);
    work(0);
    return rows;
}

// Substring distances need each individual's own count, which is taken once here rather than
// again for every pair.
TDistanceFunction distanceFunction(const diversity::Population& population, TDistance distance) {
    if (distance == TDistance::Hamming)
        return [&population](std::size_t i, std::size_t j) {
            return diversity::hammingDistance(population[i], population[j]);
        };
    std::vector<std::int64_t> counts;
    counts.reserve(population.size());
    for (const diversity::Individual& individual : population)
        counts.push_back(static_cast<std::int64_t>(
            diversity::countDistinctSubstrings(individual, diversity::SEPARATOR_BYTE)));
    return [&population, counts = std::move(counts)](std::size_t i, std::size_t j) {
        return diversity::substringDistance(population[i], counts[i], population[j], counts[j]);
    };
}

} // namespace

std::string csvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

std::string matrixRefusal(const diversity::Population& population,
                          const std::vector<std::string>& names, TDistance distance) {
    const std::size_t limit =
        distance == TDistance::Hamming ? MAX_HAMMING_INDIVIDUALS : MAX_SUBSTRING_INDIVIDUALS;
    const char* name = distance == TDistance::Hamming ? "hamming" : "substring";
    if (population.size() > limit)
        return "a --distance " + std::string(name) + " matrix is refused above " +
               std::to_string(limit) + " individuals; this population has " +
               std::to_string(population.size());
    if (distance == TDistance::Substring)
        return {};
    const auto differs = std::find_if(population.begin(), population.end(), [&](const auto& x) {
        return x.size() != population.front().size();
    });
    if (differs == population.end())
        return {};
    const auto index = static_cast<std::size_t>(differs - population.begin());
    return "--distance hamming needs individuals of one length: '" + names[index] + "' has " +
           std::to_string(differs->size()) + " bytes where '" + names[0] + "' has " +
           std::to_string(population.front().size()) + "; --distance substring takes any lengths";
}

void writeDistanceMatrix(std::ostream& out, const diversity::Population& population,
                         const std::vector<std::string>& names, TDistance distance,
                         unsigned threads, const std::function<void(std::size_t)>& rowsDone) {
    const TDistanceFunction function = distanceFunction(population, distance);
    const std::size_t n = population.size();
    for (std::size_t j = 0; j < n; ++j)
        out << (j == 0 ? "" : ",") << csvField(names[j]);
    out << '\n';
    const unsigned workers = threadCount(threads);
    // A few rows per worker at a time keep every thread busy and the buffer small.
    const std::size_t block = std::max<std::size_t>(1, 4 * workers);
    for (std::size_t first = 0; first < n; first += block) {
        const std::size_t count = std::min(block, n - first);
        const std::vector<double> rows = computeRows(n, function, first, count, workers);
        for (std::size_t r = 0; r < count; ++r) {
            std::string line;
            for (std::size_t j = 0; j < n; ++j) {
                if (j != 0)
                    line += ',';
                line += fullPrecision(rows[r * n + j]);
            }
            out << line << '\n';
        }
        rowsDone(first + count);
    }
    out.flush();
}

} // namespace measure
