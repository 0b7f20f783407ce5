#pragma once

// The one table of the values a row can show: each statistic's key (its column in TSV, its key
// in JSON and in the Python module's dicts), its label (its heading in the table and its panel
// in the plot), the option that asks for it and what --help says of it. Every output reads its
// columns from here, in the table's order.

#include "measurement/Measurement.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace measure {

// The groups of statistics, each shown when its option asks for it, in the order of the table.
enum class TGroup {
    // The columns a row of a window starts with (--window).
    Window,
    // The name of the population a row of a comparison measures.
    Population,
    // The names of the two populations a pair's row compares.
    Pair,
    // N and the lengths: every row of parvex-measure.
    Sizes,
    // The substring and nucleotide diversity: every row.
    Diversity,
    // --pi.
    PerPair,
    // --counts.
    Counts,
    // --popgen: the standard statistics of an alignment.
    Polymorphism,
    // The statistics between two populations, on a pair's row.
    Divergence,
};

// Which groups a row shows beyond Sizes and Diversity, which every row of the tool shows.
struct TColumns {
    bool perPair = false;
    bool counts = false;
    bool polymorphism = false;
    bool windows = false;
    // Rows of populations compared and of their pairs (Population, Pair, Divergence).
    bool populations = false;

    [[nodiscard]] bool includes(TGroup group) const;
};

// How a statistic is written: a whole number, a measure (three decimals in the table, the
// shortest exact text elsewhere, a plot panel of its own), or a name.
enum class TKind { Count, Measure, Text };

// One value of a row: not defined (std::monostate), a count, a measure or a name. A measure is
// never NaN or infinite: such a value is not defined.
using TValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct TStatistic {
    std::string_view key;
    std::string_view label;
    TGroup group;
    TKind kind;
    // What it is, for --help; a few words, wrapped by whoever shows it.
    std::string_view help;
    TValue (*value)(const TMeasurement&);
};

// Whether the statistic has a place in this row: a pair's row holds the window, the pair's
// names and the statistics between them; every other row all the rest. Writers leave the
// others out (an empty field, no key), which is not the same as a value not defined.
[[nodiscard]] bool belongsTo(const TStatistic& statistic, const TMeasurement& row);

// Every statistic, in the order of the columns.
[[nodiscard]] std::span<const TStatistic> statistics();

// The statistics of the groups `columns` includes, in the order of the columns.
[[nodiscard]] std::vector<const TStatistic*> statisticsOf(TColumns columns);
// The statistics of these groups, in the order of the columns.
[[nodiscard]] std::vector<const TStatistic*> statisticsOf(std::span<const TGroup> groups);

} // namespace measure
