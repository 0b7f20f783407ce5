// The module's functions between populations: divergence() of two and compare() of every pair
// of many, along windows too, for aligned sequences and for integer genes alike.

#include "diversity/divergence.h"

#include "bindings.h"
#include "convert.h"
#include "diversity/polymorphism.h"
#include "measurement/Comparison.h"
#include "measurement/Measurement.h"
#include "measurement/Statistics.h"
#include "measurement/StatisticsText.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <pybind11/stl.h>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace py = pybind11;

namespace {

// The populations of one call, all of one kind, with the names that messages give them.
template <class Individuals> struct TPopulations {
    // Runs parallel to `populations`: names[p] belongs to populations[p], so the two are filled
    // together and never reordered alone.
    std::vector<std::string> names;
    std::vector<Individuals> populations;
};
using TAnyPopulations =
    std::variant<TPopulations<diversity::Population>, TPopulations<diversity::SymbolPopulation>>;

// Gives the words that complete "population 'y' holds ..." in the TypeError of toPopulations.
const char* kindOf(const parvex::TAnyPopulation& population) {
    return std::holds_alternative<diversity::Population>(population) ? "sequences of bytes"
                                                                     : "integer genes";
}

// Converts each population; throws TypeError when they are not all of one kind.
// Throws ValueError when one population holds negative symbols and another symbols of 2^63 or
// more: they share their 64 bits, so -1 and 2^64 - 1 would be one gene.
void requireOneRange(const std::vector<std::pair<std::string, parvex::TSymbolRanges>>& ranges) {
    // Takes a pointer to one of the two flags and finds the first population with that flag set,
    // or end(). The iterator, rather than a bool, is what lets the message name both populations.
    const auto holding = [&](bool parvex::TSymbolRanges::*range) {
        return std::find_if(ranges.begin(), ranges.end(),
                            [&](const auto& named) { return named.second.*range; });
    };
    const auto negative = holding(&parvex::TSymbolRanges::negative);
    const auto high = holding(&parvex::TSymbolRanges::from2To63);
    // Either range alone is accepted, however many populations hold it; only the two together are
    // refused. A population whose symbols all lie in 0 .. 2^63 - 1 sets neither flag and goes with
    // both.
    if (negative != ranges.end() && high != ranges.end())
        throw py::value_error("population '" + negative->first +
                              "' holds negative symbols and population '" + high->first +
                              "' symbols of 2**63 or more, which share their 64 bits; use "
                              "values from one range, -2**63 to 2**63 - 1 or 0 to 2**64 - 1");
}

// Converts each population in the order given, checks that they agree in kind and range, then
// moves them out of their variants into one TPopulations, so that later code visits the kind once
// for the whole call. `named` must hold at least one entry, because the first one decides the
// kind. The handles are borrowed: the caller keeps the objects alive until this returns.
TAnyPopulations toPopulations(const std::vector<std::pair<std::string, py::handle>>& named) {
    std::vector<parvex::TAnyPopulation> converted;
    std::vector<std::pair<std::string, parvex::TSymbolRanges>> ranges;
    for (const auto& [name, population] : named) {
        // Which population an error is about, in front of what it says.
        const std::string which = "population '" + name + "': ";
        // Two sorts of exception arrive here: the C++ exceptions thrown by the conversion itself,
        // and error_already_set for an error that Python code raised while it ran. Both are thrown
        // again as the same Python type with the population's name in front.
        try {
            // The entry is added before the conversion, which notes the ranges into it. The
            // reference from back() is used only within the next statement, so growth of the
            // vector in a later round cannot leave it dangling.
            ranges.emplace_back(name, parvex::TSymbolRanges{});
            converted.push_back(parvex::toAnyPopulation(population, ranges.back().second));
        } catch (const py::value_error& error) {
            throw py::value_error(which + error.what());
        } catch (const py::type_error& error) {
            throw py::type_error(which + error.what());
        } catch (py::error_already_set& error) {
            // The text is taken from the exception's value, since what() of an error_already_set
            // also carries the type's name and possibly a traceback.
            if (error.matches(PyExc_ValueError))
                throw py::value_error(which + py::str(error.value()).cast<std::string>());
            if (error.matches(PyExc_TypeError))
                throw py::type_error(which + py::str(error.value()).cast<std::string>());
            // Any other Python exception, a KeyboardInterrupt for example, goes on unchanged and
            // without the population's name.
            throw;
        }
        // Comparing with the first population is enough: if each has the first one's kind, all
        // have the same. In the first round the population is compared with itself, which cannot
        // fail.
        if (converted.back().index() != converted.front().index())
            throw py::type_error("population '" + name + "' holds " + kindOf(converted.back()) +
                                 " and population '" + named.front().first + "' " +
                                 kindOf(converted.front()) + "; compare populations of one kind");
    }
    // Needs the ranges of all populations, so it comes after the loop. Each population may be fine
    // alone and still clash with another: [-1] in one and [2**63] in the next.
    requireOneRange(ranges);
    // The argument serves only to carry its type; its value is never read. std::get cannot throw
    // here, because the loop above has shown that every variant holds the same alternative as the
    // first.
    const auto collect = [&](auto kind) {
        using Individuals = decltype(kind);
        TPopulations<Individuals> all;
        for (std::size_t p = 0; p < named.size(); ++p) {
            all.names.push_back(named[p].first);
            // Moved, not copied, as a population may be large. `converted` keeps only emptied
            // values afterwards, apart from which alternative each one holds.
            all.populations.push_back(std::get<Individuals>(std::move(converted[p])));
        }
        return TAnyPopulations(std::move(all));
    };
    if (std::holds_alternative<diversity::Population>(converted.front()))
        return collect(diversity::Population{});
    return collect(diversity::SymbolPopulation{});
}

// Throws ValueError naming the first individual whose length is not that of the first
// population's first individual: windows need one alignment.
template <class Individuals> void requireOneLength(const TPopulations<Individuals>& all) {
    // The reference length for all populations, not just the first. With lengths 4, 4 in x and 4,
    // 5 in y, the error names population 'y', individual 1, length 5 against 4.
    const std::size_t length = all.populations.front().front().size();
    for (std::size_t p = 0; p < all.populations.size(); ++p)
        for (std::size_t i = 0; i < all.populations[p].size(); ++i)
            if (all.populations[p][i].size() != length)
                throw py::value_error(
                    "windows need aligned individuals of one length; population '" + all.names[p] +
                    "', individual " + std::to_string(i) + " has length " +
                    std::to_string(all.populations[p][i].size()) + " where population '" +
                    all.names.front() + "', individual 0 has " + std::to_string(length));
}

// How the bytes are read: folded in place when `dna` says so. Integer genes have no missing
// data and no case, so either argument is refused for them.
diversity::TAlignmentReading readingFor(TAnyPopulations& all, py::handle missing, bool dna) {
    // Converted before the kind is known, because integer genes need it too: they accept an empty
    // `missing` and refuse any other.
    const diversity::Individual missingBytes = parvex::toIndividual(missing, "missing");
    if (auto* bytes = std::get_if<TPopulations<diversity::Population>>(&all)) {
        const diversity::TAlignmentReading reading = diversity::alignmentReading(missingBytes, dna);
        // Changes the bytes held in `all`, which is why `all` is not const. It has to happen
        // before the populations are compared or moved out.
        if (reading.foldCase)
            for (diversity::Population& population : bytes->populations)
                diversity::foldCase(population);
        return reading;
    }
    if (dna || !missingBytes.empty())
        throw py::value_error("missing and dna read the bytes of sequences; integer genes are "
                              "all called and have no case");
    return {};
}

// What a comparison reads: the bytes as `reading` reads them, on every hardware thread.
measure::TMeasureOptions measuringWith(const diversity::TAlignmentReading& reading) {
    measure::TMeasureOptions options;
    options.reading = reading;
    return options;
}

// The statistics between two populations, by the names of the tool's columns, in their order.
constexpr measure::TGroup DIVERGENCE[] = {measure::TGroup::Divergence};
// The columns of compare() in windows; without windows, all but the first, the window's.
constexpr measure::TGroup COMPARED_WINDOWS[] = {measure::TGroup::Window, measure::TGroup::Pair,
                                                measure::TGroup::Divergence};

// The names x and y given here are those that conversion errors show, as in "population 'x': ...".
py::dict divergence(py::handle x, py::handle y, py::handle missing, bool dna) {
    TAnyPopulations all = toPopulations({{"x", x}, {"y", y}});
    const diversity::TAlignmentReading reading = readingFor(all, missing, dna);
    const diversity::TDivergence values = std::visit(
        [&](const auto& populations) {
            // Only C++ values are touched until this leaves scope, so other Python threads can run
            // meanwhile. The GIL is held again before the dict is built.
            py::gil_scoped_release unlocked;
            return measure::divergenceOf(populations.populations[0], populations.populations[1],
                                         measuringWith(reading));
        },
        all);
    // Wrapping the values in a row lets them be read through the same statistics table as
    // compare() uses, so both functions give a statistic the same key and the same conversion.
    const measure::TRow row = measure::alignmentPairRow({}, {}, values, std::nullopt);
    py::dict result;
    for (const measure::TStatistic* statistic : measure::statisticsOf(DIVERGENCE))
        result[py::str(std::string(statistic->key))] = parvex::toPython(statistic->value(row));
    return result;
}

// The populations of one call as a comparison reads them, moved out of `all`.
template <class Individuals>
std::vector<measure::TNamedPopulation> namedPopulations(TPopulations<Individuals>& all) {
    // Fills either `individuals` or `symbols`, according to the kind, and leaves the other as
    // constructed. The names are copied but the individuals moved, so checks that read `all`, such
    // as requireOneLength, must run first.
    std::vector<measure::TNamedPopulation> named(all.names.size());
    for (std::size_t p = 0; p < named.size(); ++p) {
        named[p].name = all.names[p];
        if constexpr (std::is_same_v<Individuals, diversity::Population>)
            named[p].individuals = std::move(all.populations[p]);
        else
            named[p].symbols = std::move(all.populations[p]);
    }
    return named;
}

py::dict compare(py::handle populations, std::optional<long long> window,
                 std::optional<long long> step, py::handle missing, bool dna) {
    if (!py::hasattr(populations, "items") || py::isinstance<py::str>(populations))
        throw py::type_error("populations must be a mapping from each population's name to its "
                             "individuals, such as a dict");
    if (step && !window)
        throw py::value_error("step needs a window");
    // Window and step in columns, or nothing for whole sequences. Without a step the windows lie
    // side by side: window=100 gives {100, 100}, while window=100 with step=25 gives {100, 25},
    // where neighbours share 75 columns.
    std::optional<std::pair<std::size_t, std::size_t>> windows;
    if (window) {
        const std::size_t columns = parvex::positiveColumns(*window, "window");
        windows = std::pair{columns, step ? parvex::positiveColumns(*step, "step") : columns};
    }
    // The mapping's own key objects, held by reference count for the result. `named` has only
    // their text, for messages and the comparison, so a key 1 comes back as the int 1 and not as
    // "1".
    std::vector<py::object> keys;
    std::vector<std::pair<std::string, py::handle>> named;
    // This list must live until toPopulations has run: `named` borrows the populations from its
    // tuples, and a mapping may create its values only when items() is called.
    py::list items(populations.attr("items")());
    for (py::handle item : items) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        keys.push_back(pair[0]);
        named.emplace_back(py::str(pair[0]).cast<std::string>(), pair[1]);
    }
    // One population forms no pair. The check also ensures that toPopulations gets a first entry
    // and that `pairs` below is not empty, which r % pairs.size() relies on.
    if (named.size() < 2)
        throw py::value_error("compare needs two populations or more; got " +
                              std::to_string(named.size()));
    TAnyPopulations all = toPopulations(named);
    const diversity::TAlignmentReading reading = readingFor(all, missing, dna);
    measure::TComparing comparing;
    // Every row must belong to a pair, since the keys are found from a row's position alone; rows
    // for single populations would shift that count.
    comparing.populationRows = false;
    if (windows)
        comparing.windows = diversity::TWindowLayout::columns(windows->first, windows->second);
    std::vector<measure::TRow> rows;
    measure::TRowOutput output;
    // Called while the GIL is released, so it must not touch Python objects. It keeps a copy of
    // each row, and the conversion to Python waits until the measuring is done.
    output.row = [&](const measure::TRow& row) { rows.push_back(row); };
    std::visit(
        [&](auto& converted) {
            // Comes before namedPopulations empties `converted`. Without windows unequal lengths
            // are let through, and the statistics that need one length come out as None.
            if (windows)
                requireOneLength(converted);
            const std::vector<measure::TNamedPopulation> named = namedPopulations(converted);
            py::gil_scoped_release unlocked;
            measure::measureComparison(named, measuringWith(reading), comparing, output);
        },
        all);
    // Indices into `keys`, in the order in which the rows arrive within each window. For three
    // populations they are (0, 1), (0, 2), (1, 2), so row 4 is pair 4 % 3 = 1, populations 0 and
    // 2, in the second window.
    const std::vector<std::pair<std::size_t, std::size_t>> pairs =
        measure::pairsInOrder(keys.size());

    // One list per key, even when there is no row; the keys in the order of the table, the
    // pair's names as the mapping gives them.
    const std::span<const measure::TGroup> groups =
        std::span(COMPARED_WINDOWS).subspan(windows ? 0 : 1);
    py::dict result;
    for (const measure::TStatistic* statistic : measure::statisticsOf(groups)) {
        py::list values;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto [first, second] = pairs[r % pairs.size()];
            // The names come from `keys` rather than from the row, to return the original objects.
            // Every Pair statistic other than population_1 gets the second key, so a further
            // column in that group would need its own case here.
            if (statistic->group == measure::TGroup::Pair)
                values.append(keys[statistic->key == "population_1" ? first : second]);
            else
                values.append(parvex::toPython(statistic->value(rows[r])));
        }
        result[py::str(std::string(statistic->key))] = values;
    }
    return result;
}

// Ends in a blank line because bindDivergence appends the list of keys, then MISSING_DATA_DOC.
// Keys and their descriptions thus come from the statistics table and are not repeated here.
constexpr const char* DIVERGENCE_DOC =
    R"(divergence(x, y, *, missing=b"", dna=False) -> dict

Divergence and differentiation between two populations x and y: aligned
sequences, or individuals of integer genes (lists, DEAP individuals, NumPy
arrays), for which missing and dna do not apply. A dict with these keys, None
where a value is not defined; all but substring_differentiation need
individuals of one length in both populations and are None otherwise:

)";

constexpr const char* COMPARE_DOC =
    R"(compare(populations, *, window=None, step=None, missing=b"", dna=False) -> dict

The statistics of divergence() for every pair of the populations, a mapping
from each population's name to its individuals (insertion order kept): one
row per pair, (1, 2), (1, 3), ..., (2, 3), ..., and with window, per window of
`window` columns starting every `step` (default: window) columns, for which
all individuals must have one length (else ValueError). Returns a
dict of equal-length lists; pandas.DataFrame(result) is the table, with these
keys (window_start and window_end with window only; population_1 and
population_2 as the mapping names them):

)";

constexpr const char* MISSING_DATA_DOC = R"(
missing: bytes (bytes or str) that are missing data, such as b"-N?".
dna: read a-z as A-Z, and every byte other than A, C, G and T as missing data.

    >>> values = parvex.divergence(["AC", "AC"], ["AG", "AG"])
    >>> values["dxy"], values["fst_hudson"], values["snn"]
    (0.5, 1.0, 1.0)
)";

} // namespace

// No argument has a default at this level, so a caller passes each one, with None for an absent
// window or step. The docstrings are built once, on the first call.
void parvex::bindDivergence(py::module_& module) {
    // pybind11 keeps the docstrings' addresses.
    static const std::string divergenceDoc =
        DIVERGENCE_DOC + measure::columnsDoc(measure::statisticsOf(DIVERGENCE)) + MISSING_DATA_DOC;
    static const std::string compareDoc =
        COMPARE_DOC + measure::columnsDoc(measure::statisticsOf(COMPARED_WINDOWS)) +
        MISSING_DATA_DOC;
    module.def("divergence", &divergence, py::arg("x"), py::arg("y"), py::arg("missing"),
               py::arg("dna"), divergenceDoc.c_str());
    module.def("compare", &compare, py::arg("populations"), py::arg("window"), py::arg("step"),
               py::arg("missing"), py::arg("dna"), compareDoc.c_str());
}
