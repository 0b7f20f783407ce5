#pragma once

// Running one piece of work on several threads, for the measures and the distance matrix.

#include <exception>
#include <thread>
#include <vector>

namespace diversity::detail {

// Runs work(worker) for worker = 0 .. workers - 1, each on a thread of its own but worker 0,
// which runs on the calling thread, and rethrows the first exception any of them threw once
// all have ended.
template <class Work> void onThreads(unsigned workers, Work work) {
    std::vector<std::exception_ptr> failures(workers);
    const auto guarded = [&](unsigned worker) {
        try {
            work(worker);
        } catch (...) {
            failures[worker] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others;
        for (unsigned worker = 1; worker < workers; ++worker)
            others.emplace_back(guarded, worker);
        guarded(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace diversity::detail
