#pragma once

// Items read in order on one thread, worked on at once by others, and handed out in the order
// they were read: the way a stream is parsed or measured on several cores while its reader and
// its consumer each see one item after another.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace diversity {

// Runs read(item) on a thread of its own, one item after another, each into an item handed out
// before (its memory kept) or a new one; then work(item, worker) on one of `workers` threads
// (numbered 0, 1, ...; none: the item is handed out as read); take() hands the items out in the
// order they were read. At most `inFlight` items (at least one) are read and not yet handed
// out, so that a slow consumer holds the reader back. read() returns whether another item
// follows the one it filled.
// The first error in the order of the items wins: an item whose read() or work() threw is
// handed out as far as it got, and no item after it; failure() gives the exception from then
// on. Nothing more is read once an item failed. The destructor stops the threads (a work() under
// way ends first; stopping() tells it the items are no longer wanted) before it returns, so that
// what read() and work() use may go right after.
template <class Item> class TOrderedPipeline {
public:
    TOrderedPipeline(std::size_t inFlight, unsigned workers, std::function<bool(Item&)> read,
                     std::function<void(Item&, unsigned worker)> work = {})
        : inFlight_(std::max<std::size_t>(1, inFlight)), read_(std::move(read)),
          work_(std::move(work)), workers_(work_ ? workers : 0) {
        try {
            threads_.emplace_back([this] { readAll(); });
            for (unsigned worker = 0; worker < workers_; ++worker)
                threads_.emplace_back([this, worker] { workOn(worker); });
        } catch (...) {
            stop();
            throw;
        }
    }

    ~TOrderedPipeline() { stop(); }

    TOrderedPipeline(const TOrderedPipeline&) = delete;
    TOrderedPipeline& operator=(const TOrderedPipeline&) = delete;

    // The next item in the order read, once worked; nullptr after the last one or after one
    // that failed. The item handed out before goes back to be read into again: it is the
    // caller's until this call only.
    Item* take() {
        std::unique_lock lock(mutex_);
        if (held_)
            free_.push_back(std::move(held_));
        if (ended_)
            return nullptr;
        changed_.wait(lock, [&] { return !ordered_.empty() && ordered_.front()->done; });
        held_ = std::move(ordered_.front());
        ordered_.pop_front();
        failure_ = held_->failure;
        ended_ = held_->last || failure_;
        lock.unlock();
        changed_.notify_all();
        return &held_->item;
    }

    // The error that stopped the stream, once take() has handed out the item it stopped; else
    // nothing.
    [[nodiscard]] const std::exception_ptr& failure() const { return failure_; }

    // Whether the pipeline is being stopped: a long work() may end early then, its item being
    // no longer wanted.
    [[nodiscard]] bool stopping() const { return stopped_.load(std::memory_order_relaxed); }

private:
    struct TSlot {
        Item item;
        std::exception_ptr failure;
        bool last = false;
        bool done = false;
    };

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    // The only thread that calls read().
    void readAll() {
        for (bool last = false; !last;) {
            std::unique_ptr<TSlot> slot;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(
                    lock, [&] { return stopped_ || (!failed_ && ordered_.size() < inFlight_); });
                if (stopped_)
                    return;
                slot = recycled();
            }
            try {
                slot->last = !read_(slot->item);
            } catch (...) {
                slot->failure = std::current_exception();
            }
            last = slot->last || slot->failure;
            // Read, and in line to be handed out, before it is worked on.
            {
                const std::lock_guard lock(mutex_);
                slot->done = workers_ == 0 || slot->failure;
                if (!slot->done)
                    unworked_.push_back(slot.get());
                ordered_.push_back(std::move(slot));
            }
            changed_.notify_all();
        }
    }

    void workOn(unsigned worker) {
        for (;;) {
            TSlot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopped_ || !unworked_.empty(); });
                if (stopped_)
                    return;
                slot = unworked_.front();
                unworked_.pop_front();
            }
            try {
                work_(slot->item, worker);
            } catch (...) {
                slot->failure = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                slot->done = true;
                // Nothing after a failed item is handed out: reading on would be waste.
                failed_ = failed_ || slot->failure;
            }
            changed_.notify_all();
        }
    }

    // A slot handed out and done with, or a new one; called with the lock held.
    std::unique_ptr<TSlot> recycled() {
        if (free_.empty())
            return std::make_unique<TSlot>();
        std::unique_ptr<TSlot> slot = std::move(free_.back());
        free_.pop_back();
        slot->failure = nullptr;
        slot->last = slot->done = false;
        return slot;
    }

    const std::size_t inFlight_;
    const std::function<bool(Item&)> read_;
    const std::function<void(Item&, unsigned)> work_;
    const unsigned workers_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Read and not yet handed out, in order; of them, those no worker has taken yet.
    std::deque<std::unique_ptr<TSlot>> ordered_;
    std::deque<TSlot*> unworked_;
    // Handed out and done with, to be read into again.
    std::vector<std::unique_ptr<TSlot>> free_;
    // The item last handed out (the consumer's only, so not under the lock).
    std::unique_ptr<TSlot> held_;
    std::exception_ptr failure_;
    bool ended_ = false;
    // A work() failed: nothing more is read.
    bool failed_ = false;
    // Written under the lock, read without it by stopping().
    std::atomic<bool> stopped_ = false;
    std::vector<std::thread> threads_;
};

} // namespace diversity
