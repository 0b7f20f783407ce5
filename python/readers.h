#pragma once

#include <pybind11/pybind11.h>

namespace parvex {

// Adds read_population, the readers of population files, to the module.
void bindReaders(pybind11::module_& module);

} // namespace parvex
