#pragma once

// The rows of the windows of a VCF or BCF file in the three output formats: contig,
// window_start, window_end, population, the statistics and the sums they are read from.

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
    virtual void add(const TVcfWindowRow& row) = 0;
    // Writes whatever is kept.
    virtual void finish() {}
};

// Aligned columns, values with three decimals, "not defined" where a value is undefined; the
// rows are kept until finish() to align them. A first line "# FILE: ..." says what the file
// lists.
[[nodiscard]] std::unique_ptr<TVcfRowWriter> makeVcfTableWriter(std::ostream& out);
// Tab-separated at full precision, after the same "# FILE: ..." line and a header line.
[[nodiscard]] std::unique_ptr<TVcfRowWriter> makeVcfTsvWriter(std::ostream& out);
// One JSON object per line at full precision, null where undefined; the first object says
// what the file lists: {"file": ..., "all_sites": ..., "unlisted_positions": ...}.
[[nodiscard]] std::unique_ptr<TVcfRowWriter> makeVcfJsonWriter(std::ostream& out);

// What the file lists and how the positions it does not list are counted, in words.
[[nodiscard]] std::string listingText(const TVcfListing& listing);

} // namespace measure
