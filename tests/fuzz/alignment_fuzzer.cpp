// Fuzzes the alignment readers: the first byte picks the reader (P, C, S, N; anything else
// lets the first line's guess pick), the rest is the file. Every input must give either an
// error or rows that keep their promises: one name per row, all rows of one length.

#include "readers/AlignmentReaders.h"
#include "readers/TextUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

readers::TInputFormat formatOf(std::uint8_t selector, std::string_view text) {
    switch (selector) {
    case 'P':
        return readers::TInputFormat::Phylip;
    case 'C':
        return readers::TInputFormat::Clustal;
    case 'S':
        return readers::TInputFormat::Stockholm;
    case 'N':
        return readers::TInputFormat::Nexus;
    default:
        return readers::alignmentFormatOf(text.substr(0, readers::lineEndOf(text)))
            .value_or(readers::TInputFormat::Lines);
    }
}

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const readers::TInputFormat format = formatOf(data[0], text);
    if (format == readers::TInputFormat::Lines)
        return 0;
    try {
        const readers::TPopulationFile file = readers::readAlignment(format, text, false);
        require(!file.individuals.empty(), "at least one row");
        require(file.names.size() == file.individuals.size(), "one name per row");
        for (const auto& row : file.individuals)
            require(row.size() == file.individuals.front().size(), "rows of one length");
    } catch (const readers::TInputError&) {
    }
    return 0;
}
