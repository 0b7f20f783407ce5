#pragma once

// Reading a picture back as a viewer does: the PNG's pixels, the SVG's elements.

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Texts as gtest shows them in a failure.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace picture_reading {

// The 4-connected areas of pixels of exactly `colour` (0xRRGGBB): each marker's opaque inside
// is one, and neither the paler lines nor anti-aliased edges have the colour itself.
inline std::size_t areasOfColour(const QImage& image, std::uint32_t colour) {
    const int width = image.width();
    std::vector<bool> seen(static_cast<std::size_t>(width * image.height()), false);
    const auto at = [&](int x, int y) { return static_cast<std::size_t>(y * width + x); };
    const auto matches = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < image.height() && !seen[at(x, y)] &&
               (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    };
    std::size_t areas = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < width; ++x) {
            if (!matches(x, y))
                continue;
            ++areas;
            std::vector<std::pair<int, int>> stack = {{x, y}};
            seen[at(x, y)] = true;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    if (matches(px + dx, py + dy)) {
                        seen[at(px + dx, py + dy)] = true;
                        stack.emplace_back(px + dx, py + dy);
                    }
            }
        }
    return areas;
}

inline bool isDark(QRgb pixel) {
    return qGray(pixel) < 128;
}

// The heights in pixels of the numbers left of the leftmost frame (the y tick labels), each a
// run of rows with dark pixels between blank ones, the tick marks left out. A frame is the
// leftmost column dark over more than half the picture's height.
inline std::vector<int> heightsOfYTickLabels(const QImage& image, int tickMarkWidth) {
    int frameLeft = -1;
    for (int x = 0; x < image.width() && frameLeft < 0; ++x) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            dark += isDark(image.pixel(x, y)) ? 1 : 0;
        if (dark > image.height() / 2)
            frameLeft = x;
    }
    std::vector<int> heights;
    int runStart = -1;
    for (int y = 0; y <= image.height(); ++y) {
        bool dark = false;
        for (int x = 0; y < image.height() && x < frameLeft - tickMarkWidth && !dark; ++x)
            dark = isDark(image.pixel(x, y));
        if (dark && runStart < 0)
            runStart = y;
        if (!dark && runStart >= 0) {
            heights.push_back(y - runStart);
            runStart = -1;
        }
    }
    return heights;
}

struct TCircle {
    QString fill;
    double cx = 0;
    double cy = 0;
};

// "matrix(a,b,c,d,e,f)", as the generator writes a group's transform; the identity for none.
inline QTransform transformOf(const QString& matrix) {
    if (matrix.isEmpty())
        return {};
    const QStringList numbers = matrix.section('(', 1).chopped(1).split(',');
    EXPECT_EQ(numbers.size(), 6) << matrix.toStdString();
    if (numbers.size() != 6)
        return {};
    return {numbers[0].toDouble(), numbers[1].toDouble(), numbers[2].toDouble(),
            numbers[3].toDouble(), numbers[4].toDouble(), numbers[5].toDouble()};
}

struct TText {
    QString text;
    // Where its baseline starts, in the coordinates of its transform.
    double x = 0;
    double y = 0;
    // In the SVG's user units, its transform's scale applied; and as written, in the units of
    // its transform.
    double fontSize = 0;
    double writtenFontSize = 0;
    bool bold = false;
    // The transform of its group; empty for none or the identity, so that text in the
    // picture's own coordinates is told apart, and the lines of one wrapped title share one.
    QString transform;

    // Whether it is drawn turned, as the y axis titles are, rather than only moved or scaled.
    bool turned() const { return transformOf(transform).m12() != 0; }
};

struct TSvg {
    // As written, with the unit ("170mm").
    QString width;
    QString height;
    QString viewBox;
    std::vector<TCircle> circles;
    std::vector<TText> texts;
    // Rectangles without a fill: the panels' frames, from top to bottom.
    std::vector<QRectF> frames;
    // The stroke colour of each line.
    std::vector<QString> lines;

    bool hasText(const QString& wanted) const {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const TText& text) { return text.text == wanted; });
    }

    // The texts, not turned, whose baseline lies below the lowest frame: the x axis's tick
    // labels, then its title, in the order drawn.
    std::vector<QString> textsBelowPanels() const {
        std::vector<QString> below;
        for (const TText& text : texts)
            if (!frames.empty() && text.transform.isEmpty() && text.y > frames.back().bottom())
                below.push_back(text.text);
        return below;
    }

    // The texts, not turned, right of the frames' left edge, from the top of the highest
    // frame to the bottom of the lowest: what is written over or between the panels.
    std::vector<QString> textsAmongPanels() const {
        std::vector<QString> among;
        for (const TText& text : texts)
            if (!frames.empty() && text.transform.isEmpty() && text.x >= frames.front().left() &&
                text.y > frames.front().top() && text.y < frames.back().bottom())
                among.push_back(text.text);
        return among;
    }

    // The texts drawn turned (the y titles), or else the others, each with its lines (those
    // of one transform, one after the other) joined by a blank and the rectangle they cover in
    // the picture, as a viewer lays them out with the font it finds for sans-serif at their
    // size, in the order drawn. Needs a QGuiApplication.
    struct TBlock {
        QString text;
        QRectF extent;
    };
    std::vector<TBlock> textBlocks(bool turned) const {
        std::vector<TBlock> blocks;
        QString transform;
        for (const TText& text : texts) {
            if (text.turned() != turned)
                continue;
            QFont font(QStringLiteral("sans-serif"));
            font.setPixelSize(static_cast<int>(std::lround(text.writtenFontSize)));
            font.setBold(text.bold);
            const QFontMetricsF metrics(font);
            const QRectF line(text.x, text.y - metrics.ascent(),
                              metrics.horizontalAdvance(text.text), metrics.height());
            const QRectF extent = transformOf(text.transform).mapRect(line);
            if (blocks.empty() || text.transform.isEmpty() || text.transform != transform) {
                blocks.push_back({text.text, extent});
            } else {
                blocks.back().text += " " + text.text;
                blocks.back().extent |= extent;
            }
            transform = text.transform;
        }
        return blocks;
    }

    // The texts drawn turned, the lines of each one joined by a blank, in the order drawn.
    std::vector<QString> turnedTexts() const {
        std::vector<QString> joined;
        QString transform;
        for (const TText& text : texts) {
            if (!text.turned())
                continue;
            if (joined.empty() || text.transform != transform)
                joined.push_back(text.text);
            else
                joined.back() += " " + text.text;
            transform = text.transform;
        }
        return joined;
    }
};

// Parses the SVG as a viewer would; a parse error fails the test.
inline TSvg parseSvg(const std::string& svg) {
    TSvg parsed;
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    // What each element inherits, innermost last.
    struct TInherited {
        QString fill;
        QString stroke;
        QString fontSize;
        QString transform;
    };
    std::vector<TInherited> inherited = {{}};
    const QString identity = QStringLiteral("matrix(1,0,0,1,0,0)");
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto attributes = reader.attributes();
            const auto value = [&](const char* name, const QString& outer) {
                return attributes.hasAttribute(name) ? attributes.value(name).toString() : outer;
            };
            const TInherited& outer = inherited.back();
            TInherited own{value("fill", outer.fill), value("stroke", outer.stroke),
                           value("font-size", outer.fontSize), value("transform", outer.transform)};
            if (own.transform == identity)
                own.transform.clear();
            inherited.push_back(own);
            const auto number = [&](const char* name) { return attributes.value(name).toDouble(); };
            if (reader.name() == QStringLiteral("svg")) {
                parsed.width = attributes.value("width").toString();
                parsed.height = attributes.value("height").toString();
                parsed.viewBox = attributes.value("viewBox").toString();
            }
            if (reader.name() == QStringLiteral("circle"))
                parsed.circles.push_back({own.fill, number("cx"), number("cy")});
            if (reader.name() == QStringLiteral("rect") && own.fill == QStringLiteral("none"))
                parsed.frames.emplace_back(number("x"), number("y"), number("width"),
                                           number("height"));
            if (reader.name() == QStringLiteral("polyline"))
                parsed.lines.push_back(own.stroke);
            // Leaves the reader at the text's end element, which the test below sees.
            if (reader.name() == QStringLiteral("text")) {
                const QTransform transform = transformOf(own.transform);
                const double scale = std::sqrt(std::abs(transform.determinant()));
                TText text{QString(),
                           number("x"),
                           number("y"),
                           own.fontSize.toDouble() * scale,
                           own.fontSize.toDouble(),
                           attributes.value("font-weight").toInt() >= 600,
                           own.transform};
                text.text = reader.readElementText();
                parsed.texts.push_back(text);
            }
        }
        if (reader.isEndElement())
            inherited.pop_back();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return parsed;
}

// The x tick labels read back from the picture, under the lowest panel, less the axis title,
// which `title` must be.
inline std::vector<QString> xTickLabels(const TSvg& svg, const QString& title) {
    std::vector<QString> below = svg.textsBelowPanels();
    EXPECT_FALSE(below.empty());
    if (!below.empty()) {
        EXPECT_EQ(below.back(), title);
        below.pop_back();
    }
    return below;
}

} // namespace picture_reading
