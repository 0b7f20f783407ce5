// read_population: the population files that parvex-measure reads, for Python.

#include "bindings.h"
#include "readers/PopulationReader.h"
#include "readers/TextUtilities.h"

#include <map>
#include <optional>
#include <pybind11/stl.h>
#include <string>

namespace py = pybind11;

namespace parvex {
namespace {

constexpr const char* READ_POPULATION_DOC =
    R"(read_population(path, *, format=None) -> (names, individuals)

Reads one population file, as parvex-measure does: FASTA or FASTQ, an
alignment in PHYLIP (sequential or interleaved, relaxed or 10-byte names),
Clustal, Stockholm or NEXUS (the MATRIX of the DATA or CHARACTERS block), or
one individual per line, plain or compressed. The format is told from the
file's first line; format ("fasta", "fastq", "lines", "phylip", "clustal",
"stockholm" or "nexus") overrides that guess. path is a str, bytes or
os.PathLike; "-" reads standard input.

Returns two lists of equal length: the names (record ids, alignment rows'
names, or line numbers for one individual per line), as str, and the
individuals, as bytes kept exactly as in the file (no case folding; gaps and
missing symbols kept), ready for the other functions:

    >>> names, individuals = parvex.read_population("alignment.phy")  # doctest: +SKIP
    >>> parvex.pi(individuals)  # doctest: +SKIP

Raises OSError when the file cannot be opened or read, ValueError naming the
file and the line or record when it is not what its format says or holds no
individual, and MemoryError when it does not fit in memory.
)";

// No name means Guess, which leaves the format to be told from the file. The names are matched
// exactly, case included. They are also written out in the message below and in the docstring, so
// a new format has to be added in all three places.
readers::TInputFormat formatNamed(const std::optional<std::string>& name) {
    static const std::map<std::string, readers::TInputFormat, std::less<>> formats = {
        {"fasta", readers::TInputFormat::Fasta},
        {"fastq", readers::TInputFormat::Fastq},
        {"lines", readers::TInputFormat::Lines},
        {"phylip", readers::TInputFormat::Phylip},
        {"clustal", readers::TInputFormat::Clustal},
        {"stockholm", readers::TInputFormat::Stockholm},
        {"nexus", readers::TInputFormat::Nexus}};
    if (!name)
        return readers::TInputFormat::Guess;
    const auto found = formats.find(*name);
    if (found == formats.end())
        throw py::value_error("format must be None (guess from the file) or one of fasta, "
                              "fastq, lines, phylip, clustal, stockholm, nexus; got " +
                              readers::quoted(*name));
    return found->second;
}

py::str nameAsText(const std::string& name) {
    // Names are bytes in the file; undecodable ones survive as surrogates, as file names do.
    auto text = py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), "surrogateescape"));
    // The decoder returns a new reference, which reinterpret_steal takes over without counting it
    // again, or null with a Python error set. error_already_set picks up that error, so it has to
    // be thrown before another Python call. An undecodable byte such as 0xE9 does not fail but
    // becomes U+DCE9.
    if (!text)
        throw py::error_already_set();
    return text;
}

// The path is taken in two forms: fsencode gives the bytes used to open the file, and fsdecode the
// text shown in messages. Both accept str, bytes and os.PathLike.
py::tuple readPopulation(const py::object& path, const std::optional<std::string>& format) {
    const py::object os = py::module_::import("os");
    const std::string file = os.attr("fsencode")(path).cast<std::string>();
    const std::string shown = os.attr("fsdecode")(path).cast<std::string>();
    readers::TReadOptions options;
    // An unknown format raises here, before the file is opened.
    options.format = formatNamed(format);
    // The loop below reads names[i] for each individual, so the names have to be kept.
    options.keepNames = true;
    // Declared outside the try block, as the lists are built from it after the GIL is held again.
    readers::TPopulationFile population;
    // An exception leaving this block destroys `unlocked` first, so the handler runs with the GIL
    // held. It throws a new error of the same kind with the path in front of the message.
    try {
        py::gil_scoped_release unlocked;
        population = readers::readPopulation(file, options);
    } catch (const readers::TInputError& error) {
        // The translator of bindErrors turns it into the Python exception of its kind.
        throw readers::TInputError(error.kind(), shown + ": " + error.what());
    }
    py::list names;
    py::list individuals;
    // One loop fills both lists, so entry i of the names belongs to entry i of the individuals.
    for (std::size_t i = 0; i < population.individuals.size(); ++i) {
        names.append(nameAsText(population.names[i]));
        const auto& bytes = population.individuals[i];
        // Built from pointer and length, so a zero byte inside an individual does not end it. The
        // Python object gets its own copy and does not depend on `population`.
        individuals.append(py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return py::make_tuple(names, individuals);
}

} // namespace

void bindReaders(py::module_& module) {
    module.def("read_population", &readPopulation, py::arg("path"), py::arg("format"),
               READ_POPULATION_DOC);
}

} // namespace parvex
