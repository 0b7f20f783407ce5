// The picture of a run, read back as a user's viewer reads it: the PNG's pixels and the SVG's
// elements show one marker per value that has one, at the height the value gives.

#include "PictureReading.h"
#include "RunPlot.h"

#include <QByteArray>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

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

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

bool isDefined(const std::optional<double>& value) {
    return value && std::isfinite(*value);
}

// Markers per series: the defined values over all panels, plus the legend's marker when
// there is a legend (more than one series).
std::vector<std::size_t> expectedMarkers(const TRunPlot& plot) {
    std::vector<std::size_t> markers;
    for (const TPlotPanel& panel : plot.panels)
        for (std::size_t s = 0; s < panel.series.size(); ++s) {
            markers.resize(std::max(markers.size(), s + 1));
            for (const auto& y : panel.series[s].y)
                markers[s] += isDefined(y) ? 1 : 0;
        }
    if (markers.size() > 1)
        for (std::size_t& count : markers)
            ++count;
    return markers;
}

TPlotSeries series(std::vector<std::optional<double>> y, std::vector<double> x = {},
                   std::string name = "") {
    if (x.empty())
        for (std::size_t i = 0; i < y.size(); ++i)
            x.push_back(static_cast<double>(i));
    return {std::move(name), std::move(x), std::move(y)};
}

std::vector<std::string> labels(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("gen_" + std::to_string(i + 1) + ".txt");
    return names;
}

std::vector<std::optional<double>> randomValues(std::size_t count, std::mt19937& random,
                                                double gapChance = 0.1) {
    std::uniform_real_distribution<double> value(0.5, 30.0);
    std::bernoulli_distribution gap(gapChance);
    std::vector<std::optional<double>> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(gap(random) ? std::nullopt : std::optional(value(random)));
    return values;
}

struct TCase {
    std::string name;
    TRunPlot plot;
};

// Pictures of runs by files and by window position, with gaps, single points and crowds.
std::vector<TCase> cases() {
    std::mt19937 random(14);
    std::vector<TCase> all;
    all.push_back(
        {"gaps",
         {"A run",
          "file",
          labels(5),
          {{"substring diversity", {series({1.0, std::nullopt, NOT_A_NUMBER, 2.0, 3.0})}}}}});
    all.push_back({"one file", {"One", "file", labels(1), {{"pi", {series({0.25})}}}}});
    all.push_back(
        {"constant",
         {"Flat",
          "file",
          labels(10),
          {{"substring diversity", {series(std::vector<std::optional<double>>(10, 1.0))}}}}});
    all.push_back({"nothing defined and three panels",
                   {"Three",
                    "file",
                    labels(4),
                    {{"substring diversity", {series({1.5, 2.5, 1.0, 2.0})}},
                     {"nucleotide diversity",
                      {series({std::nullopt, std::nullopt, NOT_A_NUMBER, std::nullopt})}},
                     {"pi (per pair)", {series({0.0, 0.5, std::nullopt, 1.0})}}}}});
    all.push_back({"tiny negative range",
                   {"Tiny", "file", labels(3), {{"d", {series({-1e-9, -2e-9, -1.5e-9})}}}}});
    TRunPlot crowd{"Crowd", "file", labels(80), {{"substring diversity", {}}}};
    crowd.panels[0].series.push_back(series(randomValues(80, random)));
    all.push_back({"eighty files", crowd});
    TRunPlot windows{"Windows", "window position", {}, {}};
    for (const char* measure : {"substring diversity", "nucleotide diversity"}) {
        TPlotPanel& panel = windows.panels.emplace_back();
        panel.title = measure;
        for (int file = 0; file < 3; ++file) {
            std::vector<double> x;
            for (int w = 0; w < 30; ++w)
                x.push_back(1 + 50.0 * w);
            // Each file in a band of its own, so that no two markers overlap.
            std::vector<std::optional<double>> values = randomValues(30, random);
            for (auto& value : values)
                if (value)
                    *value = *value / 3 + 12.0 * file;
            panel.series.push_back(series(values, x, "file" + std::to_string(file) + ".fa"));
        }
    }
    all.push_back({"three files by window", windows});
    return all;
}

void PrintTo(const TCase& run, std::ostream* out) {
    *out << run.name;
}

class RunPlotPicture : public testing::TestWithParam<TCase> {};

TEST_P(RunPlotPicture, PngHasItsSizeAndOneMarkerPerValue) {
    const TRunPlot& plot = GetParam().plot;
    const std::string png = measure::drawPlot(plot, TPlotFormat::Png);
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(png), "PNG"));
    EXPECT_EQ(image.width(), measure::PLOT_WIDTH);
    EXPECT_EQ(image.height(), measure::plotHeight(plot));
    const std::vector<std::size_t> markers = expectedMarkers(plot);
    for (std::size_t s = 0; s < markers.size(); ++s)
        EXPECT_EQ(areasOfColour(image, measure::plotSeriesColour(s)), markers[s]) << "series " << s;
}

QString colourName(std::size_t series) {
    return QColor::fromRgb(measure::plotSeriesColour(series)).name();
}

// The markers of one series in one panel sit at heights in proportion to the values, and from
// left to right in the order of their positions.
void expectMarkersAtValues(const std::vector<TCircle>& markers,
                           const std::vector<std::optional<double>>& values,
                           const std::vector<double>& x) {
    std::vector<double> defined;
    std::vector<double> definedX;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (isDefined(values[i])) {
            defined.push_back(*values[i]);
            definedX.push_back(x[i]);
        }
    ASSERT_EQ(markers.size(), defined.size());
    for (std::size_t i = 1; i < markers.size(); ++i)
        EXPECT_LT(markers[i - 1].cx, markers[i].cx);
    if (defined.empty())
        return;
    const auto [low, high] = std::minmax_element(defined.begin(), defined.end());
    if (*low == *high)
        return;
    const double perUnit = (markers[static_cast<std::size_t>(high - defined.begin())].cy -
                            markers[static_cast<std::size_t>(low - defined.begin())].cy) /
                           (*high - *low);
    EXPECT_LT(perUnit, 0) << "higher values are drawn higher";
    for (std::size_t i = 0; i < markers.size(); ++i)
        EXPECT_NEAR(markers[i].cy - markers[0].cy, (defined[i] - defined[0]) * perUnit, 0.01)
            << "value " << defined[i];
}

TEST_P(RunPlotPicture, SvgParsesWithOneMarkerPerValueAtItsHeight) {
    const TRunPlot& plot = GetParam().plot;
    const TSvg svg = parseSvg(measure::drawPlot(plot, TPlotFormat::Svg));
    EXPECT_EQ(svg.viewBox,
              QStringLiteral("0 0 %1 %2").arg(measure::PLOT_WIDTH).arg(measure::plotHeight(plot)));
    const std::vector<std::size_t> markers = expectedMarkers(plot);
    const bool legend = markers.size() > 1;
    for (std::size_t s = 0; s < markers.size(); ++s) {
        std::vector<TCircle> ofSeries;
        for (const TCircle& circle : svg.circles)
            if (circle.fill == colourName(s))
                ofSeries.push_back(circle);
        ASSERT_EQ(ofSeries.size(), markers[s]) << "series " << s;
        // The legend comes first, then the panels from top to bottom.
        auto next = ofSeries.begin() + (legend ? 1 : 0);
        for (const TPlotPanel& panel : plot.panels) {
            const auto& values = panel.series[s].y;
            const auto count = std::count_if(values.begin(), values.end(), isDefined);
            expectMarkersAtValues({next, next + count}, values, panel.series[s].x);
            next += count;
        }
    }
    EXPECT_NE(std::find(svg.texts.begin(), svg.texts.end(), QString::fromStdString(plot.title)),
              svg.texts.end());
    for (const TPlotPanel& panel : plot.panels)
        EXPECT_NE(
            std::find(svg.texts.begin(), svg.texts.end(), QString::fromStdString(panel.title)),
            svg.texts.end());
}

INSTANTIATE_TEST_SUITE_P(Runs, RunPlotPicture, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<TCase>& info) {
                             std::string name;
                             for (char c : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The value axis's labels are round numbers, evenly spaced, that take in every value.
TEST(RunPlotAxis, TickLabelsAreEvenRoundNumbersAroundTheValues) {
    // One application for all the pictures, rather than one started by each.
    int argc = 3;
    char name[] = "run_plot_test", option[] = "-platform", platform[] = "offscreen";
    char* argv[] = {name, option, platform, nullptr};
    const QGuiApplication application(argc, argv);
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-9, 9)(random));
        std::uniform_real_distribution<double> value(-scale, scale);
        std::vector<std::optional<double>> values;
        const int count = std::uniform_int_distribution<int>(1, 6)(random);
        for (int i = 0; i < count; ++i)
            values.push_back(trial % 10 == 0 ? 3.0 * scale : value(random));
        const TRunPlot plot{"Axis", "file", labels(values.size()), {{"values", {series(values)}}}};
        std::vector<double> ticks;
        for (const QString& text : parseSvg(measure::drawPlot(plot, TPlotFormat::Svg)).texts) {
            bool isNumber = false;
            const double tick = text.toDouble(&isNumber);
            if (isNumber)
                ticks.push_back(tick);
        }
        std::sort(ticks.begin(), ticks.end());
        ASSERT_GE(ticks.size(), 3u) << "trial " << trial;
        EXPECT_LE(ticks.size(), 12u) << "trial " << trial;
        const double step = ticks[1] - ticks[0];
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i] - ticks[i - 1], step, step * 1e-6) << "trial " << trial;
        for (const auto& y : values) {
            EXPECT_LE(ticks.front(), *y) << "trial " << trial;
            EXPECT_GE(ticks.back(), *y) << "trial " << trial;
        }
    }
}

} // namespace
