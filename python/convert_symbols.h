#pragma once

// Reads individuals of integer symbols, as genetic-algorithm libraries hold them: lists and
// tuples of ints (a DEAP individual is a list), array.array, NumPy integer and bool arrays.
// Runs with the GIL held.

#include "diversity/symbols.h"

#include <optional>
#include <pybind11/pybind11.h>
#include <string>

namespace parvex {

// Which of the two 64-bit ranges a population's symbols came from. A negative value and one of
// 2^63 or more share their 64 bits, so one population may hold either, never both.
struct TSymbolRanges {
    bool negative = false;
    bool from2To63 = false;

    // Throws ValueError when both ranges occur.
    void requireOne() const;
};

// Whether `object` is meant as an individual of symbols rather than of bytes: a buffer of
// integers, bools or floats other than unsigned bytes, or a sequence that is neither text nor
// bytes.
bool isSymbolIndividual(pybind11::handle object);

// Throws TypeError, saying what to do, when `item` is an int where an individual belongs (most
// likely the genes of one individual passed alone as a population).
void refuseLoneGene(pybind11::handle item, const std::string& name);

// Whether a buffer is read as symbols rather than as bytes: its items are integers or bools
// (or floats, which are refused as symbols), not unsigned bytes.
bool holdsSymbols(const pybind11::buffer_info& info);

// The symbols of `object`, whose buffer `info` holdsSymbols; errors as toSymbolIndividual's.
diversity::SymbolIndividual symbolsOfBuffer(pybind11::handle object,
                                            const pybind11::buffer_info& info,
                                            const std::string& name, TSymbolRanges& ranges);

// Whether `object` is a one-dimensional buffer of symbols: one individual, where a population
// of them belongs.
bool isOneSymbolArray(pybind11::handle object);

// The symbols of a sequence of ints (bools included) or of a one-dimensional integer or bool
// buffer, noting their ranges. `name` is how errors call it ("individual 3"). Throws TypeError
// for a float or any other non-integer gene, with what to do, ValueError for an int outside
// -2^63 .. 2^64 - 1 and for a buffer of more than one dimension.
diversity::SymbolIndividual toSymbolIndividual(pybind11::handle object, const std::string& name,
                                               TSymbolRanges& ranges);

// The rows of a two-dimensional integer or bool buffer (a NumPy array), read in one pass;
// nothing for any other object, unsigned bytes included. Throws TypeError for a float array.
std::optional<diversity::SymbolPopulation> symbolRowsOfArray(pybind11::handle object,
                                                             TSymbolRanges& ranges);

} // namespace parvex
