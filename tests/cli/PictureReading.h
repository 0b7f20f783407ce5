#pragma once

// Reading a picture back as a viewer does: the PNG's pixels, the SVG's elements.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

struct TCircle {
    QString fill;
    double cx = 0;
    double cy = 0;
};

struct TSvg {
    QString viewBox;
    std::vector<TCircle> circles;
    std::vector<QString> texts;
};

// Parses the SVG as a viewer would; a parse error fails the test.
inline TSvg parseSvg(const std::string& svg) {
    TSvg parsed;
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    // The fill each element inherits, innermost last.
    std::vector<QString> fills = {QString()};
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto attributes = reader.attributes();
            fills.push_back(attributes.hasAttribute("fill") ? attributes.value("fill").toString()
                                                            : fills.back());
            if (reader.name() == QStringLiteral("svg"))
                parsed.viewBox = attributes.value("viewBox").toString();
            if (reader.name() == QStringLiteral("circle"))
                parsed.circles.push_back({fills.back(), attributes.value("cx").toDouble(),
                                          attributes.value("cy").toDouble()});
            // Leaves the reader at the text's end element, which the test below sees.
            if (reader.name() == QStringLiteral("text"))
                parsed.texts.push_back(reader.readElementText());
        }
        if (reader.isEndElement())
            fills.pop_back();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return parsed;
}

} // namespace picture_reading
