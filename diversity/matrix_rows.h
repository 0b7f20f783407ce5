#pragma once

// How a distance matrix is computed and handed over a block of rows at a time: the tiles of
// pairs that the threads share out, and the two ways of streaming the rows, each pair computed
// for both of its rows or once with its distance kept until its mirrored row is written.
//
// A matrix kind provides:
//   TValue, TScratch, columnsPerTask;
//   blockRows(): how many rows one block holds;
//   prepareRows(first, last, workers): what the rows of a block need before their tiles;
//   makeScratch(): what one thread needs for its tiles;
//   fill(tile, scratch): the distances of one tile's pairs.

#include "diversity/distance_matrix.h"
#include "diversity/parallel.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <type_traits>
#include <vector>

namespace diversity::detail {

struct TNoScratch {};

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

} // namespace diversity::detail
