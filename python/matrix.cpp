// parvex.distance_matrix: the distances between every two individuals as a NumPy array.

#include "bindings.h"
#include "convert.h"
#include "diversity/distance_matrix.h"
#include "measurement/Names.h"

#include <algorithm>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <string>
#include <variant>

namespace py = pybind11;

namespace {

// Looks the name up in DISTANCE_NAMES and builds the error message from the same table, so the
// names a caller is told of are those accepted. The separator passed to namesOf carries the inner
// quotes: entries x and y come out as 'x' or 'y'.
diversity::TDistance distanceNamed(const std::string& name) {
    if (const auto distance = measure::valueNamed(measure::DISTANCE_NAMES, name))
        return *distance;
    throw py::value_error("distance must be '" +
                          measure::namesOf(measure::DISTANCE_NAMES, "' or '") + "'; got '" + name +
                          "'");
}

py::array_t<double> distanceMatrix(py::handle population, const std::string& distance,
                                   long long threads) {
    // The three arguments are converted before the array is allocated, so a bad one raises without
    // an N x N block having been requested.
    const parvex::TAnyPopulation individuals = parvex::toAnyPopulation(population);
    const diversity::TDistance kind = distanceNamed(distance);
    const unsigned workers = parvex::toThreadCount(threads);
    const auto n = static_cast<py::ssize_t>(
        std::visit([](const auto& either) { return either.size(); }, individuals));
    // The array is in C order with unset entries, so row i starts at out + i * n and the rows
    // delivered below have to cover it all.
    py::array_t<double> matrix({n, n});
    double* out = matrix.mutable_data();
    {
        // Creating the array and asking for its data pointer need the GIL, so both are done above;
        // from here on the code writes only through `out`. The block ends before the return, which
        // hands a Python object back with the GIL held again.
        py::gil_scoped_release unlocked;
        std::visit(
            [&](const auto& either) {
                diversity::computeDistanceMatrix(
                    either, kind, workers, [&](const diversity::TDistanceRows& rows) {
                        // The results arrive in blocks of consecutive rows, and rows.first is the
                        // index of the block's first row. With n = 3, a block whose first is 1 is
                        // copied to out + 3, the start of the second row. The copy converts the
                        // values to double, whatever type the block holds them in.
                        rows.visit([&](const auto& distances) {
                            std::copy(distances.begin(), distances.end(),
                                      out + rows.first * static_cast<std::size_t>(n));
                        });
                    });
            },
            individuals);
    }
    return matrix;
}

constexpr const char* DISTANCE_MATRIX_DOC =
    R"(distance_matrix(population, distance="hamming", *, threads=None) -> numpy.ndarray

The N x N float64 array of the distances between every two of the N
individuals, byte strings or individuals of integer symbols as the measures
take them: entry [i, j] is hamming_distance or substring_distance of
individuals i and j, so the array is symmetric with zeros on its diagonal.
parvex-measure --matrix writes the same values.

distance: "hamming", the number of differing positions (each position past
the end of the shorter individual counts as one), or "substring", the Jaccard
distance of the two sets of distinct substrings.
threads: how many threads compute; None (the default) or 0 is one per
hardware thread. Hamming
compares 64 positions at a time for populations of up to 16 distinct bytes,
and one individual's gene with those of 8 to 32 others at a time beyond, as
fast for integer genes of 1,000 values as for 17 bytes. Substring runs one
individual through the other's suffix automaton.

    >>> parvex.distance_matrix([b"ACGT", b"ACGA", b"TGCA"])
    array([[0., 1., 4.],
           [1., 0., 3.],
           [4., 3., 0.]])
    >>> parvex.distance_matrix([b"ab", b"ba"], "substring")
    array([[0. , 0.5],
           [0.5, 0. ]])
)";

} // namespace

void parvex::bindMatrix(py::module_& module) {
    module.def("distance_matrix", &distanceMatrix, py::arg("population"), py::arg("distance"),
               py::arg("threads"), DISTANCE_MATRIX_DOC);
}
