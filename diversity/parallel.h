#pragma once

// How the measures share a population's counts out over threads, for bytes and for symbols
// alike: the joined text on one thread, the individuals in small batches on the others.

#include "diversity/count_engines.h"
#include "diversity/diversity.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace diversity {

// The threads that a request of `threads` runs on, wherever a count of threads is asked for:
// one per hardware thread for ALL_HARDWARE_THREADS, else `threads`, but never so many more than
// the hardware runs at once that starting them would cost more than they share. A few more
// than the hardware still run, so that a count asked for splits the work as it says on any
// machine (the results never depend on it).
inline unsigned resolvedThreads(unsigned threads) {
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    return threads == ALL_HARDWARE_THREADS ? hardware : std::min(threads, 4 * hardware);
}

// The threads worth starting for `work` units of work where a thread pays for its start only
// past `workPerThread` units: one per workPerThread units, at least one, at most those that
// `threads` resolves to. The callers measure work in units of their own.
inline unsigned threadsForWork(unsigned threads, std::uint64_t work, std::uint64_t workPerThread) {
    const std::uint64_t worth = work / workPerThread;
    if (threads == 1 || worth <= 1)
        return 1; // without asking the system how many threads it runs, which takes a call
    return static_cast<unsigned>(std::min<std::uint64_t>(resolvedThreads(threads), worth));
}

} // namespace diversity

namespace diversity::detail {

// Individuals that one thread takes at a time from those still to count.
inline constexpr std::size_t individualsPerBatch = 64;

// The threads worth starting for the counts of a population: those `threads` asks for, but at
// most one for the joined text and one per batch of individuals.
inline unsigned threadsToUse(unsigned threads, std::size_t individuals) {
    if (threads == 1)
        return 1; // without asking the system how many threads it runs, which takes a call
    const std::size_t batches = (individuals + individualsPerBatch - 1) / individualsPerBatch;
    return static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(resolvedThreads(threads), batches + 1)));
}

// Joined texts shorter than this are counted on one thread, whatever the caller asks: below it
// a second thread costs more than it shares (measured on 4-letter populations, where two
// threads begin to pay between 64 and 128 KiB), and a genetic algorithm counts a small
// population every generation.
inline constexpr std::size_t shortestJoinedForThreads = std::size_t{64} << 10;

// Runs work(worker) on `workers` threads, this one among them, and rethrows the first
// exception any of them threw once all have ended.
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

// Splits [begin, end) into `parts` ranges of about equal length, in order, and runs
// work(rangeBegin, rangeEnd, part) for each on a thread of its own, this one among them.
template <class Index, class Work>
void onRanges(Index begin, Index end, unsigned parts, Work work) {
    onThreads(parts, [&](unsigned part) {
        const auto bound = [&](unsigned k) {
            return static_cast<Index>(
                begin + static_cast<Index>(static_cast<std::uint64_t>(end - begin) * k / parts));
        };
        work(bound(part), bound(part + 1), part);
    });
}

// Runs work(first, last, worker, scratch) for the batches [first, last) of `batch` items that
// cover 0 .. items - 1, on at most `workers` threads (numbered 0, 1, ...), each thread taking
// the next batch left when it is done with one and handing its batches the scratch that
// makeScratch() made for it on that thread.
template <class MakeScratch, class Work>
void forEachBatch(std::size_t items, std::size_t batch, unsigned workers, MakeScratch makeScratch,
                  Work work) {
    std::atomic<std::size_t> nextBatch{0};
    const std::size_t batches = (items + batch - 1) / batch;
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(workers, batches));
    onThreads(std::max(1U, threads), [&](unsigned worker) {
        auto scratch = makeScratch();
        for (std::size_t first = nextBatch.fetch_add(batch); first < items;
             first = nextBatch.fetch_add(batch))
            work(first, std::min(first + batch, items), worker, scratch);
    });
}

// The sum of countIndividual(i, scratch) over the individuals 0 .. individuals - 1, taken by
// `workers` threads that share them out in small batches, each with a Scratch of its own.
// Integer sums: the result is the same for any split.
template <class Scratch, class CountIndividual>
std::int64_t sumOverIndividuals(std::size_t individuals, unsigned workers,
                                CountIndividual countIndividual) {
    std::vector<std::int64_t> sums(workers, 0);
    forEachBatch(
        individuals, individualsPerBatch, workers, [] { return Scratch(); },
        [&](std::size_t first, std::size_t last, unsigned worker, Scratch& scratch) {
            for (std::size_t i = first; i < last; ++i)
                sums[worker] += countIndividual(i, scratch);
        });
    std::int64_t sum = 0;
    for (std::int64_t part : sums)
        sum += part;
    return sum;
}

// Both counts of a population of `individuals` individuals, joined into `joinedLength`
// symbols, on `threads` threads (as the caller asked them, see threadsToUse; one below
// `shortestForThreads`): countJoined(scratch, threads) for the whole population and
// countIndividual(i, scratch) for each one. The joined text takes the longest by far. Where
// its count shares its passes over threads (`joinedShares`: on the suffix array), all threads
// count the individuals and then all count the joined text; else one thread counts it while
// the others count the individuals.
template <class Scratch, class CountJoined, class CountIndividual>
TSubstringCounts
countJoinedAndIndividuals(std::size_t individuals, std::size_t joinedLength, unsigned threads,
                          bool joinedShares, CountJoined countJoined,
                          CountIndividual countIndividual,
                          std::size_t shortestForThreads = shortestJoinedForThreads) {
    TSubstringCounts counts;
    if (joinedLength < shortestForThreads)
        threads = 1;
    if (joinedShares && threads != 1) {
        const unsigned workers = resolvedThreads(threads);
        counts.sumOfIndividuals =
            sumOverIndividuals<Scratch>(individuals, workers, countIndividual);
        Scratch scratch;
        counts.ofPopulation = countJoined(scratch, workers);
        return counts;
    }
    threads = threadsToUse(threads, individuals);
    if (threads == 1) {
        Scratch scratch;
        for (std::size_t i = 0; i < individuals; ++i)
            counts.sumOfIndividuals += countIndividual(i, scratch);
        counts.ofPopulation = countJoined(scratch, 1U);
        return counts;
    }
    onThreads(2, [&](unsigned worker) {
        if (worker == 1) {
            Scratch scratch;
            counts.ofPopulation = countJoined(scratch, 1U);
        } else {
            counts.sumOfIndividuals =
                sumOverIndividuals<Scratch>(individuals, threads - 1, countIndividual);
        }
    });
    return counts;
}

// Runs work(task) for task = 0 .. tasks - 1 on at most `workers` threads, each thread taking
// the next task left. `makeScratch` gives each thread the scratch it hands to its tasks.
template <class MakeScratch, class Work>
void forEachTask(std::size_t tasks, unsigned workers, MakeScratch makeScratch, Work work) {
    forEachBatch(
        tasks, 1, workers, makeScratch,
        [&](std::size_t task, std::size_t, unsigned, auto& scratch) { work(task, scratch); });
}

} // namespace diversity::detail
