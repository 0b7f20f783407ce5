#include "DistanceMatrix.h"

#include "diversity/pairwise.h"
#include "diversity/parallel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <future>
#include <memory>

namespace measure {

namespace {

// Distances as text, each after the separator that precedes it. Whole counts up to a bound,
// all that a Hamming matrix of short individuals holds, are formatted once and kept 8 bytes
// each, so that writing one takes a single store; the matrix holds 10^8 of them and formatting
// would otherwise cost as much as computing them.
class TDistanceTexts {
public:
    // Room a distance may take: its separator and the 24 characters of the longest double.
    static constexpr std::size_t longest = 25;
    // Room past a count's text that its 8-byte store may write into.
    static constexpr std::size_t slack = 8;

    TDistanceTexts(std::size_t largestCount, char separator) : separator_(separator) {
        texts_.resize(std::min<std::size_t>(largestCount, 0xFFFF) + 1);
        for (std::size_t count = 0; count < texts_.size(); ++count) {
            TText& text = texts_[count];
            text.bytes[0] = separator;
            const auto end =
                std::to_chars(text.bytes.data() + 1, text.bytes.data() + text.bytes.size(), count)
                    .ptr;
            text.length = static_cast<std::uint8_t>(end - text.bytes.data());
        }
    }

    char* write(char* out, std::uint32_t count) const {
        if (count < texts_.size()) {
            std::memcpy(out, texts_[count].bytes.data(), slack);
            return out + texts_[count].length;
        }
        *out = separator_;
        return std::to_chars(out + 1, out + longest, count).ptr;
    }

    // The shortest text that reads back as the same double; whole numbers as whole numbers,
    // never in exponent form.
    char* write(char* out, double value) const {
        if (value >= 0 && value < 0x1p53) {
            const auto whole = static_cast<std::uint64_t>(value);
            if (static_cast<double>(whole) == value) {
                if (whole < texts_.size())
                    return write(out, static_cast<std::uint32_t>(whole));
                *out = separator_;
                return std::to_chars(out + 1, out + longest, whole).ptr;
            }
        }
        *out = separator_;
        return std::to_chars(out + 1, out + longest, value).ptr;
    }

private:
    struct TText {
        std::array<char, slack> bytes{};
        std::uint8_t length = 0;
    };
    char separator_;
    std::vector<TText> texts_;
};

// Characters written through a pointer, with none of a string's zero fill or checks per
// append; the memory is kept from one block of rows to the next.
class TTextBuffer {
public:
    // Where `room` more characters may be written; `finish` takes the end of those written.
    char* room(std::size_t room) {
        if (size_ + room > capacity_) {
            const std::size_t capacity = std::max(2 * capacity_, size_ + room);
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            if (size_ != 0)
                std::memcpy(larger.get(), data_.get(), size_);
            data_ = std::move(larger);
            capacity_ = capacity;
        }
        return data_.get() + size_;
    }
    void finish(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void clear() { size_ = 0; }
    std::string_view text() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

std::string header(const std::vector<std::string>& names, TMatrixFormat format) {
    if (format == TMatrixFormat::Phylip)
        return std::to_string(names.size()) + '\n';
    std::string line;
    for (const std::string& name : names)
        line += ',' + csvField(name);
    return line + '\n';
}

// The lines of a matrix: each individual's name, then its distances.
class TMatrixLines {
public:
    TMatrixLines(const std::vector<std::string>& names, TMatrixFormat format,
                 std::size_t largestCount)
        : texts_(largestCount, format == TMatrixFormat::Csv ? ',' : ' ') {
        rowNames_.reserve(names.size());
        for (const std::string& name : names)
            rowNames_.push_back(format == TMatrixFormat::Csv ? csvField(name) : phylipName(name));
    }

    // Appends the lines of rows.first + r for r in [from, to) to `out`.
    void append(const diversity::TDistanceRows& rows, std::size_t from, std::size_t to,
                TTextBuffer& out) const {
        rows.visit([&](const auto& distances) {
            const std::size_t n = rowNames_.size();
            for (std::size_t r = from; r < to; ++r) {
                const std::string& name = rowNames_[rows.first + r];
                char* end =
                    out.room(name.size() + n * TDistanceTexts::longest + TDistanceTexts::slack + 1);
                end = std::copy(name.begin(), name.end(), end);
                for (const auto distance : distances.subspan(r * n, n))
                    end = texts_.write(end, distance);
                *end++ = '\n';
                out.finish(end);
            }
        });
    }

private:
    TDistanceTexts texts_;
    std::vector<std::string> rowNames_;
};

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

namespace {

template <class Individuals>
std::string refusalOf(const Individuals& population, const std::vector<std::string>& names,
                      TDistance distance) {
    const std::size_t limit =
        distance == TDistance::Hamming ? MAX_HAMMING_INDIVIDUALS : MAX_SUBSTRING_INDIVIDUALS;
    const std::string name(nameOf(DISTANCE_NAMES, distance));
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
    return "--distance hamming needs individuals of one length: '" + names[index] +
           "' has length " + std::to_string(differs->size()) + " where '" + names[0] + "' has " +
           std::to_string(population.front().size()) + "; --distance substring takes any lengths";
}

template <class Individuals>
void writeMatrixOf(const Individuals& population, const std::vector<std::string>& names,
                   TDistance distance, TMatrixFormat format, unsigned threads,
                   const std::function<void(std::string_view)>& write,
                   const std::function<void(std::size_t)>& rowsDone) {
    write(header(names, format));
    const unsigned workers = diversity::resolvedThreads(threads);
    // A Hamming distance is at most the longest individual's length.
    const TMatrixLines lines(names, format, diversity::detail::longestOf(population));
    // A block's text is written on a thread of its own while the next block is computed and
    // formatted into the other set of buffers, one buffer per formatting thread.
    std::vector<TTextBuffer> formatting(workers), written(workers);
    std::future<void> writing;
    diversity::computeDistanceMatrix(
        population, distance, threads, [&](const diversity::TDistanceRows& rows) {
            diversity::detail::onThreads(workers, [&](unsigned worker) {
                formatting[worker].clear();
                lines.append(rows, rows.count * worker / workers,
                             rows.count * (worker + 1) / workers, formatting[worker]);
            });
            if (writing.valid())
                writing.get(); // rethrows what stopped the writing
            std::swap(formatting, written);
            writing = std::async(std::launch::async, [&write, &written] {
                for (const TTextBuffer& part : written)
                    write(part.text());
            });
            rowsDone(rows.first + rows.count);
        });
    if (writing.valid())
        writing.get();
}

} // namespace

std::string matrixRefusal(const diversity::Population& population,
                          const std::vector<std::string>& names, TDistance distance) {
    return refusalOf(population, names, distance);
}

std::string matrixRefusal(const diversity::SymbolPopulation& population,
                          const std::vector<std::string>& names, TDistance distance) {
    return refusalOf(population, names, distance);
}

void writeDistanceMatrix(const diversity::Population& population,
                         const std::vector<std::string>& names, TDistance distance,
                         TMatrixFormat format, unsigned threads,
                         const std::function<void(std::string_view)>& write,
                         const std::function<void(std::size_t)>& rowsDone) {
    writeMatrixOf(population, names, distance, format, threads, write, rowsDone);
}

void writeDistanceMatrix(const diversity::SymbolPopulation& population,
                         const std::vector<std::string>& names, TDistance distance,
                         TMatrixFormat format, unsigned threads,
                         const std::function<void(std::string_view)>& write,
                         const std::function<void(std::size_t)>& rowsDone) {
    writeMatrixOf(population, names, distance, format, threads, write, rowsDone);
}

} // namespace measure
