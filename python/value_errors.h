#pragma once

// How the module's measures that refuse some inputs (std::invalid_argument) run: without the
// GIL, their refusal raised as ValueError with its sentence once the GIL is held again.

#include <pybind11/pybind11.h>
#include <stdexcept>

namespace parvex {

template <class Compute> auto withoutGil(Compute compute) {
    try {
        pybind11::gil_scoped_release unlocked;
        return compute();
    } catch (const std::invalid_argument& refusal) {
        throw pybind11::value_error(refusal.what());
    }
}

} // namespace parvex
