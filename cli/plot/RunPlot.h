#pragma once

// A picture of a run for a paper: one panel per measure, stacked over one shared x axis, each
// value a point against the populations in the order given or against a number (a generation,
// a window's position), drawn with Qt as SVG or PNG at a size in millimetres, with no display
// needed.

#include "measurement/Names.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QGuiApplication;

namespace measure {

enum class TPlotFormat { Svg, Png };

// Each format's name, which is also its file name's extension.
inline constexpr TNamed<TPlotFormat> PLOT_FORMAT_NAMES[] = {
    {TPlotFormat::Svg, "svg"},
    {TPlotFormat::Png, "png"},
};

// One line of points in a panel. Points without a value (nothing or NaN) leave a gap.
struct TPlotSeries {
    // Shown in a legend when the panels hold series of more than one name; series of one name
    // have one colour in every panel.
    std::string name;
    std::vector<double> x;
    std::vector<std::optional<double>> y;
};

struct TPlotPanel {
    // The measure, which titles the panel's y axis.
    std::string title;
    std::vector<TPlotSeries> series;
};

// A stretch of the x axis, such as one contig of contigs laid end to end.
struct TPlotStretch {
    std::string name;
    double from = 0;
    double to = 0;
};

struct TRunPlot {
    // Drawn above the panels; none when empty.
    std::string title;
    std::string xTitle;
    // When not empty, every x is an index into these labels, which the ticks show (every
    // second, third... where they would crowd, and always the last); when empty, x is a
    // number with round ticks.
    std::vector<std::string> xLabels;
    // The numbers on the x axis count whole things (generations): no tick between two.
    bool xWholeNumbers = false;
    std::vector<TPlotPanel> panels;
    // When not empty (and there are no xLabels), the x axis runs over these stretches, given
    // from left to right and adjoining: each is labelled by its name at its middle (where the
    // names do not crowd) and parted from the next by a line across every panel.
    std::vector<TPlotStretch> xStretches = {};
};

// The picture's size on paper, and the resolution of its pixels as PNG.
struct TPlotSize {
    double widthMm = 170;
    double heightMm = 110;
    // When set, the height is the user's, and drawPlot refuses panels that do not fit it;
    // otherwise the height grows where the panels need more room.
    bool heightFixed = false;
    int dpi = 300;
};

// The sides a picture may have, in millimetres.
inline constexpr int PLOT_LEAST_MM = 40;
inline constexpr int PLOT_MOST_MM = 2000;

// The width and height of "WIDTHxHEIGHT" in millimetres ("85x60", "85.5X60"), if both are
// numbers from PLOT_LEAST_MM to PLOT_MOST_MM.
[[nodiscard]] std::optional<std::pair<double, double>> plotSizeOf(const std::string& text);

// The smallest text of the picture (tick labels, legend, and y titles where a word of one
// would be longer than its panel in a height the user fixed), in points at the picture's size.
inline constexpr double PLOT_SMALLEST_TEXT_PT = 8;

// The colour of the markers and lines of the series at `index` in every panel, as 0xRRGGBB.
[[nodiscard]] std::uint32_t plotSeriesColour(std::size_t index);

// The format a file name asks for by its extension (.svg or .png, any case), if any.
[[nodiscard]] std::optional<TPlotFormat> plotFormatOf(const std::string& path);

// Qt draws text only with a QGuiApplication. While one of these lives, a program without one
// has an offscreen one, so that no display is needed, with Qt's notes on starting without one
// (such as an unset XDG_RUNTIME_DIR) kept from the user; errors still reach standard error.
// drawPlot holds one for its call; a caller drawing many pictures may hold one around them
// all, so that the application starts once. Where the program has an application already,
// it does nothing.
class TOffscreenApplication {
public:
    TOffscreenApplication();
    ~TOffscreenApplication();
    TOffscreenApplication(const TOffscreenApplication&) = delete;
    TOffscreenApplication& operator=(const TOffscreenApplication&) = delete;

private:
    // QGuiApplication keeps these for its lifetime.
    int argc_ = 3;
    char name_[15] = "parvex-measure";
    char platformOption_[10] = "-platform";
    char platform_[10] = "offscreen";
    char* argv_[4] = {name_, platformOption_, platform_, nullptr};
    std::unique_ptr<QGuiApplication> application_;
};

// The picture of `plot` as the bytes of an SVG or PNG file of `size`. The SVG's width and
// height are in millimetres and its user unit is a tenth of one; the PNG has size.dpi pixels
// per inch and says so. Each panel's y title is shown whole beside it, broken between words
// where it is longer than the panel is high; the title likewise where it is wider than the
// picture. Throws std::invalid_argument, with a sentence for the user, when the panels, each
// as high as the longest word of a y title at the smallest text's size, do not fit a fixed
// height or the PNG would be too large to hold in memory. Creates an offscreen
// QGuiApplication for the time of the call when the program has none, so it needs no display.
[[nodiscard]] std::string drawPlot(const TRunPlot& plot, TPlotFormat format,
                                   const TPlotSize& size = {});

} // namespace measure
