#pragma once

// What a reader of a population format gives, and the formats a file can be read as.

#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <string>
#include <vector>

namespace readers {

enum class TInputFormat { Guess, Fasta, Fastq, Lines, Phylip, Clustal, Stockholm, Nexus, Tokens };

// Every format a file can be read as, with the name users give it.
struct TInputFormatName {
    TInputFormat format;
    const char* name;
};
inline constexpr TInputFormatName INPUT_FORMATS[] = {
    {TInputFormat::Fasta, "fasta"},     {TInputFormat::Fastq, "fastq"},
    {TInputFormat::Lines, "lines"},     {TInputFormat::Phylip, "phylip"},
    {TInputFormat::Clustal, "clustal"}, {TInputFormat::Stockholm, "stockholm"},
    {TInputFormat::Nexus, "nexus"},     {TInputFormat::Tokens, "tokens"},
};

struct TPopulationFile {
    diversity::Population individuals;
    // Instead of `individuals`, for gene tokens of more than 255 distinct symbols.
    diversity::SymbolPopulation symbols;
    // One per individual when TReadOptions::keepNames is set, else empty.
    std::vector<std::string> names;
};

} // namespace readers
