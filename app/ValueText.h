#pragma once

#include <QString>

// The text of a diversity value under the grid: fixed point with exactly three decimals, the
// exact binary value rounded to nearest with ties to even, "." as decimal point whatever the
// locale. A value that is not finite has no text.
[[nodiscard]] QString valueText(double value);
