// Runs the real parvex-measure --matrix and checks where its matrix ends up: a file replaced
// only by a complete matrix, whatever interrupts or fails; standard output, devices and pipes
// written in place; the formats a user reads it in.

#include "program_run.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace program_run;
using support::PrintTo;

// Random DNA as FASTA, records r1, r2, ...
std::string randomFasta(std::size_t individuals, std::size_t length) {
    // Seeded anew in each call, so the same sizes give the same text.
    std::mt19937 random(7);
    std::string fasta;
    for (std::size_t i = 0; i < individuals; ++i) {
        fasta += ">r" + std::to_string(i + 1) + "\n";
        for (std::size_t k = 0; k < length; ++k)
            fasta += "ACGT"[random() % 4];
        fasta += '\n';
    }
    return fasta;
}

using MatrixOutput = program_run::MeasureProgram;

// Two headers have a second word, which must not appear in the matrix: its labels are a, b and c.
const char* const SMALL_FASTA = ">a x\nACGT\n>b\nACGA\n>c d\nTTTT\n";

class MatrixInterrupted : public MatrixOutput, public testing::WithParamInterface<int> {};

// Starts the program on a matrix that takes seconds, waits until its temporary file appears,
// sends the signal and checks that the program ended by it and left nothing behind.
TEST_P(MatrixInterrupted, LeavesTheEarlierFileAndNoTemporary) {
    const int signal = GetParam();
    const std::string input = write("big.fa", randomFasta(4'000, 300));
    const std::string matrix = write("m.csv", "OLD\n");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execl(PARVEX_MEASURE, PARVEX_MEASURE, "--matrix", matrix.c_str(), "--distance", "substring",
              "--threads", "2", input.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool temporarySeen = false;
    while (!temporarySeen && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : entries())
            temporarySeen = temporarySeen || name.starts_with(".m.csv.");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(temporarySeen);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    // Ended by the signal itself, so that a shell reports 130 or 143 and stops a script.
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(readFile(matrix), "OLD\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"big.fa", "m.csv"}));
}

INSTANTIATE_TEST_SUITE_P(MatrixOutput, MatrixInterrupted, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// A matrix that cannot be written: the run's arguments and shell prefix, the message after
// "parvex-measure: ", and the earlier file that must be left as it was, if any.
struct TWriteFailure {
    std::string arguments;
    std::string prefix;
    std::string message;
    std::string kept;
};

struct TWriteErrorCase;

class MatrixWriteError : public MatrixOutput, public testing::WithParamInterface<TWriteErrorCase> {
protected:
    void TearDown() override {
        // The locked folder, given back its permissions so that the test's folder goes.
        if (fs::exists(path("locked")))
            fs::permissions(path("locked"), fs::perms::owner_all, fs::perm_options::add);
        MatrixOutput::TearDown();
    }

public:
    // Each writes the files its case needs and says how the run fails.
    TWriteFailure fullDisk() const {
        const std::string input = write("p.fa", SMALL_FASTA);
        return {"--matrix /dev/full '" + input + "'", "",
                input + ": cannot write /dev/full: No space left on device", ""};
    }
    TWriteFailure directory() const {
        const std::string input = write("p.fa", SMALL_FASTA);
        fs::create_directory(path("directory"));
        return {"--matrix '" + path("directory") + "' '" + input + "'", "",
                input + ": cannot write " + path("directory") + ": Is a directory", ""};
    }
    TWriteFailure fileSizeLimitHalfway() const {
        const std::string large = write("large.fa", randomFasta(300, 10));
        const std::string earlier = write("m.csv", "OLD\n");
        return {"--matrix '" + earlier + "' '" + large + "'", "trap '' XFSZ; ulimit -f 16; ",
                large + ": cannot write " + earlier + ": File too large", earlier};
    }
    TWriteFailure lockedDirectory() const {
        const std::string input = write("p.fa", SMALL_FASTA);
        fs::create_directory(path("locked"));
        const std::string locked = write("locked/m.csv", "OLD\n");
        fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        return {"--matrix '" + locked + "' '" + input + "'", "",
                input + ": cannot write " + locked + ": Permission denied", locked};
    }
};

struct TWriteErrorCase {
    const char* why;
    TWriteFailure (MatrixWriteError::*prepare)() const;
    // Permissions do not hold for the superuser.
    bool needsPermissions = false;
};

TEST_P(MatrixWriteError, SaysWhyAndKeepsTheEarlierFile) {
    if (GetParam().needsPermissions && geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for the superuser";
    const TWriteFailure failure = (this->*GetParam().prepare)();
    const std::vector<std::string> before = entries();
    const TRun result = run(failure.arguments, "/dev/null", failure.prefix);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "parvex-measure: " + failure.message + "\n");
    EXPECT_EQ(result.out, "") << "no result row without its matrix";
    if (!failure.kept.empty()) {
        EXPECT_EQ(readFile(failure.kept), "OLD\n");
    }
    EXPECT_EQ(entries(), before) << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    MatrixOutput, MatrixWriteError,
    testing::Values(TWriteErrorCase{"a full disk", &MatrixWriteError::fullDisk},
                    TWriteErrorCase{"a directory", &MatrixWriteError::directory},
                    TWriteErrorCase{"a file size limit reached halfway",
                                    &MatrixWriteError::fileSizeLimitHalfway},
                    TWriteErrorCase{"a directory without write permission",
                                    &MatrixWriteError::lockedDirectory, true}),
    support::NamedByWhy());

TEST_F(MatrixOutput, AFileIsReplacedWithItsModeAndThroughItsLink) {
    const std::string input = write("p.fa", SMALL_FASTA);
    const std::string real = write("real.csv", "OLD\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link's target is relative, so it is looked up in the link's own directory and not where
    // the program runs.
    fs::create_symlink("real.csv", path("m.csv"));
    const TRun result = run("--matrix '" + path("m.csv") + "' '" + input + "'");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(path("m.csv")));
    // ACGT and ACGA differ at one site, ACGT and TTTT at three, ACGA and TTTT at all four.
    EXPECT_EQ(readFile(real), ",a,b,c\na,0,1,3\nb,1,0,4\nc,3,4,0\n");
    // A new file renamed over the old one would get default permissions, so the program has to
    // carry the mode over.
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), (std::vector<std::string>{"m.csv", "p.fa", "real.csv"}));
}

TEST_F(MatrixOutput, StandardOutputDevicesAndPipesAreWrittenInPlace) {
    const std::string input = write("p.fa", SMALL_FASTA);
    const std::string csv = ",a,b,c\na,0,1,3\nb,1,0,4\nc,3,4,0\n";

    // With the matrix on standard output, by any of its names, the result row goes to
    // standard error.
    for (const std::string stdoutName : {"-", "/dev/stdout", "/dev/fd/1"}) {
        const TRun toStdout = run("--tsv --matrix " + stdoutName + " '" + input + "'");
        EXPECT_EQ(toStdout.status, 0) << stdoutName << ": " << toStdout.err;
        EXPECT_EQ(toStdout.out, csv) << stdoutName;
        EXPECT_TRUE(toStdout.err.starts_with("file\tindividuals\t")) << toStdout.err;
    }

    // A device is not standard output, so here the row stays on standard output, as the readable
    // table.
    const TRun toNull = run("--matrix /dev/null '" + input + "'");
    EXPECT_EQ(toNull.status, 0) << toNull.err;
    EXPECT_TRUE(toNull.out.starts_with("file ")) << toNull.out;

    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    // Opening a pipe blocks until its other end is opened too, so the reader needs its own thread.
    // Without launch::async the read could be put off until get(), and the run below would wait
    // for ever.
    auto piped = std::async(std::launch::async, [&] { return readFile(path("pipe")); });
    const TRun toFifo = run("--matrix '" + path("pipe") + "' '" + input + "'");
    EXPECT_EQ(toFifo.status, 0) << toFifo.err;
    EXPECT_EQ(piped.get(), csv);
    // Still a pipe: it was written to, not replaced by a file.
    EXPECT_TRUE(fs::is_fifo(path("pipe")));
    EXPECT_EQ(entries(), (std::vector<std::string>{"p.fa", "pipe"}));
}

TEST_F(MatrixOutput, PhylipSquareMatrix) {
    // The names cover a header with a second word, one shorter than ten characters, one longer and
    // one of exactly ten. The last sequence repeats the first, so their distance is 0.
    const std::string input =
        write("p.fa", ">a x\nACGT\n>b\nACGA\n>longer_than_ten\nTTTT\n>exactly10c\nACGT\n");
    const TRun result =
        run("--matrix - --matrix-format phylip --distance substring '" + input + "'");
    EXPECT_EQ(result.status, 0) << result.err;
    // The count, then each name, padded to 10 characters or whole when longer, and its
    // distances.
    EXPECT_EQ(result.out, "4\n"
                          "a          0 0.5384615384615384 0.9230769230769231 0\n"
                          "b          0.5384615384615384 0 1 0.5384615384615384\n"
                          "longer_than_ten 0.9230769230769231 1 0 0.9230769230769231\n"
                          "exactly10c 0 0.5384615384615384 0.9230769230769231 0\n");
}

} // namespace
