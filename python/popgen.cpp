// The module's functions for aligned sequences: the standard statistics of population genetics
// and sliding windows, with missing data and case folding.

#include "bindings.h"
#include "convert.h"
#include "diversity/diversity.h"
#include "diversity/polymorphism.h"
#include "measurement/AlignmentWindows.h"
#include "measurement/Measurement.h"
#include "measurement/Statistics.h"
#include "measurement/StatisticsText.h"

#include <optional>
#include <pybind11/stl.h>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace py = pybind11;

namespace {

// The population, read and folded as `missing` and `dna` say, with the reading itself; integer
// genes as they are, which have no missing data and no case.
struct TAlignment {
    parvex::TAnyPopulation individuals;
    diversity::TAlignmentReading reading;
};

// Converts both arguments and, for bytes, folds the case in place, so later steps work on the
// folded individuals and need not look at `dna` again.
TAlignment toAlignment(py::handle population, py::handle missing, bool dna) {
    TAlignment alignment{
        parvex::toAnyPopulation(population),
        diversity::alignmentReading(parvex::toIndividual(missing, "missing"), dna)};
    // get_if gives null for integer genes, which then go to the other branch. They are refused
    // only if an option asks for something: an empty `missing` with dna false passes.
    if (auto* bytes = std::get_if<diversity::Population>(&alignment.individuals)) {
        if (alignment.reading.foldCase)
            diversity::foldCase(*bytes);
    } else if (alignment.reading.foldCase || alignment.reading.anyMissing()) {
        throw py::value_error("missing= and dna= name bytes of byte strings; integer genes have "
                              "no missing data and no case: leave them out");
    }
    return alignment;
}

// The statistics of either kind of population, as it was read, into `row`.
void measurePolymorphism(const TAlignment& alignment, measure::TRow& row) {
    // The called function returns void, so this return only ends the function for bytes. The
    // std::get below is then sure to find symbols, the one other kind.
    if (const auto* bytes = std::get_if<diversity::Population>(&alignment.individuals))
        return measure::measurePolymorphism(*bytes, alignment.reading, row);
    measure::measurePolymorphism(std::get<diversity::SymbolPopulation>(alignment.individuals), row);
}

// The polymorphism statistics, by the names the command-line tool gives its columns.
constexpr measure::TGroup POLYMORPHISM[] = {measure::TGroup::Polymorphism};
// A window's values: those of the tool's window rows, less the sizes.
constexpr measure::TGroup WINDOW_VALUES[] = {measure::TGroup::Window, measure::TGroup::Diversity,
                                             measure::TGroup::PerPair,
                                             measure::TGroup::Polymorphism};

// Works in two stages: the row is filled without the GIL, then the dict is built from it with the
// GIL held. Individuals of different lengths are not refused here, unlike in windows().
py::dict polymorphism(py::handle population, py::handle missing, bool dna) {
    const TAlignment alignment = toAlignment(population, missing, dna);
    measure::TRow row;
    {
        py::gil_scoped_release unlocked;
        measurePolymorphism(alignment, row);
    }
    py::dict result;
    // The dict's keys are in the order of statisticsOf. They are built from pointer and size, so
    // the key's text need not end in a null character.
    for (const measure::TStatistic* statistic : measure::statisticsOf(POLYMORPHISM))
        result[py::str(statistic->key.data(), statistic->key.size())] =
            parvex::toPython(statistic->value(row));
    return result;
}

// Compares with individual 0 and reports the first that differs: lengths 4, 4, 3 name individual
// 2. For an empty population the loop body does not run, so front() is not called on an empty
// container.
template <class Individuals> void requireOneLength(const Individuals& individuals) {
    for (std::size_t i = 0; i < individuals.size(); ++i)
        if (individuals[i].size() != individuals.front().size())
            throw py::value_error(
                "windows need aligned individuals of one length; individual " + std::to_string(i) +
                " has length " + std::to_string(individuals[i].size()) +
                " where individual 0 has " + std::to_string(individuals.front().size()));
}

py::dict windows(py::handle population, long long window, std::optional<long long> step,
                 py::handle missing, bool dna) {
    const std::size_t columns = parvex::positiveColumns(window, "window");
    // Without a step the windows lie end to end. With window 4 and step 2 they overlap by two
    // columns.
    const std::size_t stride = step ? parvex::positiveColumns(*step, "step") : columns;
    const TAlignment alignment = toAlignment(population, missing, dna);
    // Checked with the GIL held and before measuring, so that one window layout fits all
    // individuals.
    std::visit([](const auto& individuals) { requireOneLength(individuals); },
               alignment.individuals);
    // perPair and polymorphism are switched on because WINDOW_VALUES reads those groups from the
    // rows below; a group added there may need its option here too. The work stays on one thread.
    measure::TMeasureOptions measuring;
    measuring.perPair = true;
    measuring.polymorphism = true;
    measuring.reading = alignment.reading;
    measuring.threads = 1;
    std::vector<measure::TRow> rows;
    {
        py::gil_scoped_release unlocked;
        measure::TRowOutput output;
        // The rows are collected in a C++ vector, as no Python list may be touched while the GIL
        // is released. push_back copies the row, which is lent only by reference.
        output.row = [&](const measure::TRow& row) { rows.push_back(row); };
        std::visit(
            [&](const auto& individuals) {
                measure::measureWindows(individuals,
                                        diversity::TWindowLayout::columns(columns, stride),
                                        measuring, output);
            },
            alignment.individuals);
    }
    // One list per column, even when there is no window.
    py::dict result;
    // Turns rows into columns: the outer loop is over statistics and the inner one over windows,
    // so the lists have equal length and entry k of each belongs to window k.
    for (const measure::TStatistic* statistic : measure::statisticsOf(WINDOW_VALUES)) {
        py::list values;
        for (const measure::TRow& row : rows)
            values.append(parvex::toPython(statistic->value(row)));
        result[py::str(statistic->key.data(), statistic->key.size())] = values;
    }
    return result;
}

constexpr const char* MISSING_DATA_DOC = R"(
missing: bytes (bytes or str) that are missing data, such as b"-N?".
dna: read a-z as A-Z and RNA's U as T, and every byte other than A, C, G and T
as missing data (N, the IUPAC ambiguity codes, '-', '.', '?' and anything else).
)";

constexpr const char* POLYMORPHISM_DOC =
    R"(polymorphism(population, *, missing=b"", dna=False) -> dict

The standard statistics of an alignment of N individuals of one length L, as a
dict with these keys (None where a value is not defined, and everywhere when
the individuals differ in length). A column is complete when no individual is
missing there; a pair is called at a column when neither is missing there.

)";

// In the example the case is folded, and '-' and N both make column 3 incomplete. That leaves 3
// complete columns, in which the four individuals are equal: pi is 0.0 and there is one haplotype.
constexpr const char* POLYMORPHISM_NOTES_DOC = R"(
Missing bytes are skipped; every other byte is a state of its own. Integer
genes (lists of ints, NumPy integer arrays) of any number of values are
states too, with nothing missing.

    >>> stats = parvex.polymorphism(["ACGT", "acgt", "AC-T", "ACNT"], dna=True)
    >>> stats["pi"], stats["haplotypes"], stats["complete_sites"]
    (0.0, 1, 3)
)";

constexpr const char* WINDOWS_DOC =
    R"(windows(population, *, window, step=None, missing=b"", dna=False) -> dict

Sliding windows of `window` columns along an alignment whose individuals have
one length L (else ValueError), starting at columns 1, 1 + step, ... (step
defaults to window) while the start is at most L, each cut short at L (the
window given as size= or by position, as before, still works, with a
DeprecationWarning). Returns a dict of lists of one value per window
(pandas.DataFrame(result) makes the table), with these keys; a window's
nucleotide diversity compares every byte, missing ones included, and the
statistics of polymorphism() are over the window's columns:

)";

// Here L is 6, so windows start at columns 1, 3 and 5, and the last is cut to 5-6. The two
// sequences differ at columns 5 and 6, which gives 0, 2 and 2 segregating sites.
constexpr const char* WINDOWS_EXAMPLE_DOC = R"(
    >>> rows = parvex.windows(["ACGTAC", "ACGTTT"], window=4, step=2)
    >>> rows["window_start"], rows["window_end"], rows["segregating_sites"]
    ([1, 3, 5], [4, 6, 6], [0, 2, 2])
)";

} // namespace

// The value is tested while still signed: cast first, -1 would turn into a huge column count and
// pass.
std::size_t parvex::positiveColumns(long long value, const char* name) {
    if (value < 1)
        throw py::value_error(std::string(name) + " must be a positive number of columns; got " +
                              std::to_string(value));
    return static_cast<std::size_t>(value);
}

py::object parvex::toPython(const measure::TValue& value) {
    // The lambda takes its argument by value so that decltype(defined) is the bare type; with a
    // const reference the is_same tests would not match. An undefined value becomes None.
    return std::visit(
        [](auto defined) -> py::object {
            // A wide count goes through its decimal text, because a Python int has no fixed width
            // and so takes any number of digits exactly. The remaining types are left to py::cast.
            if constexpr (std::is_same_v<decltype(defined), std::monostate>)
                return py::none();
            else if constexpr (std::is_same_v<decltype(defined), measure::TWideCount>)
                return py::int_(py::str(diversity::decimalOf(defined.value)));
            else
                return py::cast(defined);
        },
        value);
}

// The documented columns come from the same statisticsOf lists that fill the dicts, so a statistic
// added to a group appears in both the result and its docstring.
void parvex::bindPopgen(py::module_& module) {
    // pybind11 keeps the docstrings' addresses.
    static const std::string polymorphismDoc =
        POLYMORPHISM_DOC + measure::columnsDoc(measure::statisticsOf(POLYMORPHISM)) +
        POLYMORPHISM_NOTES_DOC + MISSING_DATA_DOC;
    static const std::string windowsDoc =
        WINDOWS_DOC + measure::columnsDoc(measure::statisticsOf(WINDOW_VALUES)) +
        WINDOWS_EXAMPLE_DOC + MISSING_DATA_DOC;
    module.def("polymorphism", &polymorphism, py::arg("population"), py::arg("missing"),
               py::arg("dna"), polymorphismDoc.c_str());
    // `step` is an optional, so None is accepted and means the window's width; `window` is a plain
    // integer and has to be a number.
    module.def("windows", &windows, py::arg("population"), py::arg("window"), py::arg("step"),
               py::arg("missing"), py::arg("dna"), windowsDoc.c_str());
}
