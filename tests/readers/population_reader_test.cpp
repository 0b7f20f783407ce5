// Random populations written in every line format and every compression, with lines longer
// than the readers' buffers, every kind of line end and several compressed streams one after
// the other, read back exactly as they were written; and a small file of every format read the
// same with every line end.

#include "readers/PopulationReader.h"

#include <gtest/gtest.h>

#include <bzlib.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <lzma.h>
#include <random>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace {

using diversity::Population;

// Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own. The
// bound is asked for after the set-up because it depends on those settings; with that much room a
// single deflate call with Z_FINISH completes the stream.
std::string gzip(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    // The cast is there because zlib may declare its input pointer without const; deflate does not
    // write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The room of the input plus one percent plus 600 bytes is what libbzip2 asks for to be sure that
// the output fits. `size` goes in as the capacity and comes back as the length written.
std::string bzip2(const std::string& data) {
    std::string out(data.size() + data.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                       static_cast<unsigned>(data.size()), 1, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}

std::string xz(const std::string& data) {
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    // This is the write position in `out`: it has to start at 0, and the encoder moves it on to
    // the end of the stream, which makes it the final length.
    std::size_t size = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(
                  0, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                  data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()),
              LZMA_OK);
    out.resize(size);
    return out;
}

std::string zstd(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 1);
    // ZSTD_compress returns a length or an error code in the same type, and ZSTD_isError tells
    // them apart.
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

std::string text(const diversity::Individual& individual) {
    return {individual.begin(), individual.end()};
}

// Writes `population` in one format, its lines wrapped at `width` (0: not at all) and ended by
// `newline`.
std::string fasta(const Population& population, std::size_t width, const std::string& newline) {
    std::string out;
    for (std::size_t i = 0; i < population.size(); ++i) {
        out += ">r" + std::to_string(i) + " comment" + newline;
        const std::string sequence = text(population[i]);
        // One more than the length makes a single pass of the loop take the whole sequence. With a
        // width of 2, ACGTA gives AC, GT and A, as substr stops at the end by itself.
        const std::size_t step = width == 0 ? sequence.size() + 1 : width;
        for (std::size_t at = 0; at < sequence.size(); at += step)
            out += sequence.substr(at, step) + newline;
    }
    return out;
}

std::string fastq(const Population& population, std::size_t width, const std::string& newline) {
    std::string out;
    for (std::size_t i = 0; i < population.size(); ++i) {
        const std::string sequence = text(population[i]);
        // The sequence stays on one line whatever the width, while the quality below is wrapped. A
        // reader therefore can't count on four lines a record and has to go on until there are as
        // many quality characters as bases.
        out += "@r" + std::to_string(i) + newline + sequence + newline + "+" + newline;
        const std::string quality(sequence.size(), 'F');
        const std::size_t step = width == 0 ? quality.size() + 1 : width;
        for (std::size_t at = 0; at < quality.size(); at += step)
            out += quality.substr(at, step) + newline;
        // The loop writes nothing for an empty quality, so its line end is added here to keep the
        // record's fourth line.
        if (quality.empty())
            out += newline;
    }
    return out;
}

// The width is left unnamed because each line is an individual here, and wrapping would turn one
// into several. The parameter stays so that the function fits TWrite.
std::string lines(const Population& population, std::size_t, const std::string& newline) {
    std::string out;
    for (const auto& individual : population)
        out += text(individual) + newline;
    return out;
}

using TCompress = std::string (*)(const std::string&);
using TWrite = std::string (*)(const Population&, std::size_t, const std::string&);

std::string plain(const std::string& data) {
    return data;
}

struct TCompressionCase {
    const char* name;
    TCompress compress;
};
// The LineEnds tests pick from this table by index (0, 1 and 4: plain, gzip and zstd), so
// reordering it changes what they cover.
const TCompressionCase COMPRESSIONS[] = {
    {"plain", plain}, {"gzip", gzip}, {"bzip2", bzip2}, {"xz", xz}, {"zstd", zstd}};

struct TLineFormatCase {
    const char* name;
    TWrite write;
};
// The name "lines" is also compared in ReadsBackAsWritten, where it decides which name the first
// individual should have.
const TLineFormatCase LINE_FORMATS[] = {{"fasta", fasta}, {"fastq", fastq}, {"lines", lines}};

// The line ends files come with: Unix, DOS, old Mac, and all three mixed in one file.
const char* const LINE_ENDS[] = {"LF", "CRLF", "CR", "mixed"};

// `text`, written with LF line ends, with each LF replaced as `lineEnd` names; "mixed" picks
// one of the three at random for every line, but no CR before an empty line, with which it
// would make one CR LF.
std::string withLineEnds(const std::string& text, const std::string& lineEnd,
                         std::mt19937& random) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n') {
            out += text[at];
            continue;
        }
        // Looks at the text before replacement: in "A\n\nB" the first LF has an empty line after
        // it and the second has not.
        const bool emptyLineNext = at + 1 < text.size() && text[at + 1] == '\n';
        // The draw depends on the order of LINE_ENDS: a remainder of 2 leaves LF and CRLF, a
        // remainder of 3 adds CR, and "mixed" at index 3 is never drawn.
        const std::string kind =
            lineEnd != "mixed" ? lineEnd : LINE_ENDS[random() % (emptyLineNext ? 2 : 3)];
        out += kind == "LF" ? "\n" : kind == "CRLF" ? "\r\n" : "\r";
    }
    return out;
}

// A file in the test's temporary directory, removed at the end of the test.
class TTemporaryFile {
public:
    TTemporaryFile()
        : path_(std::filesystem::path(testing::TempDir()) /
                ("parvex-readers-" + std::to_string(getpid()))) {}
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~TTemporaryFile() { std::filesystem::remove(path_); }
    // Each call replaces what the file held, so a test has to finish reading one content before it
    // writes the next.
    std::string write(const std::string& content) const {
        std::ofstream(path_, std::ios::binary) << content;
        return path_.string();
    }

private:
    std::filesystem::path path_;
};

class RandomPopulation
    : public testing::TestWithParam<std::tuple<TLineFormatCase, TCompressionCase, const char*>> {};

TEST_P(RandomPopulation, ReadsBackAsWritten) {
    const auto& [format, compression, lineEnd] = GetParam();
    const TTemporaryFile file;
    // A fixed seed, with plain remainders instead of the library's distributions, draws the same
    // populations in every run, so the round number in a failure message is enough to find the
    // case again.
    std::mt19937 random(15);
    for (int round = 0; round < 4; ++round) {
        Population population(1 + random() % 20);
        for (auto& individual : population) {
            // Mostly short, sometimes longer than every buffer on the way.
            individual.resize(random() % 4 == 0 ? random() % 200'000 : 1 + random() % 300);
            for (auto& byte : individual)
                byte = static_cast<std::uint8_t>("ACGT"[random() % 4]);
            // The long branch above can draw a length of 0. One base keeps the individual from
            // being just an empty line in the "lines" format.
            if (individual.empty())
                individual.push_back('A');
        }
        // Rounds 0 and 3 are unwrapped, rounds 1 and 2 wrapped at 1 to 80 characters. Rounds 1 and
        // 3 also lose their last line end below, so both shapes are read without it.
        const std::size_t width = round % 3 == 0 ? 0 : 1 + random() % 80;
        // The writer is given LF whatever the case asks for, because withLineEnds looks for LF to
        // replace and needs the finished text to see where an empty line follows.
        std::string content = withLineEnds(format.write(population, width, "\n"), lineEnd, random);
        // A last line without its line end counts all the same.
        if (round % 2 == 1)
            content.resize(content.find_last_not_of("\r\n") + 1);
        // Two streams, as parallel compressors write them, cut anywhere, even inside a CR LF.
        const std::size_t half = random() % (content.size() + 1);
        readers::TReadOptions options;
        options.keepNames = true;
        const auto read =
            readers::readPopulation(file.write(compression.compress(content.substr(0, half)) +
                                               compression.compress(content.substr(half))),
                                    options);
        const std::string round_ = "round " + std::to_string(round);
        ASSERT_EQ(read.individuals, population) << round_;
        // Has to stop the test on a mismatch, since the next line reads the first name. The
        // expected r0 also shows that a FASTA name ends at the blank before "comment", while plain
        // lines are named by their line number.
        ASSERT_EQ(read.names.size(), population.size()) << round_;
        EXPECT_EQ(read.names[0], std::string(format.name) == "lines" ? "1" : "r0") << round_;
    }
}

// Three formats, five compressions and four line ends make 60 tests, named like fasta_gzip_CRLF.
// GoogleTest takes letters, digits and underscores in such names, which the `name` fields have to
// keep to.
INSTANTIATE_TEST_SUITE_P(EveryLineFormat, RandomPopulation,
                         testing::Combine(testing::ValuesIn(LINE_FORMATS),
                                          testing::ValuesIn(COMPRESSIONS),
                                          testing::ValuesIn(LINE_ENDS)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name + "_" + std::get<2>(info.param);
                         });

// One small file of every format, with LF line ends: what every other line end must read as.
struct TFormatSample {
    const char* name;
    // Guess leaves the format to be found from the content; the gene tokens are the one sample
    // that states its format.
    readers::TInputFormat format;
    const char* text;
};
// The samples put line ends where they could matter: empty lines between blocks, a line of blanks,
// a FASTQ record with both sequence and quality wrapped, and a NEXUS comment that runs over two
// lines.
const TFormatSample SAMPLES[] = {
    {"fasta", readers::TInputFormat::Guess, ">a one\nAC GT\nTT\n\n>b\nACGA\nTA\n"},
    {"fastq", readers::TInputFormat::Guess, "@a\nACGT\n+\nFFFF\n@b\nAC\nGA\n+b\nFF\nFF\n"},
    {"lines", readers::TInputFormat::Guess, "ACGT\n  \nAC GA\n"},
    {"tokens", readers::TInputFormat::Tokens, "3 17 42\n\n12,0, 7\n"},
    {"phylip_sequential", readers::TInputFormat::Guess, " 2 8\na ACGT\nTTGA\nb ACGA\nTTGA\n"},
    {"phylip_interleaved", readers::TInputFormat::Guess, "2 8\na ACGT\nb ACGA\n\nTTGA\nTTGC\n"},
    {"clustal", readers::TInputFormat::Guess,
     "CLUSTAL W (1.83) multiple sequence alignment\n\na ACGT 4\nb ACGA 4\n     *** \n\n"
     "a TT 6\nb TC 6\n"},
    {"stockholm", readers::TInputFormat::Guess,
     "# STOCKHOLM 1.0\n#=GF ID x\na ACGT\nb ACGA\n\na TT\nb TC\n//\n"},
    {"nexus", readers::TInputFormat::Guess,
     "#NEXUS\nBEGIN DATA; [a comment\nover lines]\nDIMENSIONS NTAX=2 NCHAR=6;\n"
     "FORMAT DATATYPE=DNA INTERLEAVE;\nMATRIX\na ACGT\nb ACGA\n\na TT\nb TC\n;\nEND;\n"},
};

class LineEnds
    : public testing::TestWithParam<std::tuple<TFormatSample, TCompressionCase, const char*>> {};

TEST_P(LineEnds, ReadAsTheSameFileWithLf) {
    const auto& [sample, compression, lineEnd] = GetParam();
    const TTemporaryFile file;
    readers::TReadOptions options;
    options.format = sample.format;
    options.keepNames = true;
    // Read before the loop, whose writes go to the same path. The expectation comes from the
    // reader itself, so this test shows that line ends make no difference, not that the sample is
    // read correctly.
    const auto expected = readers::readPopulation(file.write(sample.text), options);
    std::mt19937 random(7);
    // The rounds differ for "mixed" alone, which draws anew each time; CRLF and CR give the same
    // content in all three.
    for (int round = 0; round < 3; ++round) {
        const std::string content = withLineEnds(sample.text, lineEnd, random);
        const auto read =
            readers::readPopulation(file.write(compression.compress(content)), options);
        EXPECT_EQ(read.individuals, expected.individuals) << readers::escapedOnOneLine(content);
        // Compared next to `individuals` because a population is held either as bytes or as wide
        // symbols.
        EXPECT_EQ(read.symbols, expected.symbols) << readers::escapedOnOneLine(content);
        EXPECT_EQ(read.names, expected.names) << readers::escapedOnOneLine(content);
    }
}

// LF is left out because it is what the others are compared with.
INSTANTIATE_TEST_SUITE_P(EveryFormat, LineEnds,
                         testing::Combine(testing::ValuesIn(SAMPLES),
                                          testing::Values(COMPRESSIONS[0], COMPRESSIONS[1],
                                                          COMPRESSIONS[4]),
                                          testing::Values("CRLF", "CR", "mixed")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name + "_" + std::get<2>(info.param);
                         });

} // namespace
