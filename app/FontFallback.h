#pragma once

#include <QString>
#include <QStringList>

class QFont;

// Whether the font's glyphs all advance the same distance, judged on a narrow letter, a wide
// letter and a digit as the font draws them. Qt's fixed-pitch flag is no guide: fontconfig
// marks some families whose Latin glyphs are all equal as proportional.
[[nodiscard]] bool hasEqualAdvances(const QFont& font);

// The first of the families that is installed and whose glyphs, at the size and weight of
// `font`, have equal advances; empty when there is none.
[[nodiscard]] QString firstEqualAdvanceFamily(const QStringList& families, const QFont& font);

// A family for text that must line up in columns, at the size and weight of `font`: the
// preferred family when its glyphs have equal advances, else the first installed family whose
// glyphs do, else the preferred family all the same.
[[nodiscard]] QString monospacedFamily(const QString& preferred, const QFont& font);
