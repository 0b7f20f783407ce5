#pragma once

// The names by which users choose among a fixed set of values, options and keywords alike: one
// table per choice, and the helpers that read any such table ({value, name} pairs, as
// readers::INPUT_FORMATS is).

#include "diversity/distance_matrix.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace measure {

template <class Value> struct TNamed {
    Value value;
    std::string_view name;
};

// The distances between two individuals: --distance and distance_matrix(distance=).
inline constexpr TNamed<diversity::TDistance> DISTANCE_NAMES[] = {
    {diversity::TDistance::Hamming, "hamming"},
    {diversity::TDistance::Substring, "substring"},
};

// The value of one {value, name} entry, whatever its members are called.
template <class Entry> auto valueOfEntry(const Entry& entry) {
    const auto& [value, name] = entry;
    return value;
}
template <class Table>
using TValueOf = decltype(valueOfEntry(*std::begin(std::declval<const Table&>())));

// The value that `name` names in `table`, exactly as spelt there; nothing when none does.
template <class Table>
std::optional<TValueOf<Table>> valueNamed(const Table& table, std::string_view name) {
    for (const auto& [value, entryName] : table)
        if (entryName == name)
            return value;
    return std::nullopt;
}

// The name of `wanted` in `table`.
template <class Table> std::string_view nameOf(const Table& table, TValueOf<Table> wanted) {
    for (const auto& [value, name] : table)
        if (value == wanted)
            return name;
    return {};
}

// The table's names in its order, `between` each two: "hamming|substring".
template <class Table> std::string namesOf(const Table& table, std::string_view between) {
    std::string names;
    for (const auto& [value, name] : table)
        names.append(names.empty() ? "" : between).append(name);
    return names;
}

} // namespace measure
