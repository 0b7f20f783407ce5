// The picture of a run, read back as a user's viewer reads it: the PNG's pixels and the SVG's
// elements show one marker per value that has one, at the height the value gives.

#include "PictureReading.h"
#include "plot/RunPlot.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using measure::TPlotFormat;
using measure::TPlotPanel;
using measure::TPlotSeries;
using measure::TRunPlot;
using picture_reading::areasOfColour;
using picture_reading::parseSvg;
using picture_reading::TCircle;
using picture_reading::TSvg;

// A value that is present but not a number. The cases mix it with std::nullopt, since isDefined
// turns down both and the picture must leave a gap for either.
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// The test for presence comes first, so an empty optional is not dereferenced. Infinite values
// count as undefined too.
bool isDefined(const std::optional<double>& value) {
    return value && std::isfinite(*value);
}

// The markers of a series: one per defined value where there is room for them; where they
// would crowd, only the values that no line reaches (no defined neighbour) are marked.
std::size_t expectedMarkers(const TPlotSeries& series, bool roomy) {
    std::size_t markers = 0;
    const std::size_t points = series.y.size();
    for (std::size_t i = 0; i < points; ++i) {
        // The bounds are tested before each neighbour is read, and i + 1 < points avoids points -
        // 1, which would wrap round for an empty series. For the values 1, none, NaN, 2, 3 only
        // the first has no defined neighbour, so a crowded picture marks 1 value and a roomy one
        // 3.
        const bool joined =
            (i > 0 && isDefined(series.y[i - 1])) || (i + 1 < points && isDefined(series.y[i + 1]));
        markers += isDefined(series.y[i]) && (roomy || !joined) ? 1 : 0;
    }
    return markers;
}

// Markers per series over all panels, plus the legend's marker when there is a legend (more
// than one series).
std::vector<std::size_t> expectedMarkers(const TRunPlot& plot, bool roomy) {
    std::vector<std::size_t> markers;
    for (const TPlotPanel& panel : plot.panels)
        for (std::size_t s = 0; s < panel.series.size(); ++s) {
            // Panels may differ in how many series they have, so the counts grow to the largest
            // index met. New entries start at zero, and the series at the same index in several
            // panels share one count.
            markers.resize(std::max(markers.size(), s + 1));
            markers[s] += expectedMarkers(panel.series[s], roomy);
        }
    // Runs after all panels are counted, because only then is the number of series known. Three
    // series in two panels with 30 defined values each would give 61 apiece: 30 + 30 and the
    // legend's one.
    if (markers.size() > 1)
        for (std::size_t& count : markers)
            ++count;
    return markers;
}

// Whether two neighbouring values of the series at `index` are defined in some panel.
bool hasNeighbours(const TRunPlot& plot, std::size_t index) {
    // Each panel looked at must have a series at `index`, as there is no check of the bounds. One
    // panel with a joined pair is enough.
    return std::any_of(plot.panels.begin(), plot.panels.end(), [&](const TPlotPanel& panel) {
        const auto& y = panel.series[index].y;
        // Starts at the second value, so an empty series or a single value has no neighbours and
        // gets no line.
        for (std::size_t i = 1; i < y.size(); ++i)
            if (isDefined(y[i - 1]) && isDefined(y[i]))
                return true;
        return false;
    });
}

// Without positions the values stand at 0, 1, 2 and so on, as files do. Positions that are given
// must be as many as the values, for expectMarkersAtValues reads both by the same index.
TPlotSeries series(std::vector<std::optional<double>> y, std::vector<double> x = {},
                   std::string name = "") {
    if (x.empty())
        for (std::size_t i = 0; i < y.size(); ++i)
            x.push_back(static_cast<double>(i));
    return {std::move(name), std::move(x), std::move(y)};
}

// The letter changes fastest and the number counts rounds of the alphabet: 0 gives sample_a0.txt,
// 27 gives sample_b1.txt. No two indices share a name, which the search for labels in order relies
// on.
std::vector<std::string> labels(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("sample_" + std::string(1, static_cast<char>('a' + i % 26)) +
                        std::to_string(i / 26) + ".txt");
    return names;
}

// Takes its numbers from the caller's generator and moves it on, so a call added or dropped in
// cases() changes the values of the cases built after it. A gap uses up no draw for a value.
std::vector<std::optional<double>> randomValues(std::size_t count, std::mt19937& random,
                                                double gapChance = 0.1) {
    std::uniform_real_distribution<double> value(0.5, 30.0);
    std::bernoulli_distribution gap(gapChance);
    std::vector<std::optional<double>> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(gap(random) ? std::nullopt : std::optional(value(random)));
    return values;
}

// `files` sets only the number of labels; each series passed in has to bring that many values
// itself.
TRunPlot byFiles(std::string title, std::size_t files, std::vector<TPlotPanel> panels) {
    return {.title = std::move(title),
            .xTitle = "file",
            .xLabels = labels(files),
            .panels = std::move(panels)};
}

// One picture to draw and what to expect of it. The name also becomes part of the test's name, so
// it must stay distinct once its punctuation and spaces are replaced by underscores.
struct TCase {
    std::string name;
    TRunPlot plot;
    // Whether the points have room for a marker each.
    bool roomy = true;
};

// Pictures of runs by files, by generation and by window position, with gaps, single points
// and crowds.
std::vector<TCase> cases() {
    // The fixed seed makes each call build the same pictures, so a failure can be repeated and
    // other tests may call this function again.
    std::mt19937 random(14);
    std::vector<TCase> all;
    // Holds a lone value, both kinds of gap and a joined pair in one series. It must stay first
    // and keep its single panel: the test of panels that do not fit takes cases().front() and
    // multiplies that panel.
    all.push_back({"gaps", byFiles("A run", 5,
                                   {{"substring diversity",
                                     {series({1.0, std::nullopt, NOT_A_NUMBER, 2.0, 3.0})}}})});
    // With one point, the positions and the values both span a range of zero width, which the axes
    // have to cope with.
    all.push_back({"one file", byFiles("One", 1, {{"pi", {series({0.25})}}})});
    all.push_back({"constant", byFiles("Flat", 10,
                                       {{"substring diversity",
                                         {series(std::vector<std::optional<double>>(10, 1.0))}}})});
    // The middle panel has no defined value: it must keep its frame and its axis title, show no
    // marker and carry the note "not defined".
    all.push_back({"nothing defined and three panels",
                   byFiles("Three", 4,
                           {{"substring diversity", {series({1.5, 2.5, 1.0, 2.0})}},
                            {"nucleotide diversity",
                             {series({std::nullopt, std::nullopt, NOT_A_NUMBER, std::nullopt})}},
                            {"pi (per pair)", {series({0.0, 0.5, std::nullopt, 1.0})}}})});
    // Values around a billionth below zero. The heights are still compared in drawing units, so
    // the tolerance is as strict here as for large values.
    all.push_back(
        {"tiny negative range", byFiles("Tiny", 3, {{"d", {series({-1e-9, -2e-9, -1.5e-9})}}})});
    all.push_back(
        {"eighty files, crowded",
         byFiles("Crowd", 80, {{"substring diversity", {series(randomValues(80, random))}}}),
         false});
    TRunPlot generations{.title = "",
                         .xTitle = "generation",
                         .xLabels = {},
                         .xWholeNumbers = true,
                         .panels = {{"substring diversity", {}}, {"nucleotide diversity", {}}}};
    // Both panels share the positions 1 to 400 but get different values, as the generator moves on
    // between them. At a gap chance of 0.02 about 8 values in 400 are missing.
    for (TPlotPanel& panel : generations.panels) {
        std::vector<double> x;
        for (int generation = 1; generation <= 400; ++generation)
            x.push_back(generation);
        panel.series.push_back(series(randomValues(400, random, 0.02), x));
    }
    all.push_back({"four hundred generations, untitled", generations, false});
    TRunPlot windows{.title = "Windows", .xTitle = "window position", .xLabels = {}, .panels = {}};
    for (const char* measure : {"substring diversity", "nucleotide diversity"}) {
        // The reference stays valid while the panel is filled, because the next panel is added
        // only in the next round, which takes a new reference.
        TPlotPanel& panel = windows.panels.emplace_back();
        panel.title = measure;
        for (int file = 0; file < 3; ++file) {
            std::vector<double> x;
            for (int w = 0; w < 30; ++w)
                x.push_back(1 + 50.0 * w);
            // Each file in a band of its own, so that no two markers overlap.
            std::vector<std::optional<double>> values = randomValues(30, random);
            // Dividing by 3 brings the values to between about 0.17 and 10, and the steps of 12
            // set the files apart: below 10, 12.17 to 22, and 24.17 to 34. Markers that touched
            // would merge into one area of colour or hide each other, and the count in the PNG
            // would be wrong.
            for (auto& value : values)
                if (value)
                    *value = *value / 3 + 12.0 * file;
            panel.series.push_back(series(values, x, "file" + std::to_string(file) + ".fa"));
        }
    }
    // Has to stay the last case: the paper sizes are tested on cases().back(), chosen here for its
    // legend, two panels and three series.
    all.push_back({"three files by window", windows});
    return all;
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stand
// in the same namespace as TCase.
void PrintTo(const TCase& run, std::ostream* out) {
    *out << run.name;
}

// The default size, 170 x 110 mm, at 300 pixels per inch.
constexpr int DEFAULT_PNG_WIDTH = 2008;
// 170 / 25.4 * 300 is 2007.87 and 110 / 25.4 * 300 is 1299.2, each rounded to the nearest pixel.
constexpr int DEFAULT_PNG_HEIGHT = 1299;

// The fixture creates no QGuiApplication, unlike RunPlotAxis, so these tests also show that
// drawPlot works when the caller has none.
class RunPlotPicture : public testing::TestWithParam<TCase> {};

TEST_P(RunPlotPicture, PngHasItsSizeAndOneMarkerPerValue) {
    const TRunPlot& plot = GetParam().plot;
    const std::string png = measure::drawPlot(plot, TPlotFormat::Png);
    QImage image;
    // An assertion that ends the test, as the checks below would say nothing useful about an image
    // that failed to load.
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(png), "PNG"));
    EXPECT_EQ(image.width(), DEFAULT_PNG_WIDTH);
    EXPECT_EQ(image.height(), DEFAULT_PNG_HEIGHT);
    // Qt keeps the resolution as whole dots per metre, so 300 dpi is stored as about 11811 and
    // comes back a little off; hence the tolerance.
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 300, 0.5);
    if (!GetParam().roomy)
        return; // The lines have the markers' colour.
    const std::vector<std::size_t> markers = expectedMarkers(plot, true);
    for (std::size_t s = 0; s < markers.size(); ++s)
        EXPECT_EQ(areasOfColour(image, measure::plotSeriesColour(s)), markers[s]) << "series " << s;
}

// QColor::name() gives the form #rrggbb in lower case, which is compared as text with the colours
// read from the SVG.
QString colourName(std::size_t series) {
    return QColor::fromRgb(measure::plotSeriesColour(series)).name();
}

// The markers of one series in one panel sit at heights in proportion to the values, and from
// left to right in the order of their positions.
void expectMarkersAtValues(const std::vector<TCircle>& markers,
                           const std::vector<std::optional<double>>& values,
                           const std::vector<double>& x) {
    // Undefined values are dropped together with their positions, so that the marker at an index
    // belongs to the defined value at the same index.
    std::vector<double> defined;
    std::vector<double> definedX;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (isDefined(values[i])) {
            defined.push_back(*values[i]);
            definedX.push_back(x[i]);
        }
    // Guards the indexing below. A failed assertion leaves only this function; the calling test
    // goes on with its next panel.
    ASSERT_EQ(markers.size(), defined.size());
    for (std::size_t i = 1; i < markers.size(); ++i)
        EXPECT_LT(markers[i - 1].cx, markers[i].cx);
    if (defined.empty())
        return;
    // The scale is taken from the lowest and the highest value, then all the others are checked
    // against it. If 1, 2 and 3 are drawn at 500, 300 and 100, it is (100 - 500) / (3 - 1) = -200
    // per unit, and 2 must lie (2 - 1) * -200 from the first marker. It is negative because y
    // grows downwards in SVG.
    const auto [low, high] = std::minmax_element(defined.begin(), defined.end());
    // Equal values have no scale to derive, and going on would divide by zero. Their number and
    // order are checked by now.
    if (*low == *high)
        return;
    const double perUnit = (markers[static_cast<std::size_t>(high - defined.begin())].cy -
                            markers[static_cast<std::size_t>(low - defined.begin())].cy) /
                           (*high - *low);
    EXPECT_LT(perUnit, 0) << "higher values are drawn higher";
    // Heights are compared as distances from the first marker, so the test need not know where the
    // axis puts zero.
    for (std::size_t i = 0; i < markers.size(); ++i)
        EXPECT_NEAR(markers[i].cy - markers[0].cy, (defined[i] - defined[0]) * perUnit, 0.01)
            << "value " << defined[i];
}

TEST_P(RunPlotPicture, SvgParsesWithOneMarkerPerValueAtItsHeight) {
    const TRunPlot& plot = GetParam().plot;
    const bool roomy = GetParam().roomy;
    const TSvg svg = parseSvg(measure::drawPlot(plot, TPlotFormat::Svg));
    EXPECT_EQ(svg.width, QStringLiteral("170mm"));
    EXPECT_EQ(svg.height, QStringLiteral("110mm"));
    // 1700 units over 170 mm make ten units to the millimetre.
    EXPECT_EQ(svg.viewBox, QStringLiteral("0 0 1700 1100"));
    const std::vector<std::size_t> markers = expectedMarkers(plot, roomy);
    const bool legend = markers.size() > 1;
    for (std::size_t s = 0; s < markers.size(); ++s) {
        std::vector<TCircle> ofSeries;
        for (const TCircle& circle : svg.circles)
            if (circle.fill == colourName(s))
                ofSeries.push_back(circle);
        // Must hold before the markers are shared out among the panels below, since `next`
        // advances by the expected counts and would otherwise run past the end.
        ASSERT_EQ(ofSeries.size(), markers[s]) << "series " << s;
        // Checks both directions: a series with a joined pair has a line in its colour, and one
        // with only lone values has none.
        EXPECT_EQ(std::find(svg.lines.begin(), svg.lines.end(), colourName(s)) != svg.lines.end(),
                  hasNeighbours(plot, s))
            << "series " << s << ": a line joins neighbouring values";
        if (!roomy)
            continue;
        // The legend comes first, then the panels from top to bottom.
        auto next = ofSeries.begin() + (legend ? 1 : 0);
        // The circles of a series come in one run, so each panel takes as many as it has defined
        // values and leaves `next` at the start of the following panel's. A panel without defined
        // values takes none.
        for (const TPlotPanel& panel : plot.panels) {
            const auto& values = panel.series[s].y;
            const auto count = std::count_if(values.begin(), values.end(), isDefined);
            expectMarkersAtValues({next, next + count}, values, panel.series[s].x);
            next += count;
        }
    }
    EXPECT_EQ(svg.hasText(QString::fromStdString(plot.title)), !plot.title.empty());
    std::vector<QString> yTitles;
    for (const TPlotPanel& panel : plot.panels)
        yTitles.push_back(QString::fromStdString(panel.title));
    EXPECT_EQ(svg.turnedTexts(), yTitles) << "each panel's y axis is titled with its measure";
    ASSERT_EQ(svg.frames.size(), plot.panels.size());
    // Collects one note for each panel in which no series has a defined value. The whole list is
    // compared, so a stray tick label between panels fails the test just as a lacking note does.
    std::vector<QString> notes;
    for (const TPlotPanel& panel : plot.panels)
        if (!std::any_of(panel.series.begin(), panel.series.end(), [](const TPlotSeries& one) {
                return std::any_of(one.y.begin(), one.y.end(), isDefined);
            }))
            notes.emplace_back("not defined");
    EXPECT_EQ(svg.textsAmongPanels(), notes)
        << "the x tick labels are written once, under the lowest panel";
    EXPECT_EQ(svg.textsBelowPanels().back(), QString::fromStdString(plot.xTitle));
}

// GoogleTest wants names of letters, digits and underscores, so other characters are replaced:
// "one file" becomes one_file.
INSTANTIATE_TEST_SUITE_P(Runs, RunPlotPicture, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<TCase>& info) {
                             std::string name;
                             for (char c : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// One application for all the pictures of a test, rather than one started by each.
class RunPlotAxis : public testing::Test {
protected:
    const measure::TOffscreenApplication application_;
};

// Text that is not a number as a whole is left out. Titles and file names drop away like this, and
// what remains are the tick labels.
std::vector<double> numbersOf(const std::vector<QString>& texts) {
    std::vector<double> numbers;
    for (const QString& text : texts) {
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        if (isNumber)
            numbers.push_back(number);
    }
    return numbers;
}

// The value axis's labels are round numbers, evenly spaced, that take in every value.
TEST_F(RunPlotAxis, TickLabelsAreEvenRoundNumbersAroundTheValues) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        // Scales from 1e-9 to 1e9, so that very small and very large labels are read back too.
        const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-9, 9)(random));
        std::uniform_real_distribution<double> value(-scale, scale);
        std::vector<std::optional<double>> values;
        const int count = std::uniform_int_distribution<int>(1, 6)(random);
        // In every tenth trial all values are equal, a range of zero width for which the axis must
        // still find at least three ticks.
        for (int i = 0; i < count; ++i)
            values.push_back(trial % 10 == 0 ? 3.0 * scale : value(random));
        const TRunPlot plot = byFiles("Axis", values.size(), {{"values", {series(values)}}});
        std::vector<QString> texts;
        for (const auto& text : parseSvg(measure::drawPlot(plot, TPlotFormat::Svg)).texts)
            texts.push_back(text.text);
        std::vector<double> ticks = numbersOf(texts);
        // Sorted because the order in which the labels are written is no part of what is tested.
        std::sort(ticks.begin(), ticks.end());
        ASSERT_GE(ticks.size(), 3u) << "trial " << trial;
        EXPECT_LE(ticks.size(), 12u) << "trial " << trial;
        const double step = ticks[1] - ticks[0];
        // The tolerance is a fraction of the step, as a fixed one would be far too wide at 1e-9
        // and too narrow at 1e9.
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i] - ticks[i - 1], step, step * 1e-6) << "trial " << trial;
        for (const auto& y : values) {
            EXPECT_LE(ticks.front(), *y) << "trial " << trial;
            EXPECT_GE(ticks.back(), *y) << "trial " << trial;
        }
    }
}

// Generations: the tick labels under the lowest panel are whole round numbers, evenly
// spaced, from at most the first generation to at least the last.
TEST_F(RunPlotAxis, GenerationTicksAreWholeRoundNumbersReachingTheLastPoint) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 60; ++trial) {
        // About one trial in four starts at a random generation, the others at 1. The last
        // position can reach 5000 + 499 * 3 = 6497.
        const int first = std::uniform_int_distribution<int>(0, 3)(random) == 0
                              ? std::uniform_int_distribution<int>(0, 5000)(random)
                              : 1;
        const int count = std::uniform_int_distribution<int>(1, 500)(random);
        const int stride = std::uniform_int_distribution<int>(1, 3)(random);
        std::vector<double> x;
        for (int i = 0; i < count; ++i)
            x.push_back(first + i * stride);
        // The heights do not matter here, so all values are equal. Two panels are drawn so that
        // the labels have a lowest panel to stand under.
        std::vector<std::optional<double>> y(x.size(), 1.0);
        const TRunPlot plot{.title = "Run",
                            .xTitle = "generation",
                            .xLabels = {},
                            .xWholeNumbers = true,
                            .panels = {{"values", {series(y, x)}}, {"more", {series(y, x)}}}};
        const TSvg svg = parseSvg(measure::drawPlot(plot, TPlotFormat::Svg));
        std::vector<QString> below = svg.textsBelowPanels();
        ASSERT_FALSE(below.empty());
        EXPECT_EQ(below.back(), QStringLiteral("generation"));
        below.pop_back();
        const std::vector<double> ticks = numbersOf(below);
        // Equal sizes mean that numbersOf dropped nothing, so each text left under the panels is a
        // number.
        ASSERT_EQ(ticks.size(), below.size()) << "trial " << trial << ": only numbers";
        ASSERT_GE(ticks.size(), 2u) << "trial " << trial;
        EXPECT_LE(ticks.size(), 15u) << "trial " << trial;
        for (const QString& text : below)
            EXPECT_FALSE(text.contains('.')) << "trial " << trial << ": " << text.toStdString();
        const double step = ticks[1] - ticks[0];
        // The power of ten at or below the step, which leaves its leading factor: a step of 250
        // has the power 100 and the factor 2.5, allowed as it is at least 10. A step of 2.5 has
        // the same factor but is refused.
        const double power = std::pow(10.0, std::floor(std::log10(step)));
        // 2.5 only where its multiples are whole (25, 50, 75).
        EXPECT_TRUE(step / power == 1 || step / power == 2 || step / power == 5 ||
                    (step / power == 2.5 && step >= 10))
            << "trial " << trial << ": step " << step;
        // Compared exactly, which is sound for whole numbers of this size in a double.
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_EQ(ticks[i] - ticks[i - 1], step) << "trial " << trial;
        EXPECT_LE(ticks.front(), x.front()) << "trial " << trial;
        EXPECT_GE(ticks.back(), x.back()) << "trial " << trial << ": the last point is in range";
    }
}

// Files: their names label the axis, thinned where they would crowd, but never the last.
TEST_F(RunPlotAxis, FileLabelsAlwaysShowTheFirstAndTheLast) {
    // From a single file, whose one name is first and last at once, to far more than fit. 40 and
    // 41 differ by one, so that thinning at a regular interval cannot hit the last name in both by
    // luck.
    for (std::size_t files : {1, 2, 3, 7, 40, 41, 80, 400}) {
        const std::vector<std::optional<double>> y(files, 1.0);
        const TRunPlot plot = byFiles("Files", files, {{"values", {series(y)}}});
        std::vector<QString> below =
            parseSvg(measure::drawPlot(plot, TPlotFormat::Svg)).textsBelowPanels();
        ASSERT_GE(below.size(), 2u) << files << " files";
        below.pop_back(); // the x title
        const std::vector<std::string> names = labels(files);
        EXPECT_EQ(below.back().toStdString(), names.back()) << files << " files";
        if (files > 1) {
            EXPECT_EQ(below.front().toStdString(), names.front()) << files << " files";
        }
        // Each search starts after the name found before, so a label that is repeated or out of
        // order is not found. After the names at 0 and 2, for example, `next` is 3.
        std::size_t next = 0;
        for (const QString& text : below) {
            const auto found =
                std::find(names.begin() + static_cast<long>(next), names.end(), text.toStdString());
            ASSERT_NE(found, names.end()) << text.toStdString() << ": a name, in order";
            next = static_cast<std::size_t>(found - names.begin()) + 1;
        }
        // Names of 14 characters at 8 pt, about 20 mm, side by side under 14 cm at the most.
        EXPECT_LE(below.size(), 8u) << files << " files";
    }
}

// Contigs laid end to end: their names label the axis in order, thinned where they would
// overlap, each inside the picture, and a line parts each contig from the next where those
// lines do not crowd.
TEST_F(RunPlotAxis, StretchNamesNeverOverlap) {
    std::mt19937 random(5);
    for (std::size_t count : {2, 3, 25, 300}) {
        TRunPlot plot{
            .title = "Contigs", .xTitle = "contigs laid end to end", .xLabels = {}, .panels = {}};
        std::vector<double> x;
        double end = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // A few long chromosomes, then ever shorter scaffolds, as assemblies have.
            const double length =
                i < 3 ? 1000 : std::uniform_real_distribution<double>(1, 100)(random);
            plot.xStretches.push_back({"scaffold_" + std::to_string(i + 1), end, end + length});
            x.push_back(end + length / 2);
            end += length;
        }
        plot.panels = {{"pi", {series(std::vector<std::optional<double>>(count, 1.0), x)}},
                       {"dxy", {series(std::vector<std::optional<double>>(count, 2.0), x)}}};
        const TSvg svg = parseSvg(measure::drawPlot(plot, TPlotFormat::Svg));
        std::vector<picture_reading::TText> labels;
        for (const auto& text : svg.texts)
            if (text.transform.isEmpty() && text.y > svg.frames.back().bottom() &&
                text.text.startsWith("scaffold_"))
                labels.push_back(text);
        ASSERT_FALSE(labels.empty()) << count << " contigs";
        EXPECT_EQ(labels.front().text, "scaffold_1") << count << " contigs";
        if (count <= 3) {
            EXPECT_EQ(labels.size(), count);
        }
        int previous = 0;
        double previousRight = -INFINITY;
        for (const auto& label : labels) {
            const int number = label.text.mid(9).toInt();
            EXPECT_GT(number, previous) << label.text.toStdString() << ": in order, once";
            previous = number;
            QFont font(QStringLiteral("sans-serif"));
            font.setPixelSize(static_cast<int>(label.fontSize));
            const double width = QFontMetricsF(font).horizontalAdvance(label.text);
            EXPECT_GT(label.x, previousRight) << label.text.toStdString() << " overlaps";
            EXPECT_GE(label.x, 0) << label.text.toStdString();
            EXPECT_LE(label.x + width, 1700) << label.text.toStdString();
            previousRight = label.x + width;
        }
        const auto separators = std::count(svg.lines.begin(), svg.lines.end(), "#a0a0a0");
        EXPECT_LE(separators, static_cast<long>(2 * (count - 1))) << count << " contigs";
        if (count <= 3) {
            EXPECT_EQ(separators, static_cast<long>(2 * (count - 1))) << count << " contigs";
        }
    }
}

// The rows of pixels of the series' colour in the columns from `fromX` to `toX`: the lowest
// and the highest.
std::pair<int, int> rowsOfColour(const QImage& image, std::uint32_t colour, int fromX, int toX) {
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < toX; ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == colour) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return {top, bottom};
}

// A line of far more points than the picture has pixels is drawn as fast as a short one, and
// still reaches each value: a single window's spike among 20,000 shows in full.
TEST_F(RunPlotAxis, DenseLinesKeepTheirExtremes) {
    std::vector<std::optional<double>> flat(20000, 0.5);
    flat.front() = 0.0;
    flat.back() = 1.0;
    std::vector<std::optional<double>> spiky = flat;
    spiky[7001] = 1.0;
    spiky[13001] = 0.0;
    const auto draw = [](const std::vector<std::optional<double>>& y) {
        const TRunPlot plot{
            .title = "", .xTitle = "position", .xLabels = {}, .panels = {{"pi", {series(y)}}}};
        QImage image;
        EXPECT_TRUE(image.loadFromData(
            QByteArray::fromStdString(measure::drawPlot(plot, TPlotFormat::Png)), "PNG"));
        return image;
    };
    const QImage flatImage = draw(flat);
    const QImage spikyImage = draw(spiky);
    const std::uint32_t colour = measure::plotSeriesColour(0);
    const auto [top, bottom] = rowsOfColour(flatImage, colour, 0, flatImage.width());
    ASSERT_GT(bottom - top, 100) << "the ends reach 0 and 1";
    const int third = spikyImage.width() / 3;
    const auto [flatTop, flatBottom] = rowsOfColour(flatImage, colour, third, 2 * third);
    EXPECT_LT(flatBottom - flatTop, 20) << "a flat line in the middle";
    const auto [spikeTop, spikeBottom] = rowsOfColour(spikyImage, colour, third, 2 * third);
    EXPECT_LE(spikeTop, top + 2);
    EXPECT_GE(spikeBottom, bottom - 2);
}

struct TPaper {
    double widthMm;
    double heightMm;
    int dpi;
};

void PrintTo(const TPaper& paper, std::ostream* out) {
    *out << paper.widthMm << "x" << paper.heightMm << " mm at " << paper.dpi << " dpi";
}

class RunPlotPaper : public testing::TestWithParam<TPaper> {};

// A journal's column, a page and a poster: the picture has the size asked for, and no text
// in it is below 8 pt at that size.
TEST_P(RunPlotPaper, HasItsSizeAndNoTextBelowEightPoints) {
    const TPaper paper = GetParam();
    const measure::TPlotSize size{paper.widthMm, paper.heightMm, true, paper.dpi};
    // Copied, because the vector that cases() returns is gone at the end of this statement.
    const TRunPlot plot = cases().back().plot;
    const TSvg svg = parseSvg(measure::drawPlot(plot, TPlotFormat::Svg, size));
    EXPECT_EQ(svg.width, QString::number(paper.widthMm) + "mm");
    EXPECT_EQ(svg.height, QString::number(paper.heightMm) + "mm");
    const QStringList viewBox = svg.viewBox.split(' ');
    ASSERT_EQ(viewBox.size(), 4);
    // Millimetres per unit, turned into inches and then into points. At ten units to the
    // millimetre a unit is 0.1 / 25.4 * 72 = 0.283 pt, so 8 pt would be about 28.2 units.
    const double pointsPerUnit = paper.widthMm / viewBox[2].toDouble() / 25.4 * 72;
    ASSERT_FALSE(svg.texts.empty());
    for (const auto& text : svg.texts)
        EXPECT_GE(text.fontSize * pointsPerUnit, 8 - 1e-9) << text.text.toStdString();

    QImage png;
    ASSERT_TRUE(png.loadFromData(
        QByteArray::fromStdString(measure::drawPlot(plot, TPlotFormat::Png, size)), "PNG"));
    // A width of 89.5 mm at 300 dpi gives 1057.09, so 1057 pixels.
    EXPECT_EQ(png.width(), std::lround(paper.widthMm / 25.4 * paper.dpi));
    EXPECT_EQ(png.height(), std::lround(paper.heightMm / 25.4 * paper.dpi));
    EXPECT_NEAR(png.dotsPerMeterX() * 0.0254, paper.dpi, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunPlotPaper,
                         testing::Values(TPaper{170, 110, 300}, TPaper{85, 60, 600},
                                         TPaper{89.5, 70, 300}, TPaper{250, 180, 150}));

class RunPlotResolution : public testing::TestWithParam<int> {};

// The smallest text, the tick labels, is as tall in pixels as 8 pt are at the resolution
// asked for: its digits between 0.6 and 0.9 of that, as in every common typeface.
TEST_P(RunPlotResolution, TickLabelsAreEightPointsTall) {
    const int dpi = GetParam();
    const TRunPlot plot{.title = "",
                        .xTitle = "generation",
                        .xLabels = {},
                        .xWholeNumbers = true,
                        .panels = {{"d", {series({1.0, 5.0, 2.0, 4.0, 3.0})}}}};
    QImage png;
    ASSERT_TRUE(png.loadFromData(
        QByteArray::fromStdString(measure::drawPlot(plot, TPlotFormat::Png, {85, 60, true, dpi})),
        "PNG"));
    // At 300 dpi this is 33.3 pixels, so digits from 20 to 30 pixels tall pass. The strip left out
    // for the tick marks is then 4 / 72 * 300 = 16.7, rounded up to 17 pixels.
    const double eightPoints = 8.0 / 72 * dpi;
    // Tick marks are 3 pt long; a little more is left out for their anti-aliased edges.
    const std::vector<int> heights =
        picture_reading::heightsOfYTickLabels(png, static_cast<int>(std::ceil(4.0 / 72 * dpi)));
    ASSERT_GE(heights.size(), 3u);
    for (int height : heights) {
        EXPECT_GE(height, 0.6 * eightPoints) << "at " << dpi << " dpi";
        EXPECT_LE(height, 0.9 * eightPoints) << "at " << dpi << " dpi";
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, RunPlotResolution, testing::Values(150, 300, 600));

struct TTitledPaper {
    measure::TPlotSize size;
    std::size_t panels;
};

void PrintTo(const TTitledPaper& paper, std::ostream* out) {
    *out << paper.panels << " panels in " << paper.size.widthMm << "x" << paper.size.heightMm
         << (paper.size.heightFixed ? " mm" : " mm or taller");
}

class RunPlotYTitles : public RunPlotAxis, public testing::WithParamInterface<TTitledPaper> {};

// Every y title is shown whole beside its panel, broken between words where it is longer than
// the panel is high, at any width and with as many panels as the height takes: its lines lie
// within its panel's height and left of the frame, inside the picture.
TEST_P(RunPlotYTitles, AreWholeWithinTheirPanelAndThePicture) {
    const TTitledPaper paper = GetParam();
    const std::vector<std::string> measures = {"substring diversity", "nucleotide diversity",
                                               "pi (per pair)",       "theta W",
                                               "Tajima's D",          "Hd",
                                               "Fst (Hudson)",        "Fst (W&C)",
                                               "k complete",          "substrings of population"};
    TRunPlot plot{.title = "Diversity of 2 populations along chr1, windows of 10 kbp",
                  .xTitle = "position",
                  .xLabels = {},
                  .panels = {}};
    for (std::size_t i = 0; i < paper.panels; ++i)
        plot.panels.push_back(
            {measures[i % measures.size()], {series({0.001, 0.004, 0.002}, {1, 2, 3})}});
    const TSvg svg = parseSvg(measure::drawPlot(plot, TPlotFormat::Svg, paper.size));
    const QStringList viewBox = svg.viewBox.split(' ');
    ASSERT_EQ(viewBox.size(), 4);
    const QRectF picture(0, 0, viewBox[2].toDouble(), viewBox[3].toDouble());
    const auto titles = svg.textBlocks(true);
    ASSERT_EQ(titles.size(), paper.panels);
    ASSERT_EQ(svg.frames.size(), paper.panels);
    for (std::size_t i = 0; i < paper.panels; ++i) {
        const QRectF& extent = titles[i].extent;
        const QRectF& frame = svg.frames[i];
        EXPECT_EQ(titles[i].text, QString::fromStdString(plot.panels[i].title));
        EXPECT_GE(extent.top(), frame.top()) << plot.panels[i].title;
        EXPECT_LE(extent.bottom(), frame.bottom()) << plot.panels[i].title;
        EXPECT_LE(extent.right(), frame.left()) << plot.panels[i].title;
        EXPECT_TRUE(picture.contains(extent)) << plot.panels[i].title;
    }
    // The picture's title, broken over lines where it is wider than the picture.
    const auto blocks = svg.textBlocks(false);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().text, QString::fromStdString(plot.title));
    EXPECT_TRUE(picture.contains(blocks.front().extent));
    EXPECT_LE(blocks.front().extent.bottom(), svg.frames.front().top());
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunPlotYTitles,
                         testing::Values(TTitledPaper{{170, 110, false, 300}, 10},
                                         TTitledPaper{{60, 110, false, 300}, 9},
                                         TTitledPaper{{60, 200, true, 300}, 9},
                                         TTitledPaper{{40, 40, false, 300}, 2},
                                         TTitledPaper{{300, 200, true, 300}, 4}));

// A title's word longer than the panels of a fixed height would be is refused with the height
// that holds it, as too many panels are; without a fixed height the picture grows to it.
TEST_F(RunPlotAxis, YTitlesThatDoNotFitAreRefusedOrMadeRoomFor) {
    TRunPlot plot = cases().front().plot;
    plot.panels.resize(5, plot.panels.front());
    plot.panels.front().title = "expected heterozygosity";
    const TRunPlot shortTitles = [&] {
        TRunPlot copy = plot;
        for (TPlotPanel& panel : copy.panels)
            panel.title = "pi";
        return copy;
    }();
    const measure::TPlotSize fixed{170, 100, true, 300};
    EXPECT_NO_THROW((void)measure::drawPlot(shortTitles, TPlotFormat::Svg, fixed));
    try {
        (void)measure::drawPlot(plot, TPlotFormat::Svg, fixed);
        ADD_FAILURE() << "drew a word longer than its panel into 100 mm";
    } catch (const std::invalid_argument& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("5 panels need a picture at least "));
    }
    const TSvg grown = parseSvg(measure::drawPlot(plot, TPlotFormat::Svg, {170, 100, false, 300}));
    EXPECT_GT(grown.height.chopped(2).toDouble(), 100);
}

// Many panels: a height the user fixed is refused with the least height that would do, while
// the default height grows to it.
TEST_F(RunPlotAxis, PanelsThatDoNotFitAreRefusedOrMadeRoomFor) {
    TRunPlot plot = cases().front().plot;
    plot.panels.resize(8, plot.panels.front());
    const measure::TPlotSize tooLow{170, 60, true, 300};
    // Caught by hand rather than with EXPECT_THROW, because the message is tested as well. The
    // failure after the call is reached only if nothing was thrown.
    try {
        (void)measure::drawPlot(plot, TPlotFormat::Svg, tooLow);
        ADD_FAILURE() << "drew 8 panels into 60 mm";
    } catch (const std::invalid_argument& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("8 panels need a picture at least "));
        EXPECT_THAT(error.what(), testing::EndsWith(" mm high: give --plot-size a larger height"));
    }
    const TSvg grown = parseSvg(measure::drawPlot(plot, TPlotFormat::Svg));
    EXPECT_EQ(grown.frames.size(), 8u);
    // The last two characters, the unit mm, are cut off before the height is read as a number.
    EXPECT_GT(grown.height.chopped(2).toDouble(), 110);
    for (const QRectF& frame : grown.frames)
        EXPECT_GT(frame.height(), 80) << "8 mm of plot at least";
}

} // namespace
