/*
 * Turns a TRunPlot into the bytes of an SVG or PNG file. drawPlot makes sure a Qt application
 * exists and then calls drawSvg or drawPng, which differ in the paint device they set up and both
 * leave the drawing itself to TPlotPainter. The vertical layout is integer arithmetic on the
 * constants below, shared by the height calculation and the drawing, so the two must change
 * together. The x axis is computed once and shared by the panels, while a panel's value axis comes
 * from its own defined values.
 */
#include "RunPlot.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace measure {
namespace {

// The picture from top to bottom: the title, the legend (when there are several series), the
// panels, each with its title, its plot area and its x tick labels, and the x axis title.
constexpr int TITLE_HEIGHT = 44;
constexpr int LEGEND_ROW_HEIGHT = 22;
constexpr int LEGEND_ENTRY_WIDTH = 180;
constexpr int PANEL_TITLE_HEIGHT = 26;
constexpr int PLOT_AREA_HEIGHT = 150;
constexpr int TICK_LABELS_HEIGHT = 30;
// 206 pixels with these values. pictureHeight reserves this much per panel and draw() steps by it,
// so anything added to a panel has to be counted here.
constexpr int PANEL_HEIGHT = PANEL_TITLE_HEIGHT + PLOT_AREA_HEIGHT + TICK_LABELS_HEIGHT;
constexpr int X_TITLE_HEIGHT = 34;
constexpr int LEFT_MARGIN = 84;
constexpr int RIGHT_MARGIN = 28;
// 960 - 84 - 28 = 848 pixels, which gives room for 848 / 180 = 4 legend entries in a row.
constexpr int PLOT_AREA_WIDTH = PLOT_WIDTH - LEFT_MARGIN - RIGHT_MARGIN;
constexpr double MARKER_RADIUS = 3.5;
constexpr double VALUE_INSET = 8;
// Limits the text when labels are shortened and is also half the width of the box a tick's text is
// centred in, so a label of full length still fits.
constexpr double LONGEST_X_LABEL = 160;

// Colours told apart also by most colour-blind readers, one per series in turn.
constexpr std::array<QRgb, 7> SERIES_COLOURS = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                                0xE69F00, 0x56B4E9, 0x000000};
const QColor AXIS_COLOUR(0x40, 0x40, 0x40);
const QColor GRID_COLOUR(0xE0, 0xE0, 0xE0);
const QColor NOTE_COLOUR(0x80, 0x80, 0x80);

QColor seriesColour(std::size_t index) {
    return QColor::fromRgb(plotSeriesColour(index));
}

// The largest number of series in one panel, or 0 without panels; it decides whether there is a
// legend and how many rows it gets.
std::size_t seriesPerPanel(const TRunPlot& plot) {
    std::size_t most = 0;
    for (const TPlotPanel& panel : plot.panels)
        most = std::max(most, panel.series.size());
    return most;
}

int legendRows(const TRunPlot& plot) {
    const std::size_t series = seriesPerPanel(plot);
    if (series < 2)
        return 0;
    const std::size_t perRow = PLOT_AREA_WIDTH / LEGEND_ENTRY_WIDTH;
    // Division rounded up: with 4 entries per row, 4 series take (4 + 3) / 4 = 1 row and 5 series
    // take (5 + 3) / 4 = 2.
    return static_cast<int>((series + perRow - 1) / perRow);
}

int panelsTop(const TRunPlot& plot) {
    return TITLE_HEIGHT + legendRows(plot) * LEGEND_ROW_HEIGHT;
}

// Three panels of one series each give 44 + 0 + 3 * 206 + 34 = 696 pixels; a second series adds a
// legend row of 22.
int pictureHeight(const TRunPlot& plot) {
    return panelsTop(plot) + static_cast<int>(plot.panels.size()) * PANEL_HEIGHT + X_TITLE_HEIGHT;
}

// Infinity counts as undefined along with NaN and nothing, because one infinite value would leave
// the axis without a usable range.
bool isDefined(const std::optional<double>& value) {
    return value.has_value() && std::isfinite(*value);
}

// An axis from `from` to `to` with ticks every `step`, labelled with `decimals` decimals.
struct TAxis {
    double from = 0;
    double to = 1;
    double step = 1;
    int decimals = 0;

    // 0 at `from` and 1 at `to`, not clamped outside them. The two ends must differ, which
    // roundAxis ensures by widening a range of one value.
    double fraction(double value) const { return (value - from) / (to - from); }
};

// Round ticks (1, 2, 2.5 or 5 times a power of ten) about `ticks` apart over [low, high].
TAxis roundAxis(double low, double high, int ticks) {
    // The tolerance is relative, so values that differ only by rounding error count as one.
    // Without this branch a zero range would reach log10 below. For 20 alone the pad is 1 and the
    // range becomes 19 to 21.
    if (high - low <= std::abs(high) * 1e-12) {
        // One value: a range around it, so that the point sits in the middle.
        const double pad = low == 0 ? 1 : std::abs(low) * 0.05;
        low -= pad;
        high += pad;
    }
    // Splits the wanted step into a power of ten and a factor from 1 up to 10, then rounds the
    // factor up to a round one. For 0.3 to 9.7 with 4 ticks, rough is 2.35, the power 1 and the
    // factor 2.5, so the axis runs from 0 to 10 in steps of 2.5.
    const double rough = (high - low) / ticks;
    const int exponent = static_cast<int>(std::floor(std::log10(rough)));
    const double power = std::pow(10.0, exponent);
    const double scaled = rough / power;
    const double mantissa = scaled <= 1     ? 1
                            : scaled <= 2   ? 2
                            : scaled <= 2.5 ? 2.5
                            : scaled <= 5   ? 5
                                            : 10;
    TAxis axis;
    axis.step = mantissa * power;
    // Both ends move outwards to a multiple of the step, so the data stays within the axis and its
    // ends are ticks. The number of steps can therefore differ from `ticks`.
    axis.from = std::floor(low / axis.step) * axis.step;
    axis.to = std::ceil(high / axis.step) * axis.step;
    // A factor of 10 lifts the step to the next power, which needs one decimal fewer: a rough step
    // of 0.07 has exponent -2 but becomes 0.1, shown with one decimal. A factor of 2.5 needs one
    // more. Large steps would come out negative and are held at 0.
    const int decimalsOfPower = mantissa == 10 ? -exponent - 1 : -exponent;
    axis.decimals = std::max(0, decimalsOfPower + (mantissa == 2.5 ? 1 : 0));
    return axis;
}

// The tick values of `axis`, computed from their index so that no error accumulates.
std::vector<double> ticksOf(const TAxis& axis) {
    std::vector<double> ticks;
    // Rounded, not truncated, since the quotient can fall just under a whole number and the last
    // tick would be lost. This counts intervals, so the loop includes both ends: 0 to 10 by 2.5
    // gives 4 intervals and 5 ticks.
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

// Needs at least one defined value, or low and high stay at their infinite starting values;
// drawPanel checks hasValues first.
TAxis valueAxis(const TPlotPanel& panel) {
    double low = INFINITY;
    double high = -INFINITY;
    for (const TPlotSeries& series : panel.series)
        for (const std::optional<double>& y : series.y)
            if (isDefined(y)) {
                low = std::min(low, *y);
                high = std::max(high, *y);
            }
    return roundAxis(low, high, 4);
}

bool hasValues(const TPlotPanel& panel) {
    return std::any_of(panel.series.begin(), panel.series.end(), [](const TPlotSeries& series) {
        return std::any_of(series.y.begin(), series.y.end(), isDefined);
    });
}

// Draws one picture on a painter that is already active on its device. It holds references to the
// painter and the plot, so both must outlive it; the callers use it as a temporary for a single
// draw().
class TPlotPainter {
public:
    TPlotPainter(QPainter& painter, const TRunPlot& plot) : painter_(painter), plot_(plot) {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::TextAntialiasing);
        xAxis_ = positionAxis();
    }

    void draw() {
        // Has to come first: it covers everything beneath it, and a new QImage starts with
        // undefined pixels.
        painter_.fillRect(QRectF(0, 0, PLOT_WIDTH, pictureHeight(plot_)), Qt::white);
        drawTitle();
        drawLegend();
        for (std::size_t i = 0; i < plot_.panels.size(); ++i)
            drawPanel(plot_.panels[i], panelsTop(plot_) + static_cast<int>(i) * PANEL_HEIGHT);
        drawXTitle();
    }

private:
    static QFont font(int pixels, bool bold = false) {
        // The generic family, which both fontconfig and SVG viewers know.
        QFont font(QStringLiteral("sans-serif"));
        font.setPixelSize(pixels);
        font.setBold(bold);
        return font;
    }

    // With labels, position i falls in the middle of its own slot: three labels give an axis from
    // -0.5 to 2.5, with the points at 1/6, 1/2 and 5/6 of the width. The step is left at its
    // default, as labelled ticks do not use it.
    TAxis positionAxis() const {
        if (!plot_.xLabels.empty()) {
            TAxis axis;
            axis.from = -0.5;
            axis.to = static_cast<double>(plot_.xLabels.size()) - 0.5;
            return axis;
        }
        double low = INFINITY;
        double high = -INFINITY;
        for (const TPlotPanel& panel : plot_.panels)
            for (const TPlotSeries& series : panel.series)
                for (double x : series.x) {
                    low = std::min(low, x);
                    high = std::max(high, x);
                }
        // True only when no series has a position, so that the infinities never reach roundAxis;
        // the axis then runs from -1 to 1.
        if (low > high)
            low = high = 0;
        // Asks for about one tick per 110 pixels, 7 for the present width.
        return roundAxis(low, high, std::max(2, PLOT_AREA_WIDTH / 110));
    }

    // Numeric positions run a little inside the frame, as the values do, so that no point
    // sits on its line; labelled positions have half a step of room at either end already.
    double xPixel(double x) const {
        // A numeric axis starts at pixel 84 + 8 = 92 and ends at 92 + 832 = 924, while a labelled
        // one uses the full 84 to 932.
        const double inset = plot_.xLabels.empty() ? VALUE_INSET : 0;
        return LEFT_MARGIN + inset + xAxis_.fraction(x) * (PLOT_AREA_WIDTH - 2 * inset);
    }

    void drawTitle() {
        painter_.setPen(Qt::black);
        painter_.setFont(font(17, true));
        painter_.drawText(QRectF(0, 0, PLOT_WIDTH, TITLE_HEIGHT), Qt::AlignCenter,
                          QString::fromStdString(plot_.title));
    }

    void drawLegend() {
        const int rows = legendRows(plot_);
        if (rows == 0)
            return;
        const int perRow = PLOT_AREA_WIDTH / LEGEND_ENTRY_WIDTH;
        // front() exists here because a legend row requires a panel with two series or more.
        // Colours go by index in every panel, so these names hold for the others when they list
        // the same series in the same order.
        const std::vector<TPlotSeries>& series = plot_.panels.front().series;
        painter_.setFont(font(12));
        const QFontMetricsF metrics(painter_.font());
        for (std::size_t i = 0; i < series.size(); ++i) {
            // Fills the rows from left to right. Series 5 goes to column 1 of row 1: left is 84 +
            // 180 = 264 and middle is 44 + 22 + 11 = 77.
            const double left = LEFT_MARGIN + static_cast<double>(i % perRow) * LEGEND_ENTRY_WIDTH;
            const double middle = TITLE_HEIGHT +
                                  static_cast<double>(i / perRow) * LEGEND_ROW_HEIGHT +
                                  LEGEND_ROW_HEIGHT / 2.0;
            drawMarker(QPointF(left + 8, middle), seriesColour(i));
            painter_.setPen(Qt::black);
            // Shortened to 152 pixels, less than the text box, so that a long name stops before
            // the next entry's marker.
            const QString name = metrics.elidedText(QString::fromStdString(series[i].name),
                                                    Qt::ElideMiddle, LEGEND_ENTRY_WIDTH - 28);
            painter_.drawText(QRectF(left + 18, middle - LEGEND_ROW_HEIGHT / 2.0,
                                     LEGEND_ENTRY_WIDTH - 20, LEGEND_ROW_HEIGHT),
                              Qt::AlignLeft | Qt::AlignVCenter, name);
        }
    }

    void drawPanel(const TPlotPanel& panel, int top) {
        painter_.setPen(Qt::black);
        painter_.setFont(font(13, true));
        painter_.drawText(QRectF(LEFT_MARGIN, top, PLOT_AREA_WIDTH, PANEL_TITLE_HEIGHT),
                          Qt::AlignLeft | Qt::AlignBottom, QString::fromStdString(panel.title));
        // The 6 pixels are a gap under the title taken from the plot area, so the frame still ends
        // where the tick labels begin.
        const QRectF frame(LEFT_MARGIN, top + PANEL_TITLE_HEIGHT + 6, PLOT_AREA_WIDTH,
                           PLOT_AREA_HEIGHT - 6);
        // Values run a little inside the frame, so that no point sits on its line.
        const QRectF area = frame.adjusted(0, VALUE_INSET, 0, -VALUE_INSET);
        // The x ticks hang from the frame itself, while the y ticks and the points use the inset
        // area, so that a tick and a value of the same size land on the same pixel row.
        drawXTicks(frame);
        if (hasValues(panel)) {
            const TAxis yAxis = valueAxis(panel);
            drawYTicks(area, yAxis);
            for (std::size_t i = 0; i < panel.series.size(); ++i)
                drawSeries(panel.series[i], area, yAxis, seriesColour(i));
        } else {
            painter_.setPen(NOTE_COLOUR);
            painter_.setFont(font(13));
            painter_.drawText(frame, Qt::AlignCenter, QStringLiteral("not defined"));
        }
        // Drawn last so that the frame lies over the ends of the grid lines. The empty brush keeps
        // drawRect from filling over the data.
        painter_.setPen(QPen(AXIS_COLOUR, 1));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(frame);
    }

    void drawYTicks(const QRectF& area, const TAxis& axis) {
        painter_.setFont(font(11));
        for (double tick : ticksOf(axis)) {
            // Pixel rows grow downwards, so the fraction is measured up from the bottom; with 128
            // pixels of height, the middle of the axis is 64 above it.
            const double y = area.bottom() - axis.fraction(tick) * area.height();
            painter_.setPen(QPen(GRID_COLOUR, 1));
            painter_.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
            painter_.setPen(QPen(AXIS_COLOUR, 1));
            painter_.drawLine(QPointF(area.left() - 5, y), QPointF(area.left(), y));
            painter_.drawText(QRectF(0, y - 10, area.left() - 9, 20),
                              Qt::AlignRight | Qt::AlignVCenter, tickText(tick, axis.decimals));
        }
    }

    void drawXTicks(const QRectF& area) {
        // Must be set before the ticks are drawn, because drawLabelledXTicks measures its labels
        // with the painter's current font.
        painter_.setFont(font(11));
        if (plot_.xLabels.empty())
            drawNumericXTicks(area);
        else
            drawLabelledXTicks(area);
    }

    void drawNumericXTicks(const QRectF& area) {
        for (double tick : ticksOf(xAxis_))
            drawXTick(area, xPixel(tick), tickText(tick, xAxis_.decimals));
    }

    // One tick per label, but text only on every k-th, so that neighbours never overlap.
    void drawLabelledXTicks(const QRectF& area) {
        const QFontMetricsF metrics(painter_.font());
        std::vector<QString> texts;
        double widest = 0;
        for (const std::string& label : plot_.xLabels) {
            texts.push_back(metrics.elidedText(QString::fromStdString(label), Qt::ElideMiddle,
                                               LONGEST_X_LABEL));
            widest = std::max(widest, metrics.horizontalAdvance(texts.back()));
        }
        const double spacing = area.width() / static_cast<double>(texts.size());
        // The widest label plus a gap of 12 pixels, in units of the spacing, rounded up. For 40
        // labels the spacing is 21.2, and a widest text of 90 gives 102 / 21.2 = 4.8, so every
        // fifth label is shown.
        const auto every =
            static_cast<std::size_t>(std::max(1.0, std::ceil((widest + 12) / spacing)));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const bool labelled = i % every == 0;
            // Bare ticks closer than 4 pixels would merge into a bar, so beyond 212 labels only
            // those with text are drawn.
            if (labelled || spacing >= 4)
                drawXTick(area, xPixel(static_cast<double>(i)), labelled ? texts[i] : QString());
        }
    }

    // An empty text draws the mark alone, which is how the labels skipped by drawLabelledXTicks
    // keep their tick.
    void drawXTick(const QRectF& area, double x, const QString& text) {
        painter_.setPen(QPen(AXIS_COLOUR, 1));
        painter_.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 5));
        if (text.isEmpty())
            return;
        painter_.drawText(QRectF(x - LONGEST_X_LABEL, area.bottom() + 7, 2 * LONGEST_X_LABEL, 18),
                          Qt::AlignHCenter | Qt::AlignTop, text);
    }

    // Lines join neighbouring points that both have a value; a point without one breaks the
    // line. The lines are drawn paler than the markers, which sit on top of them.
    void drawSeries(const TPlotSeries& series, const QRectF& area, const TAxis& yAxis,
                    const QColor& colour) {
        // Dereferences the value, so it may be called only for an index that isDefined has
        // accepted.
        const auto point = [&](std::size_t i) {
            return QPointF(xPixel(series.x[i]),
                           area.bottom() - yAxis.fraction(*series.y[i]) * area.height());
        };
        QColor lineColour = colour;
        lineColour.setAlphaF(0.45);
        painter_.setPen(QPen(lineColour, 1.6));
        painter_.setBrush(Qt::NoBrush);
        QPolygonF run;
        // Positions and values are paired by index; whatever the longer list has beyond the
        // shorter one is ignored.
        const std::size_t points = std::min(series.x.size(), series.y.size());
        // The extra pass at i == points ends the last run as a gap would. For the values 1, 2,
        // none, 4 the first two are joined at index 2, and the 4 is a run of one, which gets no
        // line and shows only as a marker.
        for (std::size_t i = 0; i <= points; ++i) {
            if (i < points && isDefined(series.y[i])) {
                run.append(point(i));
                continue;
            }
            if (run.size() > 1)
                painter_.drawPolyline(run);
            run.clear();
        }
        for (std::size_t i = 0; i < points; ++i)
            if (isDefined(series.y[i]))
                drawMarker(point(i), colour);
    }

    // Leaves the painter without a pen, so a caller that draws text or lines afterwards has to set
    // one, as drawLegend does.
    void drawMarker(const QPointF& centre, const QColor& colour) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(colour);
        painter_.drawEllipse(centre, MARKER_RADIUS, MARKER_RADIUS);
        painter_.setBrush(Qt::NoBrush);
    }

    void drawXTitle() {
        painter_.setPen(Qt::black);
        painter_.setFont(font(13));
        const int top = pictureHeight(plot_) - X_TITLE_HEIGHT;
        painter_.drawText(QRectF(LEFT_MARGIN, top, PLOT_AREA_WIDTH, X_TITLE_HEIGHT - 8),
                          Qt::AlignCenter, QString::fromStdString(plot_.xTitle));
    }

    QPainter& painter_;
    const TRunPlot& plot_;
    TAxis xAxis_;
};

// Held outside the class because a Qt message handler is a plain function with no argument to
// carry an object.
QtMessageHandler previousMessageHandler = nullptr;

void keepOnlyErrors(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && previousMessageHandler != nullptr)
        previousMessageHandler(type, context, message);
}

// Qt draws text only with a QGuiApplication. A program without one gets an offscreen one for
// the time it draws, so that no display is needed, with Qt's notes on starting without one
// (such as an unset XDG_RUNTIME_DIR) kept from the user; errors still reach standard error.
class TOffscreenApplication {
public:
    TOffscreenApplication() {
        if (QGuiApplication::instance() != nullptr)
            return;
        // Installed before the application is constructed, since the messages to be filtered come
        // during its start.
        previousMessageHandler = qInstallMessageHandler(keepOnlyErrors);
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    ~TOffscreenApplication() {
        if (!application_)
            return;
        // The application goes first, so that messages from its shutdown are still filtered, and
        // then the earlier handler returns. When the program had its own application, neither was
        // touched.
        application_.reset();
        qInstallMessageHandler(previousMessageHandler);
    }
    // argv_ points into this object's own arrays and Qt keeps a reference to argc_, so a copy
    // would refer to the wrong object.
    TOffscreenApplication(const TOffscreenApplication&) = delete;
    TOffscreenApplication& operator=(const TOffscreenApplication&) = delete;

private:
    // QGuiApplication keeps these for its lifetime.
    int argc_ = 3;
    // Writable arrays, because Qt takes argv as char** and may remove the options it has handled.
    // Each size includes the terminating zero.
    char name_[15] = "parvex-measure";
    char platformOption_[10] = "-platform";
    char platform_[10] = "offscreen";
    char* argv_[4] = {name_, platformOption_, platform_, nullptr};
    std::unique_ptr<QGuiApplication> application_;
};

QByteArray drawSvg(const TRunPlot& plot) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    // The output device and the settings that follow must be in place before the painter starts on
    // the generator.
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(PLOT_WIDTH, pictureHeight(plot)));
    generator.setViewBox(QRect(0, 0, PLOT_WIDTH, pictureHeight(plot)));
    // A user unit is a CSS pixel, so viewers show it at the PNG's size.
    generator.setResolution(96);
    generator.setTitle(QString::fromStdString(plot.title));
    generator.setDescription(QStringLiteral("Drawn by parvex-measure"));
    QPainter painter(&generator);
    TPlotPainter(painter, plot).draw();
    // The generator completes the document when painting ends, so `bytes` may be returned only
    // after this.
    painter.end();
    return bytes;
}

QByteArray drawPng(const TRunPlot& plot) {
    QImage image(PLOT_WIDTH, pictureHeight(plot), QImage::Format_RGB32);
    // QImage reports a failed allocation as a null image and does not throw, so it is turned into
    // an exception here.
    if (image.isNull())
        throw std::bad_alloc();
    QPainter painter(&image);
    TPlotPainter(painter, plot).draw();
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode the picture as PNG");
    return bytes;
}

} // namespace

// The colours repeat after the last one: index 7 gets the colour of index 0.
std::uint32_t plotSeriesColour(std::size_t index) {
    return SERIES_COLOURS[index % SERIES_COLOURS.size()];
}

int plotHeight(const TRunPlot& plot) {
    return pictureHeight(plot);
}

std::optional<TPlotFormat> plotFormatOf(const std::string& path) {
    // Compares from the last character backwards and lowers only the path's letters, so the
    // extension passed in must be lower case: "Run.SVG" matches ".svg". The length check keeps the
    // comparison from running past the start of a short path.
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

std::string drawPlot(const TRunPlot& plot, TPlotFormat format) {
    // Declared before any drawing and alive until the return, since the text needs the application
    // throughout.
    const TOffscreenApplication application;
    const QByteArray bytes = format == TPlotFormat::Svg ? drawSvg(plot) : drawPng(plot);
    // The conversion goes by length and not by a terminating zero, which matters because PNG data
    // contains zero bytes.
    return bytes.toStdString();
}

} // namespace measure
