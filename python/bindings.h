#pragma once

// The module's groups of functions, each added to the module by the unit that holds it.

#include "measurement/Statistics.h"

#include <pybind11/pybind11.h>

namespace parvex {

// A value of the statistics table as Python has it: None where it is not defined.
pybind11::object toPython(const measure::TValue& value);

// distance_matrix, the pairwise distances as a NumPy array.
void bindMatrix(pybind11::module_& module);

// polymorphism() and windows(), the statistics of aligned sequences.
void bindPopgen(pybind11::module_& module);

// divergence() and compare(), the statistics between populations.
void bindDivergence(pybind11::module_& module);

// read_population, the readers of population files.
void bindReaders(pybind11::module_& module);

} // namespace parvex
