#pragma once

// Gene tokens: one individual per line, its genes separated by blanks or commas, as genetic
// algorithm frameworks log integer genomes ("3 17 42 8", "12,0,7", or words such as "left up").

#include "InputError.h"
#include "PopulationFile.h"

#include <string_view>

namespace readers {

// Reads the individuals of `text`, the whole decompressed file. Every distinct token is one
// symbol, compared as text ("7" and "07" differ). A comma separates two genes, with or without
// blanks around it; blanks alone (spaces, tabs) do too. A line that starts with '[' and ends
// with ']' is a list as Python prints it ("[1, 2, 3]"): its genes are those between the
// brackets. Lines end at LF, CR LF or
// a CR alone, lines of white space only are skipped, and the names are the line numbers, as for
// lines.
//
// With at most 255 distinct tokens the symbols are numbered 0, 1, 2... in the order they first
// appear and held as `population.individuals`, bytes below the separator byte, so that every
// byte measure gives the symbols' values; with more, they are `population.symbols`.
//
// Throws TInputError naming the line of an empty gene (two commas with nothing between, or a
// comma at either end of a line or list), of an empty list, and of a bracket anywhere else.
void readTokens(std::string_view text, bool keepNames, TPopulationFile& population);

} // namespace readers
