#pragma once

// The rows of the windows of a VCF or BCF file, handed to a row writer (a format or the plot):
// contig, window_start, window_end, population, the statistics and the sums they are read from.

#include "RowWriter.h"
#include "measurement/VcfWindows.h"

#include <memory>
#include <ostream>
#include <string>

namespace measure {

class TVcfRowWriter {
public:
    virtual ~TVcfRowWriter() = default;
    // Called once before the first row: what the file lists, said in the output's first line.
    virtual void begin(const std::string& file, const TVcfListing& listing) = 0;
    virtual void add(const TRow& row) = 0;
    // Writes whatever is kept.
    virtual void finish() {}
};

// The rows of a VCF's windows, in the columns of the file's kinds of rows, handed to `rows` (a
// table, TSV, JSON lines or the picture of --plot; RowWriter.h), which outlives the writer. They
// come after a line that says what the file lists: "# FILE: ..." before the header of the table
// and of TSV, and in JSON a first object {"file": ..., "all_sites": ...,
// "unlisted_positions": ...}. The table heads its columns by key and aligns names left.
[[nodiscard]] std::unique_ptr<TVcfRowWriter> makeVcfRowWriter(TRowWriter& rows);

// What the file lists and how the positions it does not list are counted, in words.
[[nodiscard]] std::string listingText(const TVcfListing& listing);

} // namespace measure
