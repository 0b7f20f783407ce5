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
    virtual void add(const std::string& file, const TRow& measurement) = 0;
    // Writes whatever is kept; a writer that has had no row writes nothing at all.
    virtual void finish() {}
};

// The rows of alignments in these columns, each after its file, handed to `rows` (a table,
// TSV, JSON lines or the picture of --plot; RowWriter.h), which outlives the writer. A writer
// that has had no row hands nothing on, not even the header.
[[nodiscard]] std::unique_ptr<TResultWriter> makeResultWriter(TRowWriter& rows, TColumns columns);

} // namespace measure
