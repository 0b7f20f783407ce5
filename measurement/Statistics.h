#pragma once

// The one table of the values a row can show, for every kind of row (a file's, an alignment
// window's, a population's or a pair's, and those of a VCF window): each column's key (its
// column in TSV, its key in JSON and in the Python module's dicts), its label (its heading in
// the table and its panel in the plot), the option that asks for it, the kinds of rows it has
// a place in and what --help and docs/statistics.md say of it. Every output reads its columns
// from here, in the table's order.

#include "measurement/Row.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace measure {

// The groups of statistics, each shown when its option asks for it, in the order of the table.
enum class TGroup {
    // The columns a row of a window starts with (--window; every row of a VCF).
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
    // --loci: the mean entropy of the loci and the distinct individuals.
    Loci,
    // The statistics between two populations, on a pair's row.
    Divergence,
};

// Which groups a row shows beyond Sizes and Diversity, which every row of the tool shows.
struct TColumns {
    bool perPair = false;
    bool counts = false;
    bool polymorphism = false;
    bool windows = false;
    bool loci = false;
    // Rows of populations compared and of their pairs (Population, Pair, Divergence).
    bool populations = false;

    [[nodiscard]] bool includes(TGroup group) const;
};

// How a statistic is written: a whole number, a measure (three decimals in the table, the
// shortest exact text elsewhere, a plot panel of its own), a sum that a measure is read from
// (written as a measure, drawn in no panel), or a name.
enum class TKind { Count, Measure, Sum, Text };

// The kinds of rows, as the bits of TStatistic::rows. A row is of exactly one kind.
enum TRowKind : unsigned {
    // A whole file's row of parvex-measure, or the population the Python module measures.
    ROW_FILE = 1U << 0,
    // The row of a window of an alignment's columns (--window).
    ROW_WINDOW = 1U << 1,
    // The row of one population of a comparison (--populations, --compare), whole or a window.
    ROW_POPULATION = 1U << 2,
    // The row of a pair of populations compared, whole or a window.
    ROW_PAIR = 1U << 3,
    // The row of one population in a window of a VCF or BCF file.
    ROW_VCF_WINDOW = 1U << 4,
    // The row of a pair of populations in a window of a VCF or BCF file.
    ROW_VCF_PAIR = 1U << 5,
};

// Every kind of row, in the order the documentation names them.
inline constexpr TRowKind ROW_KINDS[] = {ROW_FILE, ROW_WINDOW,     ROW_POPULATION,
                                         ROW_PAIR, ROW_VCF_WINDOW, ROW_VCF_PAIR};

// The kind's name as the documentation, --help and the Python module give it.
[[nodiscard]] std::string_view rowKindName(TRowKind kind);

// A sum of pairs beyond 64 bits, which rows write in decimal as they write any count.
struct TWideCount {
    diversity::TPairCount value = 0;

    friend bool operator==(const TWideCount&, const TWideCount&) = default;
};

// One value of a row: not defined (std::monostate), a count, a measure or a name. A measure is
// never NaN or infinite: such a value is not defined. A count is a TWideCount only where it
// does not fit in 64 bits.
using TValue = std::variant<std::monostate, std::int64_t, double, std::string, TWideCount>;

// A sum of pairs as a row's count: std::int64_t where it fits.
[[nodiscard]] TValue pairCount(diversity::TPairCount count);

struct TStatistic {
    std::string_view key;
    std::string_view label;
    TGroup group;
    TKind kind;
    // The kinds of rows it has a place in (TRowKind bits).
    unsigned rows;
    // What it is, for --help and docs/statistics.md: its definition and when it is not
    // defined; a few words, wrapped by whoever shows it.
    std::string_view help;
    // Its value in a row of any kind it has a place in.
    TValue (*value)(const TRow&) = nullptr;
    // Its place among the columns of a VCF window's row, which keeps the order that row has
    // always had: 1 first.
    int vcfPlace = 0;
};

// The kind of the row.
[[nodiscard]] TRowKind rowKindOf(const TRow& row);

// Whether the statistic has a place in this row: its row kinds include the row's, and a
// window's columns only in a row of a window. Writers leave the others out (an empty field, no
// key), which is not the same as a value not defined.
[[nodiscard]] bool belongsTo(const TStatistic& statistic, const TRow& row);

// Whether the statistic has a place in rows of alignments (ROW_FILE to ROW_PAIR).
[[nodiscard]] bool inAlignmentRows(const TStatistic& statistic);

// The statistic's value in the row, nothing where it has no place there.
[[nodiscard]] std::optional<TValue> valueIn(const TStatistic& statistic, const TRow& row);

// Every statistic, in the order of the columns of alignments' rows, those of VCF rows alone
// among them.
[[nodiscard]] std::span<const TStatistic> statistics();

// The statistics of the groups `columns` includes that alignments' rows show, in the order of
// the columns.
[[nodiscard]] std::vector<const TStatistic*> statisticsOf(TColumns columns);
// The statistics of these groups that alignments' rows show, in the order of the columns.
[[nodiscard]] std::vector<const TStatistic*> statisticsOf(std::span<const TGroup> groups);

// The columns of a VCF window's rows, in their order: those of populations' rows, and with
// `pairs` those of pairs' rows too.
[[nodiscard]] std::vector<const TStatistic*> vcfStatistics(bool pairs);

// The statistics that have a place in rows of any of these kinds (TRowKind bits), in the order
// of the table.
[[nodiscard]] std::vector<const TStatistic*> statisticsOfRows(unsigned kinds);

} // namespace measure
