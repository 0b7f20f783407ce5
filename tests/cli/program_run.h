#pragma once

// Runs the real parvex-measure as a user does, on files a test writes into a directory of its
// own, and reads back what the program printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace program_run {

namespace fs = std::filesystem;

struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

class MeasureProgram : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name holds a slash: one folder all the same.
        std::string name = test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::path(testing::TempDir()) /
               ("parvex-measure-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // A test may have taken away the write permission to check how the program fails.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
        fs::remove(outputPath("stdout"));
        fs::remove(outputPath("stderr"));
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

    std::string writeGzip(const std::string& name, const std::string& content) const {
        gzFile file = gzopen(path(name).c_str(), "wb1");
        if (!content.empty())
            gzwrite(file, content.data(), static_cast<unsigned>(content.size()));
        gzclose(file);
        return path(name);
    }

    // Runs the program with `arguments` (already quoted for the shell), reading standard input
    // from the file `input` when it is given.
    TRun run(const std::string& arguments, const std::string& input = "/dev/null",
             const std::string& prefix = "") const {
        const std::string command = prefix + "'" PARVEX_MEASURE "' " + arguments + " <'" + input +
                                    "' >'" + outputPath("stdout") + "' 2>'" + outputPath("stderr") +
                                    "'";
        const int status = std::system(command.c_str());
        TRun result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(outputPath("stdout"));
        result.err = readFile(outputPath("stderr"));
        return result;
    }

    // The names in the test's directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;

private:
    // Where a run's standard output and error go: beside the test's directory, so that they
    // are not among the files the program leaves in it.
    std::string outputPath(const std::string& stream) const { return dir_.string() + "." + stream; }
};

// The TSV rows as maps from column name to field.
inline std::vector<std::map<std::string, std::string>> tsvRows(const std::string& out) {
    const std::vector<std::string> tableLines = split(out, '\n');
    std::vector<std::map<std::string, std::string>> rows;
    if (tableLines.empty())
        return rows;
    const std::vector<std::string> header = split(tableLines[0], '\t');
    for (std::size_t i = 1; i < tableLines.size(); ++i) {
        const std::vector<std::string> fields = split(tableLines[i], '\t');
        EXPECT_EQ(fields.size(), header.size()) << tableLines[i];
        std::map<std::string, std::string>& row = rows.emplace_back();
        for (std::size_t j = 0; j < std::min(fields.size(), header.size()); ++j)
            row[header[j]] = fields[j];
    }
    return rows;
}

} // namespace program_run
