#pragma once

// Windows along a genome's contigs or an alignment's columns, and the one reducer that adds up,
// window by window, what the sites (or columns) of a stream of increasing positions contribute. A
// window keeps sums, never values, so that windows, regions and machines combine exactly: a
// statistic is read from the sums at the end.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace diversity {

// Positions start to end of a contig, or columns start to end of an alignment: 1-based and
// inclusive, as genomes and alignments are counted.
struct TWindow {
    std::int64_t start = 0;
    std::int64_t end = 0;

    friend bool operator==(const TWindow&, const TWindow&) = default;
};

inline constexpr std::int64_t UNKNOWN_END = std::numeric_limits<std::int64_t>::max();

// Where a contig's windows lie: every `step` positions from 1, `size` positions long; or a
// list; or the whole contig as one window.
class TWindowLayout {
public:
    // Windows starting at 1, 1 + step, 1 + 2 step, ...; size and step at least 1.
    [[nodiscard]] static TWindowLayout sliding(std::int64_t size, std::int64_t step);
    // The windows listed, in any order; they are taken by start, then end.
    [[nodiscard]] static TWindowLayout listed(std::vector<TWindow> windows);
    // One window over the whole contig.
    [[nodiscard]] static TWindowLayout whole();
    // The windows of an alignment: `size` columns every `step` columns from the first, both at
    // least 1; a size or step past any position is as long as the alignment.
    [[nodiscard]] static TWindowLayout columns(std::size_t size, std::size_t step);

    // The number, in order of starts, of the first window that ends at or after `position`.
    [[nodiscard]] std::int64_t firstEndingFrom(std::int64_t position) const;
    // The number of the last window that starts at or before `position`; -1 when none does.
    [[nodiscard]] std::int64_t lastStartingBy(std::int64_t position) const;
    // Window number k, unclipped; nothing past the last one.
    [[nodiscard]] std::optional<TWindow> window(std::int64_t k) const;

private:
    std::int64_t size_ = UNKNOWN_END;
    std::int64_t step_ = UNKNOWN_END;
    // Sorted by start, then end; used instead of size_ and step_ when not empty.
    std::vector<TWindow> listed_;
    bool isListed_ = false;
};

// Adds up `Sums` for each window of a layout over one stretch of a contig (a region or the
// whole contig): sites come in increasing order of position (equal positions allowed), each
// window's sums are handed to `emit` as soon as no later site can reach it, in order of the
// windows' starts, clipped to the stretch. Windows no site reached are emitted with empty sums.
// Memory: the windows that hold the latest position, whatever the contig's length.
template <class Sums> class TWindowReducer {
public:
    using Emit = std::function<void(const TWindow&, Sums&)>;

    // `stretch.end` may be UNKNOWN_END until finish(). `empty` is the sums of no site.
    TWindowReducer(const TWindowLayout& layout, TWindow stretch, Sums empty, Emit emit)
        : layout_(layout), stretch_(stretch), empty_(std::move(empty)), emit_(std::move(emit)),
          nextNumber_(layout.firstEndingFrom(stretch.start)), next_(layout.window(nextNumber_)) {}

    // Hands every window that holds positions in first..last to add(sums, count of those
    // positions in the window). first is not before the previous call's last.
    template <class Add> void add(std::int64_t first, std::int64_t last, Add&& addTo) {
        assert(first <= last && first >= lastAdded_);
        lastAdded_ = last;
        first = std::max(first, stretch_.start);
        last = std::min(last, stretch_.end);
        if (first > last)
            return;
        emitEndingBefore(first);
        for (auto& [window, sums] : open_)
            addOverlap(window, sums, first, last, addTo);
        while (next_ && next_->start <= last) {
            if (!openNext())
                continue;
            addOverlap(open_.back().first, open_.back().second, first, last, addTo);
            emitEndingBefore(last);
        }
    }

    // The stretch ends at `end` (its end given at construction if that was known): every window
    // left is emitted.
    void finish(std::int64_t end) {
        stretch_.end = std::min(stretch_.end, end);
        while (next_ && next_->start <= stretch_.end)
            openNext();
        for (auto& [window, sums] : open_) {
            window.end = std::min(window.end, stretch_.end);
            if (window.start <= window.end)
                emit_(window, sums);
        }
        open_.clear();
        next_.reset();
    }

private:
    // Opens the next window clipped to the stretch; false when nothing of it is left, as for a
    // listed window nested in an earlier one and ending before the stretch starts.
    bool openNext() {
        TWindow window = *next_;
        next_ = layout_.window(++nextNumber_);
        window.start = std::max(window.start, stretch_.start);
        window.end = std::min(window.end, stretch_.end);
        if (window.start > window.end)
            return false;
        open_.emplace_back(window, empty_);
        return true;
    }

    void emitEndingBefore(std::int64_t position) {
        while (!open_.empty() && open_.front().first.end < position) {
            emit_(open_.front().first, open_.front().second);
            open_.pop_front();
        }
    }

    template <class Add>
    static void addOverlap(const TWindow& window, Sums& sums, std::int64_t first, std::int64_t last,
                           Add& addTo) {
        const std::int64_t from = std::max(first, window.start);
        const std::int64_t to = std::min(last, window.end);
        if (from <= to)
            addTo(sums, to - from + 1);
    }

    TWindowLayout layout_;
    TWindow stretch_;
    Sums empty_;
    Emit emit_;
    std::int64_t nextNumber_;
    std::optional<TWindow> next_;
    std::deque<std::pair<TWindow, Sums>> open_;
    std::int64_t lastAdded_ = std::numeric_limits<std::int64_t>::min();
};

// One part of a stretch measured apart from the others (on another machine), whose rows are
// then joined to theirs: `region` is what it reads, and its own windows are those from `first`
// (clipped to the stretch) to the one that starts at `lastStart`. A window of the part before
// that ends inside the region is clipped at the region's start, so only the part whose own
// window it is keeps its row.
struct TStretchPart {
    TWindow region;
    TWindow first;
    std::int64_t lastStart = 0;

    friend bool operator==(const TStretchPart&, const TStretchPart&) = default;
};

// `stretch` (its end known) cut into parts of about `windowsPerPart` windows each, in order,
// whose regions cover it without a gap. A part starts on a window start past the stretch's
// start, and never between windows that all end at the stretch's end, which clipped would look
// alike. Empty when no window of the layout reaches the stretch.
[[nodiscard]] std::vector<TStretchPart> stretchParts(const TWindowLayout& layout, TWindow stretch,
                                                     std::int64_t windowsPerPart);

// The windows of `layout` that a TWindowReducer over `stretch` emits, in order: the windows of
// an alignment of L columns are those in {1, L}.
[[nodiscard]] std::vector<TWindow> windowsIn(const TWindowLayout& layout, TWindow stretch);

} // namespace diversity
