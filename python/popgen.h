#pragma once

// The module's functions for aligned sequences: polymorphism() and windows().

#include <pybind11/pybind11.h>

void bindPopgen(pybind11::module_& module);
