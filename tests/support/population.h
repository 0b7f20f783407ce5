#pragma once

// Populations written as text in tests.

#include "diversity/diversity.h"

#include <initializer_list>
#include <string>

namespace support {

// The individuals' bytes as written: population({"ACGT", "AC-T"}).
inline diversity::Population population(std::initializer_list<std::string> individuals) {
    diversity::Population result;
    for (const std::string& individual : individuals)
        result.emplace_back(individual.begin(), individual.end());
    return result;
}

} // namespace support
