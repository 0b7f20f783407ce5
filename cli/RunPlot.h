#pragma once

// A picture of a run: one panel per measure, stacked, each value a point against the
// populations in the order given or against a numeric position, drawn with Qt as SVG or PNG
// with no display needed.

#include "measurement/Names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace measure {

enum class TPlotFormat { Svg, Png };

// Each format's name, which is also its file name's extension.
inline constexpr TNamed<TPlotFormat> PLOT_FORMAT_NAMES[] = {
    {TPlotFormat::Svg, "svg"},
    {TPlotFormat::Png, "png"},
};

// One line of points in a panel. Points without a value (nothing or NaN) leave a gap.
struct TPlotSeries {
    // Shown in a legend when the picture has more than one series per panel.
    std::string name;
    std::vector<double> x;
    std::vector<std::optional<double>> y;
};

struct TPlotPanel {
    std::string title;
    std::vector<TPlotSeries> series;
};

struct TRunPlot {
    std::string title;
    std::string xTitle;
    // When not empty, every x is an index into these labels, which the ticks show (every
    // second, third... where they would crowd); when empty, x is a number with round ticks.
    std::vector<std::string> xLabels;
    std::vector<TPlotPanel> panels;
};

// The picture's width, and its height for `plot` (which grows with the panels and the legend),
// in pixels, which are also the SVG's user units.
inline constexpr int PLOT_WIDTH = 960;
[[nodiscard]] int plotHeight(const TRunPlot& plot);

// The colour of the markers of the series at `index` in every panel, as 0xRRGGBB.
[[nodiscard]] std::uint32_t plotSeriesColour(std::size_t index);

// The format a file name asks for by its extension (.svg or .png, any case), if any.
[[nodiscard]] std::optional<TPlotFormat> plotFormatOf(const std::string& path);

// The picture of `plot` as the bytes of an SVG or PNG file. Creates an offscreen
// QGuiApplication for the time of the call when the program has none, so it needs no display.
[[nodiscard]] std::string drawPlot(const TRunPlot& plot, TPlotFormat format);

} // namespace measure
