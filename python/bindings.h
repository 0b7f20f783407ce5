#pragma once

// The module's groups of functions, each added to the module by the unit that holds it.

#include <pybind11/pybind11.h>

namespace parvex {

// distance_matrix, the pairwise distances as a NumPy array.
void bindMatrix(pybind11::module_& module);

// polymorphism() and windows(), the statistics of aligned sequences.
void bindPopgen(pybind11::module_& module);

// read_population, the readers of population files.
void bindReaders(pybind11::module_& module);

// The readers' errors as OSError or ValueError by their kind, and argument errors that name the
// arguments' types and lengths, never their values. Called after every function is added.
void bindErrors(pybind11::module_& module);

} // namespace parvex
