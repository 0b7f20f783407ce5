// parvex-measure --plot on a VCF file, run end to end with no display: the picture shows the
// measures of the rows the TSV holds, one panel each, one line per population or pair along
// the positions, broken where a value is not defined.

#include "PictureReading.h"
#include "program_run.h"

#include <QImage>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using picture_reading::parseSvg;
using picture_reading::TSvg;
using picture_reading::xTickLabels;
using program_run::readFile;
using program_run::TRun;

// The measures of a VCF row and the titles of their panels, in the order of the columns; every
// other column (names, counts, the sums the measures are read from) has no panel.
const std::map<std::string, QString> PANEL_TITLES = {
    {"pi", "pi"},
    {"theta_watterson", "theta W"},
    {"tajimas_d", "Tajima's D"},
    {"dxy", "dxy"},
    {"da", "da"},
    {"fst_hudson", "Fst (Hudson)"},
    {"fst_wc", "Fst (W&C)"},
    {"haplotype_diversity", "Hd"},
    {"substring_diversity", "substring diversity"},
};

// The colours of the first three series: here the two populations, then their pair.
const QString NORTH = "#0072b2";
const QString SOUTH = "#d55e00";
const QString PAIR = "#009e73";

constexpr const char* POPULATIONS = "n1 north\nn2 north\nn3 north\ns1 south\ns2 south\ns3 south\n";

// One record of every sample's genotype; `alt` empty for an invariant site.
std::string record(const std::string& contig, int position, const std::string& alt,
                   const std::vector<std::string>& genotypes) {
    std::string line = contig + "\t" + std::to_string(position) + "\t.\tA\t" +
                       (alt.empty() ? "." : alt) + "\t.\tPASS\t.\tGT";
    for (const std::string& genotype : genotypes)
        line += "\t" + genotype;
    return line + "\n";
}

// An all-sites VCF of three diploid samples in each of north and south along `contig`'s
// positions 1 to `length`: none listed in 501-600, so that window's values are not defined;
// no site varies in north within 201-300, so that its Tajima's D is not defined there alone.
std::string records(const std::string& contig, int length) {
    std::string text;
    for (int position = 1; position <= length; ++position) {
        if (position > 500 && position <= 600)
            continue;
        if (position % 7 != 0) {
            text += record(contig, position, "", std::vector<std::string>(6, "0/0"));
            continue;
        }
        const bool northFixed = position > 200 && position <= 300;
        std::vector<std::string> genotypes;
        for (int sample = 0; sample < 6; ++sample) {
            const bool north = sample < 3;
            const int code = (position / 7 + sample * 5) % 4;
            genotypes.push_back(north && northFixed ? "0/0"
                                : code == 0         ? "0/1"
                                : code == 1         ? "1/1"
                                : code == 2         ? "0/0"
                                                    : "1/0");
        }
        text += record(contig, position, "C", genotypes);
    }
    return text;
}

std::string header(const std::vector<std::pair<std::string, int>>& contigs) {
    std::string text = "##fileformat=VCFv4.2\n";
    for (const auto& [name, length] : contigs)
        text += "##contig=<ID=" + name + ",length=" + std::to_string(length) + ">\n";
    return text + "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                  "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tn1\tn2\tn3\ts1\ts2\ts3\n";
}

class VcfPlot : public program_run::MeasureProgram {
protected:
    // Runs the program in the test's directory, with no display to draw on.
    TRun run(const std::string& arguments) const {
        return MeasureProgram::run(
            arguments, "/dev/null",
            "cd '" + dir_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ");
    }

    void SetUp() override {
        MeasureProgram::SetUp();
        write("populations.txt", POPULATIONS);
        write("one.vcf", header({{"chr1", 1200}}) + records("chr1", 1200));
        write("two.vcf", header({{"chr1", 1200}, {"chr2", 800}}) + records("chr1", 1200) +
                             records("chr2", 800));
    }
};

// The fields of a line, the empty last ones too (a population's row leaves the pairs'
// columns empty).
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line)
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    return fields;
}

// The TSV's rows, after its first line that says what the file lists.
std::vector<std::map<std::string, std::string>> vcfRows(const std::string& tsv) {
    const std::vector<std::string> lines = program_run::split(tsv, '\n');
    std::vector<std::map<std::string, std::string>> rows;
    if (lines.size() < 2)
        return rows;
    const std::vector<std::string> header = fieldsOf(lines[1]);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> fields = fieldsOf(lines[i]);
        EXPECT_EQ(fields.size(), header.size()) << lines[i];
        std::map<std::string, std::string>& row = rows.emplace_back();
        for (std::size_t j = 0; j < std::min(fields.size(), header.size()); ++j)
            row[header[j]] = fields[j];
    }
    return rows;
}

// The measure columns of the rows, in the order of the header.
std::vector<std::string> measureColumns(const std::string& tsv) {
    std::vector<std::string> measures;
    for (const std::string& key : fieldsOf(program_run::split(tsv, '\n').at(1)))
        if (PANEL_TITLES.count(key) == 1)
            measures.push_back(key);
    return measures;
}

// The titles of the panels the picture has: those of the measures that some row defines.
std::vector<QString> panelTitles(const std::string& tsv) {
    const auto rows = vcfRows(tsv);
    std::vector<QString> titles;
    for (const std::string& measure : measureColumns(tsv))
        if (std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                return !row.at(measure).empty() && row.at(measure) != "NA";
            }))
            titles.push_back(PANEL_TITLES.at(measure));
    return titles;
}

std::string seriesOf(const std::map<std::string, std::string>& row) {
    return row.count("population_1") == 1 && !row.at("population_1").empty()
               ? row.at("population_1") + " vs " + row.at("population_2")
               : row.at("population");
}

// What one series shows in the panels: its defined values (each a marker, there being room
// for them) and its lines, one per run of two defined values or more of one contig.
struct TExpected {
    std::size_t markers = 0;
    std::size_t lines = 0;
};

std::map<std::string, TExpected> expectedSeries(const std::string& tsv) {
    const auto rows = vcfRows(tsv);
    std::map<std::string, TExpected> expected;
    for (const std::string& measure : measureColumns(tsv)) {
        std::map<std::string, std::pair<std::string, std::size_t>> run; // contig, length
        const auto endRun = [&](const std::string& series) {
            expected[series].lines += run[series].second >= 2 ? 1 : 0;
            run[series].second = 0;
        };
        for (const auto& row : rows) {
            const std::string series = seriesOf(row);
            if (row.at(measure).empty())
                continue; // the other kind of row
            if (run[series].first != row.at("contig"))
                endRun(series);
            run[series].first = row.at("contig");
            if (row.at(measure) == "NA") {
                endRun(series);
                continue;
            }
            ++expected[series].markers;
            ++run[series].second;
        }
        for (auto& [series, ignored] : run)
            endRun(series);
    }
    return expected;
}

std::size_t circlesOf(const TSvg& svg, const QString& colour) {
    return static_cast<std::size_t>(std::count_if(svg.circles.begin(), svg.circles.end(),
                                                  [&](const auto& c) { return c.fill == colour; }));
}

std::size_t linesOf(const TSvg& svg, const QString& colour) {
    return static_cast<std::size_t>(std::count(svg.lines.begin(), svg.lines.end(), colour));
}

TEST_F(VcfPlot, PanelsAndLinesShowTheMeasuresOfTheRows) {
    const TRun drawn = run("--tsv --populations populations.txt --window 100 --plot v.svg one.vcf");
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.err, "");
    const TSvg svg = parseSvg(readFile(path("v.svg")));
    const std::vector<QString> titles = panelTitles(drawn.out);
    EXPECT_THAT(titles, testing::IsSupersetOf({"pi", "Tajima's D", "dxy", "Fst (Hudson)"}));
    EXPECT_EQ(svg.turnedTexts(), titles) << "one panel per measure, titled by it";
    EXPECT_EQ(svg.frames.size(), titles.size());
    EXPECT_TRUE(svg.hasText("Diversity of 2 populations along chr1, windows of 100 bp"));
    for (const char* legend : {"north", "south", "north vs south"})
        EXPECT_TRUE(svg.hasText(legend)) << legend;

    const std::map<std::string, TExpected> expected = expectedSeries(drawn.out);
    ASSERT_EQ(expected.size(), 3u);
    // The window without sites breaks every line; north's Tajima's D breaks once more.
    EXPECT_EQ(expected.at("north").lines, expected.at("south").lines + 1);
    for (const auto& [series, colour] : std::map<std::string, QString>{
             {"north", NORTH}, {"south", SOUTH}, {"north vs south", PAIR}}) {
        // The legend's marker and line, then the panels'.
        EXPECT_EQ(circlesOf(svg, colour), 1 + expected.at(series).markers) << series;
        EXPECT_EQ(linesOf(svg, colour), 1 + expected.at(series).lines) << series;
    }

    // The first panel's markers of north sit at the windows' middles, in order.
    std::vector<double> middles;
    for (const auto& row : vcfRows(drawn.out))
        if (row.at("population") == "north" && row.at("pi") != "NA")
            middles.push_back(
                (std::stod(row.at("window_start")) + std::stod(row.at("window_end"))) / 2);
    std::vector<double> xs;
    for (const auto& circle : svg.circles)
        if (circle.fill == NORTH)
            xs.push_back(circle.cx);
    ASSERT_GT(xs.size(), middles.size());
    const double perBasePair = (xs[middles.size()] - xs[1]) / (middles.back() - middles.front());
    EXPECT_GT(perBasePair, 0);
    for (std::size_t i = 0; i < middles.size(); ++i)
        EXPECT_NEAR(xs[1 + i] - xs[1], (middles[i] - middles.front()) * perBasePair, 0.01) << i;

    std::vector<int> ticks;
    for (const QString& label : xTickLabels(svg, "position on chr1 (bp)")) {
        bool whole = false;
        ticks.push_back(label.toInt(&whole));
        EXPECT_TRUE(whole) << label.toStdString();
    }
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_LE(ticks.front(), 50);
    EXPECT_GE(ticks.back(), 1150);
}

// Without --populations every sample is "all": the populations' measures alone, one line each,
// no legend.
TEST_F(VcfPlot, OnePopulationHasNoPairPanelsAndNoLegend) {
    const TRun drawn = run("--tsv --window 100 --plot v.svg one.vcf");
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const TSvg svg = parseSvg(readFile(path("v.svg")));
    const std::vector<QString> titles = panelTitles(drawn.out);
    EXPECT_EQ(svg.turnedTexts(), titles);
    EXPECT_THAT(titles, testing::Not(testing::Contains(QString("dxy"))));
    EXPECT_FALSE(svg.hasText("all")) << "no legend for one series";
    EXPECT_TRUE(svg.hasText("Diversity along chr1, windows of 100 bp"));
    EXPECT_EQ(circlesOf(svg, NORTH), expectedSeries(drawn.out).at("all").markers);
}

// The haplotypes' measures exist for phased genotypes alone: an unphased file's picture leaves
// out their panels, which no window defines, while its rows still say "not defined"; the same
// genotypes phased have them.
TEST_F(VcfPlot, PanelsOfHaplotypesOnlyForPhasedGenotypes) {
    std::string phased = readFile(path("one.vcf"));
    for (const std::string unphased : {"0/1", "1/0", "1/1", "0/0"})
        for (std::size_t at = phased.find(unphased); at != std::string::npos;
             at = phased.find(unphased, at))
            phased[at + 1] = '|';
    write("phased.vcf", phased);
    for (const auto& [file, withHaplotypes] :
         std::vector<std::pair<std::string, bool>>{{"one.vcf", false}, {"phased.vcf", true}}) {
        const TRun drawn =
            run("--tsv --populations populations.txt --window 100 --plot v.svg " + file);
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        const std::vector<QString> titles = parseSvg(readFile(path("v.svg"))).turnedTexts();
        EXPECT_EQ(titles, panelTitles(drawn.out)) << file;
        EXPECT_THAT(titles, testing::IsSupersetOf({"pi", "theta W", "dxy"})) << file;
        for (const QString haplotypes : {"Hd", "substring diversity"})
            EXPECT_EQ(std::count(titles.begin(), titles.end(), haplotypes), withHaplotypes ? 1 : 0)
                << file << ": " << haplotypes.toStdString();
        const auto rows = vcfRows(drawn.out);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().at("haplotype_diversity") == "NA", !withHaplotypes) << file;
    }
}

// Contigs laid end to end, each named under its middle, parted by a line, and no line of values
// joining the end of one to the start of the next.
TEST_F(VcfPlot, SeveralContigsAreLaidEndToEnd) {
    const TRun drawn = run("--tsv --populations populations.txt --window 100 --plot v.svg two.vcf");
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const TSvg svg = parseSvg(readFile(path("v.svg")));
    EXPECT_EQ(xTickLabels(svg, "contigs laid end to end"), (std::vector<QString>{"chr1", "chr2"}));
    EXPECT_TRUE(svg.hasText("Diversity of 2 populations along 2 contigs, windows of 100 bp"));
    const std::map<std::string, TExpected> expected = expectedSeries(drawn.out);
    EXPECT_EQ(linesOf(svg, PAIR), 1 + expected.at("north vs south").lines);
    EXPECT_EQ(circlesOf(svg, PAIR), 1 + expected.at("north vs south").markers);
    EXPECT_EQ(linesOf(svg, "#a0a0a0"), svg.frames.size()) << "one parting line per panel";

    const TRun sliding =
        run("--populations populations.txt --window 200 --step 50 --plot s.svg two.vcf");
    ASSERT_EQ(sliding.status, 0) << sliding.err;
    EXPECT_TRUE(parseSvg(readFile(path("s.svg")))
                    .hasText("Diversity of 2 populations along 2 contigs, windows of 200 bp every "
                             "50 bp"));

    // Whole contigs: one value per contig and series, a marker each with no line.
    const TRun contigs = run("--tsv --populations populations.txt --plot c.svg two.vcf");
    ASSERT_EQ(contigs.status, 0) << contigs.err;
    const TSvg whole = parseSvg(readFile(path("c.svg")));
    EXPECT_EQ(circlesOf(whole, SOUTH), 1 + expectedSeries(contigs.out).at("south").markers);
    EXPECT_EQ(linesOf(whole, SOUTH), 1u) << "the legend's line alone";
    EXPECT_TRUE(whole.hasText("Diversity of 2 populations along 2 contigs"));
}

TEST_F(VcfPlot, PngHasTheSizeAskedFor) {
    const TRun drawn = run("--populations populations.txt --window 100 --plot v.png "
                           "--plot-size 200x250 --plot-dpi 100 --plot-title 'chr1, two islands' "
                           "one.vcf");
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(path("v.png")), "PNG"));
    // 200 x 250 mm at 100 pixels per inch.
    EXPECT_EQ(png.width(), 787);
    EXPECT_EQ(png.height(), 984);
    EXPECT_GT(picture_reading::areasOfColour(png, 0x009E73), 5u) << "the pair's markers";
}

struct TRefusal {
    const char* name;
    std::string arguments;
    std::string message;
    bool rowsWritten;
};

TEST_F(VcfPlot, RefusalsSayWhyAndWriteNoPicture) {
    write("elsewhere.bed", "chrZ\t0\t100\n");
    const std::string measured = " --populations populations.txt --window 100 one.vcf";
    const std::vector<TRefusal> refusals = {
        {"a name that says no format", "--plot v.jpg" + measured,
         "parvex-measure: --plot v.jpg: name a .svg or .png file, or give --plot-format "
         "svg|png\n",
         false},
        {"a directory that does not exist", "--plot missing/v.svg" + measured,
         "parvex-measure: cannot write missing/v.svg: No such file or directory\n", true},
        {"a full disk", "--plot /dev/full --plot-format svg" + measured,
         "parvex-measure: cannot write /dev/full: No space left on device\n", true},
        {"no row to draw", "--plot v.svg --windows elsewhere.bed one.vcf",
         "parvex-measure: no picture written to v.svg: one.vcf gave no row\n", true},
        {"a height too small for the panels", "--plot v.svg --plot-size 100x40" + measured, "",
         true},
    };
    for (const TRefusal& refusal : refusals) {
        const TRun refused = run(refusal.arguments);
        EXPECT_EQ(refused.status, 2) << refusal.name;
        if (refusal.message.empty())
            EXPECT_THAT(refused.err,
                        testing::MatchesRegex("parvex-measure: no picture written to v.svg: [0-9]+ "
                                              "panels need a picture at least [0-9]+ mm high: give "
                                              "--plot-size a larger height\n"))
                << refusal.name;
        else
            EXPECT_EQ(refused.err, refusal.message) << refusal.name;
        EXPECT_EQ(refused.out.empty(), !refusal.rowsWritten) << refusal.name;
        EXPECT_EQ(entries(), (std::vector<std::string>{"elsewhere.bed", "one.vcf",
                                                       "populations.txt", "two.vcf"}))
            << refusal.name << ": nothing written beside the inputs";
    }
}

} // namespace
