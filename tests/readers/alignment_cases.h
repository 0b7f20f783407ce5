#pragma once

// Tables of alignment texts and what reading them gives: the cases, and the tests that each
// format's test file instantiates with its own. Included by one test file per executable.

#include "readers/AlignmentReaders.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace alignment_cases {

// A text that must be refused, the whole message, and the kind of fault it is.
struct TErrorCase {
    const char* name;
    const char* text;
    const char* message;
    readers::TInputErrorKind kind = readers::TInputErrorKind::Malformed;
};

// A text that must read, with the rows it holds.
struct TReadCase {
    const char* name;
    const char* text;
    std::vector<std::string> names;
    std::vector<std::string> rows;
};

inline std::vector<std::string> rowsOf(const readers::TPopulationFile& file) {
    std::vector<std::string> rows;
    for (const auto& row : file.individuals)
        rows.emplace_back(row.begin(), row.end());
    return rows;
}

// The tests every format's file instantiates with its cases: the rows each text reads as, and
// the whole message and kind of each refusal.
using TReadParam = std::tuple<readers::TInputFormat, TReadCase>;
using TErrorParam = std::tuple<readers::TInputFormat, TErrorCase>;
class AlignmentReads : public testing::TestWithParam<TReadParam> {};
class AlignmentRefuses : public testing::TestWithParam<TErrorParam> {};

TEST_P(AlignmentReads, TheRowsOfTheFile) {
    const auto& [format, read] = GetParam();
    const readers::TPopulationFile file = readers::readAlignment(format, read.text, false);
    EXPECT_EQ(file.names, read.names);
    EXPECT_EQ(rowsOf(file), read.rows);
}

TEST_P(AlignmentRefuses, WithAMessageThatSaysWhy) {
    const auto& [format, error] = GetParam();
    try {
        const readers::TPopulationFile file = readers::readAlignment(format, error.text, false);
        ADD_FAILURE() << "read " << file.individuals.size() << " rows";
    } catch (const readers::TInputError& refused) {
        EXPECT_EQ(refused.what(), std::string(error.message));
        EXPECT_EQ(refused.kind(), error.kind);
    }
}

// A test's name: its case's.
template <class Param> std::string caseName(const testing::TestParamInfo<Param>& info) {
    return std::get<1>(info.param).name;
}

} // namespace alignment_cases
