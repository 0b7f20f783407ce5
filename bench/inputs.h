#pragma once

#include "diversity/diversity.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

using Bytes = std::vector<std::uint8_t>;

// Uniformly random bytes from `alphabet`, reproducible from `seed`.
Bytes randomText(std::size_t length, const char* alphabet, unsigned seed);

// Words of English-like lengths and letter frequencies, with spaces and punctuation.
Bytes englishLikeText(std::size_t length, unsigned seed);

// One random 2 KiB block of DNA repeated, with one mutation in every 10,000 bytes.
Bytes repetitiveText(std::size_t length, unsigned seed);

// The window's largest population: 26 rows of 33 cells.
diversity::Population gridPopulation(const char* alphabet, unsigned seed);

} // namespace bench
