#pragma once

// The suffix automaton of one individual, through which the substring distance matrix runs
// the other individuals: the substrings two individuals share in O(L) per pair.

#include "diversity/byte_codes.h"
#include "diversity/diversity.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace diversity::detail {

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

} // namespace diversity::detail
