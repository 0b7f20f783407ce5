#include "DistanceMatrix.h"

#include "diversity/parallel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <future>
#include <thread>

namespace measure {

namespace {

unsigned threadCount(unsigned threads) {
    return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

// The shortest text that reads back as the same double; whole numbers (every Hamming
// distance) as whole numbers, never in exponent form.
void appendDistance(std::string& text, double value) {
    std::array<char, 32> buffer;
    const bool whole = value >= 0 && value < 0x1p53 &&
                       static_cast<double>(static_cast<std::uint64_t>(value)) == value;
    const auto [end, error] =
        whole ? std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                              static_cast<std::uint64_t>(value))
              : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    text.append(buffer.data(), end);
}

std::string header(const std::vector<std::string>& names, TMatrixFormat format) {
    if (format == TMatrixFormat::Phylip)
        return std::to_string(names.size()) + '\n';
    std::string line;
    for (const std::string& name : names)
        line += ',' + csvField(name);
    return line + '\n';
}

// One line of the matrix: the individual's name, then its distances.
void appendRow(std::string& text, const std::string& name, std::span<const double> distances,
               TMatrixFormat format) {
    const bool csv = format == TMatrixFormat::Csv;
    text += csv ? csvField(name) : phylipName(name);
    for (double distance : distances) {
        text += csv ? ',' : ' ';
        appendDistance(text, distance);
    }
    text += '\n';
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

std::string phylipName(const std::string& name) {
    std::string written = name;
    std::replace_if(
        written.begin(), written.end(),
        [](char c) {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
        },
        '_');
    if (written.size() < 10)
        written.resize(10, ' ');
    return written;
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

void writeDistanceMatrix(const diversity::Population& population,
                         const std::vector<std::string>& names, TDistance distance,
                         TMatrixFormat format, unsigned threads,
                         const std::function<void(std::string_view)>& write,
                         const std::function<void(std::size_t)>& rowsDone) {
    write(header(names, format));
    const std::size_t n = population.size();
    const unsigned workers = threadCount(threads);
    // Each block's text is written on a thread of its own while the next block is computed.
    std::future<void> writing;
    diversity::computeDistanceMatrix(
        population, distance, threads, [&](const diversity::TDistanceRows& rows) {
            // Formatting takes as long as computing: the rows are formatted in parallel too.
            std::vector<std::string> lines(rows.count);
            diversity::detail::onThreads(
                static_cast<unsigned>(std::min<std::size_t>(workers, rows.count)),
                [&](unsigned worker) {
                    for (std::size_t r = worker; r < rows.count; r += workers) {
                        appendRow(lines[r], names[rows.first + r], rows.values.subspan(r * n, n),
                                  format);
                    }
                });
            if (writing.valid())
                writing.get(); // rethrows what stopped the writing
            writing = std::async(std::launch::async, [&write, lines = std::move(lines)] {
                for (const std::string& line : lines)
                    write(line);
            });
            rowsDone(rows.first + rows.count);
        });
    if (writing.valid())
        writing.get();
}

} // namespace measure
