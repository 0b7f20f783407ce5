// vcf_windows, vcf_measure and vcf_contigs: the windows along the genome of a VCF or BCF file
// as parvex-measure measures them, for Python; and the measurement of one part of a file, which
// parvex.dask_windows hands to the workers of a Dask cluster.

#include "bindings.h"
#include "convert.h"
#include "diversity/windows.h"
#include "measurement/Statistics.h"
#include "measurement/StatisticsText.h"
#include "measurement/VcfOptions.h"
#include "measurement/VcfWindows.h"
#include "readers/PopulationReader.h"
#include "readers/TextUtilities.h"
#include "readers/VcfReader.h"

#include <algorithm>
#include <map>
#include <optional>
#include <pybind11/stl.h>
#include <string>
#include <vector>

namespace py = pybind11;

namespace parvex {
namespace {

// A path as the readers take it (bytes, as the system has it) and as messages show it.
struct TPath {
    // Kept as C++ strings, so both can be used while the GIL is released.
    std::string file;
    std::string shown;
};

// Accepts what os.fsencode accepts, namely str, bytes and os.PathLike; for anything else Python's
// TypeError comes through. Needs the GIL.
TPath pathOf(const py::handle& path) {
    const py::object os = py::module_::import("os");
    return {os.attr("fsencode")(path).cast<std::string>(),
            os.attr("fsdecode")(path).cast<std::string>()};
}

// A whole number as operator.index() takes it (TypeError for a float or a str); beyond any
// genome's length, 2^62, which keeps the windows' ends from overflowing.
long long wholeNumber(const py::handle& value) {
    // Goes through __index__, so NumPy integers are taken as well as Python's.
    const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index)
        throw py::error_already_set();
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // On overflow the returned number is -1 and no Python error is set, so the flag has to be
    // looked at before the number is used. 2**70 sets it to 1 and gives 2^62.
    if (overflow != 0)
        return overflow > 0 ? 1LL << 62 : -(1LL << 62);
    // Values that fit a long long but lie beyond the limit are cut as well, so 2^62 + 5 and 2^70
    // give the same result.
    return std::clamp(number, -(1LL << 62), 1LL << 62);
}

// An empty vector stands for the whole file; an empty list from Python gives the same result as
// None.
std::vector<std::string> regionsOf(const py::handle& region) {
    if (region.is_none())
        return {};
    // Tested before the iterable case: a str is iterable too and would be split into single
    // characters.
    if (py::isinstance<py::str>(region))
        return {region.cast<std::string>()};
    // bytes are iterable as well, but over integers, so they are refused here with a message that
    // names the type.
    if (py::isinstance<py::bytes>(region) || !py::isinstance<py::iterable>(region))
        throw py::type_error("region must be a str (\"CONTIG\" or \"CONTIG:START-END\") or a "
                             "list of them; got " +
                             py::str(py::type::of(region).attr("__name__")).cast<std::string>());
    std::vector<std::string> regions;
    for (const py::handle one : region) {
        // Items are checked one by one, so a list holding a tuple or a number is refused rather
        // than converted.
        if (!py::isinstance<py::str>(one))
            throw py::type_error("region must be a str or a list of str; it holds a " +
                                 py::str(py::type::of(one).attr("__name__")).cast<std::string>());
        regions.push_back(one.cast<std::string>());
    }
    return regions;
}

// {sample: population}, the populations in the order they first appear; an entry's number
// stands for the line of a file in messages.
readers::TPopulationAssignment assignmentOf(const py::dict& populations) {
    // Follows the dict's order, which is the order of insertion. {"s1": "B", "s2": "A", "s3": "B"}
    // gives the populations B, A and the entries (s1, 0, 1), (s2, 1, 2), (s3, 0, 3): sample,
    // population's index, entry number from 1.
    readers::TPopulationAssignment assignment;
    // From a population's name to its index in assignment.populations. The map's own sorted order
    // is not used.
    std::map<std::string, std::size_t> numbers;
    for (const auto& [sample, population] : populations) {
        if (!py::isinstance<py::str>(sample) || !py::isinstance<py::str>(population))
            throw py::type_error("populations as a dict maps sample names (str) to population "
                                 "names (str)");
        const std::string name = population.cast<std::string>();
        // Offers the next free index. If the name is known, emplace changes nothing and `found`
        // holds the index given earlier, so one lookup serves both cases.
        const auto [found, added] = numbers.emplace(name, assignment.populations.size());
        if (added)
            assignment.populations.push_back(name);
        assignment.entries.push_back(
            {sample.cast<std::string>(), found->second, assignment.entries.size() + 1});
    }
    // An empty dict would leave no sample to measure, which differs from None, where all samples
    // are measured.
    if (assignment.entries.empty())
        throw py::value_error("populations is an empty dict: give {sample: population} for the "
                              "samples to measure, or None for one population of all samples");
    return assignment;
}

// A count of base pairs or threads from Python, up to the counts the request holds.
std::size_t positive(const py::handle& value, const char* name, const char* what) {
    // The count has been through wholeNumber's limits, so a huge value arrives as 2^62, and the
    // conversion to an unsigned type below is made from a positive number.
    const long long count = wholeNumber(value);
    if (count < 1)
        throw py::value_error(std::string(name) + " must be a positive number of " + what +
                              "; got " + std::to_string(count));
    return static_cast<std::size_t>(count);
}

// The keyword arguments shared by the functions, as parvex-measure's options: the files they
// name are read later, without the GIL.
measure::TVcfRequest requestOf(const py::object& window, const py::object& step,
                               const py::object& region, const py::object& populations,
                               const py::object& sites, const py::object& windows,
                               bool assumeInvariant, bool allSites, bool allFilters,
                               const py::object& threads) {
    // Starts from the request's defaults and sets what the caller gave, so an argument left at
    // None keeps its default. Contradictory arguments raise ValueError here, before the file is
    // opened. Needs the GIL, but the result holds no Python objects.
    measure::TVcfRequest request;
    // Makes later messages speak of window and region, as a Python caller writes them, rather than
    // of the tool's options.
    request.names = measure::PYTHON_KEYWORDS;
    // Both would define the windows. Since step in turn needs window, a BED file cannot be
    // combined with step either: that call fails on the next check.
    if (!windows.is_none() && !window.is_none())
        throw py::value_error("give window (and step) or windows (a BED file), not both");
    if (!step.is_none() && window.is_none())
        throw py::value_error("step needs window: the windows' size in base pairs");
    if (!window.is_none())
        request.window = positive(window, "window", "base pairs");
    // Without a step the request's field stays unset; it is not filled in with the window's size
    // here.
    if (!step.is_none())
        request.step = positive(step, "step", "base pairs");
    if (!windows.is_none())
        request.windows = pathOf(windows).file;
    request.regions = regionsOf(region);
    // The two give different answers to one question, how a position that the file does not list
    // counts, so they cannot be combined.
    if (!sites.is_none() && assumeInvariant)
        throw py::value_error("give sites (the callable positions) or assume_invariant, not both");
    if (!sites.is_none())
        request.sites = pathOf(sites).file;
    request.assumeInvariant = assumeInvariant;
    request.allSites = allSites;
    // A dict is recognised first; anything else but None is taken for the path of a file, so a
    // list ends in the TypeError of os.fsencode.
    if (py::isinstance<py::dict>(populations))
        request.assignment = assignmentOf(populations.cast<py::dict>());
    else if (!populations.is_none())
        request.populations = pathOf(populations).file;
    request.allFilters = allFilters;
    // Two steps: wholeNumber refuses floats and strings and bounds the value, then toThreadCount
    // makes it a thread count.
    if (!threads.is_none())
        request.threads = toThreadCount(wholeNumber(threads));
    return request;
}

// What one measurement yields, in C++ types throughout, so that it can be filled without the GIL
// and turned into Python objects afterwards.
struct TVcfResult {
    // Tells whether there are columns of pairs and how unlisted positions count; columnsOf() and
    // reportOf() depend on it.
    measure::TVcfListing listing;
    std::vector<measure::TRow> rows;
    measure::TVcfSummary summary;
};

// Measures without the GIL; errors name the file first, as the tool's do. `part`: the
// measurement of one part of a file measured in parts.
TVcfResult measured(const TPath& path, const measure::TVcfRequest& request,
                    const std::optional<measure::TVcfPart>& part = std::nullopt) {
    // The one way from a request to results, shared by the whole-file functions and by the
    // measurement of a part. Call it with the GIL held; it holds it again on return and when it
    // throws.
    TVcfResult result;
    // Lasts to the end of the function, including the handler below, so nothing in between may
    // touch a Python object. When an error leaves the function, unwinding takes the GIL back
    // before the exception is translated.
    py::gil_scoped_release unlocked;
    try {
        // Inside the try block, so that an input error raised while preparing the options gets the
        // path in front as well.
        measure::TVcfMeasureOptions options = measure::vcfMeasureOptions(request);
        // Set after the options are made, because the request does not carry the part. For a whole
        // file it stays empty.
        options.part = part;
        result.summary = measure::measureVcfWindows(
            path.file, options,
            [&](const measure::TVcfListing& listing) { result.listing = listing; },
            [&](const measure::TRow& row) { result.rows.push_back(row); });
    } catch (const readers::TInputError& error) {
        // The translator of bindErrors turns it into the Python exception of its kind.
        throw readers::TInputError(error.kind(), path.shown + ": " + error.what());
    }
    return result;
}

// One list per column, even when there is no row; None where a value is not defined or the
// column has no place in the row.
py::dict columnsOf(const TVcfResult& result) {
    // The columns depend on whether the file was measured with pairs, so the listing has to be
    // filled in by then. The dict has its keys in this order.
    const std::vector<const measure::TStatistic*> keys =
        measure::vcfStatistics(result.listing.pairs);
    // Creates a separate list object per column; they exist even if the loop below has no rows to
    // append.
    std::vector<py::list> columns(keys.size());
    for (const measure::TRow& row : result.rows)
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // A value or None is appended to every column for every row, so all lists have one
            // length and index r means the same row in each of them.
            const std::optional<measure::TValue> value = measure::valueIn(*keys[i], row);
            columns[i].append(value ? toPython(*value) : py::none());
        }
    py::dict table;
    for (std::size_t i = 0; i < keys.size(); ++i)
        table[py::str(keys[i]->key.data(), keys[i]->key.size())] = columns[i];
    return table;
}

// The way back from the word that reportOf() writes under "unlisted_positions" to the enumerator.
// Words that measure::unlistedPositionsNamed does not know raise ValueError.
measure::TUnlistedPositions unlistedNamed(const std::string& text) {
    if (const auto unlisted = measure::unlistedPositionsNamed(text))
        return *unlisted;
    throw py::value_error("unlisted_positions must be \"not called\", \"invariant\" or "
                          "\"invariant where callable\"; got " +
                          readers::quoted(text));
}

// The keys are read back by summaryOf(), so a count added or renamed here has to be changed there
// too.
py::dict skippedOf(const measure::TVcfSummary& summary) {
    py::dict skipped;
    skipped["indels"] = summary.skipped.indels;
    skipped["symbolic"] = summary.skipped.symbolic;
    skipped["filtered"] = summary.skipped.filtered;
    skipped["without_genotypes"] = summary.skipped.withoutGenotypes;
    skipped["not_callable"] = summary.notCallable;
    skipped["samples_left_out"] = summary.samplesLeftOut;
    return skipped;
}

// The reverse of skippedOf(), for counts added up over parts. The six keys are required: a missing
// one raises KeyError. all_sites is passed separately as it is not among the counts, and the
// ploidy changes stay empty.
measure::TVcfSummary summaryOf(const py::dict& skipped, bool allSites) {
    measure::TVcfSummary summary;
    summary.skipped.indels = skipped["indels"].cast<std::int64_t>();
    summary.skipped.symbolic = skipped["symbolic"].cast<std::int64_t>();
    summary.skipped.filtered = skipped["filtered"].cast<std::int64_t>();
    summary.skipped.withoutGenotypes = skipped["without_genotypes"].cast<std::int64_t>();
    summary.notCallable = skipped["not_callable"].cast<std::int64_t>();
    summary.samplesLeftOut = skipped["samples_left_out"].cast<std::size_t>();
    summary.allSites = allSites;
    return summary;
}

// The dict that vcf_measure returns and that vcfMeasurePart extends. It gives the skipped counts
// as data, where vcfWindows puts them into a warning.
py::dict reportOf(const TVcfResult& result) {
    py::dict report;
    report["rows"] = columnsOf(result);
    report["all_sites"] = result.summary.allSites;
    const std::string_view unlisted = measure::unlistedPositionsName(result.listing.unlisted);
    report["unlisted_positions"] = py::str(unlisted.data(), unlisted.size());
    report["skipped"] = skippedOf(result.summary);
    return report;
}

py::dict vcfMeasure(const py::object& path, const py::object& window, const py::object& step,
                    const py::object& region, const py::object& populations,
                    const py::object& sites, const py::object& windows, bool assumeInvariant,
                    bool allSites, bool allFilters, const py::object& threads) {
    // Converted first, so a path of the wrong type is reported before any fault in the other
    // arguments.
    const TPath file = pathOf(path);
    return reportOf(measured(file, requestOf(window, step, region, populations, sites, windows,
                                             assumeInvariant, allSites, allFilters, threads)));
}

// vcf_measure of one part of a file measured in parts (dask_windows): no error for a part
// that lists variant sites only, each sample's ploidy on entering the part as given, the
// ploidies of the next record up to look_ahead_to, and where the ploidies grew.
py::dict vcfMeasurePart(const py::object& path, const py::object& window, const py::object& step,
                        const py::object& region, const py::object& populations,
                        const py::object& sites, const py::object& windows, bool assumeInvariant,
                        bool allSites, bool allFilters, const py::object& threads,
                        const std::vector<int>& enteringPloidy, std::int64_t lookAheadTo) {
    // Runs the same steps as vcfMeasure, but hands a TVcfPart to measured() and adds one key to
    // the report. The two ploidy arguments come last and have no meaning for a whole file.
    const TPath file = pathOf(path);
    const TVcfResult result = measured(file,
                                       requestOf(window, step, region, populations, sites, windows,
                                                 assumeInvariant, allSites, allFilters, threads),
                                       measure::TVcfPart{enteringPloidy, lookAheadTo});
    py::dict report = reportOf(result);
    // Tuples of contig, position and ploidy, in the order the summary holds them. The list is
    // present, though empty, when nothing changed.
    py::list changes;
    for (const measure::TVcfPloidyChange& change : result.summary.ploidyChanges)
        changes.append(py::make_tuple(change.contig, change.position, change.ploidy));
    report["ploidy_changes"] = changes;
    return report;
}

// Warns with the line that tells what was skipped, if anything was, from the caller's line.
void warnSkipped(const std::string& shown, const measure::TVcfSummary& summary) {
    // An empty line means that nothing was skipped, and then no warning is given.
    const std::string line = measure::skippedLine(summary, measure::PYTHON_KEYWORDS);
    // PyErr_WarnEx fails when the caller's filters turn warnings into errors. The exception is
    // then already set and must be thrown on, or Python would get a result together with a pending
    // error. Needs the GIL.
    if (!line.empty() && PyErr_WarnEx(PyExc_UserWarning, (shown + ": " + line).c_str(), 1) != 0)
        throw py::error_already_set();
}

py::dict vcfWindows(const py::object& path, const py::object& window, const py::object& step,
                    const py::object& region, const py::object& populations,
                    const py::object& sites, const py::object& windows, bool assumeInvariant,
                    bool allSites, bool allFilters, const py::object& threads) {
    const TPath file = pathOf(path);
    // Measures exactly as vcfMeasure does; the two differ in what they make of the result.
    const TVcfResult result =
        measured(file, requestOf(window, step, region, populations, sites, windows, assumeInvariant,
                                 allSites, allFilters, threads));
    // Comes before the columns are built: if the warning is raised as an error, the call ends here
    // without returning rows.
    warnSkipped(file.shown, result.summary);
    return columnsOf(result);
}

// The end of a file measured in parts, from the parts' reports summed up: the error of a file of
// variant sites only, as one call over the whole file raises it, or the line of what was skipped.
std::optional<std::string> concludeParts(const py::object& path, bool allSites,
                                         const std::string& unlisted, const py::dict& skipped) {
    // To be called once, after the parts are measured, with their skipped counts added up. It
    // returns the line instead of warning, so the caller decides how to show it.
    const TPath file = pathOf(path);
    // With allSites true the word in `unlisted` is not looked at, not even to check it. With
    // allSites false, "not called" raises, while "invariant" goes on to the skipped line.
    if (!allSites && unlistedNamed(unlisted) == measure::TUnlistedPositions::NotCalled)
        throw readers::TInputError(
            file.shown + ": " +
            measure::variantOnlyError(std::nullopt, measure::PYTHON_KEYWORDS).what());
    const std::string line =
        measure::skippedLine(summaryOf(skipped, allSites), measure::PYTHON_KEYWORDS);
    // Becomes None in Python, so a caller can test the result before warning.
    if (line.empty())
        return std::nullopt;
    return file.shown + ": " + line;
}

// Opens the file just to read its index and header, and closes it when the temporary reader is
// destroyed at the end of the statement.
py::list vcfContigs(const py::object& path) {
    const TPath file = pathOf(path);
    // Declared outside the try block so that the Python list can be built from it after the GIL is
    // back.
    std::vector<readers::TVcfContig> contigs;
    try {
        // Its scope is the try block: it is destroyed before the handler runs, so the handler and
        // the code after it hold the GIL.
        py::gil_scoped_release unlocked;
        contigs = readers::TVcfReader(file.file, {}).indexedContigs();
    } catch (const readers::TInputError& error) {
        throw readers::TInputError(error.kind(), file.shown + ": " + error.what());
    }
    py::list list;
    // A length of 0 or less means that none is known and becomes None. The cast to py::object
    // gives both branches of the condition a common type.
    for (const readers::TVcfContig& contig : contigs)
        list.append(py::make_tuple(contig.name, contig.length > 0 ? py::int_(contig.length)
                                                                  : py::object(py::none())));
    return list;
}

// Appended to the docstrings of both vcf_windows and vcf_measure, so its text has to fit either.
// It starts with a newline, which sets it off from what comes before.
constexpr const char* VCF_ARGUMENTS_DOC = R"(
path is a VCF, bgzip-compressed VCF or BCF file (str, bytes or os.PathLike),
told apart by its first bytes. The keywords are parvex-measure's options:

window, step: windows of window base pairs starting at positions 1,
    1 + step, 1 + 2 step, ... of each contig (step: window by default), cut
    short at the contig's end (its ##contig length, else its last record).
    Neither: one row per contig.
windows: a BED file of the windows, instead of window and step.
region: "CONTIG" or "CONTIG:START-END" (1-based, inclusive), or a list of
    them, read through the file's .tbi or .csi index. None: the whole file.
populations: a file of two columns, sample and population, or a dict
    {sample: population}; samples it does not list are left out. None: all
    samples form one population, "all".
sites: a BED file of the callable positions; those the file does not list
    count as invariant and called in every sample.
assume_invariant: every position the file does not list is invariant and
    called.
all_sites: the file lists every site it calls (an all-sites file), whatever
    its records cover. Without sites, assume_invariant or all_sites, a file
    lists variant sites only, and is an error, unless the first contig (or
    region) it measures has an invariant record (ALT '.') and records at half
    of the positions from its first record to its last or more.
all_filters: keep records whose FILTER is neither PASS nor '.'.
threads: threads that decompress, parse and measure; None or 0 is one per
    hardware thread.

Raises OSError when the file cannot be opened or read, ValueError naming the
file when it (or a file the keywords name) is not what it should be, with
the messages of parvex-measure, naming the keywords where it names options.
)";

// Ends with "The columns:" because bindVcf() puts the generated description of the columns right
// after it. The signature in its first line is written by hand and has to follow the bound
// arguments.
constexpr const char* VCF_WINDOWS_DOC =
    R"(vcf_windows(path, *, window=None, step=None, region=None, populations=None, sites=None, windows=None, assume_invariant=False, all_sites=False, all_filters=False, threads=None) -> dict

The rows that `parvex-measure FILE --json` writes, as a dict of lists, one
list per column in the order of the tool's TSV header (pandas.DataFrame(rows)
is the table); with one population the columns of pairs (population_1,
population_2, dxy and those after it) are left out, and with more the rows of
the window's pairs follow the rows of its populations. None where a value is
not defined, and in the columns that have no place in a row (a pair's
statistics in a population's row). Records that are not measured (indels,
symbolic alleles, filtered records) are counted and told in one UserWarning,
as the tool writes them to standard error; vcf_measure() gives the counts and
what the file lists instead. The columns:

)";

// Placed between the generated columns and the shared arguments. The examples need a VCF file on
// disk, hence the doctest skips.
constexpr const char* VCF_WINDOWS_EXAMPLE_DOC = R"(
    >>> rows = parvex.vcf_windows("calls.vcf.gz", window=10000,
    ...                           populations="populations.txt")  # doctest: +SKIP
    >>> rows["pi"][:2]  # doctest: +SKIP
    [0.0012, 0.0009]
)";

// Describes the keys that reportOf() sets; a key added there belongs in this list too.
constexpr const char* VCF_MEASURE_DOC =
    R"(vcf_measure(path, *, window=None, step=None, region=None, populations=None, sites=None, windows=None, assume_invariant=False, all_sites=False, all_filters=False, threads=None) -> dict

vcf_windows() with what the tool's header line and standard error tell, and
no warning. A dict:

rows: the rows, as vcf_windows() returns them.
all_sites: whether the file lists every site it calls: all_sites=True, or
    an invariant record and records at half the positions of its first
    contig or more.
unlisted_positions: how the positions the file does not list count: "not
    called", "invariant" (assume_invariant) or "invariant where callable"
    (sites).
skipped: the counts of what was passed over: "indels", "symbolic"
    (symbolic, breakend and '*' alleles), "filtered" (FILTER neither PASS
    nor '.'), "without_genotypes", "not_callable" (records outside sites)
    and "samples_left_out" (samples populations does not list).
)";

// Complete in itself: the shared text on arguments is not added, since path is the one argument
// here.
constexpr const char* VCF_CONTIGS_DOC = R"(vcf_contigs(path) -> list of (name, length)

The contigs that hold records, as the .tbi or .csi index of the file lists
them (in the order of the file for a bgzipped VCF, of the header for a BCF),
each with the length its ##contig line gives, or None. Reads no record.
Raises OSError when the file cannot be opened, ValueError when it is not VCF
or BCF or has no index (saying how to make one).

    >>> parvex.vcf_contigs("calls.vcf.gz")  # doctest: +SKIP
    [('chr1', 248956422), ('chr2', 242193529)]
)";

} // namespace

// Adds the VCF functions to the module. The names with a leading underscore serve the measurement
// in parts: _stretch_parts cuts, _vcf_measure_part measures one part and _vcf_conclude_parts ends
// the file.
void bindVcf(py::module_& module) {
    // pybind11 keeps the docstrings' addresses.
    static const std::string windowsDoc = VCF_WINDOWS_DOC +
                                          measure::columnsDoc(measure::vcfStatistics(true)) +
                                          VCF_WINDOWS_EXAMPLE_DOC + VCF_ARGUMENTS_DOC;
    // Static for the same reason as the docstring above: a local string would be gone when this
    // function returns, while the module still points to its characters.
    static const std::string measureDoc = std::string(VCF_MEASURE_DOC) + VCF_ARGUMENTS_DOC;
    // No argument has a default here, so a call has to give all of them, with None or False for
    // what is not wanted; the defaults in the docstring are not set by this binding.
    module.def("vcf_windows", &vcfWindows, py::arg("path"), py::arg("window"), py::arg("step"),
               py::arg("region"), py::arg("populations"), py::arg("sites"), py::arg("windows"),
               py::arg("assume_invariant"), py::arg("all_sites"), py::arg("all_filters"),
               py::arg("threads"), windowsDoc.c_str());
    module.def("vcf_measure", &vcfMeasure, py::arg("path"), py::arg("window"), py::arg("step"),
               py::arg("region"), py::arg("populations"), py::arg("sites"), py::arg("windows"),
               py::arg("assume_invariant"), py::arg("all_sites"), py::arg("all_filters"),
               py::arg("threads"), measureDoc.c_str());
    // Takes the arguments of vcf_measure in the same order, followed by the two that describe the
    // part.
    module.def("_vcf_measure_part", &vcfMeasurePart, py::arg("path"), py::arg("window"),
               py::arg("step"), py::arg("region"), py::arg("populations"), py::arg("sites"),
               py::arg("windows"), py::arg("assume_invariant"), py::arg("all_sites"),
               py::arg("all_filters"), py::arg("threads"), py::arg("entering_ploidy"),
               py::arg("look_ahead_to"),
               "vcf_measure() of one part of a file that dask_windows() measures in parts.");
    module.def("vcf_contigs", &vcfContigs, py::arg("path"), VCF_CONTIGS_DOC);
    // "skipped" takes a dict with the keys of a report's "skipped", and "unlisted_positions" the
    // word a report gives under that name.
    module.def("_vcf_conclude_parts", &concludeParts, py::arg("path"), py::arg("all_sites"),
               py::arg("unlisted_positions"), py::arg("skipped"),
               "The error or the skipped line of a file measured in parts (dask_windows).");
    module.def(
        "_stretch_parts",
        [](const py::handle& start, const py::handle& end, const py::handle& window,
           const py::handle& step, const py::handle& partSize) {
            // Read once because it is used twice, for the layout and as the divisor for the
            // windows per part. A part size of 1,000,000 with a step of 10,000 gives 100 windows a
            // part; a part size of 5,000 gives 0, which is raised to 1 so that a part has at least
            // one window.
            const long long steps = wholeNumber(step);
            const auto layout = diversity::TWindowLayout::sliding(wholeNumber(window), steps);
            // About partSize positions a part: as many windows as start in them.
            const long long windowsPerPart = std::max(1LL, wholeNumber(partSize) / steps);
            // Plain tuples of integers, so the result can be sent to another process without any
            // type of this module.
            py::list parts;
            for (const diversity::TStretchPart& part : diversity::stretchParts(
                     layout, {wholeNumber(start), wholeNumber(end)}, windowsPerPart))
                parts.append(py::make_tuple(py::make_tuple(part.region.start, part.region.end),
                                            py::make_tuple(part.first.start, part.first.end),
                                            part.lastStart));
            return parts;
        },
        py::arg("start"), py::arg("end"), py::arg("window"), py::arg("step"),
        py::arg("part_size"),
        "The parts dask_windows() cuts positions start..end of a contig into, for windows of "
        "window every step: ((region start, end), (first window's start, end), last window's "
        "start) each.");
}

} // namespace parvex
