// Stockholm: the layouts read, and every refusal with its whole message.

#include "alignment_cases.h"
#include "readers/StockholmReader.h"

namespace {

using namespace alignment_cases;
// Names the format outright instead of using Guess; both suites below combine it with their cases.
constexpr auto STOCKHOLM = readers::TInputFormat::Stockholm;

// A row is joined from its pieces in each block: AC. and G give AC.G, and a-c and T give a-cT,
// with gaps and lower case kept as written. The /1-3 stays part of the name, and lines starting
// with #= add no rows.
INSTANTIATE_TEST_SUITE_P(
    Stockholm, AlignmentReads,
    testing::Combine(testing::Values(STOCKHOLM),
                     testing::Values(
                         TReadCase{
                             "blocks_with_markup",
                             "# STOCKHOLM 1.0\n#=GF ID x\nx/1-3 AC.\ny     a-c\n#=GC SS <<>\n\n"
                             "x/1-3 G\ny     T\n//\n",
                             {"x/1-3", "y"},
                             {"AC.G", "a-cT"}},
                         TReadCase{"rna_with_old_mac_line_ends",
                                   "# STOCKHOLM 1.0\r#=GS a AC X\ra ACGU\rb ACGG\r//\r",
                                   {"a", "b"},
                                   {"ACGU", "ACGG"}})),
    caseName<TReadParam>);

// Faults that belong to a line name it, and a missing end names the last line, here 2. A row
// missing from a block shows only once the rows are complete, when y has 2 characters and x has 4,
// so that message gives lengths instead of a line.
INSTANTIATE_TEST_SUITE_P(
    Stockholm, AlignmentRefuses,
    testing::Combine(
        testing::Values(STOCKHOLM),
        testing::Values(
            TErrorCase{"no_end", "# STOCKHOLM 1.0\nx AC\n",
                       "line 2: the file ends without the '//' line that closes an alignment"},
            TErrorCase{
                "second_alignment", "# STOCKHOLM 1.0\nx AC\n//\n# STOCKHOLM 1.0\n",
                "line 4: a second alignment after '//'; a file holds one population, so split "
                "it into one file per alignment"},
            TErrorCase{"blank_inside_a_row", "# STOCKHOLM 1.0\nx A C\n//\n",
                       "line 2: expected a name and its sequence; got 'x A C'"},
            TErrorCase{
                "row_missing_from_a_block", "# STOCKHOLM 1.0\nx AC\ny AC\n\nx GT\n//\n",
                "the rows end with different lengths, the shortest 'y' with 2 characters and "
                "the longest 'x' with 4: is the file cut short, or a row missing from a "
                "block?"},
            TErrorCase{"not_stockholm", "x ACGT\n",
                       "line 1: not Stockholm: the first line is 'x ACGT' where Stockholm has '# "
                       "STOCKHOLM 1.0'"},
            TErrorCase{"no_rows", "# STOCKHOLM 1.0\n#=GF ID x\n//\n", "no individuals"})),
    caseName<TErrorParam>);

} // namespace
