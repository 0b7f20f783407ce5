#pragma once

// Tables of alignment texts and what reading them gives, shared by the tests of each format.

#include "readers/AlignmentReaders.h"

#include <gtest/gtest.h>

#include <string>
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

inline void expectRefused(readers::TInputFormat format, const TErrorCase& error) {
    try {
        const readers::TPopulationFile file = readers::readAlignment(format, error.text, false);
        ADD_FAILURE() << "read " << file.individuals.size() << " rows";
    } catch (const readers::TInputError& refused) {
        EXPECT_EQ(refused.what(), std::string(error.message));
        EXPECT_EQ(refused.kind(), error.kind);
    }
}

inline void expectRead(readers::TInputFormat format, const TReadCase& read) {
    const readers::TPopulationFile file = readers::readAlignment(format, read.text, false);
    EXPECT_EQ(file.names, read.names);
    EXPECT_EQ(rowsOf(file), read.rows);
}

template <class Case> std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

} // namespace alignment_cases
