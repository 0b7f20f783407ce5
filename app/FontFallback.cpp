/*
 * Picks a font family by measuring its glyphs. monospacedFamily offers the preferred family, then
 * the installed ones, to firstEqualAdvanceFamily, which stops at the first that hasEqualAdvances
 * accepts. Nothing is cached, so each call measures afresh.
 */
#include "FontFallback.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <cmath>

bool hasEqualAdvances(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal narrow = metrics.horizontalAdvance(QLatin1Char('i'));
    const auto sameAsNarrow = [&](QLatin1Char glyph) {
        // Advances are fractional, so the comparison leaves room for rounding: 7.004 matches 7.0,
        // 7.02 does not.
        return std::abs(metrics.horizontalAdvance(glyph) - narrow) < 0.01;
    };
    // Without the check on `narrow`, a font reporting zero for all three glyphs would pass.
    return narrow > 0 && sameAsNarrow(QLatin1Char('W')) && sameAsNarrow(QLatin1Char('0'));
}

QString firstEqualAdvanceFamily(const QStringList& families, const QFont& font) {
    for (const QString& family : families) {
        QFont candidate(font);
        candidate.setFamilies({family});
        // The font matcher answers a missing family with another: only the family itself counts.
        if (QFontInfo(candidate).family().compare(family, Qt::CaseInsensitive) != 0)
            continue;
        if (hasEqualAdvances(candidate))
            return family;
    }
    return {};
}

QString monospacedFamily(const QString& preferred, const QFont& font) {
    if (!firstEqualAdvanceFamily({preferred}, font).isEmpty())
        return preferred;
    QStringList flaggedFixed;
    QStringList others;
    for (const QString& family : QFontDatabase::families())
        (QFontDatabase::isFixedPitch(family) ? flaggedFixed : others).append(family);
    // Families flagged fixed-pitch are likelier to pass; the others are tried all the same.
    const QString found = firstEqualAdvanceFamily(flaggedFixed + others, font);
    // The fallback may have unequal advances, so a returned name does not prove that columns line
    // up.
    return found.isEmpty() ? preferred : found;
}
