#pragma once

// Names of parameterised tests' cases, from the words that describe them.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace support {

// `words` as GoogleTest takes a case's name: each run of characters other than letters and
// digits becomes one underscore, none at either end ("2 x 7 / 10" is "2_x_7_10").
inline std::string testName(std::string_view words) {
    std::string name;
    bool gap = false;
    for (const char c : words) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += c;
    }
    return name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P over cases that say what they are in `why`.
struct NamedByWhy {
    template <class Info> std::string operator()(const Info& info) const {
        return testName(info.param.why);
    }
};

// A case that says what it is in `why` prints as those words, where GoogleTest would show its
// bytes. Found by argument-dependent lookup where a test's namespace declares
// `using support::PrintTo;`.
template <class Case>
requires requires(const Case& c) {
    std::string_view(c.why);
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.why;
}

// A name generator for parameters that are numbers: each case named by its value after a word
// ("Alphabet26", "Period7").
template <class Value> auto namedAfter(const char* word) {
    return [word](const testing::TestParamInfo<Value>& info) {
        return word + std::to_string(info.param);
    };
}

} // namespace support
