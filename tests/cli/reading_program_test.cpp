// Runs the real parvex-measure on damaged, compressed, binary and oddly named files: each is
// either read whole or refused with one line naming the file and the place, never measured in
// part.

#include "program_run.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace program_run;
using support::PrintTo;

// Adds helpers for files that must be refused or read whole. expectRefused pins the complete error
// text, so a second message or a stray row fails the test, and compress makes its files with
// command-line tools. Files go by the full paths that write and path return, and the messages
// repeat them in that form.
class ReadingProgram : public MeasureProgram {
protected:
    // Compresses `file` with a command-line tool ("bzip2 -c") into `file` + `suffix`.
    std::string compress(const std::string& file, const std::string& tool,
                         const std::string& suffix) const {
        const std::string target = file + suffix;
        const std::string command = tool + " <'" + file + "' >'" + target + "'";
        // EXPECT, because ASSERT needs a function returning void; a missing tool fails the test
        // here and the command is shown.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return target;
    }

    // Expects exactly one message, "parvex-measure: FILE: message", exit status 2 and no row.
    void expectRefused(const std::string& arguments, const std::string& file,
                       const std::string& message, const std::string& input = "/dev/null") const {
        // For data on standard input the arguments name no file: `input` carries the path and
        // `file` is "standard input".
        const TRun result = run(arguments, input);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_EQ(result.err, "parvex-measure: " + file + ": " + message + "\n") << arguments;
        EXPECT_EQ(result.out, "") << arguments;
    }
};

// The second record repeats its header on the '+' line and the first leaves that line bare; both
// forms are valid.
const char* const TWO_RECORDS = "@r1\nACGT\n+\nIIII\n@r2 second\nACGA\n+r2 second\nIIII\n";

// A FASTQ file's text and the message that refuses it.
struct TRefusedFastq {
    const char* why;
    std::string content;
    std::string message;
};

class TruncatedOrMalformedFastq : public ReadingProgram,
                                  public testing::WithParamInterface<TRefusedFastq> {};

// Every way a FASTQ record can be cut or malformed, in a file of its own and at the end of
// standard input, as a pipe cut short would leave it.
TEST_P(TruncatedOrMalformedFastq, IsRefusedInAFileOnStandardInputAndCompressed) {
    const TRefusedFastq& c = GetParam();
    const std::string file = write("cut.fq", c.content);
    expectRefused("--tsv '" + file + "'", file, c.message);
    expectRefused("--tsv", "standard input", c.message, file);
    const std::string gzipped = writeGzip("cut.fq.gz", c.content);
    expectRefused("'" + gzipped + "'", gzipped, c.message);
}

const std::string FIRST_RECORD = "@r1\nACGT\n+\nIIII\n";

INSTANTIATE_TEST_SUITE_P(
    ReadingProgram, TruncatedOrMalformedFastq,
    testing::Values(
        TRefusedFastq{"after the header", FIRST_RECORD + "@r2\n",
                      "record 2 (r2): cut short after its header"},
        TRefusedFastq{"in the header", FIRST_RECORD + "@r2",
                      "record 2 (r2): cut short after its header"},
        TRefusedFastq{"after the sequence", FIRST_RECORD + "@r2\nACGT\n",
                      "record 2 (r2): cut short after its sequence"},
        TRefusedFastq{"after a wrapped sequence", FIRST_RECORD + "@r2\nAC\nGT",
                      "record 2 (r2): cut short after its sequence"},
        TRefusedFastq{"after the plus line", FIRST_RECORD + "@r2\nACGT\n+\n",
                      "record 2 (r2): cut short after its '+' line"},
        TRefusedFastq{"in the quality", FIRST_RECORD + "@r2\nACGT\n+\nII",
                      "record 2 (r2): its quality line is missing or not as long as its sequence"},
        TRefusedFastq{"a longer quality", FIRST_RECORD + "@r2\nACGT\n+\nIIIII\n",
                      "record 2 (r2): its quality line is missing or not as long as its sequence"},
        TRefusedFastq{"a plus line for a header", FIRST_RECORD + "+\nIIII\n@r2\nACGT\n+\nIIII\n",
                      "record 2: a line starts with '+' where a record starts with '@'"},
        TRefusedFastq{"a quality for a header", FIRST_RECORD + "IIII\n",
                      "record 2: a line starts with 'I' where a record starts with '@'"},
        TRefusedFastq{"a plus line naming another record", FIRST_RECORD + "@r2\nACGT\n+r3\nIIII\n",
                      "record 2 (r2): its '+' line names another record"},
        TRefusedFastq{"a blank in the quality", FIRST_RECORD + "@r2\nACGT\n+\nII I\n",
                      "record 2 (r2): its quality line holds byte 0x20, which is no quality score"},
        TRefusedFastq{"no plus line", "@r1\nACGT\n@r2\nACGT\n+\nIIII\n",
                      "record 1 (r1): no '+' line and quality"}),
    support::NamedByWhy());

const std::string QUALITY_TESTS = "/usr/share/doc/python-biopython-doc/Tests/Quality/";

// Biopython's own damaged FASTQ files, error_NAME.fastq, and the message that refuses each at
// the record where it goes wrong.
struct TFaultyFastq {
    const char* why; // NAME
    std::string message;
};

const std::string LAST = "record 5 (SLXA-B3_649_FC8437_R1_1_1_183_714): ";
const std::string FOURTH = "record 4 (SLXA-B3_649_FC8437_R1_1_1_362_549): ";
const std::string SHORT_QUALITY = "its quality line is missing or not as long as its sequence";

const TFaultyFastq FAULTY_FASTQ[] = {
    {"diff_ids", "record 3 (SLXA-B3_649_FC8437_R1_1_1_850_123): its '+' line names another "
                 "record"},
    {"double_qual", "record 4: a line starts with '+' where a record starts with '@'"},
    {"double_seq", FOURTH + "no '+' line and quality"},
    {"long_qual", FOURTH + SHORT_QUALITY},
    {"no_qual", "record 1 (SLXA-B3_649_FC8437_R1_1_1_610_79): " + SHORT_QUALITY},
    {"qual_del", FOURTH + "its quality line holds byte 0x7F, which is no quality score"},
    {"qual_escape", LAST + "its quality line holds byte 0x1B, which is no quality score"},
    {"qual_null", "record 1 (SLXA-B3_649_FC8437_R1_1_1_850_123): its quality line holds "
                  "byte 0x00, which is no quality score"},
    {"qual_space", FOURTH + "its quality line holds byte 0x20, which is no quality score"},
    {"qual_tab", LAST + "its quality line holds byte 0x09, which is no quality score"},
    {"qual_unit_sep", "record 3 (SLXA-B3_649_FC8437_R1_1_1_850_123): its quality line holds "
                      "byte 0x1F, which is no quality score"},
    {"qual_vtab", "record 1 (SLXA-B3_649_FC8437_R1_1_1_610_79): its quality line holds byte "
                  "0x0B, which is no quality score"},
    {"short_qual", "record 3 (SLXA-B3_649_FC8437_R1_1_1_850_123): " + SHORT_QUALITY},
    {"spaces", "record 1 (SLXA-B3_649_FC8437_R1_1_1_610_79): its quality line holds byte "
               "0x20, which is no quality score"},
    {"tabs", "record 1 (SLXA-B3_649_FC8437_R1_1_1_610_79): its quality line holds byte 0x09, "
             "which is no quality score"},
    {"trunc_at_plus", LAST + "cut short after its sequence"},
    {"trunc_at_qual", LAST + "cut short after its '+' line"},
    {"trunc_at_seq", LAST + "cut short after its sequence"},
    {"trunc_in_plus", LAST + "cut short after its '+' line"},
    {"trunc_in_qual", LAST + SHORT_QUALITY},
    {"trunc_in_seq", LAST + "cut short after its sequence"},
    {"trunc_in_title", "record 5 (SLXA-B3_649_FC8437_R1_1_1_): cut short after its header"},
};

class BiopythonsFaultyFastq : public ReadingProgram,
                              public testing::WithParamInterface<TFaultyFastq> {};

INSTANTIATE_TEST_SUITE_P(ReadingProgram, BiopythonsFaultyFastq, testing::ValuesIn(FAULTY_FASTQ),
                         support::NamedByWhy());

TEST_P(BiopythonsFaultyFastq, IsRefusedAtTheRecordWhereItGoesWrong) {
    if (!fs::is_directory(QUALITY_TESTS))
        GTEST_SKIP() << QUALITY_TESTS << " is missing: install python-biopython-doc";
    const std::string file = QUALITY_TESTS + "error_" + GetParam().why + ".fastq";
    ASSERT_TRUE(fs::exists(file)) << file;
    expectRefused("'" + file + "'", file, GetParam().message);
}

// Every damaged file Biopython ships has its case above.
TEST_F(ReadingProgram, BiopythonsFaultyFastqFilesAllHaveTheirMessage) {
    if (!fs::is_directory(QUALITY_TESTS))
        GTEST_SKIP() << QUALITY_TESTS << " is missing: install python-biopython-doc";
    std::size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(QUALITY_TESTS)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("error_"))
            continue;
        const auto found =
            std::find_if(std::begin(FAULTY_FASTQ), std::end(FAULTY_FASTQ), [&](const auto& c) {
                return name == "error_" + std::string(c.why) + ".fastq";
            });
        EXPECT_NE(found, std::end(FAULTY_FASTQ)) << "no expectation for " << name;
        ++checked;
    }
    EXPECT_EQ(checked, std::size(FAULTY_FASTQ));
}

// Biopython's valid FASTQ files (wrapped, CR LF, empty records, every quality character,
// gzip and BGZF) give exactly the rows of the records Biopython itself reads from them.
TEST_F(ReadingProgram, BiopythonsValidFastqFilesAreReadWhole) {
    if (!fs::is_directory(QUALITY_TESTS))
        GTEST_SKIP() << QUALITY_TESTS << " is missing: install python-biopython-doc";
    // The arguments alternate source and target. Each record becomes a header and one sequence
    // line, with any wrapping undone and the title replaced by "r", since the measures compared
    // rest on the sequences. An empty record still writes its header, so it is not lost from the
    // reference.
    const std::string script = write("to_fasta.py", R"(import gzip, sys
from Bio.SeqIO.QualityIO import FastqGeneralIterator
for source, target in zip(sys.argv[1::2], sys.argv[2::2]):
    opener = gzip.open if source.endswith(("gz", "bgz")) else open
    with opener(source, "rt") as records, open(target, "w") as out:
        for title, sequence, quality in FastqGeneralIterator(records):
            out.write(">r\n" + sequence + "\n")
)");
    std::string fastqFiles;
    std::string arguments;
    std::string fastaFiles;
    std::size_t count = 0;
    // The three argument strings grow together in one pass, so row i of both runs comes from the
    // same source, whatever order the directory is listed in.
    for (const auto& entry : fs::directory_iterator(QUALITY_TESTS)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("error_") || name.find(".fastq") == std::string::npos)
            continue;
        const std::string fasta = path(std::to_string(count++) + ".fa");
        fastqFiles += " '" + entry.path().string() + "'";
        arguments += " '" + entry.path().string() + "' '" + fasta + "'";
        fastaFiles += " '" + fasta + "'";
    }
    // A floor on the count keeps the comparison from passing on a nearly empty directory.
    ASSERT_GT(count, 30u);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "'" + arguments).c_str()), 0);
    const TRun fastq = run("--tsv --pi --counts" + fastqFiles);
    const TRun reference = run("--tsv --pi --counts" + fastaFiles);
    EXPECT_EQ(fastq.status, 0) << fastq.err;
    EXPECT_EQ(reference.status, 0) << reference.err;
    auto rows = tsvRows(fastq.out);
    auto expected = tsvRows(reference.out);
    ASSERT_EQ(rows.size(), count);
    ASSERT_EQ(expected.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string file = rows[i].at("file");
        rows[i].erase("file");
        expected[i].erase("file");
        EXPECT_EQ(rows[i], expected[i]) << file;
    }
}

// A compression: its name, the command that compresses standard input, and its suffix.
struct TCompression {
    const char* why;
    const char* tool;
    const char* suffix;
};

const TCompression COMPRESSIONS[] = {{"gzip", "gzip -c", ".gz"},
                                     {"bzip2", "bzip2 -c", ".bz2"},
                                     {"xz", "xz -c", ".xz"},
                                     {"zstd", "zstd -q -c", ".zst"}};

// One population in every compression, as one stream and as two streams one after the other
// (as parallel compressors write them), gives the rows of the plain file.
TEST_F(ReadingProgram, CompressedFilesAreReadWhole) {
    const std::string plain = write("p.fq", TWO_RECORDS);
    const std::string firstHalf = write("first.fq", "@r1\nACGT\n+\nIIII\n");
    const std::string secondHalf = write("second.fq", "@r2 second\nACGA\n+r2 second\nIIII\n");
    std::string files = " '" + plain + "'";
    for (const auto& [why, tool, suffix] : COMPRESSIONS) {
        files += " '" + compress(plain, tool, suffix) + "'";
        const std::string joined =
            write(std::string("joined") + suffix, readFile(compress(firstHalf, tool, suffix)) +
                                                      readFile(compress(secondHalf, tool, suffix)));
        files += " '" + joined + "'";
    }
    const TRun result = run("--tsv --counts" + files);
    EXPECT_EQ(result.status, 0) << result.err;
    auto rows = tsvRows(result.out);
    ASSERT_EQ(rows.size(), 1 + 2 * std::size(COMPRESSIONS)) << result.out;
    rows[0].erase("file");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string file = rows[i].at("file");
        rows[i].erase("file");
        EXPECT_EQ(rows[i], rows[0]) << file;
    }
    EXPECT_EQ(rows[0].at("individuals"), "2");
}

// 2,000 FASTA records, so that their compressed data spans more than one block.
std::string manyRecords() {
    std::string population;
    for (int i = 0; i < 2000; ++i)
        population += ">r" + std::to_string(i) + "\nACGTTGCAAC" + std::to_string(i * 7919) + "\n";
    return population;
}

class DamagedCompressedFile : public ReadingProgram,
                              public testing::WithParamInterface<TCompression> {};

TEST_P(DamagedCompressedFile, CutShortIsRefused) {
    const auto [format, tool, suffix] = GetParam();
    const std::string compressed = readFile(compress(write("p.fa", manyRecords()), tool, suffix));
    const std::string cut =
        write(std::string("cut") + suffix, compressed.substr(0, compressed.size() * 2 / 3));
    const TRun result = run("'" + cut + "'");
    EXPECT_EQ(result.status, 2);
    // Where the data stops depends on the compression's blocks; bzip2 gives none of it.
    EXPECT_TRUE(result.err.starts_with("parvex-measure: " + cut + ": ")) << result.err;
    EXPECT_TRUE(result.err.ends_with(": truncated " + std::string(format) + " stream\n"))
        << result.err;
    EXPECT_EQ(result.out, "");
}

TEST_P(DamagedCompressedFile, WithOtherDataAfterItIsRefused) {
    const auto [format, tool, suffix] = GetParam();
    const std::string compressed = readFile(compress(write("p.fa", manyRecords()), tool, suffix));
    const std::string trailing = write(std::string("trailing") + suffix, compressed + "ACGT\n");
    expectRefused("'" + trailing + "'", trailing,
                  "record 2000 (r1999): cannot read: other data after the " + std::string(format) +
                      " stream");
}

INSTANTIATE_TEST_SUITE_P(ReadingProgram, DamagedCompressedFile, testing::ValuesIn(COMPRESSIONS),
                         support::NamedByWhy());

// Zero bytes after the stream are padding, as a tape or a block device leaves them.
TEST_F(ReadingProgram, ZeroBytesAfterAGzipStreamArePadding) {
    const std::string plain = write("p.fa", manyRecords());
    const std::string padded =
        write("padded.gz", readFile(compress(plain, "gzip -c", ".gz")) + std::string(512, '\0'));
    const TRun result = run("--tsv '" + padded + "'");
    EXPECT_EQ(result.status, 0) << result.err;
}

// A file of another kind, named in the message by what it is: written from `content` under
// `name`, made by `make` where it takes tools, or the system's file `name` when it starts
// with a slash.
struct TBinaryFile;

class BinaryFile : public ReadingProgram, public testing::WithParamInterface<TBinaryFile> {
public:
    std::string tarArchive() const {
        write("inside.fa", ">x\nACGT\n>y\nACGA\n");
        const std::string tar = path("population.tar");
        EXPECT_EQ(
            std::system(("tar -C '" + dir_.string() + "' -cf '" + tar + "' inside.fa").c_str()), 0);
        return tar;
    }
    std::string gzippedTarArchive() const { return compress(tarArchive(), "gzip -c", ".gz"); }
    std::string xzOfGzip() const {
        const std::string fasta = write("inside.fa", ">x\nACGT\n>y\nACGA\n");
        return compress(compress(fasta, "gzip -c", ".gz"), "xz -c", ".xz");
    }

    // The file of the case, written or made in the test's folder.
    std::string file() const;
};

struct TBinaryFile {
    const char* why; // what the message says the file is
    std::string name;
    std::string content;
    std::string (BinaryFile::*make)() const = nullptr;
};

std::string BinaryFile::file() const {
    const TBinaryFile& c = GetParam();
    if (c.make != nullptr)
        return (this->*c.make)();
    return c.name.starts_with('/') ? c.name : write(c.name, c.content);
}

// Archives, executables, images and documents are no population files: refused by name,
// compressed or not, and read as text only when --format-in says so.
TEST_P(BinaryFile, IsRefusedUnlessAFormatIsGiven) {
    const std::string file = this->file();
    expectRefused("'" + file + "'", file,
                  "not a population file: it is " + std::string(GetParam().why) +
                      " (naming a format, such as --format-in lines or format=\"lines\", reads "
                      "it as text all the same)");
    const TRun asLines = run("--format-in lines --tsv '" + file + "'");
    EXPECT_EQ(asLines.status, 0) << asLines.err;
    EXPECT_EQ(tsvRows(asLines.out).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    ReadingProgram, BinaryFile,
    testing::Values(
        TBinaryFile{"a zip archive", "p.zip", "PK\x03\x04\x14\x00\x00\x00\x08\x00rest\n"},
        TBinaryFile{"an ELF executable", "/bin/true", ""},
        TBinaryFile{"a PNG image", "p.png",
                    std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\n", 17)},
        TBinaryFile{"a JPEG image", "p.jpg", "\xFF\xD8\xFF\xE0\x00\x10JFIF\n"},
        TBinaryFile{"a GIF image", "p.gif", "GIF89a\x01\x00\x01\x00\n"},
        TBinaryFile{"a PDF document", "p.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"},
        TBinaryFile{"UTF-16 text", "p.utf16", std::string("\xFF\xFE>\x00x\x00\n\x00", 8)},
        TBinaryFile{"a tar archive", "", "", &BinaryFile::tarArchive},
        TBinaryFile{"a tar archive inside the gzip compression", "", "",
                    &BinaryFile::gzippedTarArchive},
        TBinaryFile{"gzip-compressed data inside the xz compression", "", "",
                    &BinaryFile::xzOfGzip}),
    support::NamedByWhy());

// Text that merely starts like a signature stays text.
TEST_F(ReadingProgram, TextThatStartsLikeASignatureStaysText) {
    const std::string text = write("text", "MZ ACGT\nBZh91AY\nCRAM\n");
    EXPECT_EQ(run("'" + text + "'").status, 0);
}

// A UTF-8 byte-order mark is no part of the first header or individual; blanks and tabs in
// FASTA sequence lines are no part of the sequence, but in lines they are the individual's.
TEST_F(ReadingProgram, ByteOrderMarksAndBlanks) {
    const std::string bom = "\xEF\xBB\xBF";
    // The five files of this run all hold the same two individuals, ACGTAC and TGCAAC.
    const std::string fasta = write("p.fa", ">x\nACGT\nAC\n>y\nTGCA\nAC\n");
    // Without their blanks and tabs, "AC GT" and "\tA C" are ACGT and AC, which join to ACGTAC as
    // in the plain file.
    const std::string spacedFasta = write("spaced.fa", bom + ">x\nAC GT\n\tA C\n>y\nTG\tCA \nAC\n");
    const std::string bomFastq = write("bom.fq", bom + "@x\nACGTAC\n+\nIIIIII\n@y\nTGCAAC\n+\n"
                                                       "IIIIII\n");
    const std::string lines = write("p.txt", "ACGTAC\nTGCAAC\n");
    // Were the mark's three bytes counted, the first individual would be 9 bytes long instead of
    // 6.
    const std::string bomLines = write("bom.txt", bom + "ACGTAC\nTGCAAC\n");
    const TRun result = run("--tsv --counts '" + fasta + "' '" + spacedFasta + "' '" + bomFastq +
                            "' '" + lines + "' '" + bomLines + "'");
    EXPECT_EQ(result.status, 0) << result.err;
    auto rows = tsvRows(result.out);
    ASSERT_EQ(rows.size(), 5u);
    for (auto& row : rows)
        row.erase("file");
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], rows[0]) << i;

    // In lines, "A C" is three bytes, unlike "AC".
    const std::string blanks = write("blanks.txt", "A C\nA\tC\n");
    const auto blankRows = tsvRows(run("--tsv '" + blanks + "'").out);
    ASSERT_EQ(blankRows.size(), 1u);
    EXPECT_EQ(blankRows[0].at("shortest"), "3");
    // The two individuals differ in 1 of 3 bytes, blank against tab: 1 / (3 * 2 * 2) = 1/12.
    // Comparing text also fixes the number of digits printed.
    EXPECT_EQ(blankRows[0].at("nucleotide_diversity"), "0.08333333333333333");
}

// A file name with a tab, newline, CR or backslash stays one field on one line.
TEST_F(ReadingProgram, FileNamesCannotBreakTheRows) {
    const std::string odd = write("a\tb\nc\rd\\e\x01", "ACGT\nTGCA\n");
    // Each special byte is shown as printable characters: the tab as a backslash and t, byte 0x01
    // as the four characters \x01. The backslash itself is doubled, so a name with a real tab
    // cannot look like one with a backslash followed by t.
    const std::string shown = path("a\\tb\\nc\\rd\\\\e\\x01");
    const TRun tsv = run("--tsv '" + odd + "'");
    EXPECT_EQ(tsv.status, 0) << tsv.err;
    const auto rows = tsvRows(tsv.out);
    ASSERT_EQ(rows.size(), 1u) << tsv.out;
    EXPECT_EQ(rows[0].at("file"), shown);

    const TRun table = run("'" + odd + "'");
    const auto tableLines = split(table.out, '\n');
    ASSERT_EQ(tableLines.size(), 2u) << table.out;
    EXPECT_TRUE(tableLines[1].starts_with(shown + "  ")) << table.out;

    // This file is never created. Error messages need the same escapes, or the newline would split
    // the single line that expectRefused requires.
    const std::string missing = path("gone\tfile\n");
    expectRefused("'" + missing + "'", path("gone\\tfile\\n"),
                  "cannot open: No such file or directory");
}

} // namespace
