#pragma once

// Running the real parvex-measure from a test, in a directory of the test's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace measure_run {

struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh directory for each test, removed after it.
class TMeasureRunTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        for (char& c : name)
            if (c == '/')
                c = '-';
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("parvex-measure-" + name + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

    // Runs the program with `arguments` (already quoted for the shell) in the test's
    // directory, with standard input from /dev/null and no display.
    TRun run(const std::string& arguments) const {
        const std::string command = "cd '" + dir_.string() + "' && env -u DISPLAY -u " +
                                    "WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" PARVEX_MEASURE "' " +
                                    arguments + " </dev/null >'" + path("stdout") + "' 2>'" +
                                    path("stderr") + "'";
        const int status = std::system(command.c_str());
        TRun result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(path("stdout"));
        result.err = readFile(path("stderr"));
        return result;
    }

    std::filesystem::path dir_;
};

} // namespace measure_run
