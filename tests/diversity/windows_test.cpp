#include "diversity/windows.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

using diversity::TWindow;
using diversity::TWindowLayout;

struct TRow {
    TWindow window;
    std::int64_t positions = 0;

    friend bool operator==(const TRow&, const TRow&) = default;
};

void PrintTo(const TRow& row, std::ostream* out) {
    *out << row.window.start << "-" << row.window.end << ":" << row.positions;
}

// Runs the reducer over intervals of positions (a single site is an interval of one), counting
// the positions each window receives.
std::vector<TRow> reduced(const TWindowLayout& layout, TWindow stretch, std::int64_t end,
                          const std::vector<TWindow>& intervals) {
    std::vector<TRow> rows;
    diversity::TWindowReducer<std::int64_t> reducer(
        layout, stretch, 0, [&](const TWindow& window, std::int64_t& count) {
            rows.push_back({window, count});
        });
    for (const TWindow& interval : intervals)
        reducer.add(interval.start, interval.end,
                    [](std::int64_t& count, std::int64_t positions) { count += positions; });
    reducer.finish(end);
    return rows;
}

// The same from the definitions: every window of the layout that overlaps the stretch, clipped,
// with every position of every interval counted in each window that holds it.
std::vector<TRow> bruteForce(std::vector<TWindow> windows, TWindow stretch,
                             const std::vector<TWindow>& intervals) {
    std::sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return std::pair(a.start, a.end) < std::pair(b.start, b.end);
    });
    std::vector<TRow> rows;
    for (TWindow window : windows) {
        window.start = std::max(window.start, stretch.start);
        window.end = std::min(window.end, stretch.end);
        if (window.start > window.end)
            continue;
        TRow row{window, 0};
        for (const TWindow& interval : intervals)
            for (std::int64_t p = interval.start; p <= interval.end; ++p)
                row.positions += p >= window.start && p <= window.end ? 1 : 0;
        rows.push_back(row);
    }
    return rows;
}

TEST(WindowReducer, MatchesCountingEveryPositionOnRandomLayouts) {
    std::mt19937 random(17);
    const auto upTo = [&](std::int64_t n) { return static_cast<std::int64_t>(random() % n); };
    for (int round = 0; round < 3000; ++round) {
        const std::int64_t end = 1 + upTo(60);
        const TWindow stretch{1 + upTo(end), end};
        std::vector<TWindow> windows;
        TWindowLayout layout = TWindowLayout::whole();
        switch (round % 3) {
        case 0: {
            const std::int64_t size = 1 + upTo(15);
            const std::int64_t step = 1 + upTo(15);
            layout = TWindowLayout::sliding(size, step);
            for (std::int64_t start = 1; start <= end; start += step)
                windows.push_back({start, start + size - 1});
            break;
        }
        case 1:
            for (std::int64_t i = upTo(6); i > 0; --i) {
                const std::int64_t start = 1 + upTo(end + 5);
                windows.push_back({start, start + upTo(20)});
            }
            layout = TWindowLayout::listed(windows);
            break;
        default:
            windows.push_back({1, end});
        }
        // Increasing intervals, sometimes the same position twice in a row. Only a stretch of
        // known end has sites beyond it, which it leaves out; else its last site is its end.
        const bool endKnown = round % 2 == 0;
        const std::int64_t lastSite = endKnown ? end + 3 : end;
        std::vector<TWindow> intervals;
        for (std::int64_t at = 1 + upTo(4); at <= lastSite; at += upTo(5)) {
            const std::int64_t last = std::min(lastSite, upTo(3) == 0 ? at + upTo(12) : at);
            intervals.push_back({at, last});
            at = last;
        }
        const auto rows = reduced(layout, {stretch.start, endKnown ? end : diversity::UNKNOWN_END},
                                  end, intervals);
        EXPECT_EQ(rows, bruteForce(windows, stretch, intervals)) << "round " << round;
    }
}

// The windows of an alignment: every step columns from the first while the start lies in it,
// the last ones cut short at its end, a size or step past any column as long as it.
TEST(ColumnWindows, StartEveryStepWhileInsideTheAlignment) {
    using Windows = std::vector<TWindow>;
    const auto windows = [](std::int64_t length, std::size_t size, std::size_t step) {
        return diversity::windowsIn(TWindowLayout::columns(size, step), {1, length});
    };
    constexpr std::size_t beyond = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(windows(10, 4, 4), (Windows{{1, 4}, {5, 8}, {9, 10}}));
    EXPECT_EQ(windows(10, 4, 3), (Windows{{1, 4}, {4, 7}, {7, 10}, {10, 10}}));
    EXPECT_EQ(windows(8, 4, 4), (Windows{{1, 4}, {5, 8}}));
    EXPECT_EQ(windows(3, 10, 1), (Windows{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(windows(5, 2, beyond), (Windows{{1, 2}}));
    EXPECT_EQ(windows(5, beyond, 2), (Windows{{1, 5}, {3, 5}, {5, 5}}));
    EXPECT_TRUE(windows(0, 4, 4).empty());
}

// Each part read alone gives the windows of its region, clipped to it; those it owns, joined in
// order, must be the windows of the whole stretch read at once.
TEST(StretchParts, TheirOwnWindowsJoinedAreThoseOfTheWholeStretch) {
    std::mt19937 random(29);
    const auto upTo = [&](std::int64_t n) { return static_cast<std::int64_t>(random() % n); };
    for (int round = 0; round < 5000; ++round) {
        const std::int64_t end = 1 + upTo(80);
        const TWindow stretch{1 + upTo(end), end};
        const TWindowLayout layout = TWindowLayout::sliding(1 + upTo(15), 1 + upTo(15));
        const auto parts = diversity::stretchParts(layout, stretch, 1 + upTo(5));
        std::vector<TWindow> joined;
        std::int64_t nextStart = stretch.start;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const diversity::TStretchPart& part = parts[i];
            ASSERT_LE(part.region.start, nextStart) << "round " << round;
            ASSERT_GE(part.region.end, part.region.start) << "round " << round;
            nextStart = part.region.end + 1;
            for (const TWindow& window : diversity::windowsIn(layout, part.region)) {
                const bool owned =
                    window.start <= part.lastStart &&
                    (i == 0 || window.start > part.first.start || window == part.first);
                if (owned)
                    joined.push_back(window);
            }
        }
        if (!parts.empty()) {
            EXPECT_EQ(nextStart, stretch.end + 1) << "round " << round;
        }
        EXPECT_EQ(joined, diversity::windowsIn(layout, stretch)) << "round " << round;
    }
}

TEST(WindowReducer, KeepsOnlyTheWindowsOfTheLatestPosition) {
    // A million positions in windows of ten: a window is emitted once a site passes it.
    std::size_t emitted = 0;
    diversity::TWindowReducer<std::int64_t> reducer(
        TWindowLayout::sliding(10, 5), {1, diversity::UNKNOWN_END}, 0,
        [&](const TWindow&, std::int64_t&) { ++emitted; });
    for (std::int64_t p = 1; p <= 1'000'000; p += 3) {
        reducer.add(p, p, [](std::int64_t& count, std::int64_t n) { count += n; });
        EXPECT_GE(emitted + 3, static_cast<std::size_t>(p / 5));
    }
    // A long interval closes its windows as it goes through them.
    reducer.add(2'000'000, 9'000'000, [](std::int64_t& count, std::int64_t n) { count += n; });
    EXPECT_GE(emitted, 1'799'990u);
    reducer.finish(9'000'000);
}

} // namespace
