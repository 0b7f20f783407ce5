#include "diversity/distance_matrix.h"

#include "diversity/count_engines.h"
#include "diversity/pairwise.h"
#include "diversity/parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

// The popcount of the Hamming kernel is one instruction on every x86-64 processor of the last
// fifteen years, but not in the architecture's baseline that distributions build for: the
// kernel is compiled twice and the loader picks the version the processor runs.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define PARVEX_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
#endif
#ifndef PARVEX_POPCOUNT_CLONES
#define PARVEX_POPCOUNT_CLONES
#endif

namespace diversity {

namespace {

using detail::onThreads;

unsigned workersFor(unsigned threads) {
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    return threads == ALL_HARDWARE_THREADS ? hardware : std::min(threads, 4 * hardware);
}

// Runs work(task) for task = 0 .. tasks - 1 on at most `workers` threads, each thread taking
// the next task left. `makeScratch` gives each thread the scratch it hands to its tasks.
template <class MakeScratch, class Work>
void forEachTask(std::size_t tasks, unsigned workers, MakeScratch makeScratch, Work work) {
    std::atomic<std::size_t> nextTask{0};
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(workers, tasks));
    onThreads(std::max(1U, threads), [&](unsigned) {
        auto scratch = makeScratch();
        for (std::size_t task = nextTask++; task < tasks; task = nextTask++)
            work(task, scratch);
    });
}

struct TNoScratch {};

// The bytes that occur in a population renumbered 0, 1, ... in byte order.
struct TByteCodes {
    std::array<std::uint8_t, 256> code{};
    unsigned count = 0;
};

TByteCodes codesOf(const Population& population) {
    std::array<bool, 256> present{};
    for (const Individual& individual : population)
        for (std::uint8_t byte : individual)
            present[byte] = true;
    TByteCodes codes;
    for (unsigned byte = 0; byte < 256; ++byte)
        if (present[byte])
            codes.code[byte] = static_cast<std::uint8_t>(codes.count++);
    return codes;
}

// Rows rowFirst .. rowLast - 1 against columns columnFirst .. columnLast - 1 of the matrix:
// the pairs (i, j) among them, or only those with i < j when `upperOnly`, whose distance goes
// to out[(i - rowFirst) * stride + j].
template <class Value> struct TTile {
    std::size_t rowFirst, rowLast, columnFirst, columnLast;
    Value* out;
    std::size_t stride;
    bool upperOnly;

    // The end of the rows that column j is computed for.
    std::size_t rowsEndAt(std::size_t j) const {
        return upperOnly ? std::min(rowLast, j) : rowLast;
    }

    // Column by column: what belongs to a row stays in cache while the columns stream by.
    template <class Distance> void fill(Distance distance) const {
        for (std::size_t j = columnFirst; j < columnLast; ++j)
            for (std::size_t i = rowFirst; i < rowsEndAt(j); ++i)
                out[(i - rowFirst) * stride + j] = distance(i, j);
    }

    // Row by row: what belongs to the columns stays in cache while the rows' larger data
    // is taken one at a time.
    template <class Distance> void fillByRows(Distance distance) const {
        for (std::size_t i = rowFirst; i < rowLast; ++i)
            for (std::size_t j = upperOnly ? std::max(columnFirst, i + 1) : columnFirst;
                 j < columnLast; ++j)
                out[(i - rowFirst) * stride + j] = distance(i, j);
    }
};

// ---- Hamming distance ----

// Positions at which two individuals of bit planes differ: a position differs when any plane
// holds different bits there. `planes` planes of `words` 64-bit words, interleaved word by word.
template <unsigned planes>
[[gnu::always_inline]] inline std::uint32_t
differingPositions(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
    std::uint32_t differences = 0;
    for (std::size_t word = 0; word < words * planes; word += planes) {
        std::uint64_t differing = 0;
        for (unsigned plane = 0; plane < planes; ++plane)
            differing |= a[word + plane] ^ b[word + plane];
        differences += static_cast<std::uint32_t>(std::popcount(differing));
    }
    return differences;
}

// The same for four individuals a at once against one b, whose words are then read once for
// the four: the loads, not the arithmetic, would limit the speed.
template <unsigned planes>
[[gnu::always_inline]] inline void
differingPositions4(const std::uint64_t* a, std::size_t perIndividual, const std::uint64_t* b,
                    std::size_t words, std::uint32_t* differences, std::size_t step) {
    std::uint32_t counts[4] = {0, 0, 0, 0};
    for (std::size_t word = 0; word < words * planes; word += planes) {
        std::uint64_t differing[4] = {0, 0, 0, 0};
        for (unsigned plane = 0; plane < planes; ++plane) {
            const std::uint64_t bWord = b[word + plane];
            for (std::size_t k = 0; k < 4; ++k)
                differing[k] |= a[k * perIndividual + word + plane] ^ bWord;
        }
        for (std::size_t k = 0; k < 4; ++k)
            counts[k] += static_cast<std::uint32_t>(std::popcount(differing[k]));
    }
    for (std::size_t k = 0; k < 4; ++k)
        differences[k * step] = counts[k];
}

template <unsigned planes>
[[gnu::always_inline]] inline void fillPlaneTile(const TTile<std::uint32_t>& tile,
                                                 const std::uint64_t* bits, std::size_t words) {
    const std::size_t perIndividual = words * planes;
    for (std::size_t j = tile.columnFirst; j < tile.columnLast; ++j) {
        const std::uint64_t* b = bits + j * perIndividual;
        const std::size_t rowEnd = tile.rowsEndAt(j);
        std::size_t i = tile.rowFirst;
        for (; i + 4 <= rowEnd; i += 4)
            differingPositions4<planes>(bits + i * perIndividual, perIndividual, b, words,
                                        tile.out + (i - tile.rowFirst) * tile.stride + j,
                                        tile.stride);
        for (; i < rowEnd; ++i)
            tile.out[(i - tile.rowFirst) * tile.stride + j] =
                differingPositions<planes>(bits + i * perIndividual, b, words);
    }
}

PARVEX_POPCOUNT_CLONES void fillPlaneTile(const TTile<std::uint32_t>& tile, unsigned planes,
                                          const std::uint64_t* bits, std::size_t words) {
    switch (planes) {
    case 1:
        return fillPlaneTile<1>(tile, bits, words);
    case 2:
        return fillPlaneTile<2>(tile, bits, words);
    case 3:
        return fillPlaneTile<3>(tile, bits, words);
    default:
        return fillPlaneTile<4>(tile, bits, words);
    }
}

std::uint32_t differingBytes(const Individual& a, const Individual& b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::uint32_t differences = static_cast<std::uint32_t>(std::max(a.size(), b.size()) - shorter);
    for (std::size_t i = 0; i < shorter; ++i)
        differences += a[i] != b[i] ? 1 : 0;
    return differences;
}

// Hamming distances as whole counts. Each byte that occurs becomes a code, and one more code
// stands for "past the end" when lengths differ, so that two individuals agree at a position
// exactly when their codes do, and past the end of the shorter they never agree. Up to 16
// codes, each individual is held as the 1 to 4 bit planes of its codes and a pair is compared
// 64 positions per word; with more, byte by byte.
class THammingMatrix {
public:
    using TValue = std::uint32_t;
    using TScratch = TNoScratch;
    static constexpr std::size_t columnsPerTask = 256;

    explicit THammingMatrix(const Population& population) : population_(population) {
        const std::size_t longest = detail::longestOf(population);
        if (longest > std::numeric_limits<TValue>::max())
            throw std::length_error("a Hamming distance matrix of individuals of 2^32 bytes "
                                    "or more");
        const TByteCodes codes = codesOf(population);
        const bool lengthsDiffer =
            std::any_of(population.begin(), population.end(),
                        [&](const Individual& individual) { return individual.size() != longest; });
        const unsigned count = codes.count + (lengthsDiffer ? 1 : 0);
        if (count > 16)
            return;
        planes_ = count <= 2 ? 1 : static_cast<unsigned>(std::bit_width(count - 1));
        words_ = (longest + 63) / 64;
        bits_.assign(population.size() * words_ * planes_, 0);
        for (std::size_t i = 0; i < population.size(); ++i)
            setPlanes(i, codes, static_cast<std::uint8_t>(codes.count), longest);
    }

    std::size_t blockRows() const { return 64; }
    bool comparesBitPlanes() const { return planes_ != 0; }
    void prepareRows(std::size_t, std::size_t, unsigned) {}
    TScratch makeScratch() const { return {}; }

    void fill(const TTile<TValue>& tile, TScratch&) const {
        if (planes_ != 0)
            fillPlaneTile(tile, planes_, bits_.data(), words_);
        else
            tile.fill([&](std::size_t i, std::size_t j) {
                return differingBytes(population_[i], population_[j]);
            });
    }

private:
    void setPlanes(std::size_t i, const TByteCodes& codes, std::uint8_t end, std::size_t longest) {
        std::uint64_t* bits = bits_.data() + i * words_ * planes_;
        const Individual& individual = population_[i];
        for (std::size_t position = 0; position < longest; ++position) {
            const unsigned code =
                position < individual.size() ? codes.code[individual[position]] : end;
            for (unsigned plane = 0; plane < planes_; ++plane)
                bits[position / 64 * planes_ + plane] |= std::uint64_t{(code >> plane) & 1U}
                                                         << (position % 64);
        }
    }

    const Population& population_;
    unsigned planes_ = 0; // 0: compared byte by byte
    std::size_t words_ = 0;
    // Individual i's planes from i * words_ * planes_, word by word, its planes side by side.
    std::vector<std::uint64_t> bits_;
};

// ---- Substring distance ----

// The suffix automaton of one individual: a state for each set of substrings that end at the
// same positions, with a row of transitions over the population's byte codes. The separator
// is an ordinary byte here; the walk of the other individual never crosses one.
class TSuffixAutomaton {
public:
    TSuffixAutomaton(const Individual& text, const TByteCodes& codes) : alphabet_(codes.count) {
        length_.reserve(2 * text.size() + 1);
        link_.reserve(2 * text.size() + 1);
        next_.reserve((2 * text.size() + 1) * alphabet_);
        std::int32_t last = addState(0, -1);
        for (std::uint8_t byte : text)
            last = extend(last, codes.code[byte]);
        numberByLength();
    }

    // The distinct separator-free substrings of `other` that are also substrings of the
    // automaton's text. `longestMatch` has a zero for each state and is left so.
    std::int64_t sharedSubstrings(const Individual& other, const TByteCodes& codes,
                                  std::vector<std::int32_t>& longestMatch) const {
        markLongestMatches(other, codes, longestMatch);
        // A state holds the suffixes of its longest substring down to just above its link's
        // length; the ones up to the longest match end in `other`, and with them every
        // substring of the states on the link path, which are shorter suffixes of them.
        std::int32_t* const match = longestMatch.data();
        const std::int32_t* const link = link_.data();
        const std::int32_t* const linkLength = linkLength_.data();
        std::int64_t shared = 0;
        for (std::size_t state = states() - 1; state > 0; --state) {
            const std::int32_t matched = match[state];
            if (matched == 0)
                continue;
            match[state] = 0;
            shared += matched - linkLength[state];
            match[link[state]] = linkLength[state];
        }
        match[0] = 0;
        return shared;
    }

    std::size_t states() const { return length_.size(); }

private:
    std::int32_t addState(std::int32_t length, std::int32_t link) {
        length_.push_back(length);
        link_.push_back(link);
        next_.resize(next_.size() + alphabet_, -1);
        return static_cast<std::int32_t>(length_.size() - 1);
    }

    std::int32_t& next(std::int32_t state, unsigned code) {
        return next_[static_cast<std::size_t>(state) * alphabet_ + code];
    }
    std::int32_t next(std::int32_t state, unsigned code) const {
        return next_[static_cast<std::size_t>(state) * alphabet_ + code];
    }

    // Appends one byte's code to the text whose whole lies in state `last`; returns the state
    // of the longer text.
    std::int32_t extend(std::int32_t last, unsigned code) {
        const std::int32_t added = addState(length_[last] + 1, 0);
        std::int32_t state = last;
        for (; state != -1 && next(state, code) == -1; state = link_[state])
            next(state, code) = added;
        if (state == -1)
            return added;
        const std::int32_t target = next(state, code);
        if (length_[state] + 1 == length_[target]) {
            link_[added] = target;
            return added;
        }
        // The target's substrings end at more places when shorter than this: split them off.
        const std::int32_t clone = addState(length_[state] + 1, link_[target]);
        std::copy_n(next_.begin() + static_cast<std::ptrdiff_t>(target) * alphabet_, alphabet_,
                    next_.begin() + static_cast<std::ptrdiff_t>(clone) * alphabet_);
        for (; state != -1 && next(state, code) == target; state = link_[state])
            next(state, code) = clone;
        link_[target] = clone;
        link_[added] = clone;
        return added;
    }

    // Renumbers the states by length, so that a pass from the last state to the first meets
    // every state before its link, which is shorter, and reads the arrays in order.
    void numberByLength() {
        const std::size_t count = length_.size();
        const auto longest =
            static_cast<std::size_t>(*std::max_element(length_.begin(), length_.end()));
        std::vector<std::int32_t> firstOfLength(longest + 2, 0);
        for (std::int32_t length : length_)
            ++firstOfLength[static_cast<std::size_t>(length) + 1];
        std::partial_sum(firstOfLength.begin(), firstOfLength.end(), firstOfLength.begin());
        std::vector<std::int32_t> number(count);
        for (std::size_t state = 0; state < count; ++state)
            number[state] = firstOfLength[static_cast<std::size_t>(length_[state])]++;
        std::vector<std::int32_t> next(next_.size());
        std::vector<std::int32_t> length(count);
        std::vector<std::int32_t> link(count);
        for (std::size_t state = 0; state < count; ++state) {
            const auto renumbered = static_cast<std::size_t>(number[state]);
            length[renumbered] = length_[state];
            link[renumbered] =
                link_[state] < 0 ? -1 : number[static_cast<std::size_t>(link_[state])];
            for (unsigned code = 0; code < alphabet_; ++code) {
                const std::int32_t target = next_[state * alphabet_ + code];
                next[renumbered * alphabet_ + code] =
                    target < 0 ? -1 : number[static_cast<std::size_t>(target)];
            }
        }
        next_ = std::move(next);
        length_ = std::move(length);
        link_ = std::move(link);
        linkLength_.assign(count, 0);
        for (std::size_t state = 1; state < count; ++state)
            linkLength_[state] = length_[static_cast<std::size_t>(link_[state])];
    }

    // For each state, the longest match of `other` that ends in it while `other` is run
    // through the automaton, restarting after each separator.
    void markLongestMatches(const Individual& other, const TByteCodes& codes,
                            std::vector<std::int32_t>& longestMatch) const {
        const std::int32_t* const next = next_.data();
        const std::int32_t* const link = link_.data();
        const std::int32_t* const length = length_.data();
        std::int32_t* const match = longestMatch.data();
        std::size_t state = 0;
        std::int32_t matched = 0;
        for (std::uint8_t byte : other) {
            if (byte == SEPARATOR_BYTE) {
                state = 0;
                matched = 0;
                continue;
            }
            const unsigned code = codes.code[byte];
            while (state != 0 && next[state * alphabet_ + code] == -1) {
                state = static_cast<std::size_t>(link[state]);
                matched = length[state];
            }
            const std::int32_t target = next[state * alphabet_ + code];
            if (target == -1)
                continue;
            state = static_cast<std::size_t>(target);
            ++matched;
            match[state] = std::max(match[state], matched);
        }
    }

    unsigned alphabet_;
    std::vector<std::int32_t> next_;
    std::vector<std::int32_t> length_;
    std::vector<std::int32_t> link_;
    std::vector<std::int32_t> linkLength_; // the length of each state's link
};

// Substring distances from each individual's own count, taken once, and the shared count of
// a pair, found by running the column's individual through the row's automaton. The automata
// of a block of rows are built when the block begins, as many at once as fit in a budget.
class TSubstringMatrix {
public:
    using TValue = double;
    using TScratch = std::vector<std::int32_t>;
    static constexpr std::size_t columnsPerTask = 16;

    TSubstringMatrix(const Population& population, unsigned workers)
        : population_(population), codes_(codesOf(population)),
          longest_(detail::longestOf(population)), ownCounts_(population.size()) {
        if (longest_ > detail::MAX_TREE_TEXT_LENGTH)
            throw std::length_error("a substring distance matrix of individuals of 2^30 bytes "
                                    "or more");
        forEachTask(
            population.size(), workers, [] { return detail::TCountScratch{}; },
            [&](std::size_t i, detail::TCountScratch& scratch) {
                ownCounts_[i] = detail::countDistinct(population[i], SEPARATOR_BYTE, scratch);
            });
    }

    std::size_t blockRows() const {
        constexpr std::size_t budget = std::size_t{64} << 20;
        const std::size_t perAutomaton = (2 * longest_ + 1) * (codes_.count + 3) * 4;
        return std::clamp<std::size_t>(budget / perAutomaton, 1, 64);
    }

    void prepareRows(std::size_t first, std::size_t last, unsigned workers) {
        first_ = first;
        automata_.clear();
        automata_.resize(last - first);
        forEachTask(
            last - first, workers, [] { return TNoScratch{}; },
            [&](std::size_t r, TNoScratch&) {
                automata_[r].emplace(population_[first + r], codes_);
            });
    }

    TScratch makeScratch() const { return TScratch(2 * longest_ + 2, 0); }

    void fill(const TTile<TValue>& tile, TScratch& longestMatch) const {
        tile.fillByRows([&](std::size_t i, std::size_t j) {
            const std::int64_t shared =
                automata_[i - first_]->sharedSubstrings(population_[j], codes_, longestMatch);
            const std::int64_t ofUnion = ownCounts_[i] + ownCounts_[j] - shared;
            if (ofUnion == 0)
                return 0.0;
            return 1.0 - static_cast<double>(shared) / static_cast<double>(ofUnion);
        });
    }

private:
    const Population& population_;
    TByteCodes codes_;
    std::size_t longest_;
    std::vector<std::int64_t> ownCounts_;
    std::size_t first_ = 0;
    std::vector<std::optional<TSuffixAutomaton>> automata_;
};

// ---- The rows in order ----

// Row i of the block from `first`: its distances to earlier rows from `keptOfRow`, which it
// then frees, those to the block's rows before it mirrored from their rows, and its own.
template <class Value>
void layOutRow(std::size_t first, std::size_t i, std::size_t n, std::vector<Value>& keptOfRow,
               const std::vector<Value>& block, Value* row) {
    std::copy_n(keptOfRow.begin(), first, row);
    std::vector<Value>().swap(keptOfRow);
    for (std::size_t j = first; j < i; ++j)
        row[j] = block[(j - first) * n + i];
    row[i] = 0;
    std::copy(block.begin() + static_cast<std::ptrdiff_t>((i - first) * n + i + 1),
              block.begin() + static_cast<std::ptrdiff_t>((i - first + 1) * n), row + i + 1);
}

// Rows handed over as the type they are computed in: whole counts or distances.
template <class Value>
TDistanceRows distanceRows(std::size_t first, std::size_t count, std::span<const Value> rows) {
    TDistanceRows handed{first, count, {}, {}};
    if constexpr (std::is_same_v<Value, double>)
        handed.values = rows;
    else
        handed.counts = rows;
    return handed;
}

// Computes rows first .. last - 1 of the matrix against the columns from `fromColumn` on into
// `block`, row first at 0, in tasks of a few columns on `workers` threads; only the pairs with
// i < j when `upperOnly`.
template <class Matrix, class Value>
void fillBlock(Matrix& matrix, std::size_t first, std::size_t last, std::size_t fromColumn,
               bool upperOnly, std::size_t n, unsigned workers, std::vector<Value>& block) {
    matrix.prepareRows(first, last, workers);
    const std::size_t tasks =
        (n - fromColumn + Matrix::columnsPerTask - 1) / Matrix::columnsPerTask;
    forEachTask(
        tasks, workers, [&] { return matrix.makeScratch(); },
        [&](std::size_t task, typename Matrix::TScratch& scratch) {
            const std::size_t from = fromColumn + task * Matrix::columnsPerTask;
            matrix.fill(TTile<Value>{first, last, from, std::min(n, from + Matrix::columnsPerTask),
                                     block.data(), n, upperOnly},
                        scratch);
        });
}

// Hands the matrix to `consume` a block of rows at a time, each row computed whole: every
// pair twice, once for each of its rows. Where a pair costs less than keeping its distance
// until the mirrored row is written, this is the faster way, and the memory stays at one
// block of rows.
template <class Matrix>
void streamWholeRows(Matrix& matrix, std::size_t n, unsigned workers,
                     const std::function<void(const TDistanceRows&)>& consume) {
    using TValue = typename Matrix::TValue;
    const std::size_t blockRows = std::min(n, matrix.blockRows());
    std::vector<TValue> block(blockRows * n);
    for (std::size_t first = 0; first < n; first += blockRows) {
        const std::size_t last = std::min(n, first + blockRows);
        fillBlock(matrix, first, last, 0, false, n, workers, block);
        consume(distanceRows(first, last - first,
                             std::span<const TValue>(block.data(), (last - first) * n)));
    }
}

// Hands the matrix to `consume` a block of rows at a time, each unordered pair computed once.
// A block's rows are computed against the columns from the block on; what lies left of the
// block was computed with earlier rows and kept, transposed, until now: N x N / 4 distances
// at most, halfway through.
template <class Matrix>
void streamRowsKeepingMirror(Matrix& matrix, std::size_t n, unsigned workers,
                             const std::function<void(const TDistanceRows&)>& consume) {
    using TValue = typename Matrix::TValue;
    const std::size_t blockRows = std::min(n, matrix.blockRows());
    // kept[j]: the distances of row j to the rows of earlier blocks, in order.
    std::vector<std::vector<TValue>> kept(n);
    std::vector<TValue> block(blockRows * n);
    std::vector<TValue> rows(blockRows * n);
    for (std::size_t first = 0; first < n; first += blockRows) {
        const std::size_t last = std::min(n, first + blockRows);
        fillBlock(matrix, first, last, first, true, n, workers, block);
        // Each task either lays out one row of the block or keeps the block's distances to
        // a range of later rows.
        const std::size_t keepTasks = (n - last + 255) / 256;
        forEachTask((last - first) + keepTasks, workers, [] { return TNoScratch{}; },
                    [&](std::size_t task, TNoScratch&) {
                        if (task < last - first) {
                            const std::size_t i = first + task;
                            layOutRow(first, i, n, kept[i], block, rows.data() + task * n);
                            return;
                        }
                        const std::size_t from = last + (task - (last - first)) * 256;
                        for (std::size_t j = from; j < std::min(n, from + 256); ++j) {
                            // Row j will hold one per row before its block.
                            if (kept[j].empty())
                                kept[j].reserve(j - j % blockRows);
                            for (std::size_t i = first; i < last; ++i)
                                kept[j].push_back(block[(i - first) * n + j]);
                        }
                    });
        consume(distanceRows(first, last - first,
                             std::span<const TValue>(rows.data(), (last - first) * n)));
    }
}

} // namespace

void computeDistanceMatrix(const Population& population, TDistance distance, unsigned threads,
                           const std::function<void(const TDistanceRows&)>& consume) {
    const unsigned workers = workersFor(threads);
    if (distance == TDistance::Hamming) {
        THammingMatrix matrix(population);
        // Compared 64 positions at a time, a pair costs less than keeping its distance until
        // its mirrored row is written (a third less time for 10,000 x 1,000 DNA); byte by
        // byte, it costs more.
        if (matrix.comparesBitPlanes())
            streamWholeRows(matrix, population.size(), workers, consume);
        else
            streamRowsKeepingMirror(matrix, population.size(), workers, consume);
    } else {
        TSubstringMatrix matrix(population, workers);
        streamRowsKeepingMirror(matrix, population.size(), workers, consume);
    }
}

namespace {

// Every pair of a population with too many symbols for bytes: the task of row i computes the
// pairs (i, j) with j > i and mirrors them into row j.
std::vector<double> wideSymbolMatrix(const SymbolPopulation& population, TDistance distance,
                                     unsigned workers) {
    const std::size_t n = population.size();
    std::vector<std::int64_t> ownCounts;
    if (distance == TDistance::Substring)
        for (const SymbolIndividual& individual : population)
            ownCounts.push_back(countJoinedSubstrings({individual}));
    std::vector<double> values(n * n, 0.0);
    forEachTask(
        n, workers, [] { return TNoScratch{}; },
        [&](std::size_t i, TNoScratch&) {
            for (std::size_t j = i + 1; j < n; ++j) {
                const double value =
                    distance == TDistance::Hamming
                        ? detail::hammingDistanceOf(population[i], population[j])
                        : detail::jaccardDistance(
                              ownCounts[i], ownCounts[j],
                              countJoinedSubstrings({population[i], population[j]}));
                values[i * n + j] = value;
                values[j * n + i] = value;
            }
        });
    return values;
}

} // namespace

void computeDistanceMatrix(const SymbolPopulation& population, TDistance distance, unsigned threads,
                           const std::function<void(const TDistanceRows&)>& consume) {
    if (const std::optional<Population> bytes = renumberOntoBytes(population)) {
        computeDistanceMatrix(*bytes, distance, threads, consume);
        return;
    }
    if (population.empty())
        return;
    const std::vector<double> values = wideSymbolMatrix(population, distance, workersFor(threads));
    consume(TDistanceRows{0, population.size(), {}, values});
}

} // namespace diversity
