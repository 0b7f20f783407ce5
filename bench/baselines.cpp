#include "baselines.h"

#include <algorithm>
#include <array>
#include <divsufsort.h>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

// The strongest classic form of the automaton: the text's bytes renumbered 0 .. sigma - 1, and
// one dense row of sigma transitions per state, all rows in one table.
class SuffixAutomaton {
public:
    SuffixAutomaton(std::size_t textLength, std::int32_t alphabetSize) : width_(alphabetSize) {
        lengths_.reserve(2 * textLength + 1);
        links_.reserve(2 * textLength + 1);
        next_.reserve((2 * textLength + 1) * static_cast<std::size_t>(width_));
        addState(0);
    }

    // Extends the automaton of everything read so far by `symbol` after the state `last`.
    std::int32_t extend(std::int32_t last, std::int32_t symbol) {
        const std::int32_t existing = move(last, symbol);
        if (existing != -1)
            return lengths_[existing] == lengths_[last] + 1 ? existing
                                                            : splitOff(last, symbol, existing);
        const std::int32_t added = addState(lengths_[last] + 1);
        std::int32_t p = last;
        while (p != -1 && move(p, symbol) == -1) {
            move(p, symbol) = added;
            p = links_[p];
        }
        if (p == -1) {
            links_[added] = 0;
        } else {
            const std::int32_t q = move(p, symbol);
            links_[added] = lengths_[q] == lengths_[p] + 1 ? q : splitOff(p, symbol, q);
        }
        return added;
    }

    std::int64_t distinctSubstrings() const {
        std::int64_t count = 0;
        for (std::size_t i = 1; i < lengths_.size(); ++i)
            count += lengths_[i] - lengths_[links_[i]];
        return count;
    }

private:
    std::int32_t& move(std::int32_t state, std::int32_t symbol) {
        return next_[static_cast<std::size_t>(state) * width_ + symbol];
    }

    std::int32_t addState(std::int32_t length) {
        lengths_.push_back(length);
        links_.push_back(-1);
        next_.resize(next_.size() + static_cast<std::size_t>(width_), -1);
        return static_cast<std::int32_t>(lengths_.size() - 1);
    }

    // Clones q with the length after p, and redirects p's ancestors' `symbol` moves to it.
    std::int32_t splitOff(std::int32_t p, std::int32_t symbol, std::int32_t q) {
        const std::int32_t clone = addState(lengths_[p] + 1);
        std::copy_n(next_.begin() + static_cast<std::ptrdiff_t>(q) * width_, width_,
                    next_.begin() + static_cast<std::ptrdiff_t>(clone) * width_);
        links_[clone] = links_[q];
        while (p != -1 && move(p, symbol) == q) {
            move(p, symbol) = clone;
            p = links_[p];
        }
        links_[q] = clone;
        return clone;
    }

    std::int32_t width_;
    std::vector<std::int32_t> lengths_;
    std::vector<std::int32_t> links_;
    std::vector<std::int32_t> next_;
};

} // namespace

std::int64_t countWithSuffixAutomaton(std::span<const std::uint8_t> text, std::uint8_t separator) {
    std::array<std::int32_t, 256> symbol;
    symbol.fill(-1);
    std::int32_t alphabetSize = 0;
    for (std::uint8_t byte : text)
        if (byte != separator && symbol[byte] == -1)
            symbol[byte] = alphabetSize++;
    SuffixAutomaton automaton(text.size(), alphabetSize);
    std::int32_t last = 0;
    for (std::uint8_t byte : text)
        last = byte == separator ? 0 : automaton.extend(last, symbol[byte]);
    return automaton.distinctSubstrings();
}

std::int64_t countWithSuffixArray(std::span<const std::uint8_t> text, std::uint8_t separator) {
    const auto n = static_cast<saidx_t>(text.size());
    if (n == 0)
        return 0;
    // Phi: each position's predecessor in suffix-array order; the array is freed before the scan.
    std::vector<saidx_t> phi(text.size());
    {
        std::vector<saidx_t> suffixArray(text.size());
        if (divsufsort(text.data(), suffixArray.data(), n) != 0)
            throw std::runtime_error("divsufsort failed");
        phi[suffixArray[0]] = -1;
        for (saidx_t rank = 1; rank < n; ++rank)
            phi[suffixArray[rank]] = suffixArray[rank - 1];
    }

    // Every cut suffix's length, then less the common prefix with its predecessor, capped at
    // the segment's end and found in text order, where it drops by at most one per step.
    std::int64_t count = 0;
    for (saidx_t i = n - 1, next = n; i >= 0; --i) {
        if (text[i] == separator)
            next = i;
        count += next - i;
    }
    saidx_t common = 0;
    saidx_t segmentEnd = 0;
    for (saidx_t i = 0; i < n; ++i) {
        if (text[i] == separator) {
            common = 0;
            continue;
        }
        if (segmentEnd <= i) {
            segmentEnd = i;
            while (segmentEnd < n && text[segmentEnd] != separator)
                ++segmentEnd;
        }
        const saidx_t previous = phi[i];
        if (previous < 0) {
            common = 0;
            continue;
        }
        while (i + common < segmentEnd && previous + common < n &&
               text[i + common] == text[previous + common])
            ++common;
        count -= common;
        if (common > 0)
            --common;
    }
    return count;
}

} // namespace bench
