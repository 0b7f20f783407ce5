#pragma once

// Comparing the statistics between two populations with their expected values.

#include "diversity/divergence.h"
#include "support/expect_near.h"

#include <string>

namespace reference {

// Each statistic of `actual` as expectNear compares it with that of `expected`; `why` names
// the case in the messages.
inline void expectSameDivergence(const diversity::TDivergence& actual,
                                 const diversity::TDivergence& expected, const std::string& why) {
    expectNear(actual.dxy, expected.dxy, why + ": dxy");
    expectNear(actual.da, expected.da, why + ": da");
    expectNear(actual.fstHudson, expected.fstHudson, why + ": fst_hudson");
    expectNear(actual.snn, expected.snn, why + ": snn");
    expectNear(actual.substringDifferentiation, expected.substringDifferentiation,
               why + ": substring_differentiation");
    expectNear(actual.pi1, expected.pi1, why + ": pi_1");
    expectNear(actual.pi2, expected.pi2, why + ": pi_2");
}

} // namespace reference
