// _statistics_table: the statistics table as the Python side reads it, to write its own
// docstrings and checks from the one table.

#include "bindings.h"
#include "measurement/Statistics.h"

#include <pybind11/stl.h>
#include <string>

namespace py = pybind11;

namespace {

// Builds a Python list with one dict per entry of measure::statistics(), in that order.
// statisticsTable() walks the table, turns the enums into words through kindName() and
// groupName(), and spells the row mask out as a list of names. The words and dict keys are what
// Python code compares against, so changing one changes the interface.
const char* kindName(measure::TKind kind) {
    switch (kind) {
    case measure::TKind::Count:
        return "count";
    case measure::TKind::Measure:
        return "measure";
    case measure::TKind::Sum:
        return "sum";
    case measure::TKind::Text:
        return "text";
    }
    return "";
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a group is added.
const char* groupName(measure::TGroup group) {
    switch (group) {
    case measure::TGroup::Window:
        return "window";
    case measure::TGroup::Population:
        return "population";
    case measure::TGroup::Pair:
        return "pair";
    case measure::TGroup::Sizes:
        return "sizes";
    case measure::TGroup::Diversity:
        return "diversity";
    case measure::TGroup::PerPair:
        return "per_pair";
    case measure::TGroup::Counts:
        return "counts";
    case measure::TGroup::Polymorphism:
        return "polymorphism";
    case measure::TGroup::Loci:
        return "loci";
    case measure::TGroup::Divergence:
        return "divergence";
    }
    // Reached just by a value that is none of the enumerators above.
    return "";
}

// Passes the length along because a string_view need not end in a null character.
py::str text(std::string_view view) {
    return {view.data(), view.size()};
}

py::list statisticsTable() {
    py::list table;
    for (const measure::TStatistic& statistic : measure::statistics()) {
        py::list rows;
        // `rows` is a bit mask; testing it in the order of ROW_KINDS gives the names a fixed
        // order.
        for (const measure::TRowKind kind : measure::ROW_KINDS)
            if ((statistic.rows & kind) != 0)
                rows.append(text(measure::rowKindName(kind)));
        py::dict entry;
        entry["key"] = text(statistic.key);
        entry["label"] = text(statistic.label);
        entry["group"] = groupName(statistic.group);
        entry["kind"] = kindName(statistic.kind);
        entry["help"] = text(statistic.help);
        entry["rows"] = rows;
        entry["vcf_place"] = statistic.vcfPlace;
        table.append(entry);
    }
    return table;
}

constexpr const char* STATISTICS_TABLE_DOC = R"(_statistics_table() -> list of dict

Every column a row can hold, in the order of the columns of alignments' rows:
"key" (the dicts' key, the TSV column), "label" (the table's heading),
"group" (what asks for it: "window", "population", "pair", "sizes",
"diversity", "per_pair", "counts", "polymorphism", "loci" or "divergence"),
"kind" ("count", "measure", "sum" or "text"), "help" (its definition and when
it is not defined), "rows" (the kinds of rows it has a place in: "file",
"window", "population", "pair", "VCF window", "VCF pair") and "vcf_place"
(its place among the columns of vcf_windows(), from 1; 0 when it is none of
them). polymorphism() returns the keys of group "polymorphism" that rows of
kind "file" hold, for one.
)";

} // namespace

void parvex::bindStatisticsTable(py::module_& module) {
    // A call builds new lists and dicts, so a caller may change what it gets without affecting
    // later calls.
    module.def("_statistics_table", &statisticsTable, STATISTICS_TABLE_DOC);
}
