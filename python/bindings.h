#pragma once

// The module's groups of functions, each added to the module by the unit that holds it.

#include "measurement/Statistics.h"

#include <cstddef>
#include <pybind11/pybind11.h>

namespace parvex {

// A value of the statistics table as Python has it: None where it is not defined.
pybind11::object toPython(const measure::TValue& value);

// A count of alignment columns given as `name`; throws ValueError for one below 1.
std::size_t positiveColumns(long long value, const char* name);

// distance_matrix, the pairwise distances as a NumPy array.
void bindMatrix(pybind11::module_& module);

// polymorphism() and windows(), the statistics of aligned sequences.
void bindPopgen(pybind11::module_& module);

// moment_of_inertia, centroid_distance and mean_pairwise_distance, for real-valued genes.
void bindRealValued(pybind11::module_& module);

// locus_entropy, mean_locus_entropy and distinct_individuals, for discrete genes.
void bindLoci(pybind11::module_& module);
// divergence() and compare(), the statistics between populations.
void bindDivergence(pybind11::module_& module);

// read_population, the readers of population files.
void bindReaders(pybind11::module_& module);

// vcf_windows, vcf_measure and vcf_contigs, the windows of VCF and BCF files, and the measurement
// of one part of a file, for parvex.dask_windows.
void bindVcf(pybind11::module_& module);

// _statistics_table, the table of every row's columns.
void bindStatisticsTable(pybind11::module_& module);

// The readers' errors as OSError or ValueError by their kind, and argument errors that name the
// arguments' types and lengths, never their values. Called after every function is added.
void bindErrors(pybind11::module_& module);

} // namespace parvex
