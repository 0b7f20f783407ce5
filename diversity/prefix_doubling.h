#pragma once

// The suffix array of a short text of symbols by prefix doubling with counting sorts, and the
// Phi array read from it.
//
// Round by round the suffixes are ordered, and ranked, by their first h symbols, h = 1, 2, 4,
// ...: `rankByFirstSymbol` starts with h = 1; each round then orders the suffixes by the rank
// of the h symbols after their first h (`orderBySecondHalf`), sorts that order stably by the
// rank of their own first h (`sortByFirstHalf`), and gives equal pairs of ranks one new rank
// (`rerank`). The rounds stop once no two suffixes share a rank: the order is the suffix
// array. It has no fixed cost, where the byte sort clears tables over all pairs of byte values
// on every call.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace diversity::detail {

class PrefixDoubling {
public:
    explicit PrefixDoubling(std::span<const std::uint32_t> symbols)
        : symbols_(symbols), n_(static_cast<std::int32_t>(symbols.size())), order_(symbols.size()),
          rank_(symbols.size()), scratch_(symbols.size()) {}

    // Phi[i] is the position of the suffix just before suffix i in sorted order, -1 for the
    // first. The text is not empty and shorter than 2^31 symbols.
    std::vector<std::int32_t> predecessors() && {
        rankByFirstSymbol();
        for (std::int32_t half = 1; classes_ < n_; half *= 2) {
            orderBySecondHalf(half);
            sortByFirstHalf();
            rerank(half);
        }
        return std::move(*this).predecessorsInOrder();
    }

private:
    // Ranks 0, 1, ... by the first symbol.
    void rankByFirstSymbol() {
        std::iota(order_.begin(), order_.end(), 0);
        std::sort(order_.begin(), order_.end(),
                  [&](std::int32_t a, std::int32_t b) { return symbols_[a] < symbols_[b]; });
        classes_ = 0;
        for (std::int32_t i = 0; i < n_; ++i) {
            if (i > 0 && symbols_[order_[i]] != symbols_[order_[i - 1]])
                ++classes_;
            rank_[order_[i]] = classes_;
        }
        ++classes_;
    }

    // Into the scratch array, the positions in the order of the rank `half` symbols on: the
    // suffixes that end before come first, then those of the current order shifted back.
    void orderBySecondHalf(std::int32_t half) {
        std::int32_t next = 0;
        for (std::int32_t i = n_ - half; i < n_; ++i)
            scratch_[next++] = i;
        for (const std::int32_t position : order_)
            if (position >= half)
                scratch_[next++] = position - half;
    }

    // The scratch order sorted stably, by counting, by each position's own rank: now ordered by
    // twice as many symbols.
    void sortByFirstHalf() {
        counts_.assign(static_cast<std::size_t>(classes_) + 1, 0);
        for (const std::int32_t position : scratch_)
            ++counts_[rank_[position] + 1];
        std::partial_sum(counts_.begin(), counts_.end(), counts_.begin());
        for (const std::int32_t position : scratch_)
            order_[counts_[rank_[position]]++] = position;
    }

    // New ranks in the order: equal pairs of old ranks share one.
    void rerank(std::int32_t half) {
        const auto second = [&](std::int32_t position) {
            return position + half < n_ ? rank_[position + half] : -1;
        };
        scratch_[order_[0]] = 0;
        classes_ = 0;
        for (std::int32_t i = 1; i < n_; ++i) {
            const std::int32_t a = order_[i - 1], b = order_[i];
            if (rank_[a] != rank_[b] || second(a) != second(b))
                ++classes_;
            scratch_[b] = classes_;
        }
        ++classes_;
        rank_.swap(scratch_);
    }

    // The scratch array, no longer needed, becomes Phi.
    std::vector<std::int32_t> predecessorsInOrder() && {
        for (std::int32_t i = 0; i < n_; ++i)
            scratch_[order_[i]] = i == 0 ? -1 : order_[i - 1];
        return std::move(scratch_);
    }

    std::span<const std::uint32_t> symbols_;
    std::int32_t n_;
    std::vector<std::int32_t> order_; // positions in the order of the current round
    std::vector<std::int32_t> rank_;  // each position's rank by its first h symbols
    std::vector<std::int32_t> scratch_;
    std::vector<std::int32_t> counts_;
    std::int32_t classes_ = 0; // distinct ranks
};

// Phi of a short text of symbols, by prefix doubling.
inline std::vector<std::int32_t> predecessorsByDoubling(std::span<const std::uint32_t> symbols) {
    return PrefixDoubling(symbols).predecessors();
}

} // namespace diversity::detail
