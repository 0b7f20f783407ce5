// parvex-measure --plot run end to end with no display: the picture shows the rows the table
// shows, and it is written as the tool writes every output file.

#include "PictureReading.h"
#include "program_run.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <gmock/gmock.h>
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
using picture_reading::xTickLabels;
using program_run::readFile;
using program_run::TRun;

// The first series' colour, that of a plot against files.
constexpr std::uint32_t MARKER_COLOUR = 0x0072B2;

// The TSV column names of the three measures, in the order of the panels from top to bottom. The
// last column is there only when a run asks for --pi.
const std::vector<std::string> MEASURES = {"substring_diversity", "nucleotide_diversity",
                                           "nucleotide_diversity_per_pair"};

// Fixture whose run() hides the base class's, so every test here starts the program inside the
// test's own directory. Arguments can then name files without a path, and messages and axis labels
// can be compared with those bare names.
class MeasurePlot : public program_run::MeasureProgram {
protected:
    // Runs the program in the test's directory, with no display to draw on.
    TRun run(const std::string& arguments) const {
        // The second argument is standard input, the third the shell text put before the program.
        // env comes last in that text, so it is env that starts the program. With QT_QPA_PLATFORM
        // unset too, the program has to find a way to draw without a display by itself and gets no
        // help from the caller's environment.
        return MeasureProgram::run(
            arguments, "/dev/null",
            "cd '" + dir_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ");
    }

    // Five generations; the third has individuals of different lengths, so that its
    // nucleotide values are not defined.
    std::string writeGenerations() const {
        // Each line is one individual. Four of the five files have equal lengths, which gives the
        // counts the tests rely on: 5 x 3 - 2 = 13 defined values with --pi, and 5 + 4 = 9 without
        // it.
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
    // The count check comes before at(), which throws when the column is missing. A table made
    // without --pi therefore adds nothing for the per-pair measure instead of ending the test.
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
    // Pins the number itself, since the later comparisons use definedValues on both tables and
    // would also hold if both sides were zero. Only gen_3 has gaps: its two nucleotide values are
    // NA.
    EXPECT_EQ(definedValues(table.out), 13u) << table.out;
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(path("run.png")), "PNG"));
    // A value that is not defined must leave no marker, so the picture has 13 areas of the marker
    // colour and not 15.
    EXPECT_EQ(areasOfColour(png, MARKER_COLOUR), definedValues(table.out));
    // 170 x 110 mm at 300 pixels per inch.
    EXPECT_EQ(png.width(), 2008);
    // 110 / 25.4 x 300 = 1299.2 and 170 / 25.4 x 300 = 2007.9, each rounded to the nearest whole
    // pixel.
    EXPECT_EQ(png.height(), 1299);

    // The same inputs and measures without --tsv, so the count from the first table still applies.
    // With a single series there is no legend marker, and the circles equal the defined values
    // exactly.
    const TRun svgRun = run("--pi --plot run.svg " + files);
    ASSERT_EQ(svgRun.status, 0) << svgRun.err;
    const picture_reading::TSvg svg = parseSvg(readFile(path("run.svg")));
    EXPECT_EQ(svg.circles.size(), definedValues(table.out));
    EXPECT_EQ(svg.width, QStringLiteral("170mm"));
    EXPECT_EQ(svg.height, QStringLiteral("110mm"));
    EXPECT_TRUE(svg.hasText("Diversity of 5 populations"));
    EXPECT_EQ(svg.turnedTexts(), (std::vector<QString>{"substring diversity",
                                                       "nucleotide diversity", "pi (per pair)"}))
        << "each panel's y axis is titled with its measure";
    EXPECT_EQ(svg.textsAmongPanels(), std::vector<QString>()) << "no label between panels";
    EXPECT_EQ(entries(), (std::vector<std::string>{"gen_1.txt", "gen_2.txt", "gen_3.txt",
                                                   "gen_4.txt", "gen_5.txt", "run.png", "run.svg"}))
        << "no temporary file is left behind";
}

// Files named by their generation are drawn against it, whatever order the shell gives them
// in (gen_10.txt before gen_2.txt); other names label their files in the order given.
TEST_F(MeasurePlot, XAxisShowsGenerationsOrElseFileNames) {
    // Each generation's substring diversity is higher than the one before.
    write("gen_1.txt", "AAAA\nAAAA\n");
    // Substring diversity here is the individuals times the population's distinct substrings over
    // the sum of each one's. gen_1 gives 2 x 4 / 8 = 1, gen_2 gives 2 x 8 / 11 = 1.45 and gen_10
    // gives 2 x 16 / 20 = 1.6, so the three markers have different heights.
    write("gen_2.txt", "AAAA\nAAAC\n");
    write("gen_10.txt", "ACGT\nTGCA\n");
    write("early.txt", "AAAA\nAAAA\n");
    write("late.txt", "ACGT\nTGCA\n");
    // The files are given as a shell sorts them, 1, 10, 2, which is not the order of the
    // generations.
    ASSERT_EQ(run("--plot gen.svg gen_1.txt gen_10.txt gen_2.txt").status, 0);
    const picture_reading::TSvg generations = parseSvg(readFile(path("gen.svg")));
    std::vector<int> ticks;
    // toInt clears the flag for text that is not a whole number, so a tick at 2.5 would fail here.
    for (const QString& label : xTickLabels(generations, "generation")) {
        bool whole = false;
        ticks.push_back(label.toInt(&whole));
        EXPECT_TRUE(whole) << label.toStdString() << " is a generation";
    }
    // Stops the test before front() and back() are called on an empty vector.
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_LE(ticks.front(), 1);
    EXPECT_GE(ticks.back(), 10) << "the last generation is on the axis";
    // The first panel's markers from left to right rise: generations 1, 2, 10.
    ASSERT_EQ(generations.circles.size(), 6u);
    // Two measures without --pi times three files make six circles, drawn panel by panel, so the
    // first three belong to substring diversity.
    std::vector<picture_reading::TCircle> first(generations.circles.begin(),
                                                generations.circles.begin() + 3);
    // Sorted by x position, so the check does not depend on the order in which the markers are
    // written to the SVG.
    std::sort(first.begin(), first.end(), [](const auto& a, const auto& b) { return a.cx < b.cx; });
    // SVG's y axis points down: a higher value has a smaller cy.
    EXPECT_GT(first[0].cy, first[1].cy);
    // This is the comparison that catches files drawn in the order given: the markers would then
    // stand for 1, 10, 2, and the last one would lie lower than the middle one.
    EXPECT_GT(first[1].cy, first[2].cy);

    // late.txt is given first, so labels sorted by name would come out the other way round and
    // fail.
    ASSERT_EQ(run("--plot names.svg late.txt early.txt").status, 0);
    EXPECT_EQ(xTickLabels(parseSvg(readFile(path("names.svg"))), "file, in the order given"),
              (std::vector<QString>{"late.txt", "early.txt"}));
}

// One set of file names and the x axis title it must lead to.
struct TNaming {
    std::vector<std::string> files;
    // The x axis's title: "generation" when the names give generations.
    QString xTitle;
};

// Only one number per name, and no two names the same, make generations; a compression's
// extension is not part of the name's number.
TEST_F(MeasurePlot, GenerationsOnlyWhereEachNameHoldsADifferentNumber) {
    // The two folders let files share a last name while their paths differ, as in a/gen_1.txt and
    // b/gen_1.txt, which both give 1 and so are no generations.
    fs::create_directories(path("a"));
    fs::create_directories(path("b"));
    // run1_gen1.txt holds two numbers and final.txt none, and one such name is enough to turn the
    // whole axis to file names. In gen_1.fa.bz2 the 2 of the extension must not count as a second
    // number.
    const std::vector<TNaming> table = {
        {{"gen_01.txt"}, "generation"},
        {{"gen_1.fa.bz2", "gen_2.fa.bz2"}, "generation"},
        {{"a/gen_1.txt", "b/gen_2.txt"}, "generation"},
        {{"run1_gen1.txt", "run1_gen2.txt"}, "file, in the order given"},
        {{"a/gen_1.txt", "b/gen_1.txt"}, "file, in the order given"},
        {{"gen_1.txt", "final.txt"}, "file, in the order given"},
    };
    for (const TNaming& naming : table) {
        std::string files;
        for (const std::string& file : naming.files) {
            // Every file holds plain lines, those named .bz2 included, so the run succeeds only if
            // the content and not the extension says how to read it.
            write(file, "ACGT\nACGA\n");
            files += " " + file;
        }
        ASSERT_EQ(run("--plot run.svg" + files).status, 0) << files;
        // The axis title is the lowest text under the panels, after the tick labels, hence back().
        EXPECT_EQ(parseSvg(readFile(path("run.svg"))).textsBelowPanels().back(), naming.xTitle)
            << files;
    }
}

// One set of picture options with the size and title the SVG must then have.
struct TPictureOptions {
    const char* name;
    std::string options;
    QString width;
    QString height;
    // The title's text, none when empty.
    QString title;
};

TEST_F(MeasurePlot, TitleAndSizeAreTheUsers) {
    const std::string files = writeGenerations();
    const std::vector<TPictureOptions> table = {
        {"a title", "--plot-title 'Run 7, mutation 0.01'", "170mm", "110mm",
         "Run 7, mutation 0.01"},
        {"no title", "--plot-title ''", "170mm", "110mm", ""},
        {"a journal's column", "--plot-size 85x60", "85mm", "60mm", "Diversity of 5 populations"},
        {"tenths of a millimetre", "--plot-size 120.5X80", "120.5mm", "80mm",
         "Diversity of 5 populations"},
    };
    for (const TPictureOptions& picture : table) {
        const TRun drawn = run("--plot run.svg " + picture.options + " " + files);
        ASSERT_EQ(drawn.status, 0) << picture.name << ": " << drawn.err;
        const picture_reading::TSvg svg = parseSvg(readFile(path("run.svg")));
        EXPECT_EQ(svg.width, picture.width) << picture.name;
        EXPECT_EQ(svg.height, picture.height) << picture.name;
        // An empty title has no text to look for. That case is covered by the next check, which
        // wants the default title absent whenever another title, or none, was asked for.
        if (!picture.title.isEmpty()) {
            EXPECT_TRUE(svg.hasText(picture.title)) << picture.name;
        }
        EXPECT_EQ(svg.hasText("Diversity of 5 populations"),
                  picture.title == "Diversity of 5 populations")
            << picture.name;
    }
    ASSERT_EQ(run("--plot run.png --plot-size 85x60 --plot-dpi 600 " + files).status, 0);
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(path("run.png")), "PNG"));
    // 85 / 25.4 x 600 = 2007.9 and 60 / 25.4 x 600 = 1417.3. Half the default width at twice the
    // resolution gives the same 2008 pixels across.
    EXPECT_EQ(png.width(), 2008);
    EXPECT_EQ(png.height(), 1417);
    // PNG stores the resolution as whole pixels per metre, 23622 for 600 per inch, which does not
    // convert back to exactly 600. Hence the tolerance.
    EXPECT_NEAR(png.dotsPerMeterX() * 0.0254, 600, 0.5);
}

// Rows of windows: one series per file, each value at its window's middle column.
TEST_F(MeasurePlot, WindowsAreDrawnAgainstTheirMiddleColumn) {
    std::string first;
    std::string second;
    for (int individual = 0; individual < 5; ++individual) {
        // All individuals get 95 columns, so their lengths are equal and nucleotide diversity can
        // be measured in the windows.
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
    // The series' colours in the order of the files, as lower-case text because they are compared
    // with the SVG's fill attribute. The first is MARKER_COLOUR.
    const std::vector<QString> colours = {"#0072b2", "#d55e00"};
    for (std::size_t file = 0; file < 2; ++file) {
        const std::string name = file == 0 ? "a.txt" : "b.txt";
        std::vector<double> middles;
        std::size_t defined = 0;
        for (const auto& row : rows)
            if (row.at("file") == name) {
                // The middle is taken from the row's own bounds and not from the step, because a
                // window cut short at the end has its middle elsewhere: a window over columns 81
                // to 95 is centred on 88.
                middles.push_back(
                    (std::stod(row.at("window_start")) + std::stod(row.at("window_end"))) / 2);
                for (const std::string& measure : MEASURES)
                    defined += row.at(measure) != "NA" ? 1 : 0;
            }
        // Eight whole windows of 20 fit in 95 columns at steps of 10, so a ninth row means that
        // the columns left at the end are measured too. Several windows also keep the division
        // below from being one by zero.
        ASSERT_GE(middles.size(), 9u) << name;
        std::vector<picture_reading::TCircle> markers;
        for (const auto& circle : svg.circles)
            if (circle.fill == colours[file])
                markers.push_back(circle);
        // The legend's marker, then the windows' in each panel.
        ASSERT_EQ(markers.size(), 1 + defined) << name;
        // markers[0] is the legend's, so the first panel's windows are markers[1] to
        // markers[middles.size()]. This holds because substring diversity, drawn first, has a
        // value in every window. The scale comes from the first and last marker, so the check
        // needs no knowledge of the margins.
        const double perColumn =
            (markers[middles.size()].cx - markers[1].cx) / (middles.back() - middles.front());
        EXPECT_GT(perColumn, 0);
        for (std::size_t i = 0; i < middles.size(); ++i)
            EXPECT_NEAR(markers[1 + i].cx - markers[1].cx, (middles[i] - middles[0]) * perColumn,
                        0.01)
                << name << ", window " << i;
    }
    EXPECT_TRUE(svg.hasText("b.txt"));
}

// A file the user already has is replaced whole: its permissions stay, and a symbolic link
// stays a link to the file that now holds the picture.
TEST_F(MeasurePlot, ReplacesAFileKeepingItsModeAndLinks) {
    const std::string files = writeGenerations();
    // Text that is no picture, so that loading the file below succeeds only if it was replaced.
    write("run.png", "an older picture");
    ASSERT_EQ(chmod(path("run.png").c_str(), 0640), 0);
    write("target.svg", "an older picture");
    // The link's target is relative, so it is looked up beside the link, in the test's directory.
    fs::create_symlink("target.svg", path("link.svg"));
    ASSERT_EQ(run("--plot run.png " + files).status, 0);
    ASSERT_EQ(run("--plot link.svg " + files).status, 0);
    // A QImage that cannot be loaded is null and has width 0.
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
    // Opening a pipe waits until its other end is opened too, so the reader needs a thread of its
    // own and has to be started before the program.
    auto received = std::async(std::launch::async, [&] { return readFile(path("picture")); });
    const TRun piped = run("--plot picture --plot-format SVG " + files);
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Without --pi there are two measures: five substring diversities and four nucleotide
    // diversities, as gen_3 has none.
    EXPECT_EQ(parseSvg(received.get()).circles.size(), 9u);
}

// A command line that must fail, its whole standard error, and whether the table still reaches
// standard output.
struct TRefusal {
    const char* name;
    std::string arguments;
    std::string message;
    bool tableWritten;
};

TEST_F(MeasurePlot, RefusalsSayWhyAndWriteNoPicture) {
    const std::string files = writeGenerations();
    // A picture format that cannot be told is refused before measuring, so no table appears. A
    // target that cannot be written shows up only after the rows are out. When no file gave a row,
    // both the file's own error and the picture's are printed, in that order.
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
        // The five generation files are all there is, which rules out a partial picture and a
        // leftover temporary file.
        EXPECT_EQ(entries().size(), 5u) << refusal.name << ": nothing written beside the inputs";
    }
    // The brackets matter: option is a plain C string, and adding it to the literal " " directly
    // would not compile.
    for (const char* option :
         {"--plot-format png", "--plot-title T", "--plot-size 85x60", "--plot-dpi 600"})
        EXPECT_EQ(run(option + (" " + files)).status, 2) << option << " needs --plot";
}

// Sizes and resolutions that cannot give a picture are refused before anything is measured.
TEST_F(MeasurePlot, RefusesSizesThatGiveNoPicture) {
    const std::string files = writeGenerations();
    // The message is compared by its beginning only, so that more usage text may follow it.
    const std::string sizeWanted =
        "--plot-size: give WIDTHxHEIGHT in millimetres, each from 40 to 2000, such as 85x60\n";
    // Covers missing and surplus parts, values outside 40 to 2000, a sign and blanks. nan is there
    // because it compares false with both limits, so a check for "too small or too large" alone
    // would let it through.
    for (const char* size :
         {"85", "85x", "x60", "85x60x2", "10x60", "85x3000", "-85x60", "85 x 60", "nanxnan"}) {
        const TRun refused = run("--plot run.svg --plot-size '" + std::string(size) + "' " + files);
        EXPECT_EQ(refused.status, 2) << size;
        EXPECT_TRUE(refused.err.starts_with(sizeWanted)) << size << ": " << refused.err;
        EXPECT_EQ(refused.out, "") << size;
    }
    const TRun lowDpi = run("--plot run.png --plot-dpi 20 " + files);
    EXPECT_EQ(lowDpi.status, 2);
    EXPECT_TRUE(lowDpi.err.starts_with("--plot-dpi: Value 20 not in range 50 to 2400"))
        << lowDpi.err;
    EXPECT_EQ(entries().size(), 5u) << "nothing written beside the inputs";
}

// A picture that cannot be drawn as asked is refused with what to change; the rows are still
// written and nothing else is.
TEST_F(MeasurePlot, RefusesPicturesThatDoNotFit) {
    const std::string files = writeGenerations();
    const TRun tooLow = run("--popgen --pi --plot run.svg --plot-size 85x40 " + files);
    EXPECT_EQ(tooLow.status, 2);
    // The least height is matched as digits only, so a change in the layout's margins does not
    // break this test, while the panel count and the advice are fixed.
    EXPECT_THAT(tooLow.err, testing::MatchesRegex("parvex-measure: no picture written to "
                                                  "run.svg: 9 panels need a picture at least "
                                                  "[0-9]+ mm high: give --plot-size a larger "
                                                  "height\n"));
    EXPECT_NE(tooLow.out.find("gen_5.txt"), std::string::npos) << "the rows are written";
    // 2000 / 25.4 x 2400 = 188976.4 pixels a side. Both options are at the top of their allowed
    // ranges, so each passes its own check and only the size of the resulting image is refused.
    const TRun tooMany = run("--plot run.png --plot-size 2000x2000 --plot-dpi 2400 " + files);
    EXPECT_EQ(tooMany.status, 2);
    EXPECT_EQ(tooMany.err, "parvex-measure: no picture written to run.png: a PNG of 188976 x "
                           "188976 pixels is too large to draw: give a smaller --plot-size or "
                           "--plot-dpi, or draw SVG\n");
    EXPECT_EQ(entries().size(), 5u) << "nothing written beside the inputs";

    ASSERT_EQ(run("--popgen --pi --plot run.svg " + files).status, 0)
        << "without --plot-size, the height grows to fit";
    const picture_reading::TSvg grown = parseSvg(readFile(path("run.svg")));
    EXPECT_EQ(grown.frames.size(), 9u);
    // chopped(2) takes off the unit "mm". 110 mm is the height used when three panels are enough.
    EXPECT_GT(grown.height.chopped(2).toDouble(), 110);
}

} // namespace
