#pragma once

// The result rows of alignments, one per population or window, in the three output formats
// of the one family of writers (RowWriter.h).

#include "RowWriter.h"
#include "measurement/Measurement.h"
#include "measurement/Statistics.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace measure {

class TResultWriter {
public:
    virtual ~TResultWriter() = default;
    // Writes, or keeps for finish(), the row of one file.
    virtual void add(const std::string& file, const TMeasurement& measurement) = 0;
    // Writes whatever is kept; a writer that has had no row writes nothing at all.
    virtual void finish() {}
};

// Aligned columns with a header line, values with three decimals, "not defined" where a value
// is undefined. Rows are kept until finish() to align them.
[[nodiscard]] std::unique_ptr<TResultWriter> makeTableWriter(std::ostream& out, TColumns columns);
// Tab-separated, a header line before the first row, values at full precision, NA where a value
// is undefined (as pandas and R read a missing value).
[[nodiscard]] std::unique_ptr<TResultWriter> makeTsvWriter(std::ostream& out, TColumns columns);
// One JSON object per line, values at full precision, null where a value is undefined.
[[nodiscard]] std::unique_ptr<TResultWriter> makeJsonWriter(std::ostream& out, TColumns columns);

// Hands every row to both writers, and finish() to both, in that order.
[[nodiscard]] std::unique_ptr<TResultWriter> makeTeeWriter(TResultWriter& first,
                                                           TResultWriter& second);

// One measure of a row (not a count), with its heading in the table.
struct TMeasureValue {
    std::string heading;
    std::optional<double> value;
};
// The measures among the columns of a row, in the order of the columns.
[[nodiscard]] std::vector<TMeasureValue> measureValues(TColumns columns,
                                                       const TMeasurement& measurement);

} // namespace measure
