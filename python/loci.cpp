// The module's measures locus by locus and by distinct individuals, for bytes and integer genes:
// locus_entropy, mean_locus_entropy and distinct_individuals.

#include "diversity/loci.h"

#include "bindings.h"
#include "convert.h"
#include "value_errors.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <variant>
#include <vector>

namespace py = pybind11;

namespace {

// Converts the population, then computes measure(population) on the bytes or the symbols
// without the GIL, refusals raised as ValueError.
template <class Measure> auto measured(py::handle population, Measure measure) {
    // Conversion reads Python objects and so runs before the GIL is released. The result stays in
    // this local for as long as `measure` reads it.
    const parvex::TAnyPopulation individuals = parvex::toAnyPopulation(population);
    // std::visit compiles `measure` for bytes and for symbols alike, so it must accept both and
    // return the same type for each. It runs without the GIL and must not use Python objects.
    return parvex::withoutGil([&] { return std::visit(measure, individuals); });
}

std::vector<double> locusEntropy(py::handle population, double base) {
    return measured(population, [base](const auto& individuals) {
        return diversity::locusEntropies(individuals, base);
    });
}

// Nothing for individuals without loci, whose mean is 0 / 0.
std::optional<double> meanLocusEntropy(py::handle population, double base) {
    // Goes through the same conversion and base as locusEntropy, but the mean is taken in C++, so
    // no list of entropies is built for Python.
    const double entropy = measured(population, [base](const auto& individuals) {
        return diversity::meanLocusEntropy(individuals, base);
    });
    // NaN is the sign of a mean over no loci; as an empty optional it reaches Python as None.
    return std::isnan(entropy) ? std::nullopt : std::optional(entropy);
}

// Needs neither a base nor equal lengths, as whole individuals are compared and not their loci.
std::size_t distinctIndividuals(py::handle population) {
    return measured(population, [](const auto& individuals) {
        return diversity::distinctIndividuals(individuals);
    });
}

// In the first example the loci read AAAA, ATAT and CGTA: one value gives 0 bits, two equally
// frequent values 1, four different ones 2. In the second, the same two-way split in base 4 gives
// log(2) / log(4) = 0.5.
constexpr const char* LOCUS_ENTROPY_DOC = R"(locus_entropy(population, base=2) -> list[float]

The Shannon entropy of each locus's gene values, one per locus: for a locus
whose N genes hold values with counts c, -sum(p * log(p)) / log(base) with
p = c / N, as scipy.stats.entropy(counts, base=base) gives it. 0.0 where all
individuals agree, log(N) / log(base) where all differ. In bits for base 2.

population: byte strings or individuals of integer genes, as for the other
measures, all of one length. ValueError when they differ in length or when
base is not a finite number above 0 other than 1.

    >>> parvex.locus_entropy([b"AAC", b"ATG", b"AAT", b"ATA"])
    [0.0, 1.0, 2.0]
    >>> parvex.locus_entropy([[1, 5], [1, 7], [1, 5], [1, 7]], base=4)
    [0.0, 0.5]
)";

constexpr const char* MEAN_LOCUS_ENTROPY_DOC =
    R"(mean_locus_entropy(population, base=2) -> float or None

The mean of locus_entropy(population, base) over the loci; None for
individuals without loci (all empty).

    >>> parvex.mean_locus_entropy([b"AAC", b"ATG", b"AAT", b"ATA"])
    1.0
)";

constexpr const char* DISTINCT_INDIVIDUALS_DOC = R"(distinct_individuals(population) -> int

How many different individuals the population holds, each set of equal ones
counted once. Byte strings or individuals of integer genes, of any lengths.

    >>> parvex.distinct_individuals([[0, 1, 1], [0, 1, 1], [1, 1, 0]])
    2
)";

} // namespace

// `base` is bound without a default, so callers pass it. bindErrors wraps the functions that the
// module holds when it runs, so these get its short argument errors only if they are bound before
// it.
void parvex::bindLoci(py::module_& module) {
    module.def("locus_entropy", &locusEntropy, py::arg("population"), py::arg("base"),
               LOCUS_ENTROPY_DOC);
    module.def("mean_locus_entropy", &meanLocusEntropy, py::arg("population"), py::arg("base"),
               MEAN_LOCUS_ENTROPY_DOC);
    module.def("distinct_individuals", &distinctIndividuals, py::arg("population"),
               DISTINCT_INDIVIDUALS_DOC);
}
