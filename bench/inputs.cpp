/*
 * Generates benchmark inputs from Mersenne Twister engines seeded by the caller, so runs can be
 * compared. Single-byte draws underlie the random text, the block that is tiled into repetitive
 * text and the grid's rows, while English-like text is built word by word.
 */
#include "inputs.h"

#include <cstring>
#include <random>

namespace bench {

// The alphabet must not be empty, as its length is the divisor; a character listed twice is drawn
// twice as often.
Bytes randomText(std::size_t length, const char* alphabet, unsigned seed) {
    std::mt19937 random(seed);
    const std::size_t size = std::strlen(alphabet);
    Bytes text(length);
    for (std::uint8_t& byte : text)
        byte = static_cast<std::uint8_t>(alphabet[random() % size]);
    return text;
}

Bytes englishLikeText(std::size_t length, unsigned seed) {
    // Letters repeated roughly in proportion to their frequency in English.
    static const char letters[] =
        "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrr"
        "ddddllllccuuummwwffggyyppbbvkjxqz";
    std::mt19937 random(seed);
    std::geometric_distribution<int> extraLetters(0.3);
    Bytes text;
    text.reserve(length);
    while (text.size() < length) {
        const int wordLength = 1 + extraLetters(random);
        // The array's size less one keeps the terminating null out of the draw.
        for (int i = 0; i < wordLength; ++i)
            text.push_back(static_cast<std::uint8_t>(letters[random() % (sizeof letters - 1)]));
        const unsigned mark = random() % 20;
        text.push_back(mark == 0 ? '.' : mark == 1 ? ',' : ' ');
    }
    // The last word or its mark can overshoot the length.
    text.resize(length);
    return text;
}

Bytes repetitiveText(std::size_t length, unsigned seed) {
    const Bytes block = randomText(2048, "ACGT", seed);
    // A different seed, so that mutations don't replay the draws that made the block.
    std::mt19937 random(seed + 1);
    Bytes text(length);
    for (std::size_t i = 0; i < length; ++i)
        text[i] = random() % 10'000 == 0 ? 'N' : block[i % block.size()];
    return text;
}

diversity::Population gridPopulation(const char* alphabet, unsigned seed) {
    diversity::Population population;
    for (unsigned row = 0; row < 26; ++row)
        population.push_back(randomText(33, alphabet, seed + row));
    return population;
}

} // namespace bench
