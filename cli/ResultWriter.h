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

// The rows in `format`: aligned columns with a header line and three decimals, TSV or JSON
// lines (RowWriter.h), each row after its file.
[[nodiscard]] std::unique_ptr<TResultWriter> makeResultWriter(TRowFormat format, std::ostream& out,
                                                              TColumns columns);
// The rows handed to `rows`, which outlives the writer (the picture of --plot).
[[nodiscard]] std::unique_ptr<TResultWriter> makeResultWriter(TRowWriter& rows, TColumns columns);

// Hands every row to both writers, and finish() to both, in that order.
[[nodiscard]] std::unique_ptr<TResultWriter> makeTeeWriter(TResultWriter& first,
                                                           TResultWriter& second);

} // namespace measure
