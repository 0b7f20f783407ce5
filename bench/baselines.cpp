#include "baselines.h"

#include <algorithm>
#include <array>
#include <divsufsort.h>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

class SuffixAutomaton {
public:
    explicit SuffixAutomaton(std::size_t textLength) {
        states_.reserve(2 * textLength + 1);
        states_.push_back(State{});
    }

    // Extends the automaton of everything read so far by `byte` after the state `last`.
    std::int32_t extend(std::int32_t last, std::uint8_t byte) {
        const std::int32_t existing = states_[last].next[byte];
        if (existing != -1)
            return states_[existing].length == states_[last].length + 1
                       ? existing
                       : splitOff(last, byte, existing);
        const std::int32_t added = addState(states_[last].length + 1);
        std::int32_t p = last;
        while (p != -1 && states_[p].next[byte] == -1) {
            states_[p].next[byte] = added;
            p = states_[p].link;
        }
        if (p == -1) {
            states_[added].link = 0;
        } else {
            const std::int32_t q = states_[p].next[byte];
            states_[added].link =
                states_[q].length == states_[p].length + 1 ? q : splitOff(p, byte, q);
        }
        return added;
    }

    std::int64_t distinctSubstrings() const {
        std::int64_t count = 0;
        for (std::size_t i = 1; i < states_.size(); ++i)
            count += states_[i].length - states_[states_[i].link].length;
        return count;
    }

private:
    struct State {
        std::int32_t length = 0;
        std::int32_t link = -1;
        std::array<std::int32_t, 256> next;
        State() { next.fill(-1); }
    };

    std::int32_t addState(std::int32_t length) {
        states_.emplace_back();
        states_.back().length = length;
        return static_cast<std::int32_t>(states_.size() - 1);
    }

    // Clones q with the length after p, and redirects p's ancestors' `byte` moves to it.
    std::int32_t splitOff(std::int32_t p, std::uint8_t byte, std::int32_t q) {
        const std::int32_t clone = addState(states_[p].length + 1);
        states_[clone].next = states_[q].next;
        states_[clone].link = states_[q].link;
        while (p != -1 && states_[p].next[byte] == q) {
            states_[p].next[byte] = clone;
            p = states_[p].link;
        }
        states_[q].link = clone;
        return clone;
    }

    std::vector<State> states_;
};

} // namespace

std::int64_t countWithSuffixAutomaton(std::span<const std::uint8_t> text, std::uint8_t separator) {
    SuffixAutomaton automaton(text.size());
    std::int32_t last = 0;
    for (std::uint8_t byte : text)
        last = byte == separator ? 0 : automaton.extend(last, byte);
    return automaton.distinctSubstrings();
}

std::int64_t countWithSuffixArray(std::span<const std::uint8_t> text, std::uint8_t separator) {
    const auto n = static_cast<saidx_t>(text.size());
    if (n == 0)
        return 0;
    std::vector<saidx_t> suffixArray(text.size());
    if (divsufsort(text.data(), suffixArray.data(), n) != 0)
        throw std::runtime_error("divsufsort failed");

    // Distance from each position to the next separator (0 on a separator).
    std::vector<std::int32_t> run(text.size());
    for (std::int32_t i = n - 1, next = n; i >= 0; --i) {
        if (text[i] == separator)
            next = i;
        run[i] = next - i;
    }

    std::vector<std::int32_t> rank(text.size());
    for (std::int32_t i = 0; i < n; ++i)
        rank[suffixArray[i]] = i;

    // Kasai: the common prefix with the preceding suffix in sorted order, for each position.
    std::int64_t count = 0;
    std::int32_t common = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (rank[i] == 0) {
            common = 0;
            count += run[i];
            continue;
        }
        const std::int32_t previous = suffixArray[rank[i] - 1];
        while (i + common < n && previous + common < n &&
               text[i + common] == text[previous + common])
            ++common;
        count += run[i] - std::min(common, run[i]);
        if (common > 0)
            --common;
    }
    return count;
}

} // namespace bench
