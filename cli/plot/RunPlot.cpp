#include "RunPlot.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace measure {
namespace {

// The layout is worked out in points (1/72 inch) on paper and drawn in the device's units,
// so that the text has its size in points whatever the resolution.
constexpr double POINTS_PER_MM = 72 / 25.4;
constexpr double TEXT_PT = PLOT_SMALLEST_TEXT_PT;
constexpr double AXIS_TITLE_PT = 9;
constexpr double TITLE_PT = 10;
// A title longer than this many lines is shortened.
constexpr qsizetype MOST_TITLE_LINES = 5;
// A line of text's height, in sizes of its font.
constexpr double LINE = 1.3;
constexpr double EDGE_PT = 6;
constexpr double PANEL_GAP_PT = 6;
constexpr double TICK_PT = 3;
constexpr double LEAST_AREA_HEIGHT_PT = 28;
constexpr double MARKER_RADIUS_PT = 1.8;
// Markers are drawn only where neighbouring points are at least this far apart; closer, they
// would merge into a band.
constexpr double LEAST_MARKER_SPACING_PT = 4 * MARKER_RADIUS_PT;
// Values run a little inside the frame, so that no point sits on its line.
constexpr double VALUE_INSET_PT = 4;
constexpr double LEGEND_SWATCH_PT = 12;
// The SVG's user unit, a tenth of a millimetre, so that sizes in tenths are exact.
constexpr double SVG_UNITS_PER_MM = 10;
// PNGs larger than this many pixels would take gigabytes to draw.
constexpr double MOST_PNG_PIXELS = 150e6;
// Text is measured in a font this many times its size in points, then scaled back, so that
// the layout is the same on every device.
constexpr int MEASURING_SCALE = 16;

// Colours told apart also by most colour-blind readers, one per series in turn.
constexpr std::array<QRgb, 7> SERIES_COLOURS = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                                0xE69F00, 0x56B4E9, 0x000000};
const QColor AXIS_COLOUR(0x40, 0x40, 0x40);
const QColor GRID_COLOUR(0xE0, 0xE0, 0xE0);
const QColor NOTE_COLOUR(0x80, 0x80, 0x80);
const QColor SEPARATOR_COLOUR(0xA0, 0xA0, 0xA0);
// Separators of stretches closer than this are left out, so that many short stretches (the
// scaffolds of an assembly) do not grey the panel.
constexpr double LEAST_SEPARATOR_SPACING_PT = 2;

QColor seriesColour(std::size_t index) {
    return QColor::fromRgb(plotSeriesColour(index));
}

bool isDefined(const std::optional<double>& value) {
    return value.has_value() && std::isfinite(*value);
}

// The generic family, which both fontconfig and SVG viewers know, at `pixels` device units.
QFont fontOf(int pixels, bool bold = false) {
    QFont font(QStringLiteral("sans-serif"));
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    return font;
}

// The width of `text` in points, in a font of `points`.
double textWidth(const QString& text, double points, bool bold = false) {
    const QFontMetricsF metrics(fontOf(static_cast<int>(points * MEASURING_SCALE), bold));
    return metrics.horizontalAdvance(text) / MEASURING_SCALE;
}

// A y title is drawn at exactly the size it is laid out at, in a font of MEASURING_SCALE times
// its points scaled back, so that its lines are the same on every device; this little more is
// left for a viewer that rounds the size of an SVG's text.
constexpr double Y_TITLE_SLACK = 1.01;

// The length in points a y title's `line` takes along its panel in a font of `points`.
double yTitleLineLength(const QString& line, double points) {
    return Y_TITLE_SLACK * textWidth(line, points);
}

// The length in points of the longest word of the y titles of `panels`, in a font of `points`.
double longestYTitleWord(const std::vector<TPlotPanel>& panels, double points) {
    double longest = 0;
    for (const TPlotPanel& panel : panels)
        for (const QString& word : QString::fromStdString(panel.title).split(u' '))
            longest = std::max(longest, yTitleLineLength(word, points));
    return longest;
}

// The size in points of the y titles beside panels `length` points high: the axis titles'
// size, or less, down to the smallest text's, where a word would be longer than the panel;
// in sixteenths of a point, which the measuring font has.
double yTitleSize(const std::vector<TPlotPanel>& panels, double length) {
    const double longest = longestYTitleWord(panels, AXIS_TITLE_PT);
    if (longest <= length)
        return AXIS_TITLE_PT;
    const double fitting = std::floor(AXIS_TITLE_PT * length / longest * MEASURING_SCALE);
    return std::max(TEXT_PT, fitting / MEASURING_SCALE);
}

// The height in points of one line of y title across its panel in a font of `points`.
double yTitleLineHeight(double points) {
    const QFontMetricsF metrics(fontOf(static_cast<int>(points * MEASURING_SCALE)));
    return metrics.lineSpacing() / MEASURING_SCALE;
}

// `text` broken between words into the fewest lines no longer than `length` points in a font
// of `points`, each line as many words as fit, its measured width times `slack`. A word longer
// than `length` is a line of its own.
QStringList linesOf(const QString& text, double points, double length, double slack = 1,
                    bool bold = false) {
    QStringList lines;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() &&
            slack * textWidth(lines.back() + u' ' + word, points, bold) <= length)
            lines.back() += u' ' + word;
        else
            lines.append(word);
    }
    return lines;
}

// As linesOf, but of lengths as even as that many lines allow, so that no short last line
// hangs under long ones: the shortest length that still breaks `text` into no more lines.
QStringList evenLinesOf(const QString& text, double points, double length, double slack = 1,
                        bool bold = false) {
    QStringList lines = linesOf(text, points, length, slack, bold);
    double low = 0;
    double high = length;
    while (lines.size() > 1 && high - low > 0.25) {
        const double middle = (low + high) / 2;
        QStringList shorter = linesOf(text, points, middle, slack, bold);
        if (shorter.size() <= lines.size()) {
            high = middle;
            lines = std::move(shorter);
        } else {
            low = middle;
        }
    }
    return lines;
}

// The lines of a y title no longer than `length` points in a font of `points`; a word longer
// than that, which the panels are made tall enough to avoid, is a line of its own.
QStringList yTitleLines(const QString& title, double points, double length) {
    return evenLinesOf(title, points, length, Y_TITLE_SLACK);
}

// `text` shortened in its middle to at most `width` points.
QString elided(const QString& text, double points, double width, bool bold = false) {
    const QFontMetricsF metrics(fontOf(static_cast<int>(points * MEASURING_SCALE), bold));
    return metrics.elidedText(text, Qt::ElideMiddle, width * MEASURING_SCALE);
}

// An axis from `from` to `to` with ticks every `step`, labelled with `decimals` decimals.
struct TAxis {
    double from = 0;
    double to = 1;
    double step = 1;
    int decimals = 0;

    double fraction(double value) const { return (value - from) / (to - from); }
};

// Round ticks (1, 2, 2.5 or 5 times a power of ten, no less than `leastStep`) about `ticks`
// apart over [low, high]; the axis ends at ticks, so that every value lies within it.
TAxis roundAxis(double low, double high, int ticks, double leastStep = 0) {
    // Values too far apart for a double's range: an axis over the largest range there is.
    low = std::max(low, -std::numeric_limits<double>::max() / 4);
    high = std::min(high, std::numeric_limits<double>::max() / 4);
    if (high - low <= std::abs(high) * 1e-12) {
        // One value: a range around it, so that the point sits in the middle.
        const double pad = std::max(leastStep, low == 0 ? 1 : std::abs(low) * 0.05);
        low -= pad;
        high += pad;
    }
    const double rough = std::max((high - low) / ticks, leastStep);
    const int exponent = static_cast<int>(std::floor(std::log10(rough)));
    const double power = std::pow(10.0, exponent);
    const double scaled = rough / power;
    // 2.5 is no step between whole numbers.
    const bool wholeOnly = leastStep >= 1 && exponent == 0;
    const double mantissa = scaled <= 1                   ? 1
                            : scaled <= 2                 ? 2
                            : scaled <= 2.5 && !wholeOnly ? 2.5
                            : scaled <= 5                 ? 5
                                                          : 10;
    TAxis axis;
    axis.step = mantissa * power;
    axis.from = std::floor(low / axis.step) * axis.step;
    axis.to = std::ceil(high / axis.step) * axis.step;
    const int decimalsOfPower = mantissa == 10 ? -exponent - 1 : -exponent;
    axis.decimals = std::max(0, decimalsOfPower + (mantissa == 2.5 ? 1 : 0));
    return axis;
}

// The tick values of `axis`, computed from their index so that no error accumulates.
std::vector<double> ticksOf(const TAxis& axis) {
    std::vector<double> ticks;
    const auto count = static_cast<long>(std::llround((axis.to - axis.from) / axis.step));
    for (long i = 0; i <= count; ++i)
        ticks.push_back(axis.from + static_cast<double>(i) * axis.step);
    return ticks;
}

QString tickText(double value, int decimals) {
    // Never "-0" for a tick at zero.
    if (std::abs(value) < 1e-300)
        value = 0;
    return QString::number(value, 'f', decimals);
}

double widestTickText(const TAxis& axis) {
    double widest = 0;
    for (double tick : ticksOf(axis))
        widest = std::max(widest, textWidth(tickText(tick, axis.decimals), TEXT_PT));
    return widest;
}

bool hasValues(const TPlotPanel& panel) {
    return std::any_of(panel.series.begin(), panel.series.end(), [](const TPlotSeries& series) {
        return std::any_of(series.y.begin(), series.y.end(), isDefined);
    });
}

TAxis valueAxis(const TPlotPanel& panel, double areaHeight) {
    double low = INFINITY;
    double high = -INFINITY;
    for (const TPlotSeries& series : panel.series)
        for (const std::optional<double>& y : series.y)
            if (isDefined(y)) {
                low = std::min(low, *y);
                high = std::max(high, *y);
            }
    if (low > high)
        low = high = 0;
    return roundAxis(low, high, std::max(2, static_cast<int>(areaHeight / (3 * TEXT_PT))));
}

// The names of the series of every panel, each once, in the order they first appear: the
// legend's entries, and the order of their colours.
std::vector<std::string> seriesNamesOf(const TRunPlot& plot) {
    std::vector<std::string> names;
    for (const TPlotPanel& panel : plot.panels)
        for (const TPlotSeries& series : panel.series)
            if (std::find(names.begin(), names.end(), series.name) == names.end())
                names.push_back(series.name);
    return names;
}

// Whether values run a little inside the frame's sides: on a numeric axis, whose ends are
// ticks; labels and stretches fill the frame themselves.
bool xInset(const TRunPlot& plot) {
    return plot.xLabels.empty() && plot.xStretches.empty();
}

// Whether the x axis is laid out of stretches, which labels would take precedence over.
bool xStretched(const TRunPlot& plot) {
    return plot.xLabels.empty() && !plot.xStretches.empty();
}

std::size_t pointsPerSeries(const TRunPlot& plot) {
    std::size_t most = 0;
    for (const TPlotPanel& panel : plot.panels)
        for (const TPlotSeries& series : panel.series)
            most = std::max(most, std::min(series.x.size(), series.y.size()));
    return most;
}

// Where everything goes, in points from the picture's top left corner.
struct TLayout {
    double width = 0;
    double height = 0;
    QRectF title;
    // The title's lines: more than one where the picture is too narrow for it.
    QStringList titleLines;
    // The legend: rows of entries of one width, when there are several series.
    QRectF legend;
    int legendPerRow = 1;
    double legendEntryWidth = 0;
    // The centre line of the column of y axis titles, the column's width, their size in
    // points, and the lines of each panel's title, none longer than its panel is high.
    double yTitleMiddle = 0;
    double yTitlePt = AXIS_TITLE_PT;
    double yTitleColumn = 0;
    std::vector<QStringList> yTitles;
    std::vector<QRectF> frames;
    std::vector<TAxis> yAxes;
    TAxis xAxis;
    // Labelled positions: the text of each label, empty where it is left out.
    std::vector<QString> xTexts;
    // The text of each stretch, empty where it is left out.
    std::vector<QString> stretchTexts;
    // The legend's entries; the series of each name have the colour of its index.
    std::vector<std::string> seriesNames;
    QRectF xTitle;
    bool markers = true;

    QRectF area(std::size_t panel) const {
        return frames[panel].adjusted(0, VALUE_INSET_PT, 0, -VALUE_INSET_PT);
    }
    double left() const { return frames.front().left(); }
    double right() const { return frames.front().right(); }
    double bottom() const { return frames.back().bottom(); }
};

std::string millimetres(double points) {
    return std::to_string(static_cast<int>(std::ceil(points / POINTS_PER_MM)));
}

class TLayoutMaker {
public:
    TLayoutMaker(const TRunPlot& plot, const TPlotSize& size) : plot_(plot), size_(size) {}

    TLayout make() {
        layout_.width = size_.widthMm * POINTS_PER_MM;
        layout_.height = size_.heightMm * POINTS_PER_MM;
        const double areasTop = placeTitleAndLegend();
        placePanelsVertically(areasTop);
        placePanelsHorizontally();
        return layout_;
    }

    // The height the picture is drawn with, in millimetres: the one asked for, or more where
    // the panels need it and the height may grow, in whole tenths as the SVG's unit.
    double heightMm() const { return std::ceil(layout_.height / POINTS_PER_MM * 10 - 1e-9) / 10; }

private:
    double placeTitleAndLegend() {
        double top = EDGE_PT;
        if (!plot_.title.empty()) {
            const double room = layout_.width - 2 * EDGE_PT;
            layout_.titleLines = titleLinesOf(QString::fromStdString(plot_.title), room);
            layout_.title =
                QRectF(EDGE_PT, top, room,
                       static_cast<double>(layout_.titleLines.size()) * TITLE_PT * LINE);
            top = layout_.title.bottom() + TEXT_PT / 2;
        }
        layout_.seriesNames = seriesNamesOf(plot_);
        const std::size_t series = layout_.seriesNames.size();
        if (series < 2)
            return top;
        double widest = 0;
        for (const std::string& name : layout_.seriesNames)
            widest = std::max(widest, textWidth(QString::fromStdString(name), TEXT_PT));
        const double room = layout_.width - 2 * EDGE_PT;
        layout_.legendEntryWidth = std::min(room, LEGEND_SWATCH_PT + widest + 2 * TEXT_PT);
        layout_.legendPerRow = std::max(1, static_cast<int>(room / layout_.legendEntryWidth));
        const auto rows = static_cast<double>((series + layout_.legendPerRow - 1) /
                                              static_cast<std::size_t>(layout_.legendPerRow));
        layout_.legend = QRectF(EDGE_PT, top, room, rows * TEXT_PT * LINE);
        return layout_.legend.bottom() + TEXT_PT / 2;
    }

    // The title broken between words where it is wider than `room` points, on as many as
    // MOST_TITLE_LINES lines, the last shortened in its middle where still more is left.
    static QStringList titleLinesOf(const QString& title, double room) {
        QStringList lines = evenLinesOf(title, TITLE_PT, room, 1, true);
        if (lines.size() > MOST_TITLE_LINES) {
            lines[MOST_TITLE_LINES - 1] = lines.mid(MOST_TITLE_LINES - 1).join(u' ');
            lines.resize(MOST_TITLE_LINES);
        }
        for (QString& line : lines)
            line = elided(line, TITLE_PT, room, true);
        return lines;
    }

    void placePanelsVertically(double top) {
        const double below =
            TICK_PT + TEXT_PT * LINE + (plot_.xTitle.empty() ? 0 : AXIS_TITLE_PT * LINE) + EDGE_PT;
        const auto panels = static_cast<double>(std::max<std::size_t>(1, plot_.panels.size()));
        const double gaps = (panels - 1) * PANEL_GAP_PT;
        const double least = top + below + gaps + panels * leastFrameHeight();
        if (layout_.height < least) {
            if (size_.heightFixed)
                throw std::invalid_argument(
                    std::to_string(plot_.panels.size()) + " panels need a picture at least " +
                    millimetres(least) + " mm high: give --plot-size a larger height");
            layout_.height = least;
        }
        // Whole tenths of a millimetre, as the SVG's size is given.
        layout_.height = heightMm() * POINTS_PER_MM;
        const double frameHeight = (layout_.height - top - below - gaps) / panels;
        for (std::size_t i = 0; i < plot_.panels.size(); ++i) {
            const double frameTop = top + static_cast<double>(i) * (frameHeight + PANEL_GAP_PT);
            layout_.frames.emplace_back(0, frameTop, 0, frameHeight);
            layout_.yAxes.push_back(valueAxis(plot_.panels[i], frameHeight - 2 * VALUE_INSET_PT));
        }
        if (!plot_.xTitle.empty())
            layout_.xTitle =
                QRectF(0, layout_.height - EDGE_PT - AXIS_TITLE_PT * LINE, 0, AXIS_TITLE_PT * LINE);
    }

    // Room for the plot and for the longest word of any y title along the panel, so that
    // every title is shown whole beside its panel: at the axis titles' size where the picture
    // may grow, and in a height the user fixed, at the smallest size rather than refused.
    double leastFrameHeight() const {
        const double titlePt = size_.heightFixed ? TEXT_PT : AXIS_TITLE_PT;
        return std::max(LEAST_AREA_HEIGHT_PT + 2 * VALUE_INSET_PT,
                        std::ceil(longestYTitleWord(plot_.panels, titlePt)));
    }

    // The y titles' column, the y tick labels, the frames' width and the x axis, which
    // depends on that width.
    void placePanelsHorizontally() {
        if (layout_.frames.empty())
            return;
        const double frameHeight = layout_.frames.empty() ? 0 : layout_.frames.front().height();
        qsizetype titleLines = 0;
        double tickLabels = 0;
        layout_.yTitlePt = yTitleSize(plot_.panels, frameHeight);
        for (std::size_t i = 0; i < plot_.panels.size(); ++i) {
            layout_.yTitles.push_back(yTitleLines(QString::fromStdString(plot_.panels[i].title),
                                                  layout_.yTitlePt, frameHeight));
            titleLines = std::max(titleLines, layout_.yTitles.back().size());
            if (hasValues(plot_.panels[i]))
                tickLabels = std::max(tickLabels, widestTickText(layout_.yAxes[i]));
        }
        const double titleColumn =
            static_cast<double>(titleLines) * yTitleLineHeight(layout_.yTitlePt);
        layout_.yTitleColumn = titleColumn;
        layout_.yTitleMiddle = EDGE_PT + titleColumn / 2;
        const double left = EDGE_PT + titleColumn + TEXT_PT / 2 + tickLabels + TICK_PT + 2;
        // Room for half the last x label, which is centred on the right end.
        const double right = layout_.width - EDGE_PT - std::min(lastXLabelWidth() / 2, 40.0);
        for (QRectF& frame : layout_.frames) {
            frame.setLeft(left);
            frame.setRight(std::max(left + 1, right));
        }
        // Under the frames; where it is wider than they are, under the whole picture.
        const bool xTitleFits = textWidth(QString::fromStdString(plot_.xTitle), AXIS_TITLE_PT) <=
                                std::max(1.0, right - left);
        layout_.xTitle.setLeft(xTitleFits ? left : EDGE_PT);
        layout_.xTitle.setRight(xTitleFits ? std::max(left + 1, right) : layout_.width - EDGE_PT);
        placeXAxis();
        const double spacing = (right - left) / static_cast<double>(pointsPerSeries(plot_));
        layout_.markers = spacing >= LEAST_MARKER_SPACING_PT;
    }

    double lastXLabelWidth() const {
        // A stretch's label is left out where it would pass the picture's right edge.
        if (xStretched(plot_))
            return 0;
        if (plot_.xLabels.empty())
            return 4 * textWidth(QStringLiteral("0"), TEXT_PT);
        return textWidth(longestLabelOf(plot_.xLabels.back()), TEXT_PT);
    }

    QString longestLabelOf(const std::string& label) const {
        return elided(QString::fromStdString(label), TEXT_PT, (layout_.width - 2 * EDGE_PT) / 4);
    }

    void placeXAxis() {
        if (!plot_.xLabels.empty())
            placeLabelledXAxis();
        else if (!plot_.xStretches.empty())
            placeStretchedXAxis();
        else
            placeNumericXAxis();
    }

    // As many round ticks as fit with their labels a blank apart.
    void placeNumericXAxis() {
        double low = INFINITY;
        double high = -INFINITY;
        for (const TPlotPanel& panel : plot_.panels)
            for (const TPlotSeries& series : panel.series)
                for (double x : series.x) {
                    low = std::min(low, x);
                    high = std::max(high, x);
                }
        if (low > high)
            low = high = 0;
        const double width = areaWidth();
        const double leastStep = plot_.xWholeNumbers ? 1 : 0;
        for (int ticks = std::max(2, static_cast<int>(width / (5 * TEXT_PT))); ticks >= 1;
             --ticks) {
            layout_.xAxis = roundAxis(low, high, ticks, leastStep);
            const double spacing =
                width * layout_.xAxis.step / (layout_.xAxis.to - layout_.xAxis.from);
            if (widestTickText(layout_.xAxis) + TEXT_PT <= spacing)
                return;
        }
    }

    // One tick per label, and text on every k-th and on the last, so that none overlap.
    void placeLabelledXAxis() {
        layout_.xAxis.from = -0.5;
        layout_.xAxis.to = static_cast<double>(plot_.xLabels.size()) - 0.5;
        std::vector<QString> texts;
        double widest = 0;
        for (const std::string& label : plot_.xLabels) {
            texts.push_back(longestLabelOf(label));
            widest = std::max(widest, textWidth(texts.back(), TEXT_PT));
        }
        const double spacing = areaWidth() / static_cast<double>(texts.size());
        const auto every =
            static_cast<std::size_t>(std::max(1.0, std::ceil((widest + TEXT_PT) / spacing)));
        const std::size_t last = texts.size() - 1;
        for (std::size_t i = 0; i < last; ++i)
            if (i % every != 0 || last - i < every)
                texts[i].clear();
        layout_.xTexts = std::move(texts);
    }

    // The stretches end to end over the frame's width, each named at its middle where its
    // name keeps a blank from the one before and stays inside the picture.
    void placeStretchedXAxis() {
        layout_.xAxis.from = plot_.xStretches.front().from;
        layout_.xAxis.to = std::max(plot_.xStretches.back().to, layout_.xAxis.from + 1);
        const QRectF& frame = layout_.frames.front();
        double shownRight = -INFINITY;
        for (const TPlotStretch& stretch : plot_.xStretches) {
            QString text = longestLabelOf(stretch.name);
            const double middle =
                frame.left() +
                layout_.xAxis.fraction((stretch.from + stretch.to) / 2) * frame.width();
            const double half = textWidth(text, TEXT_PT) / 2;
            if (middle - half < std::max(shownRight + TEXT_PT, EDGE_PT) ||
                middle + half > layout_.width - EDGE_PT)
                text.clear();
            else
                shownRight = middle + half;
            layout_.stretchTexts.push_back(text);
        }
    }

    double areaWidth() const {
        const QRectF& frame = layout_.frames.front();
        return frame.width() - (xInset(plot_) ? 2 * VALUE_INSET_PT : 0);
    }

    const TRunPlot& plot_;
    const TPlotSize& size_;
    TLayout layout_;
};

// The line through `run` with, of each stretch of neighbouring points in one column of pixels,
// only the first, the lowest, the highest and the last: the same pixels, drawn in a time that
// grows with the picture's width rather than with the points (a genome's windows).
QPolygonF thinnedToPixels(const QPolygonF& run) {
    QPolygonF thinned;
    std::size_t first = 0;
    while (first < static_cast<std::size_t>(run.size())) {
        const double column = std::floor(run[static_cast<qsizetype>(first)].x());
        std::size_t end = first + 1;
        std::size_t lowest = first;
        std::size_t highest = first;
        for (; end < static_cast<std::size_t>(run.size()) &&
               std::floor(run[static_cast<qsizetype>(end)].x()) == column;
             ++end) {
            if (run[static_cast<qsizetype>(end)].y() > run[static_cast<qsizetype>(lowest)].y())
                lowest = end;
            if (run[static_cast<qsizetype>(end)].y() < run[static_cast<qsizetype>(highest)].y())
                highest = end;
        }
        std::array<std::size_t, 4> kept = {first, std::min(lowest, highest),
                                           std::max(lowest, highest), end - 1};
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (i == 0 || kept[i] != kept[i - 1])
                thinned.append(run[static_cast<qsizetype>(kept[i])]);
        first = end;
    }
    return thinned;
}

// Draws a laid-out picture on a device with `unitsPerPoint` units to a point.
class TPlotPainter {
public:
    // `pixels`: the device's units are pixels, where a line needs no more than a few points
    // per column of them.
    TPlotPainter(QPainter& painter, const TRunPlot& plot, const TLayout& layout,
                 double unitsPerPoint, bool pixels)
        : painter_(painter), plot_(plot), layout_(layout), scale_(unitsPerPoint), pixels_(pixels) {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::TextAntialiasing);
    }

    void draw() {
        painter_.fillRect(device(QRectF(0, 0, layout_.width, layout_.height)), Qt::white);
        drawTitle();
        drawLegend();
        for (std::size_t i = 0; i < plot_.panels.size(); ++i)
            drawPanel(i);
        drawXTickLabels();
        drawXTitle();
    }

private:
    QPointF device(const QPointF& point) const { return point * scale_; }
    QRectF device(const QRectF& rect) const {
        return {rect.topLeft() * scale_, rect.size() * scale_};
    }
    QPen pen(const QColor& colour, double points) const { return QPen(colour, points * scale_); }

    // Fonts at a whole number of device units, rounded up so that no text is below its size.
    void setFont(double points, bool bold = false) {
        painter_.setFont(fontOf(static_cast<int>(std::ceil(points * scale_ - 1e-6)), bold));
    }

    double xPoint(double x) const {
        const QRectF& frame = layout_.frames.front();
        const double inset = xInset(plot_) ? VALUE_INSET_PT : 0;
        return frame.left() + inset + layout_.xAxis.fraction(x) * (frame.width() - 2 * inset);
    }

    // Shortened in its middle where it is wider than the frames, as a narrow picture may be.
    void drawXTitle() {
        if (plot_.xTitle.empty())
            return;
        painter_.setPen(Qt::black);
        setFont(AXIS_TITLE_PT);
        painter_.drawText(
            device(layout_.xTitle), Qt::AlignCenter,
            elided(QString::fromStdString(plot_.xTitle), AXIS_TITLE_PT, layout_.xTitle.width()));
    }

    // In the measuring font scaled to the device, so that each line is as wide as laid out.
    void drawTitle() {
        if (layout_.titleLines.isEmpty())
            return;
        painter_.save();
        painter_.translate(device(layout_.title.topLeft()));
        painter_.scale(scale_ / MEASURING_SCALE, scale_ / MEASURING_SCALE);
        painter_.setPen(Qt::black);
        painter_.setFont(fontOf(static_cast<int>(TITLE_PT * MEASURING_SCALE), true));
        const QRectF room(QPointF(0, 0), layout_.title.size() * MEASURING_SCALE);
        painter_.drawText(room, Qt::AlignCenter | Qt::TextDontClip, layout_.titleLines.join(u'\n'));
        painter_.restore();
    }

    void drawLegend() {
        if (layout_.legend.isEmpty())
            return;
        const std::vector<std::string>& names = layout_.seriesNames;
        const double rowHeight = TEXT_PT * LINE;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto column = static_cast<double>(i % layout_.legendPerRow);
            const auto row = static_cast<double>(i / layout_.legendPerRow);
            const double left = layout_.legend.left() + column * layout_.legendEntryWidth;
            const double middle = layout_.legend.top() + (row + 0.5) * rowHeight;
            painter_.setPen(pen(seriesColour(i), 1));
            painter_.drawLine(device(QPointF(left, middle)),
                              device(QPointF(left + LEGEND_SWATCH_PT - 2, middle)));
            drawMarker(QPointF(left + LEGEND_SWATCH_PT / 2 - 1, middle), seriesColour(i));
            painter_.setPen(Qt::black);
            setFont(TEXT_PT);
            const double textWidth = layout_.legendEntryWidth - LEGEND_SWATCH_PT - 2;
            const QString name =
                elided(QString::fromStdString(names[i]), TEXT_PT, textWidth - TEXT_PT);
            painter_.drawText(device(QRectF(left + LEGEND_SWATCH_PT + 2, middle - rowHeight / 2,
                                            textWidth, rowHeight)),
                              Qt::AlignLeft | Qt::AlignVCenter, name);
        }
    }

    void drawPanel(std::size_t index) {
        const TPlotPanel& panel = plot_.panels[index];
        const QRectF& frame = layout_.frames[index];
        drawYTitle(index, frame);
        drawXTicks(frame);
        drawStretchSeparators(frame);
        if (hasValues(panel)) {
            drawYTicks(layout_.area(index), layout_.yAxes[index]);
            for (const TPlotSeries& series : panel.series)
                drawSeries(series, layout_.area(index), layout_.yAxes[index],
                           colourOf(series.name));
        } else {
            painter_.setPen(NOTE_COLOUR);
            setFont(TEXT_PT);
            painter_.drawText(device(frame), Qt::AlignCenter, QStringLiteral("not defined"));
        }
        painter_.setPen(pen(AXIS_COLOUR, 0.6));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(device(frame));
    }

    // Turned a quarter to the left, read from bottom to top, in the lines laid out for it,
    // each centred on the panel's middle. In the measuring font scaled to the device, so that
    // each line is as long as laid out, which a font of whole device units is not; not clipped,
    // so that a viewer's font a little wider loses no letter at either end.
    void drawYTitle(std::size_t index, const QRectF& frame) {
        painter_.save();
        painter_.translate(device(QPointF(layout_.yTitleMiddle, frame.center().y())));
        painter_.rotate(-90);
        painter_.scale(scale_ / MEASURING_SCALE, scale_ / MEASURING_SCALE);
        painter_.setPen(Qt::black);
        painter_.setFont(fontOf(static_cast<int>(layout_.yTitlePt * MEASURING_SCALE)));
        const double along = frame.height() * MEASURING_SCALE;
        const double across = layout_.yTitleColumn * MEASURING_SCALE;
        painter_.drawText(QRectF(-along / 2, -across / 2, along, across),
                          Qt::AlignCenter | Qt::TextDontClip, layout_.yTitles[index].join(u'\n'));
        painter_.restore();
    }

    void drawYTicks(const QRectF& area, const TAxis& axis) {
        setFont(TEXT_PT);
        for (double tick : ticksOf(axis)) {
            const double y = area.bottom() - axis.fraction(tick) * area.height();
            painter_.setPen(pen(GRID_COLOUR, 0.5));
            painter_.drawLine(device(QPointF(area.left(), y)), device(QPointF(area.right(), y)));
            painter_.setPen(pen(AXIS_COLOUR, 0.6));
            painter_.drawLine(device(QPointF(area.left() - TICK_PT, y)),
                              device(QPointF(area.left(), y)));
            const QRectF room(0, y - TEXT_PT, area.left() - TICK_PT - 2, 2 * TEXT_PT);
            painter_.drawText(device(room), Qt::AlignRight | Qt::AlignVCenter,
                              tickText(tick, axis.decimals));
        }
    }

    QColor colourOf(const std::string& name) const {
        const auto found = std::find(layout_.seriesNames.begin(), layout_.seriesNames.end(), name);
        return seriesColour(static_cast<std::size_t>(found - layout_.seriesNames.begin()));
    }

    struct TXTick {
        double x = 0;
        // Empty where the tick has no label.
        QString text;
    };

    std::vector<TXTick> xTicks() const {
        std::vector<TXTick> ticks;
        if (xStretched(plot_)) {
            // A tick under each name shown, at its stretch's middle.
            for (std::size_t i = 0; i < plot_.xStretches.size(); ++i)
                if (!layout_.stretchTexts[i].isEmpty())
                    ticks.push_back({(plot_.xStretches[i].from + plot_.xStretches[i].to) / 2,
                                     layout_.stretchTexts[i]});
            return ticks;
        }
        if (plot_.xLabels.empty()) {
            for (double tick : ticksOf(layout_.xAxis))
                ticks.push_back({tick, tickText(tick, layout_.xAxis.decimals)});
            return ticks;
        }
        // Where the labels crowd, a tick only under those with text, so that the marks do not
        // merge into a bar.
        const double spacing =
            layout_.frames.front().width() / static_cast<double>(plot_.xLabels.size());
        for (std::size_t i = 0; i < plot_.xLabels.size(); ++i)
            if (spacing >= 2 || !layout_.xTexts[i].isEmpty())
                ticks.push_back({static_cast<double>(i), layout_.xTexts[i]});
        return ticks;
    }

    // Every panel has the x axis's ticks; only the lowest has their labels.
    void drawXTicks(const QRectF& frame) {
        painter_.setPen(pen(AXIS_COLOUR, 0.6));
        for (const TXTick& tick : xTicks())
            painter_.drawLine(device(QPointF(xPoint(tick.x), frame.bottom())),
                              device(QPointF(xPoint(tick.x), frame.bottom() + TICK_PT)));
    }

    // A line across the frame where one stretch ends and the next begins.
    void drawStretchSeparators(const QRectF& frame) {
        if (!xStretched(plot_))
            return;
        painter_.setPen(pen(SEPARATOR_COLOUR, 0.5));
        double drawn = -INFINITY;
        for (std::size_t i = 1; i < plot_.xStretches.size(); ++i) {
            const double x = xPoint(plot_.xStretches[i].from);
            if (x - drawn < LEAST_SEPARATOR_SPACING_PT)
                continue;
            painter_.drawLine(device(QPointF(x, frame.top())), device(QPointF(x, frame.bottom())));
            drawn = x;
        }
    }

    void drawXTickLabels() {
        if (layout_.frames.empty())
            return;
        painter_.setPen(AXIS_COLOUR);
        setFont(TEXT_PT);
        const double top = layout_.bottom() + TICK_PT;
        const double room = layout_.width / 2;
        for (const TXTick& tick : xTicks()) {
            if (tick.text.isEmpty())
                continue;
            painter_.drawText(device(QRectF(xPoint(tick.x) - room / 2, top, room, TEXT_PT * LINE)),
                              Qt::AlignHCenter | Qt::AlignTop, tick.text);
        }
    }

    // Lines join neighbouring points that both have a value; a point without one breaks the
    // line. Markers, where there is room for them, sit on a paler line; otherwise the line is
    // drawn full, and only a point with no neighbour to join is marked.
    void drawSeries(const TPlotSeries& series, const QRectF& area, const TAxis& yAxis,
                    const QColor& colour) {
        const auto point = [&](std::size_t i) {
            return QPointF(xPoint(series.x[i]),
                           area.bottom() - yAxis.fraction(*series.y[i]) * area.height());
        };
        QColor lineColour = colour;
        if (layout_.markers)
            lineColour.setAlphaF(0.45);
        painter_.setPen(pen(lineColour, layout_.markers ? 0.8 : 0.9));
        painter_.setBrush(Qt::NoBrush);
        const std::size_t points = std::min(series.x.size(), series.y.size());
        QPolygonF run;
        for (std::size_t i = 0; i <= points; ++i) {
            if (i < points && isDefined(series.y[i])) {
                run.append(device(point(i)));
                continue;
            }
            if (run.size() > 1)
                drawLine(run);
            run.clear();
        }
        const auto alone = [&](std::size_t i) {
            return (i == 0 || !isDefined(series.y[i - 1])) &&
                   (i + 1 == points || !isDefined(series.y[i + 1]));
        };
        for (std::size_t i = 0; i < points; ++i)
            if (isDefined(series.y[i]) && (layout_.markers || alone(i)))
                drawMarker(point(i), colour);
    }

    // On pixels, a long line is drawn thinned and piece by piece: the rasteriser's time for
    // one path grows with its pieces times its height, for each piece with its own size. Its
    // pen is opaque then (no markers), so that the pieces' overlaps do not show.
    void drawLine(const QPolygonF& run) {
        if (!pixels_ || layout_.markers) {
            painter_.drawPolyline(run);
            return;
        }
        const QPolygonF thinned = thinnedToPixels(run);
        std::vector<QLineF> pieces;
        for (qsizetype i = 1; i < thinned.size(); ++i)
            pieces.emplace_back(thinned[i - 1], thinned[i]);
        painter_.drawLines(pieces.data(), static_cast<int>(pieces.size()));
    }

    void drawMarker(const QPointF& centre, const QColor& colour) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(colour);
        painter_.drawEllipse(device(centre), MARKER_RADIUS_PT * scale_, MARKER_RADIUS_PT * scale_);
        painter_.setBrush(Qt::NoBrush);
    }

    QPainter& painter_;
    const TRunPlot& plot_;
    const TLayout& layout_;
    double scale_;
    bool pixels_;
};

QtMessageHandler previousMessageHandler = nullptr;

void keepOnlyErrors(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && previousMessageHandler != nullptr)
        previousMessageHandler(type, context, message);
}

QByteArray drawSvg(const TRunPlot& plot, const TLayout& layout, double heightMm,
                   const TPlotSize& size) {
    const QSize units(static_cast<int>(std::lround(size.widthMm * SVG_UNITS_PER_MM)),
                      static_cast<int>(std::lround(heightMm * SVG_UNITS_PER_MM)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // The generator gives the size in millimetres, from the units and their resolution.
    generator.setSize(units);
    generator.setViewBox(QRect(QPoint(0, 0), units));
    generator.setResolution(static_cast<int>(std::lround(25.4 * SVG_UNITS_PER_MM)));
    generator.setTitle(QString::fromStdString(plot.title));
    generator.setDescription(QStringLiteral("Drawn by parvex-measure"));
    QPainter painter(&generator);
    TPlotPainter(painter, plot, layout, SVG_UNITS_PER_MM / POINTS_PER_MM, false).draw();
    painter.end();
    return bytes;
}

QByteArray drawPng(const TRunPlot& plot, const TLayout& layout, double heightMm,
                   const TPlotSize& size) {
    const double pixelsPerMm = size.dpi / 25.4;
    const double width = std::round(size.widthMm * pixelsPerMm);
    const double height = std::round(heightMm * pixelsPerMm);
    if (width * height > MOST_PNG_PIXELS)
        throw std::invalid_argument(
            "a PNG of " + std::to_string(static_cast<long long>(width)) + " x " +
            std::to_string(static_cast<long long>(height)) +
            " pixels is too large to draw: give a smaller --plot-size or --plot-dpi, or draw SVG");
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    image.setDotsPerMeterX(static_cast<int>(std::lround(pixelsPerMm * 1000)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(pixelsPerMm * 1000)));
    QPainter painter(&image);
    TPlotPainter(painter, plot, layout, size.dpi / 72.0, true).draw();
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode the picture as PNG");
    return bytes;
}

} // namespace

std::uint32_t plotSeriesColour(std::size_t index) {
    return SERIES_COLOURS[index % SERIES_COLOURS.size()];
}

std::optional<std::pair<double, double>> plotSizeOf(const std::string& text) {
    const std::size_t times = text.find_first_of("xX");
    if (times == std::string::npos)
        return std::nullopt;
    const auto millimetres = [](std::string_view part) -> std::optional<double> {
        double value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Written so that NaN is refused too.
        if (error != std::errc() || end != part.data() + part.size() ||
            !(value >= PLOT_LEAST_MM && value <= PLOT_MOST_MM))
            return std::nullopt;
        return value;
    };
    const auto width = millimetres(std::string_view(text).substr(0, times));
    const auto height = millimetres(std::string_view(text).substr(times + 1));
    if (!width || !height)
        return std::nullopt;
    return std::pair(*width, *height);
}

std::optional<TPlotFormat> plotFormatOf(const std::string& path) {
    const auto endsWith = [&](const std::string& extension) {
        return path.size() >= extension.size() &&
               std::equal(extension.rbegin(), extension.rend(), path.rbegin(),
                          [](char wanted, char actual) {
                              return wanted == std::tolower(static_cast<unsigned char>(actual));
                          });
    };
    for (const auto& [format, name] : PLOT_FORMAT_NAMES) {
        std::string extension(1, '.');
        extension.append(name);
        if (endsWith(extension))
            return format;
    }
    return std::nullopt;
}

TOffscreenApplication::TOffscreenApplication() {
    if (QGuiApplication::instance() != nullptr)
        return;
    previousMessageHandler = qInstallMessageHandler(keepOnlyErrors);
    application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

TOffscreenApplication::~TOffscreenApplication() {
    if (!application_)
        return;
    application_.reset();
    qInstallMessageHandler(previousMessageHandler);
}

std::string drawPlot(const TRunPlot& plot, TPlotFormat format, const TPlotSize& size) {
    const TOffscreenApplication application;
    TLayoutMaker maker(plot, size);
    const TLayout layout = maker.make();
    const QByteArray bytes = format == TPlotFormat::Svg
                                 ? drawSvg(plot, layout, maker.heightMm(), size)
                                 : drawPng(plot, layout, maker.heightMm(), size);
    return bytes.toStdString();
}

} // namespace measure
