#pragma once

// Comparing a statistic that may be undefined with its expected value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace reference {

// Both undefined, or both defined and equal but for rounding: a relative 1e-12.
inline void expectNear(std::optional<double> actual, std::optional<double> expected,
                       const std::string& what) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-12 * std::max(1.0, std::abs(*expected))) << what;
    }
}

} // namespace reference
