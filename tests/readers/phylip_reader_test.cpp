// PHYLIP: the layouts read, and every refusal with its whole message, since the message is all
// a user has to mend a file by.

#include "alignment_cases.h"
#include "readers/PhylipReader.h"

namespace {

using namespace alignment_cases;
constexpr auto PHYLIP = readers::TInputFormat::Phylip;

// Blanks inside a sequence are dropped: ACGTA and CGTAC G make the 11 characters of the header. In
// the interleaved case the second block has no names, so its lines go to the taxa in order, and
// letter case, gaps and question marks are kept. A strict name fills ten columns and may contain a
// blank, as in "name one" padded with two. In the last case a lone carriage return ends each line,
// and the blocks follow each other without a blank line.
INSTANTIATE_TEST_SUITE_P(
    Phylip, AlignmentReads,
    testing::Combine(
        testing::Values(PHYLIP),
        testing::Values(
            TReadCase{"sequential_over_lines",
                      " 2 11\nfirst ACGTA\nCGTAC G\nsecond\nTTTTT TTTTT\nT\n",
                      {"first", "second"},
                      {"ACGTACGTACG", "TTTTTTTTTTT"}},
            TReadCase{"interleaved",
                      "2 6\nx  AC-\ny  a?c\n\nGTN\ngtn\n",
                      {"x", "y"},
                      {"AC-GTN", "a?cgtn"}},
            TReadCase{"strict_names",
                      "2 4\nname one  ACGT\nname two  AC-T\n",
                      {"name one", "name two"},
                      {"ACGT", "AC-T"}},
            TReadCase{
                "option_letter", "  2   4   I\nx ACGT\ny AC-T\n", {"x", "y"}, {"ACGT", "AC-T"}},
            TReadCase{"option_words",
                      "2 4 S interleaved\nx ACGT\ny AC-T\n",
                      {"x", "y"},
                      {"ACGT", "AC-T"}},
            TReadCase{
                "old_mac_line_ends", "2 4\rx AC\ry AC\rGT\r--\r", {"x", "y"}, {"ACGT", "AC--"}})),
    caseName<TReadParam>);

INSTANTIATE_TEST_SUITE_P(
    Phylip, AlignmentRefuses,
    testing::Combine(
        testing::Values(PHYLIP),
        testing::Values(
            TErrorCase{"row_short", "2 4\nx ACGT\ny ACG\n",
                       "line 3: taxon 'y' has 3 of the 4 characters of the header"},
            TErrorCase{"taxon_missing", "2 4\nx ACGT\n",
                       "line 2: the file ends after 1 of the 2 taxa of the header"},
            TErrorCase{"one_taxon_too_long", "1 4\nx ACGTA\n",
                       "line 2: taxon 'x' has more than the 4 characters of the header"},
            TErrorCase{
                "header_one_taxon_short",
                "2 8\nfirst  ACGT\nACGT\nsecond ACGT\nACGA\nthird  TTGA\nACGA\n",
                "line 1: the header says 2 taxa, and the file holds 3 taxa of the header's 8 "
                "characters"},
            TErrorCase{
                "header_interleaved_one_taxon_short",
                "2 4\nfirst  AC\nsecond AC\nthird  AC\n\nGT\nGA\nGC\n",
                "line 1: the header says 2 taxa, and the file holds 3 taxa of the header's 4 "
                "characters"},
            TErrorCase{"header_characters_wrong", "3 8\nfirst  ACGT\nsecond ACGA\nthird  TTGA\n",
                       "line 1: the header says 8 characters, and each of the file's 3 taxa has 4"},
            TErrorCase{"not_phylip", ">x\nACGT\n",
                       "line 1: not PHYLIP: the first line is '>x' where PHYLIP has the number of "
                       "taxa and of characters"},
            TErrorCase{
                "counts_then_digits", "2 4 5\nx ACGT\n",
                "line 1: not PHYLIP: the first line is '2 4 5' where PHYLIP has the number of "
                "taxa and of characters"},
            TErrorCase{"taxa_beyond_the_lines", "999999999999 2\nx ACGT\n",
                       "line 2: taxon 'x' has more than the 2 characters of the header"},
            TErrorCase{"header_alone", "2 4\n\n", "line 1: a PHYLIP header and no taxa after it"},
            TErrorCase{"empty", " \r\n", "no individuals"})),
    caseName<TErrorParam>);

// Both counts must be there, and the number of taxa cannot be zero. What follows must be words of
// letters, so a third number or a piece of sequence such as A-C makes the line something other
// than a header.
TEST(PhylipHeader, IsTwoCountsAndOptionWords) {
    EXPECT_TRUE(readers::isPhylipHeader("  5   855   I"));
    EXPECT_TRUE(readers::isPhylipHeader("5 855"));
    EXPECT_FALSE(readers::isPhylipHeader("5"));
    EXPECT_FALSE(readers::isPhylipHeader("0 855"));
    EXPECT_FALSE(readers::isPhylipHeader("5 855 I 3"));
    EXPECT_FALSE(readers::isPhylipHeader("5 855 A-C"));
}

} // namespace
