// parvex-measure --plot run end to end with no display: the picture shows the rows the table
// shows, and it is written as the tool writes every output file.

#include "PictureReading.h"
#include "program_run.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using picture_reading::areasOfColour;
using picture_reading::parseSvg;
using program_run::readFile;
using program_run::TRun;

// The first series' colour, that of a plot against files.
constexpr std::uint32_t MARKER_COLOUR = 0x0072B2;

const std::vector<std::string> MEASURES = {"substring_diversity", "nucleotide_diversity",
                                           "nucleotide_diversity_per_pair"};

class MeasurePlot : public program_run::MeasureProgram {
protected:
    // Runs the program in the test's directory, with no display to draw on.
    TRun run(const std::string& arguments) const {
        return MeasureProgram::run(
            arguments, "/dev/null",
            "cd '" + dir_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ");
    }

    // Five generations; the third has individuals of different lengths, so that its
    // nucleotide values are not defined.
    std::string writeGenerations() const {
        write("gen_1.txt", "ACGT\nACGA\nTGCA\n");
        write("gen_2.txt", "ACGT\nACGT\nACGT\n");
        write("gen_3.txt", "AC\nACGA\nTGCA\n");
        write("gen_4.txt", "AAAA\nCCCC\nGGGG\n");
        write("gen_5.txt", "AAAA\nAAAC\nAACC\nACCC\n");
        return "gen_1.txt gen_2.txt gen_3.txt gen_4.txt gen_5.txt";
    }
};

// The defined values of the measures over the TSV's rows.
std::size_t definedValues(const std::string& tsv) {
    std::size_t defined = 0;
    for (const auto& row : program_run::tsvRows(tsv))
        for (const std::string& measure : MEASURES)
            defined += row.count(measure) == 1 && row.at(measure) != "NA" ? 1 : 0;
    return defined;
}

TEST_F(MeasurePlot, PictureShowsEveryDefinedValueOfTheRows) {
    const std::string files = writeGenerations();
    const TRun table = run("--tsv --pi --plot run.png " + files);
    ASSERT_EQ(table.status, 0) << table.err;
    // Qt says nothing of the missing display.
    EXPECT_EQ(table.err, "");
    EXPECT_EQ(definedValues(table.out), 13u) << table.out;
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(path("run.png")), "PNG"));
    EXPECT_EQ(areasOfColour(png, MARKER_COLOUR), definedValues(table.out));

    const TRun svgRun = run("--pi --plot run.svg " + files);
    ASSERT_EQ(svgRun.status, 0) << svgRun.err;
    const picture_reading::TSvg svg = parseSvg(readFile(path("run.svg")));
    EXPECT_EQ(svg.circles.size(), definedValues(table.out));
    EXPECT_EQ(svg.viewBox, QStringLiteral("0 0 %1 %2").arg(png.width()).arg(png.height()));
    for (const char* text :
         {"gen_1.txt", "gen_5.txt", "substring diversity", "nucleotide diversity", "pi (per pair)"})
        EXPECT_NE(std::find(svg.texts.begin(), svg.texts.end(), QString(text)), svg.texts.end())
            << text;
    EXPECT_EQ(entries(), (std::vector<std::string>{"gen_1.txt", "gen_2.txt", "gen_3.txt",
                                                   "gen_4.txt", "gen_5.txt", "run.png", "run.svg"}))
        << "no temporary file is left behind";
}

// Rows of windows: one series per file, each value at its window's middle column.
TEST_F(MeasurePlot, WindowsAreDrawnAgainstTheirMiddleColumn) {
    std::string first;
    std::string second;
    for (int individual = 0; individual < 5; ++individual) {
        for (int column = 0; column < 95; ++column) {
            first += "ACGT"[(column * individual / 7 + column) % 4];
            second += "ACGT"[(column % (individual + 2)) % 4];
        }
        first += '\n';
        second += '\n';
    }
    write("a.txt", first);
    write("b.txt", second);
    const TRun windows = run("--tsv --pi --window 20 --step 10 --plot w.svg a.txt b.txt");
    ASSERT_EQ(windows.status, 0) << windows.err;
    const picture_reading::TSvg svg = parseSvg(readFile(path("w.svg")));
    const std::vector<std::map<std::string, std::string>> rows = program_run::tsvRows(windows.out);
    const std::vector<QString> colours = {"#0072b2", "#d55e00"};
    for (std::size_t file = 0; file < 2; ++file) {
        const std::string name = file == 0 ? "a.txt" : "b.txt";
        std::vector<double> middles;
        std::size_t defined = 0;
        for (const auto& row : rows)
            if (row.at("file") == name) {
                middles.push_back(
                    (std::stod(row.at("window_start")) + std::stod(row.at("window_end"))) / 2);
                for (const std::string& measure : MEASURES)
                    defined += row.at(measure) != "NA" ? 1 : 0;
            }
        ASSERT_GE(middles.size(), 9u) << name;
        std::vector<picture_reading::TCircle> markers;
        for (const auto& circle : svg.circles)
            if (circle.fill == colours[file])
                markers.push_back(circle);
        // The legend's marker, then the windows' in each panel.
        ASSERT_EQ(markers.size(), 1 + defined) << name;
        const double perColumn =
            (markers[middles.size()].cx - markers[1].cx) / (middles.back() - middles.front());
        EXPECT_GT(perColumn, 0);
        for (std::size_t i = 0; i < middles.size(); ++i)
            EXPECT_NEAR(markers[1 + i].cx - markers[1].cx, (middles[i] - middles[0]) * perColumn,
                        0.01)
                << name << ", window " << i;
    }
    EXPECT_NE(std::find(svg.texts.begin(), svg.texts.end(), QString("b.txt")), svg.texts.end());
}

// A file the user already has is replaced whole: its permissions stay, and a symbolic link
// stays a link to the file that now holds the picture.
TEST_F(MeasurePlot, ReplacesAFileKeepingItsModeAndLinks) {
    const std::string files = writeGenerations();
    write("run.png", "an older picture");
    ASSERT_EQ(chmod(path("run.png").c_str(), 0640), 0);
    write("target.svg", "an older picture");
    fs::create_symlink("target.svg", path("link.svg"));
    ASSERT_EQ(run("--plot run.png " + files).status, 0);
    ASSERT_EQ(run("--plot link.svg " + files).status, 0);
    EXPECT_TRUE(QImage(QString::fromStdString(path("run.png"))).width() > 0);
    EXPECT_EQ(fs::status(path("run.png")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(path("link.svg")));
    EXPECT_FALSE(parseSvg(readFile(path("target.svg"))).circles.empty());
}

// A pipe is written in place, and its name need not say the format.
TEST_F(MeasurePlot, WritesIntoAPipe) {
    const std::string files = writeGenerations();
    ASSERT_EQ(mkfifo(path("picture").c_str(), 0600), 0);
    auto received = std::async(std::launch::async, [&] { return readFile(path("picture")); });
    const TRun piped = run("--plot picture --plot-format SVG " + files);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(parseSvg(received.get()).circles.size(), 9u);
}

struct TRefusal {
    const char* name;
    std::string arguments;
    std::string message;
    bool tableWritten;
};

TEST_F(MeasurePlot, RefusalsSayWhyAndWriteNoPicture) {
    const std::string files = writeGenerations();
    const std::vector<TRefusal> refusals = {
        {"a name that says no format", "--plot run.jpg " + files,
         "parvex-measure: --plot run.jpg: name a .svg or .png file, or give --plot-format "
         "svg|png\n",
         false},
        {"a directory that does not exist", "--plot missing/run.png " + files,
         "parvex-measure: cannot write missing/run.png: No such file or directory\n", true},
        {"a full disk", "--plot /dev/full --plot-format png " + files,
         "parvex-measure: cannot write /dev/full: No space left on device\n", true},
        {"a directory", "--plot . --plot-format png " + files,
         "parvex-measure: cannot write .: Is a directory\n", true},
        {"no row to draw", "--plot run.svg no-such-file.txt",
         "parvex-measure: no-such-file.txt: cannot open: No such file or directory\n"
         "parvex-measure: no picture written to run.svg: no file gave a row\n",
         false},
    };
    for (const TRefusal& refusal : refusals) {
        const TRun refused = run(refusal.arguments);
        EXPECT_EQ(refused.status, 2) << refusal.name;
        EXPECT_EQ(refused.err, refusal.message) << refusal.name;
        EXPECT_EQ(refused.out.empty(), !refusal.tableWritten) << refusal.name;
        EXPECT_EQ(entries().size(), 5u) << refusal.name << ": nothing written beside the inputs";
    }
    EXPECT_EQ(run("--plot-format png " + files).status, 2) << "--plot-format needs --plot";
}

} // namespace
