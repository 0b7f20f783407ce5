/*
 * Gathers the sequences of a Clustal alignment by joining the pieces that its blocks give under
 * each name. The first block fixes the names and their order; later blocks are checked against it
 * line by line, and for completeness where they end. A blank line ends a block, so the parser
 * carries just two counts from line to line: the rows in the current block and the blocks
 * finished.
 */
#include "ClustalReader.h"

#include "AlignmentRows.h"
#include "TextUtilities.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace readers {
namespace {

constexpr std::array<std::string_view, 5> CLUSTAL_BANNERS = {"CLUSTAL", "MUSCLE", "PROBCONS",
                                                             "MSAPROBS", "Kalign"};

// Checks that a block held every sequence of the first block; `found` is how many it held.
void requireWholeBlock(std::size_t found, const TNamedRows& rows, std::size_t line) {
    // Zero rows means that no block was open, as at the second of two blank lines.
    if (found != 0 && found != rows.size())
        failAt(line, "this block holds " + std::to_string(found) + " of the " +
                         std::to_string(rows.size()) + " sequences of the first block");
}

// Checks that `name`, the sequence at `position` of its block, may stand there: once in the
// first block, and in every later block where it stood in the first.
void requireInBlockOrder(std::string_view name, std::size_t position, bool firstBlock,
                         const TNamedRows& rows, std::size_t line) {
    if (firstBlock) {
        if (rows.contains(name))
            failAt(line, "sequence " + quoted(name) + " appears twice in one block");
        return;
    }
    // This test comes before nameAt, which indexes the names without a check of its own.
    if (position >= rows.size())
        failAt(line, "sequence " + quoted(name) +
                         " where the end of the block comes next, as in the first block");
    if (rows.nameAt(position) != name)
        failAt(line, "sequence " + quoted(name) + " where " + quoted(rows.nameAt(position)) +
                         " comes next, as in the first block");
}

} // namespace

bool isClustalBanner(std::string_view line) {
    // `line` is this function's own view, so taking a word from it leaves the caller's untouched.
    // The whole first word must match, case included.
    const std::string_view first = takeWord(line);
    return std::any_of(CLUSTAL_BANNERS.begin(), CLUSTAL_BANNERS.end(),
                       [&](std::string_view banner) { return first == banner; });
}

TPopulationFile readClustal(std::string_view text) {
    const std::vector<TLine> lines = splitLines(text);
    auto line = std::find_if(lines.begin(), lines.end(),
                             [](const TLine& each) { return !isBlankLine(each.text); });
    if (line == lines.end())
        throw TInputError("no individuals");
    if (!isClustalBanner(line->text))
        failAt(line->number, "not Clustal: the first line is " + quoted(trimmed(line->text)) +
                                 " where Clustal has a banner such as 'CLUSTAL W (1.83) "
                                 "multiple sequence alignment'");
    TNamedRows rows;
    std::size_t inBlock = 0;
    std::size_t blocks = 0;
    for (++line; line != lines.end(); ++line) {
        if (isBlankLine(line->text)) {
            // The first block has nothing to be compared with, so 0 is passed for it. With A and B
            // in the first block, a second one holding only A fails here with 1 of 2.
            requireWholeBlock(blocks == 0 ? 0 : inBlock, rows, line->number);
            // Only a blank line that closes rows counts a block. Blank lines after the banner
            // leave `blocks` at 0, so the next row still belongs to the first block.
            blocks += inBlock != 0 ? 1 : 0;
            inBlock = 0;
            continue;
        }
        if (isBlank(line->text.front()))
            continue; // the consensus line under a block
        std::string_view rest = line->text;
        const std::string_view name = takeWord(rest);
        const std::string_view sequence = takeWord(rest);
        const std::string_view count = takeWord(rest);
        // The count has to be a positive number, but it is not compared with the length of the
        // sequence. Anything after it is refused.
        if (sequence.empty() || !rest.empty() || (!count.empty() && !positiveCount(count)))
            failAt(line->number, "expected a name, its sequence and optionally a count; got " +
                                     quoted(trimmed(line->text)));
        // Must run before rows.row, which adds a new name: afterwards every name of the first
        // block would look like a duplicate.
        requireInBlockOrder(name, inBlock, blocks == 0, rows, line->number);
        appendBytes(rows.row(name), sequence);
        ++inBlock;
    }
    // The last block may end with the text instead of a blank line, so it is checked here.
    if (blocks > 0)
        requireWholeBlock(inBlock, rows, lines.back().number);
    if (rows.size() == 0)
        throw TInputError("no individuals");
    // file() returns a reference, so without the move the whole alignment would be copied.
    return std::move(rows.file());
}

} // namespace readers
