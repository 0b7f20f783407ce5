// Clustal: the layouts read, and every refusal with its whole message.

#include "alignment_cases.h"
#include "readers/ClustalReader.h"

namespace {

using namespace alignment_cases;
// Feeds Clustal texts to the shared tests of alignment_cases.h, which compare rows and names for
// the texts that read, and message and kind for those refused. Combine pairs this one format with
// each case to make the tuple those tests take. The case's name becomes part of the test's name,
// so it must be unique within its suite and hold letters, digits and underscores only.
constexpr auto CLUSTAL = readers::TInputFormat::Clustal;

// A row is the join of its pieces from each block: x has AC and then GT, so ACGT. The number after
// a piece counts the characters so far without gaps, which is why y has 1 after A- and 3 after GT,
// and it must stay out of the row. In the last case CR, LF and CR LF each end one line, so the
// lone CR after the banner and the CR LF after y AG are blank lines.
INSTANTIATE_TEST_SUITE_P(
    Clustal, AlignmentReads,
    testing::Combine(
        testing::Values(CLUSTAL),
        testing::Values(TReadCase{"counts_and_empty_consensus",
                                  "CLUSTAL W\n\nx AC 2\ny A- 1\n   \n\nx GT 4\ny GT 3\n  **\n",
                                  {"x", "y"},
                                  {"ACGT", "A-GT"}},
                        TReadCase{"other_aligner",
                                  "MUSCLE (3.8) multiple sequence alignment\n\nx AC\ny AG\n",
                                  {"x", "y"},
                                  {"AC", "AG"}},
                        TReadCase{"mixed_line_ends",
                                  "CLUSTAL\r\n\rx AC\ny AG\r\r\nx T\r\ny T\n",
                                  {"x", "y"},
                                  {"ACT", "AGT"}})),
    caseName<TReadParam>);

INSTANTIATE_TEST_SUITE_P(
    Clustal, AlignmentRefuses,
    testing::Combine(
        testing::Values(CLUSTAL),
        testing::Values(
            TErrorCase{"block_short_of_a_row", "CLUSTAL\n\nx AC\ny AC\n\nx GT\n\n",
                       "line 7: this block holds 1 of the 2 sequences of the first block"},
            TErrorCase{"rows_swapped", "CLUSTAL\n\nx AC\ny AC\n\ny GT\nx GT\n",
                       "line 6: sequence 'y' where 'x' comes next, as in the first block"},
            TErrorCase{
                "extra_row", "CLUSTAL\n\nx AC\ny AC\n\nx GT\ny GT\nz GT\n",
                "line 8: sequence 'z' where the end of the block comes next, as in the first "
                "block"},
            TErrorCase{
                "two_words_of_sequence", "CLUSTAL\n\nx AC GT\n",
                "line 3: expected a name, its sequence and optionally a count; got 'x AC GT'"},
            TErrorCase{"name_twice", "CLUSTAL\n\nx AC\nx GT\n",
                       "line 4: sequence 'x' appears twice in one block"},
            TErrorCase{
                "cut_inside_the_last_row", "CLUSTAL\n\nx ACGT\ny ACGT\n\nx AC\ny A",
                "the rows end with different lengths, the shortest 'y' with 5 characters and "
                "the longest 'x' with 6: is the file cut short, or a row missing from a "
                "block?"},
            TErrorCase{"not_clustal", "x ACGT\n",
                       "line 1: not Clustal: the first line is 'x ACGT' where Clustal has a banner "
                       "such as 'CLUSTAL W (1.83) multiple sequence alignment'"},
            TErrorCase{"banner_alone", "CLUSTAL\n", "no individuals"})),
    caseName<TErrorParam>);

} // namespace
