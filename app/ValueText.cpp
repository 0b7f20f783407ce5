#include "ValueText.h"

#include <array>
#include <charconv>
#include <cmath>

QString valueText(double value) {
    if (!std::isfinite(value))
        return {};
    // to_chars ignores the locale and rounds the exact value, so 0.0625 gives 0.062.
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, 3);
    if (error != std::errc{})
        return {};
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}
