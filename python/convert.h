#pragma once

// Turns the Python objects the module accepts into the library's byte strings. Everything here
// runs with the GIL held; the results are plain C++ values that the measures can read without
// it.

#include "convert_symbols.h"
#include "diversity/diversity.h"
#include "diversity/symbols.h"

#include <pybind11/pybind11.h>
#include <string>
#include <variant>

namespace parvex {

// An individual from bytes, bytearray, a str of characters up to U+00FF (one byte each, as
// Latin-1), a one-dimensional buffer of unsigned bytes, strided or not, an object with
// __bytes__ (Biopython's Seq) or a record whose `seq` attribute has one (Biopython's
// SeqRecord); errors raised by such a __bytes__ pass through. `name` is how error
// messages call the argument ("a", "text", "individual 3"). Throws TypeError for any other
// kind of object or buffer and ValueError for a character above U+00FF or a buffer of another
// shape.
diversity::Individual toIndividual(pybind11::handle object, const std::string& name);

// An individual as the measures take it: a byte string, or integer symbols.
using TAnyIndividual = std::variant<diversity::Individual, diversity::SymbolIndividual>;

// `object` read once as the individual it is: a byte string, as toIndividual reads it (an
// object's __bytes__ called once), or integer symbols, as toSymbolIndividual reads them. Throws
// TypeError for an object of neither kind, and the errors of those readers.
TAnyIndividual toAnyIndividual(pybind11::handle object, const std::string& name,
                               TSymbolRanges& ranges);

// A population from a non-empty sequence of individuals, read with toIndividual. Throws
// TypeError for a single individual or anything that is not a sequence, ValueError when the
// sequence is empty.
diversity::Population toPopulation(pybind11::handle object);

// A population as the measures take it: byte strings, or individuals of integer symbols.
using TAnyPopulation = std::variant<diversity::Population, diversity::SymbolPopulation>;

// A population of either kind from a non-empty sequence of individuals, all of one kind: byte
// strings as toIndividual reads them, or individuals of integer symbols (sequences of ints,
// bools included, array.array and NumPy integer or bool arrays); or a 2-dimensional NumPy
// integer or bool array, whose rows are individuals of symbols. Throws TypeError for an
// individual of neither kind, for both kinds in one population and for float genes;
// ValueError for an int beyond 64 bits, an empty population and negative symbols beside
// symbols of 2^63 or more. `ranges` gathers the ranges of its symbols, for the symbols of
// populations compared with one another to be held to the same rule.
TAnyPopulation toAnyPopulation(pybind11::handle object, TSymbolRanges& ranges);
TAnyPopulation toAnyPopulation(pybind11::handle object);

// A `threads` argument as the library takes it: 0 for one thread per hardware thread, else the
// count. Throws ValueError for a negative count or one beyond unsigned.
unsigned toThreadCount(long long threads);

} // namespace parvex
