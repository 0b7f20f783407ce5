#pragma once

// The statistics table as text for people: the entries of --help, the column lists of the
// Python module's docstrings and docs/statistics.md are all written from the table here.

#include "measurement/Statistics.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace measure {

// `text` broken at blanks into lines of at most `width` bytes, the first after `indent`
// blanks and the others after `hanging` blanks, each line ending in a newline.
[[nodiscard]] std::string wrapped(std::string_view text, std::size_t indent, std::size_t hanging,
                                  std::size_t width);

// The kinds of rows of these TRowKind bits, by name, in the order of ROW_KINDS: "file, window".
[[nodiscard]] std::string rowKindsText(unsigned rows);

// The columns as a docstring lists them: each key, then its help, wrapped to 78 bytes.
[[nodiscard]] std::string columnsDoc(const std::vector<const TStatistic*>& columns);

// docs/statistics.md: every column of every kind of row, its definition and when it is not
// defined, in the order of the table.
[[nodiscard]] std::string statisticsMarkdown();

} // namespace measure
