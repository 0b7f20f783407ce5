// NEXUS: the layouts read, and every refusal with its whole message.

#include "alignment_cases.h"
#include "readers/NexusReader.h"

namespace {

using namespace alignment_cases;
using readers::TInputErrorKind;
// Runs the shared alignment tests on NEXUS texts, pairing the format with each case. The texts
// that read cover the ways a matrix may spell its names and characters, and the refused ones go
// through the faults of commands, blocks and matrix. The line number in a message is part of what
// is compared, so adding or removing a line in a text changes the expected message too.
constexpr auto NEXUS = readers::TInputFormat::Nexus;

// In the first case 't one' and t_one are one taxon, so its pieces ACG, R for {AG}, and T join to
// ACGRT. The match character stands for the first row's character in the same column: .T. under
// ACG gives ATG, then (CT) gives Y and the last dot copies T, which makes ATGYT. This needs the
// position within the whole row, not within the block. In the second case the CR LF after GU is
// one line end, not two.
INSTANTIATE_TEST_SUITE_P(
    Nexus, AlignmentReads,
    testing::Combine(
        testing::Values(NEXUS),
        testing::Values(
            // Quoted and underscored names alike, comments, MATCHCHAR, sets of nucleotides as IUPAC
            // codes, NTAX from a TAXA block.
            TReadCase{"interleaved_with_everything",
                      "#nexus\nbegin taxa; dimensions ntax=2; end;\n"
                      "BEGIN CHARACTERS; DIMENSIONS NCHAR=5;\n"
                      "FORMAT DATATYPE=DNA INTERLEAVE MATCHCHAR=. MISSING=N;\nMATRIX\n"
                      "'t one' AC[comment]G\n t_one  {AG}T\ntwo .T.\ntwo (CT).;\nEND;\n",
                      {"t one", "two"},
                      {"ACGRT", "ATGYT"}},
            // Each CR ends a line of the interleaved matrix, as a CR LF or an LF does.
            TReadCase{"interleaved_old_mac_line_ends",
                      "#NEXUS\rBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=4;\rFORMAT DATATYPE=RNA "
                      "INTERLEAVE;\rMATRIX\rx AC\ry AC\r\rx GU\r\ny GG\r;\rEND;\r",
                      {"x", "y"},
                      {"ACGU", "ACGG"}})),
    caseName<TReadParam>);

INSTANTIATE_TEST_SUITE_P(
    Nexus, AlignmentRefuses,
    testing::Combine(
        testing::Values(NEXUS),
        testing::Values(
            TErrorCase{
                "row_short",
                "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3;\nMATRIX\nx ACG\ny AC\n;\nEND;\n",
                "line 6: taxon 'y' has 2 of the NCHAR=3 characters"},
            TErrorCase{
                "taxon_beyond_ntax",
                "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=1 NCHAR=2;\nMATRIX\nx AC\ny GT\n;END;\n",
                "line 5: taxon 'y' is one more than the NTAX=1 of DIMENSIONS"},
            TErrorCase{
                "interleaved_row_missing_from_a_block",
                "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=4;\nFORMAT INTERLEAVE;\nMATRIX\n"
                "x AC\ny AC\nx GT\n;\nEND;\n",
                "line 8: taxon 'y' has 2 characters where NCHAR=4"},
            TErrorCase{"comment_never_closed",
                       "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=2;\nMATRIX\nx AC\n[open\n",
                       "line 5: a comment '[' that is never closed by ']'"},
            TErrorCase{"matrix_before_dimensions", "#NEXUS\nBEGIN DATA;\nMATRIX\nx AC\n;\nEND;\n",
                       "line 3: MATRIX comes before DIMENSIONS NCHAR, which it needs"},
            TErrorCase{
                "transposed", "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=2; FORMAT TRANSPOSE;\n",
                "line 2: a TRANSPOSE'd matrix (characters as rows) cannot be read; write the "
                "taxa as rows",
                TInputErrorKind::UnsupportedFormat},
            TErrorCase{
                "tokens", "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=2; FORMAT TOKENS;\n",
                "line 2: a matrix of TOKENS (states of several characters) cannot be read; a "
                "position holds one byte",
                TInputErrorKind::UnsupportedFormat},
            TErrorCase{"ends_inside_the_matrix",
                       "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=2;\nMATRIX\nx AC\n",
                       "line 4: the file ends inside the MATRIX; a ';' ends it"},
            TErrorCase{"ends_inside_a_block", "#NEXUS\r\nBEGIN TREES;\r\n",
                       "line 2: the file ends inside a block; END; closes every block"},
            TErrorCase{"no_taxa", "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=2;\nMATRIX\n;\nEND;\n",
                       "line 4: the MATRIX holds no taxa"},
            TErrorCase{"not_nexus", ">x\nACGT\n",
                       "line 1: not NEXUS: it starts with '>x' where NEXUS has '#NEXUS'"},
            TErrorCase{"no_characters", "#NEXUS\nBEGIN TREES;\nTREE t = (a,b);\nEND;\n",
                       "line 4: no DATA or CHARACTERS block with a MATRIX of characters"})),
    caseName<TErrorParam>);

} // namespace
