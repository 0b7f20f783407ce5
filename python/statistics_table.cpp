// _statistics_table: the statistics table as the Python side reads it, to write its own
// docstrings and checks from the one table.

#include "bindings.h"
#include "measurement/Statistics.h"

#include <pybind11/stl.h>
#include <string>

namespace py = pybind11;

namespace {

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

py::str text(std::string_view view) {
    return {view.data(), view.size()};
}

py::list statisticsTable() {
    py::list table;
    for (const measure::TStatistic& statistic : measure::statistics()) {
        py::list rows;
        for (const measure::TRowKind kind : measure::ROW_KINDS)
            if ((statistic.rows & kind) != 0)
                rows.append(text(measure::rowKindName(kind)));
        py::dict entry;
        entry["key"] = text(statistic.key);
        entry["label"] = text(statistic.label);
        entry["kind"] = kindName(statistic.kind);
        entry["help"] = text(statistic.help);
        entry["rows"] = rows;
        table.append(entry);
    }
    return table;
}

constexpr const char* STATISTICS_TABLE_DOC = R"(_statistics_table() -> list of dict

Every column a row can hold, in the order of the columns of alignments' rows:
"key" (the dicts' key, the TSV column), "label" (the table's heading),
"kind" ("count", "measure", "sum" or "text"), "help" (its definition and when
it is not defined) and "rows" (the kinds of rows it has a place in: "file",
"window", "population", "pair", "VCF window", "VCF pair").
)";

} // namespace

void parvex::bindStatisticsTable(py::module_& module) {
    module.def("_statistics_table", &statisticsTable, STATISTICS_TABLE_DOC);
}
