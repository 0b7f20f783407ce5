#pragma once

// The columns of a row of VCF windows, in order: contig, window_start, window_end, the names
// of the population or the pair, then the statistics and the sums they are read from. The
// tool's table, TSV and JSON and the Python module's dicts all read their columns here.

#include "measurement/Statistics.h"
#include "measurement/VcfWindows.h"

#include <optional>
#include <string_view>
#include <vector>

namespace measure {

// One column of a row: its key and its value, nothing when the column has no place in this
// kind of row (a pair's statistic in a population's row), std::monostate when not defined.
struct TVcfCell {
    std::string_view key;
    std::optional<TValue> value;
};

// Every column of `row`, in order; with `pairs`, the columns of both row kinds, those of the
// other kind empty.
[[nodiscard]] std::vector<TVcfCell> vcfCells(const TVcfWindowRow& row, bool pairs);

// The keys of the columns, in order, as vcfCells gives them.
[[nodiscard]] std::vector<std::string_view> vcfColumnKeys(bool pairs);

// Whether the column `key` is a measure, which --plot draws in a panel of its own, rather than
// a name, a count or a sum another value is read from: its kind in the statistics table where
// the table lists the key, else whether it is one of the few measures of VCF windows alone.
[[nodiscard]] bool isVcfMeasure(std::string_view key);

// The column's label, its panel's title: the statistics table's, else the measure's own, else
// the key itself.
[[nodiscard]] std::string_view vcfColumnLabel(std::string_view key);

} // namespace measure
