#pragma once

// Reading several files as populations to compare with each other, one population per file.

#include "PopulationReader.h"

#include <string>
#include <utility>
#include <vector>

namespace readers {

// Why one of the files gave no population: the reason, as TInputError gives it, and the file.
class TComparedFileError : public TInputError {
public:
    TComparedFileError(std::string path, const std::string& why)
        : TInputError(why), path_(std::move(path)) {}
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads each of `paths` as readPopulation reads it, in order. Gene tokens are numbered across
// all the files, so that a token is the same symbol in every population: read file by file,
// the token "17" would be symbol 0 of one file and symbol 5 of another. They are then held as
// bytes in every population or as symbols in every population, by the distinct tokens of all.
//
// Throws TComparedFileError for the first file that gives no population, and std::bad_alloc.
[[nodiscard]] std::vector<TPopulationFile>
readComparedPopulations(const std::vector<std::string>& paths, const TReadOptions& options);

} // namespace readers
