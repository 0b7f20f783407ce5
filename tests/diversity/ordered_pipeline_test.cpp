#include "diversity/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using diversity::TOrderedPipeline;

// An item as the readers of a stream make them: its number in the order read, the values read
// into it (a few, a different count for each), and what work made of them.
struct TItem {
    std::size_t number = 0;
    std::vector<std::uint64_t> values;
    std::uint64_t worked = 0;
};

std::uint64_t valueOf(std::size_t item, std::size_t k) {
    return item * 1000003u + k * 7919u;
}

// The work on an item, slow for some items and fast for others so that the workers finish out
// of order.
std::uint64_t workedOf(const std::vector<std::uint64_t>& values) {
    std::uint64_t sum = 0;
    for (const std::uint64_t value : values)
        for (std::uint64_t round = 0; round < value % 2000; ++round)
            sum = sum * 31 + value + round;
    return sum;
}

// Every item handed out, in order, as (number, values, worked).
std::vector<TItem> drain(TOrderedPipeline<TItem>& pipeline) {
    std::vector<TItem> items;
    while (const TItem* item = pipeline.take())
        items.push_back(*item);
    return items;
}

// Reads `count` items, numbered in order, into the items handed to it (recycled ones among
// them: it clears what they held).
struct TCountingRead {
    std::size_t count;
    std::size_t next = 0;
    bool operator()(TItem& item) {
        item.number = next;
        item.values.clear();
        for (std::size_t k = 0; k < 1 + next % 5; ++k)
            item.values.push_back(valueOf(next, k));
        item.worked = 0;
        return ++next < count;
    }
};

// The same stream handed out on any number of workers and any bound: in the order read, each
// item worked once, recycled items holding nothing of before; with no worker, as read.
TEST(OrderedPipeline, HandsOutTheItemsInTheOrderReadOnAnyNumberOfWorkers) {
    constexpr std::size_t items = 500;
    for (const unsigned workers : {0U, 1U, 2U, 3U, 8U}) {
        for (const std::size_t inFlight : {1U, 2U, 7U, 64U}) {
            SCOPED_TRACE("workers " + std::to_string(workers) + ", in flight " +
                         std::to_string(inFlight));
            TOrderedPipeline<TItem> pipeline(
                inFlight, workers, TCountingRead{items},
                [](TItem& item, unsigned) { item.worked = workedOf(item.values); });
            const std::vector<TItem> out = drain(pipeline);
            ASSERT_EQ(out.size(), items);
            for (std::size_t n = 0; n < items; ++n) {
                ASSERT_EQ(out[n].number, n);
                ASSERT_EQ(out[n].values.size(), 1 + n % 5);
                for (std::size_t k = 0; k < out[n].values.size(); ++k)
                    ASSERT_EQ(out[n].values[k], valueOf(n, k));
                ASSERT_EQ(out[n].worked, workers == 0 ? 0 : workedOf(out[n].values));
            }
            EXPECT_EQ(pipeline.take(), nullptr) << "nothing after the last item";
            EXPECT_EQ(pipeline.failure(), nullptr);
        }
    }
}

// A consumer that stops holds the reader back: no more than `inFlight` items are read and not
// yet handed out, however long the consumer waits, and reading goes on once it takes again.
TEST(OrderedPipeline, ReadsAtMostTheBoundAheadOfTheConsumer) {
    for (const unsigned workers : {0U, 1U, 4U}) {
        for (const std::size_t inFlight : {1U, 3U, 6U}) {
            SCOPED_TRACE("workers " + std::to_string(workers) + ", in flight " +
                         std::to_string(inFlight));
            constexpr std::size_t items = 60;
            std::atomic<std::size_t> readsStarted{0};
            // take() calls begun: an item can be in flight no longer once its take() began.
            std::atomic<std::size_t> takesBegun{0};
            std::atomic<std::size_t> mostAhead{0};
            TCountingRead read{items};
            TOrderedPipeline<TItem> pipeline(
                inFlight, workers,
                [&](TItem& item) {
                    const std::size_t ahead = ++readsStarted - takesBegun.load();
                    std::size_t most = mostAhead.load();
                    while (ahead > most && !mostAhead.compare_exchange_weak(most, ahead)) {
                    }
                    return read(item);
                },
                [](TItem& item, unsigned) { item.worked = workedOf(item.values); });
            std::mt19937 random(static_cast<unsigned>(inFlight * 10 + workers));
            std::size_t taken = 0;
            for (;;) {
                // Now and then the consumer waits for the reader to fill the bound, and a
                // little more: a reader that does not stop there reads past it meanwhile.
                if (taken == 0 || random() % 8 == 0) {
                    while (readsStarted.load() < std::min(items, takesBegun.load() + inFlight))
                        std::this_thread::yield();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                ++takesBegun;
                const TItem* item = pipeline.take();
                if (item == nullptr)
                    break;
                ASSERT_EQ(item->number, taken++);
            }
            EXPECT_EQ(taken, items);
            EXPECT_LE(mostAhead.load(), inFlight);
            EXPECT_EQ(mostAhead.load(), std::min(inFlight, items))
                << "the reader runs up to the bound while the consumer waits";
        }
    }
}

// Item `failing` fails in work() only after a later item has failed: the first error in the
// order of the items is the one handed out, after every item before it, and nothing follows.
TEST(OrderedPipeline, FirstErrorInTheOrderOfTheItemsWins) {
    for (const unsigned workers : {2U, 3U, 6U}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        constexpr std::size_t failing = 5;
        std::atomic<bool> laterFailed{false};
        TOrderedPipeline<TItem> pipeline(16, workers, TCountingRead{1000},
                                         [&](TItem& item, unsigned) {
                                             if (item.number == failing + 2) {
                                                 laterFailed = true;
                                                 throw std::runtime_error("later");
                                             }
                                             if (item.number == failing) {
                                                 while (!laterFailed.load())
                                                     std::this_thread::yield();
                                                 item.worked = 1; // as far as it got
                                                 throw std::runtime_error("first");
                                             }
                                             item.worked = workedOf(item.values);
                                         });
        for (std::size_t n = 0; n < failing; ++n) {
            const TItem* item = pipeline.take();
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->number, n);
            EXPECT_EQ(pipeline.failure(), nullptr);
        }
        const TItem* failed = pipeline.take();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->number, failing);
        EXPECT_EQ(failed->worked, 1U);
        ASSERT_NE(pipeline.failure(), nullptr);
        try {
            std::rethrow_exception(pipeline.failure());
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "first");
        }
        EXPECT_EQ(pipeline.take(), nullptr);
    }
}

// A read() that throws hands out its item as far as it got, with the error, and is not called
// again; on a stream without end, then, the pipeline still ends.
TEST(OrderedPipeline, AReadErrorEndsTheStreamAfterTheItemsBeforeIt) {
    for (const unsigned workers : {0U, 1U, 4U}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        std::atomic<std::size_t> reads{0};
        TOrderedPipeline<TItem> pipeline(
            4, workers,
            [&](TItem& item) {
                item.number = reads++;
                item.values.assign(1, item.number);
                item.worked = 0;
                if (item.number == 9) {
                    item.values.push_back(99);
                    throw std::runtime_error("unreadable");
                }
                return true;
            },
            [](TItem& item, unsigned) { item.worked = workedOf(item.values); });
        const std::vector<TItem> out = drain(pipeline);
        ASSERT_EQ(out.size(), 10U);
        for (std::size_t n = 0; n < 9; ++n)
            EXPECT_EQ(out[n].worked, workers == 0 ? 0 : workedOf({std::uint64_t{n}}));
        EXPECT_EQ(out[9].values, (std::vector<std::uint64_t>{9, 99}));
        EXPECT_EQ(out[9].worked, 0U) << "an item whose reading failed is not worked on";
        EXPECT_NE(pipeline.failure(), nullptr);
        EXPECT_EQ(reads.load(), 10U);
    }
}

// The consumer gives up mid-stream (as on an error of its own) while the reader has more to
// read and workers are busy with items nobody will take: destroying the pipeline stops the
// reader and every worker, the long work through stopping(), and returns.
TEST(OrderedPipeline, StopsMidStreamWhenTheConsumerGivesUp) {
    for (const unsigned workers : {0U, 1U, 3U}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        std::atomic<bool> built{false};
        std::atomic<unsigned> inLongWork{0};
        std::atomic<unsigned> stoppedWork{0};
        std::atomic<std::size_t> reads{0};
        std::optional<TOrderedPipeline<TItem>> pipeline;
        pipeline.emplace(
            8, workers,
            [&](TItem& item) {
                item.number = reads++;
                return true; // no end
            },
            [&](TItem& item, unsigned) {
                if (item.number < 3)
                    return;
                // Work that would go on for ever unless told it is no longer wanted.
                while (!built.load())
                    std::this_thread::yield();
                ++inLongWork;
                while (!pipeline->stopping())
                    std::this_thread::yield();
                ++stoppedWork;
            });
        built = true;
        for (std::size_t n = 0; n < 3; ++n)
            ASSERT_EQ(pipeline->take()->number, n);
        // Every worker busy with an item after them, the reader held back by the bound.
        while (inLongWork.load() < workers || reads.load() < 3 + 8)
            std::this_thread::yield();
        pipeline.reset();
        EXPECT_EQ(stoppedWork.load(), workers);
        EXPECT_EQ(reads.load(), 3U + 8U) << "the reader stopped at the bound";
    }
}

} // namespace
