#pragma once

// FNV-1a in 64 bits: a hash of symbols fed one at a time, cheap where there are few of them and
// good enough for tables that compare the symbols of equal hashes anyway. Each symbol is mixed
// in whole, so that a wide one loses none of its bits; bytes hash as in FNV-1a.

#include <cstdint>

namespace diversity::detail {

class TFnvHash {
public:
    void add(std::uint64_t symbol) noexcept { value_ = (value_ ^ symbol) * prime; }
    [[nodiscard]] std::uint64_t value() const noexcept { return value_; }

private:
    static constexpr std::uint64_t prime = 0x100000001b3;
    std::uint64_t value_ = 0xcbf29ce484222325;
};

} // namespace diversity::detail
