// The reader's quick parse of VCF text against htslib's own parse of every record: random files
// of plain and odd lines (every ploidy, phase and missing pattern, indels, symbolic alleles,
// filters, INFO of every kind, damaged genotypes and columns), whole and through regions of
// their index, and the real VCFs Debian's python3-vcf ships, read line by line and read ahead
// on parsing threads, must give the same sites, the same counts of what was skipped and the
// same error.

#include "readers/VcfReader.h"
#include "support/vcf_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <htslib/bgzf.h>
#include <htslib/tbx.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What a reader hands out, written out: each site with the copies of each sample (up to its
// first NO_COPY, the width being only a layout) and its phase, then the counts, then the error.
struct TReading {
    std::vector<std::string> sites;
    std::string end;

    friend bool operator==(const TReading&, const TReading&) = default;
};

using support::writtenSite;

// Reads the file, or its regions one after the other, by htslib's parse alone (fullParse), or
// by the quick one line by line (parsers 0) or read ahead on that many parsing threads.
TReading readAll(const std::string& path, bool fullParse,
                 const std::vector<std::string>& regions = {}, unsigned parsers = 0) {
    TReading reading;
    try {
        reading.end = support::readSites(
            path, fullParse, parsers, regions,
            [&](const readers::TVcfReader& reader, const readers::TVcfSite& site) {
                reading.sites.push_back(writtenSite(reader, site));
            });
    } catch (const readers::TInputError& error) {
        reading.end = std::string("error: ") + error.what();
    }
    return reading;
}

template <class T> const T& pick(std::mt19937& random, const std::vector<T>& choices) {
    return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

bool chance(std::mt19937& random, double p) {
    return std::bernoulli_distribution(p)(random);
}

// A random genotype of a site with `alleles` alleles, of any ploidy, phase and missing pattern;
// once in a while damaged or naming an allele the site lacks.
std::string genotype(std::mt19937& random, int alleles, bool damaged) {
    static const std::vector<std::string> odd = {"0/",   "/0",        "0//1", "a",     "0:5",
                                                 "",     "1234567/0", ".1",   "0/1\r", "0 /1",
                                                 "-1/0", "3/0",       "10/1"};
    if (damaged)
        return pick(random, odd);
    static const std::vector<int> ploidies = {2, 2, 2, 2, 1, 3, 4};
    const int ploidy = pick(random, ploidies);
    if (chance(random, 0.05))
        return ".";
    const char separator = chance(random, 0.5) ? '/' : '|';
    std::string text;
    for (int c = 0; c < ploidy; ++c) {
        if (c > 0)
            text += chance(random, 0.9) ? separator : (separator == '/' ? '|' : '/');
        if (chance(random, 0.05)) {
            text += '.';
            continue;
        }
        if (chance(random, 0.02))
            text += '0'; // a leading zero
        text += std::to_string(std::uniform_int_distribution<int>(0, alleles - 1)(random));
    }
    return text;
}

// One column of a record, plain or once in a while of any kind htslib reads or refuses.
std::string column(std::mt19937& random, const std::vector<std::string>& plain,
                   const std::vector<std::string>& odd) {
    return chance(random, 0.03) ? pick(random, odd) : pick(random, plain);
}

std::string record(std::mt19937& random, std::int64_t position, std::size_t samples) {
    const std::string alt = column(random, {".", ".", ".", "C", "C", "C,T", "T,G,C", "AT", "c"},
                                   {"<DEL>", "*", "C,", "", "G]2:5]", "CT,G"});
    const int alleles =
        alt == "." ? 1 : 1 + static_cast<int>(std::count(alt.begin(), alt.end(), ','));
    std::string line = column(random, {"chr1"}, {"chr2", "chrU", ""});
    const std::vector<std::vector<std::string>> columns = {
        {std::to_string(position)},
        {"0", "x", "7a", "007"},
        {".", "rs7"},
        {"", std::string("r\0s", 3)},
        {"A", "C", "a", "N"},
        {"AT", "", "."},
        {alt},
        {alt},
        {".", "30", "1e3"},
        {"", "x"},
        {"PASS", "."},
        {"q10", "PASS;q10", ""},
        {".", "DP=3", "DP=3;AF=0.5", "X", "END=9", "A.B=1,2", "_x"},
        {"1000G", "DP=;;", "a b", ";", "=1"},
        {"GT"},
        {"GT:DP", "DP", "", "gt"}};
    for (std::size_t c = 0; c < columns.size(); c += 2) {
        line += '\t';
        line += column(random, columns[c], columns[c + 1]);
    }
    std::size_t sampleColumns = samples;
    if (chance(random, 0.01))
        sampleColumns = chance(random, 0.5) ? samples + 1 : samples - 1;
    for (std::size_t s = 0; s < sampleColumns; ++s) {
        line += '\t';
        line += genotype(random, alleles, chance(random, 0.005));
        if (chance(random, 0.005))
            line += ":7";
    }
    return line + "\n";
}

std::string header(std::size_t samples, bool genotypesDeclared, const char* genotypeType) {
    std::string text = "##fileformat=VCFv4.2\n##contig=<ID=chr1,length=1000>\n"
                       "##contig=<ID=chr2>\n"
                       "##INFO=<ID=DP,Number=1,Type=Integer,Description=\"d\">\n"
                       "##INFO=<ID=AF,Number=A,Type=Float,Description=\"f\">\n"
                       "##INFO=<ID=X,Number=0,Type=Flag,Description=\"x\">\n"
                       "##INFO=<ID=END,Number=1,Type=Integer,Description=\"e\">\n"
                       "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"d\">\n"
                       "##FILTER=<ID=q10,Description=\"q\">\n";
    if (genotypesDeclared)
        text +=
            std::string("##FORMAT=<ID=GT,Number=1,Type=") + genotypeType + ",Description=\"g\">\n";
    text += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (std::size_t s = 0; s < samples; ++s) {
        text += "\ts";
        text += std::to_string(s);
    }
    return text + "\n";
}

class VcfQuickParse : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() / ("parvex_vcf_reader_" + std::to_string(getpid()));
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = (directory_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The text bgzip-compressed with its tabix index, or an empty path when tabix refuses it.
    std::string writeIndexed(const std::string& name, const std::string& text) const {
        const std::string path = (directory_ / name).string();
        BGZF* file = bgzf_open(path.c_str(), "w");
        EXPECT_EQ(bgzf_write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        bgzf_close(file);
        return tbx_index_build(path.c_str(), 0, &tbx_conf_vcf) == 0 ? path : std::string();
    }

    fs::path directory_;
};

TEST_F(VcfQuickParse, RandomFilesReadAsHtslibReadsThem) {
    std::mt19937 random(20);
    int quicklyRead = 0;
    for (int file = 0; file < 300; ++file) {
        const std::size_t samples = 1 + random() % 4;
        const bool declared = chance(random, 0.8);
        const char* type = chance(random, 0.9) ? "String" : "Integer";
        std::string text = header(samples, declared, type);
        std::int64_t position = 1;
        for (int line = 0; line < 40; ++line) {
            position += chance(random, 0.1) ? 0 : 1 + random() % 3;
            text += record(random, position, samples);
        }
        const std::string path = write("random.vcf", text);
        const TReading quick = readAll(path, false);
        EXPECT_EQ(quick, readAll(path, true)) << text;
        EXPECT_EQ(readAll(path, false, {}, 1 + file % 3), quick) << text;
        quicklyRead += quick.sites.size() > 5 ? 1 : 0;
    }
    // The files are meant to be mostly read, not mostly refused at their first damaged line.
    EXPECT_GT(quicklyRead, 100);
}

TEST_F(VcfQuickParse, RegionsOfRandomIndexedFilesReadAsHtslibReadsThem) {
    std::mt19937 random(7);
    int compared = 0;
    for (int file = 0; file < 40; ++file) {
        const std::size_t samples = 1 + random() % 4;
        std::string text = header(samples, true, "String");
        std::int64_t position = 1;
        for (int line = 0; line < 60; ++line) {
            position += 1 + random() % 3;
            std::string row = record(random, position, samples);
            // tabix sorts by contig and position: one contig, positions kept as written.
            row.replace(0, row.find('\t'), "chr1");
            const std::size_t pos = row.find('\t') + 1;
            row.replace(pos, row.find('\t', pos) - pos, std::to_string(position));
            text += row;
        }
        const std::string path = writeIndexed("random.vcf.gz", text);
        if (path.empty())
            continue;
        for (const std::vector<std::string>& regions :
             std::vector<std::vector<std::string>>{{"chr1"}, {"chr1:20-80", "chr2", "chr1:5-30"}}) {
            const TReading full = readAll(path, true, regions);
            EXPECT_EQ(readAll(path, false, regions), full) << text;
            EXPECT_EQ(readAll(path, false, regions, 2), full) << text;
            ++compared;
        }
        EXPECT_EQ(readAll(path, false), readAll(path, true)) << text;
        EXPECT_EQ(readAll(path, false, {}, 3), readAll(path, true)) << text;
    }
    EXPECT_GT(compared, 40);
}

TEST_F(VcfQuickParse, RealFilesReadAsHtslibReadsThem) {
    const fs::path examples = "/usr/share/doc/python3-vcf/test";
    if (!fs::is_directory(examples))
        GTEST_SKIP() << "the real VCFs are missing: apt-get install python-pyvcf-examples";
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(examples)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".vcf") && !name.ends_with(".vcf.gz"))
            continue;
        const TReading quick = readAll(entry.path().string(), false);
        EXPECT_EQ(quick, readAll(entry.path().string(), true)) << name;
        EXPECT_EQ(readAll(entry.path().string(), false, {}, 2), quick) << name;
        ++files;
    }
    EXPECT_GT(files, 20);
}

} // namespace
