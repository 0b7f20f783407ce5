#pragma once

// The one family of writers of rows, whatever their kind: a table of aligned columns, TSV and
// JSON lines, each row's columns those of the statistics table.

#include "measurement/Statistics.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace measure {

// How the rows of one run are laid out.
struct TRowLayout {
    // The columns, in order.
    std::vector<const TStatistic*> columns;
    // Each row starts with the name of its file, in a column "file" (an alignment's rows).
    bool fileColumn = false;
    // The table heads its columns by key rather than by label.
    bool keyHeadings = false;
    // The table aligns names left (a VCF's contigs and populations); else only the file.
    bool namesLeft = false;
    // Each row reaches the output as it is written, so that a long run can be followed.
    bool flushEachRow = false;
    // Lines before the header of the table and of TSV ("# FILE: ..."), and before the first
    // row of JSON lines; none when empty.
    std::string comment;
    std::string jsonComment;
};

// The values of one row in the columns of its layout, nothing where a column has no place.
struct TRowValues {
    std::string file;
    std::vector<std::optional<TValue>> values;
};

// The formats rows are written in.
enum class TRowFormat { Table, Tsv, Json };

class TRowWriter {
public:
    virtual ~TRowWriter() = default;
    // Called once, before the first row; the header, or nothing yet for the table, which
    // writes all at finish().
    virtual void begin(TRowLayout layout) = 0;
    virtual void add(const TRowValues& row) = 0;
    // Writes whatever is kept; a writer never begun writes nothing.
    virtual void finish() = 0;
};

// Aligned columns with a header line, values with three decimals, "not defined" where a value
// is undefined; rows are kept until finish() to align them, two spaces apart.
[[nodiscard]] std::unique_ptr<TRowWriter> makeTableRows(std::ostream& out);
// Tab-separated with a header line, values at full precision, NA where a value is undefined
// (as pandas and R read a missing value).
[[nodiscard]] std::unique_ptr<TRowWriter> makeTsvRows(std::ostream& out);
// One JSON object per line, values at full precision, null where a value is undefined, no key
// for a column without a place in the row.
[[nodiscard]] std::unique_ptr<TRowWriter> makeJsonRows(std::ostream& out);
// The writer of that format.
[[nodiscard]] std::unique_ptr<TRowWriter> makeRowWriter(TRowFormat format, std::ostream& out);
// Hands every call to both writers, in that order; both outlive it.
[[nodiscard]] std::unique_ptr<TRowWriter> makeTeeRows(TRowWriter& first, TRowWriter& second);

// The values of the row in these columns.
[[nodiscard]] std::vector<std::optional<TValue>>
valuesIn(const std::vector<const TStatistic*>& columns, const TRow& row);

// Fixed point with three decimals, the exact binary value rounded with ties to even, "." as
// the decimal point whatever the locale; "not defined" for NaN or nothing.
[[nodiscard]] std::string threeDecimals(std::optional<double> value);
// The shortest text that reads back as the same double, "." whatever the locale; "NA" for NaN
// or nothing, which pandas and R read as a missing number.
[[nodiscard]] std::string tsvValue(std::optional<double> value);

} // namespace measure
