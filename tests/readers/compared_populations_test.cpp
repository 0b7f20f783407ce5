// Files read as populations to compare: gene tokens numbered across all the files, and the file
// that gives no population named.

#include "readers/ComparedPopulations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using readers::TPopulationFile;

// Keeps the paths of the files a test writes and removes them when it ends, whether it passed or
// failed.
class ComparedFiles : public testing::Test {
protected:
    // Writes each text to a file of its own; returns their paths.
    std::vector<std::string> write(const std::vector<std::string>& texts) {
        std::vector<std::string> paths;
        for (const std::string& text : texts) {
            // The process id keeps test processes running side by side apart. The count of files
            // written so far keeps names distinct within a test, even over several calls.
            const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                               ("parvex-compared-" + std::to_string(::getpid()) +
                                                "-" + std::to_string(paths_.size()) + ".txt");
            // The unnamed stream closes at the end of the statement, so the text is on disk before
            // a reader opens it. Binary mode keeps line ends as given.
            std::ofstream(path, std::ios::binary) << text;
            paths_.push_back(path);
            paths.push_back(path.string());
        }
        return paths;
    }
    void TearDown() override {
        for (const auto& path : paths_)
            std::filesystem::remove(path);
    }

    static readers::TReadOptions tokens() {
        readers::TReadOptions options;
        options.format = readers::TInputFormat::Tokens;
        options.keepNames = true;
        return options;
    }

private:
    std::vector<std::filesystem::path> paths_;
};

// Tokens are numbered as they first appear over both files: 3, 17 and 42 become 0, 1 and 2 in the
// first, and 5 becomes 3 in the second.
TEST_F(ComparedFiles, OneTokenIsOneSymbolInEveryFile) {
    // The second text opens with a UTF-8 byte order mark, which must not stick to the token 42.
    // Its literal is split because a hex escape takes in every hex digit after it, and would
    // swallow the 42.
    const std::vector<TPopulationFile> islands =
        readers::readComparedPopulations(write({"3 17 42\n17 3 42\n", "\xEF\xBB\xBF"
                                                                      "42 17 3\n\n5,5,5"}),
                                         tokens());
    ASSERT_EQ(islands.size(), 2U);
    EXPECT_EQ(islands[0].individuals, (diversity::Population{{0, 1, 2}, {1, 0, 2}}));
    EXPECT_EQ(islands[1].individuals, (diversity::Population{{2, 1, 0}, {3, 3, 3}}))
        << "read alone, 42 17 3 would be 0 1 2";
    EXPECT_EQ(islands[1].names, (std::vector<std::string>{"1", "3"})) << "each file's own lines";
}

// The files hold tokens 0 to 199 and 100 to 299. Either would fit in the 256 values of a byte, but
// the 300 together do not, so both files must move to wide symbols, not just the one that passes
// the limit.
TEST_F(ComparedFiles, ManyTokensAreSymbolsInEveryFile) {
    std::string first;
    std::string second;
    for (int gene = 0; gene < 200; ++gene)
        first += std::to_string(gene) + " ";
    for (int gene = 100; gene < 300; ++gene)
        second += std::to_string(gene) + " ";
    const std::vector<TPopulationFile> islands =
        readers::readComparedPopulations(write({first, second}), tokens());
    ASSERT_EQ(islands[0].symbols.size(), 1U) << "300 tokens in all, each file 200";
    ASSERT_EQ(islands[1].symbols.size(), 1U);
    EXPECT_TRUE(islands[0].individuals.empty() && islands[1].individuals.empty());
    // Token 100 is the first of the second file and stands at index 100 in the first.
    EXPECT_EQ(islands[1].symbols[0][0], islands[0].symbols[0][100]) << "the token 100 in both";
}

// Files read as gene tokens (symbols) or by their format (bytes).
class ComparedFilesReadAs : public ComparedFiles, public testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(ComparedFiles, ComparedFilesReadAs, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Tokens" : "TheirFormat";
                         });

TEST_P(ComparedFilesReadAs, NameTheFileThatGivesNoPopulation) {
    const readers::TReadOptions options = GetParam() ? tokens() : readers::TReadOptions{};
    // The blank file is in the middle, so the error must carry its path and not simply the first
    // or last one.
    const std::vector<std::string> paths = write({"AC\n", " \n\n", "AG\n"});
    try {
        (void)readers::readComparedPopulations(paths, options);
        ADD_FAILURE() << "an empty file accepted";
    } catch (const readers::TComparedFileError& error) {
        EXPECT_EQ(error.path(), paths[1]);
        EXPECT_STREQ(error.what(), "no individuals");
    }
}

// FASTA and plain rows are mixed in one call with default options, and letters keep their byte
// values instead of being numbered.
TEST_F(ComparedFiles, OtherFormatsAreReadFileByFile) {
    const std::vector<TPopulationFile> populations =
        readers::readComparedPopulations(write({">a\nAC\n>b\nAG\n", "TT\nTA\n"}), {});
    EXPECT_EQ(populations[0].individuals, (diversity::Population{{'A', 'C'}, {'A', 'G'}}));
    EXPECT_EQ(populations[1].individuals, (diversity::Population{{'T', 'T'}, {'T', 'A'}}));
}

} // namespace
