#pragma once

// Tajima's D the textbook way (Tajima 1989, Genetics 123:585-595), from the parts the paper
// names, each written out here on its own and computed in long double: a check of the core's
// formula that shares neither its code nor its rounding. D is
//
//     (k - S / a1) / sqrt(e1 S + e2 S (S - 1))
//
// for n sequences, k the mean number of differences between two of them and S the number of
// segregating sites.

#include <cmath>
#include <cstddef>
#include <optional>

namespace reference {

// The constants of the paper for n sequences.
struct TTajimaConstants {
    long double a1 = 0; // sum of 1/i for i = 1 ... n - 1
    long double a2 = 0; // sum of 1/i^2 for i = 1 ... n - 1
    long double b1 = 0; // (n + 1) / (3 (n - 1))
    long double b2 = 0; // 2 (n^2 + n + 3) / (9 n (n - 1))
    long double c1 = 0; // b1 - 1 / a1
    long double c2 = 0; // b2 - (n + 2) / (a1 n) + a2 / a1^2
    long double e1 = 0; // c1 / a1
    long double e2 = 0; // c2 / (a1^2 + a2)
};

// For n >= 2. The sums are added from their smallest term up.
inline TTajimaConstants tajimaConstants(std::size_t sequences) {
    const long double n = static_cast<long double>(sequences);
    TTajimaConstants c;
    for (std::size_t i = sequences - 1; i >= 1; --i) {
        const long double term = 1.0L / static_cast<long double>(i);
        c.a1 += term;
        c.a2 += term * term;
    }
    c.b1 = (n + 1) / (3 * (n - 1));
    c.b2 = 2 * (n * n + n + 3) / (9 * n * (n - 1));
    c.c1 = c.b1 - 1 / c.a1;
    c.c2 = c.b2 - (n + 2) / (c.a1 * n) + c.a2 / (c.a1 * c.a1);
    c.e1 = c.c1 / c.a1;
    c.e2 = c.c2 / (c.a1 * c.a1 + c.a2);
    return c;
}

// D from n, k and S; nothing where the paper's variance is 0 or undefined (n < 4, S = 0).
inline std::optional<double> tajimasD(std::size_t sequences, long double k,
                                      std::size_t segregating) {
    if (sequences < 4 || segregating == 0)
        return std::nullopt;
    const TTajimaConstants c = tajimaConstants(sequences);
    const long double s = static_cast<long double>(segregating);
    const long double d = k - s / c.a1;
    return static_cast<double>(d / std::sqrt(c.e1 * s + c.e2 * s * (s - 1)));
}

// D of an alignment none of whose values is missing, straight from its sequences: k pair by
// pair, S column by column. The individuals have one length.
template <class Individuals> std::optional<double> tajimasD(const Individuals& alignment) {
    const std::size_t n = alignment.size();
    if (n < 2)
        return std::nullopt;
    std::size_t differences = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t column = 0; column < alignment[i].size(); ++column)
                differences += alignment[i][column] != alignment[j][column] ? 1 : 0;
    std::size_t segregating = 0;
    for (std::size_t column = 0; column < alignment.front().size(); ++column) {
        bool differs = false;
        for (const auto& individual : alignment)
            differs = differs || individual[column] != alignment.front()[column];
        segregating += differs ? 1 : 0;
    }
    const long double pairs = static_cast<long double>(n) * static_cast<long double>(n - 1) / 2;
    return tajimasD(n, static_cast<long double>(differences) / pairs, segregating);
}

} // namespace reference
