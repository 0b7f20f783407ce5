/*
 * Parses an alignment held in memory as numbered lines: the first must be the header, and the
 * others add pieces to rows collected by name in a TNamedRows. The "//" branch is the only way to
 * a result; running out of lines is an error.
 */
#include "StockholmReader.h"

#include "AlignmentRows.h"
#include "TextUtilities.h"

#include <vector>

namespace readers {

bool isStockholmHeader(std::string_view line) {
    // Only the prefix is compared, so any version after it passes.
    return trimmed(line).starts_with("# STOCKHOLM");
}

TPopulationFile readStockholm(std::string_view text) {
    const std::vector<TLine> lines = nonBlankLines(text);
    if (lines.empty())
        throw TInputError("no individuals");
    if (!isStockholmHeader(lines.front().text))
        failAt(lines.front().number, "not Stockholm: the first line is " +
                                         quoted(trimmed(lines.front().text)) +
                                         " where Stockholm has '# STOCKHOLM 1.0'");
    TNamedRows rows;
    for (auto line = lines.begin() + 1; line != lines.end(); ++line) {
        const std::string_view content = trimmed(line->text);
        if (content == "//") {
            if (line + 1 != lines.end())
                failAt((line + 1)->number, "a second alignment after '//'; a file holds one "
                                           "population, so split it into one file per "
                                           "alignment");
            // Reached when just markup, or nothing, stood between the header and "//".
            if (rows.size() == 0)
                throw TInputError("no individuals");
            return std::move(rows.file());
        }
        if (content.starts_with('#'))
            continue; // markup: #=GF, #=GS, #=GR, #=GC
        std::string_view rest = content;
        const std::string_view name = takeWord(rest);
        const std::string_view sequence = takeWord(rest);
        // Exactly two words are allowed: "seq1 ACGT ACGT" leaves "ACGT" in `rest` and is refused.
        if (sequence.empty() || !rest.empty())
            failAt(line->number, "expected a name and its sequence; got " + quoted(content));
        appendBytes(rows.row(name), sequence);
    }
    // failAt never returns, so no return statement is needed here.
    failAt(lines.back().number, "the file ends without the '//' line that closes an alignment");
}

} // namespace readers
