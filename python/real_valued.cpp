// The module's measures for real-valued individuals: moment_of_inertia, centroid_distance and
// mean_pairwise_distance, with the reading of their populations.

#include "diversity/real_valued.h"

#include "bindings.h"
#include "convert.h"
#include "python_objects.h"
#include "value_errors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// Turns a Python population into one row-major block of doubles and runs a measure over it.
// Control goes from a bound function to measured(), which builds a TRealGenes while the GIL is
// held and then calls the measure without it. TRealGenes either points into a float64 array and
// keeps its buffer open, or appends the genes to a vector of its own. Type and shape errors are
// therefore raised while reading, before any measuring starts. The string below ends the type
// errors for a population that cannot be read at all.
constexpr const char* REAL_POPULATION =
    "a population of real-valued individuals: a 2-dimensional NumPy array of floats (or "
    "integers), or a sequence of individuals, each a sequence of numbers or a 1-dimensional "
    "array";

using parvex::typeName;

// The genes of a population, either viewed in place (a C-contiguous array of float64) or
// copied into `copied`.
class TRealGenes {
public:
    // Reads or views the whole population at once and throws on bad input, so an object that
    // exists is complete. It calls into Python and needs the GIL.
    explicit TRealGenes(py::handle population);

    // Points into this object or into the array it holds open, so the result must not outlive it.
    // Individuals without genes leave both sources empty: the pointer is then null and the range
    // has length 0.
    diversity::TRealPopulation view() const {
        const double* genes = copied_.empty() ? viewed_ : copied_.data();
        return {{genes, individuals_ * loci_}, individuals_, loci_};
    }

private:
    // Sets either viewed_ or copied_, which is how the constructor knows whether the buffer must
    // be kept.
    void readArray(const py::buffer_info& info);
    void readSequence(py::handle population);
    void appendIndividual(py::handle individual, std::size_t i);
    void requireLength(std::size_t loci, std::size_t i);

    std::optional<py::buffer_info> buffer_; // holds the array viewed until the measure is done
    // Null unless the genes are read in place; then it points to the memory that buffer_ keeps
    // open.
    const double* viewed_ = nullptr;
    // The genes row after row, individuals_ * loci_ of them once reading has succeeded; empty when
    // they are viewed.
    std::vector<double> copied_;
    std::size_t individuals_ = 0;
    std::size_t loci_ = 0;
};

// A buffer's number format: how to read one item as a double.
struct TNumberFormat {
    // The struct-module letter of the item, such as 'd' or 'i'. The width comes from the buffer's
    // itemsize, not from this letter.
    char code = 0;
    bool swapped = false; // stored in the other byte order than this machine's
};

// Empty when the items are no numbers this code can read. Codes of more than one character are
// refused, and so are letters outside the list, such as 'e' (half precision) and 'g' (long
// double).
std::optional<TNumberFormat> numberFormat(const py::buffer_info& info) {
    const parvex::TBufferFormat format = parvex::bufferFormat(info);
    if (format.code.size() != 1 ||
        std::string_view("fdbBhHiIlLqQnN?").find(format.code.front()) == std::string_view::npos)
        return std::nullopt;
    // readAs copies an item into 8 bytes, so a larger itemsize must not get past this point.
    if (info.itemsize < 1 || info.itemsize > 8)
        return std::nullopt;
    return TNumberFormat{format.code.front(), format.swapped};
}

// Copies the bytes out rather than casting the pointer, because an item in a strided buffer need
// not be aligned for Number. On a little-endian machine the big-endian int16 bytes 01 02 are
// reversed to 02 01 and give 258; unreversed they would give 513. `size` has to equal
// sizeof(Number).
template <class Number> double readAs(const unsigned char* bytes, bool swapped, std::size_t size) {
    unsigned char ordered[8];
    std::memcpy(ordered, bytes, size);
    if (swapped)
        std::reverse(ordered, ordered + size);
    Number number;
    std::memcpy(&number, ordered, sizeof number);
    // 64-bit integers beyond 2^53 are rounded here: 2^53 + 1 becomes 2^53.
    return static_cast<double>(number);
}

// Expects a format that numberFormat accepted, since the last case takes whatever letter is left
// to be an unsigned integer.
double readNumber(const unsigned char* bytes, const TNumberFormat& format, std::size_t size) {
    const bool swapped = format.swapped;
    switch (format.code) {
    case 'f':
        return readAs<float>(bytes, swapped, size);
    case 'd':
        return readAs<double>(bytes, swapped, size);
    case '?':
        // A nonzero byte counts as 1.0 whatever its value, so a bool gene is 0.0 or 1.0.
        return bytes[0] != 0 ? 1.0 : 0.0;
    case 'b':
    case 'h':
    case 'i':
    case 'l':
    case 'q':
    case 'n':
        // The width decides, not the letter: 'l' is 4 bytes on some platforms and 8 on others.
        switch (size) {
        case 1:
            return readAs<std::int8_t>(bytes, swapped, size);
        case 2:
            return readAs<std::int16_t>(bytes, swapped, size);
        case 4:
            return readAs<std::int32_t>(bytes, swapped, size);
        default:
            return readAs<std::int64_t>(bytes, swapped, size);
        }
    default:
        // Reached by 'B', 'H', 'I', 'L', 'Q' and 'N', the unsigned letters of numberFormat's list.
        switch (size) {
        case 1:
            return readAs<std::uint8_t>(bytes, swapped, size);
        case 2:
            return readAs<std::uint16_t>(bytes, swapped, size);
        case 4:
            return readAs<std::uint32_t>(bytes, swapped, size);
        default:
            return readAs<std::uint64_t>(bytes, swapped, size);
        }
    }
}

// Does not return, which is what lets appendBuffer dereference its optional format after the
// check.
[[noreturn]] void throwNotNumbers(const std::string& name, const py::buffer_info& info) {
    throw py::type_error(name + " is a buffer of format '" + info.format +
                         "'; real-valued genes must be numbers: convert it with "
                         "numpy.asarray(genes, dtype=float)");
}

// These need a test of their own because they would pass as something else: bytes and bytearray
// offer a buffer of unsigned bytes, and a str is a sequence of one-character strings.
bool isText(py::handle object) {
    return PyUnicode_Check(object.ptr()) || PyBytes_Check(object.ptr()) ||
           PyByteArray_Check(object.ptr());
}

// A number where an individual or a gene belongs: Python's and NumPy's scalars (which are no
// sequences, unlike arrays), anything else with __float__ or __index__.
bool isNumber(py::handle object) {
    // The two common types are tested first. A bool passes as an int, and numpy.float64 as a
    // subclass of float.
    return PyFloat_Check(object.ptr()) || PyLong_Check(object.ptr()) ||
           (PyNumber_Check(object.ptr()) && !PySequence_Check(object.ptr()) && !isText(object));
}

// Reads the items of a 1- or 2-dimensional buffer of numbers, row after row, into `genes`.
void appendBuffer(const py::buffer_info& info, const std::string& name,
                  std::vector<double>& genes) {
    // Checked before the loop, so a buffer that is refused adds nothing to `genes`.
    const std::optional<TNumberFormat> format = numberFormat(info);
    if (!format)
        throwNotNumbers(name, info);
    const auto* base = static_cast<const unsigned char*>(info.ptr);
    // A 1-dimensional buffer is read as one row with stride 0, so the same loop serves both
    // shapes.
    const py::ssize_t rows = info.ndim == 2 ? info.shape[0] : 1;
    const py::ssize_t columns = info.shape[info.ndim - 1];
    const py::ssize_t rowStride = info.ndim == 2 ? info.strides[0] : 0;
    // Strides count bytes, not items, and may be negative for a reversed view, hence the signed
    // arithmetic on a byte pointer. In a 2 x 3 float64 array in Fortran order they are 8 and 16,
    // so item [1][2] lies at 1 * 8 + 2 * 16 = 40 bytes.
    const py::ssize_t columnStride = info.strides[info.ndim - 1];
    for (py::ssize_t row = 0; row < rows; ++row)
        for (py::ssize_t column = 0; column < columns; ++column)
            genes.push_back(readNumber(base + row * rowStride + column * columnStride, *format,
                                       static_cast<std::size_t>(info.itemsize)));
}

// The order of the tests matters: text first, since bytes would otherwise be read as a buffer,
// then buffers before sequences, since a NumPy array is both and reading it as a sequence would
// build a Python object per row.
TRealGenes::TRealGenes(py::handle population) {
    if (isText(population))
        throw py::type_error("population is a " + typeName(population) + "; expected " +
                             REAL_POPULATION);
    if (PyObject_CheckBuffer(population.ptr())) {
        py::buffer_info info = py::reinterpret_borrow<py::buffer>(population).request();
        readArray(info);
        // The buffer is kept just when viewed_ points into it. Moving it leaves the array's memory
        // where it is, so the pointer holds. After a copy it is released at the end of this block.
        if (viewed_ != nullptr)
            buffer_ = std::move(info);
        return;
    }
    // Turns away sets, dicts and generators, which cannot be read by position.
    if (!PySequence_Check(population.ptr()))
        throw py::type_error("population has type " + typeName(population) + "; expected " +
                             REAL_POPULATION);
    readSequence(population);
}

void TRealGenes::readArray(const py::buffer_info& info) {
    // One row of numbers could be meant as one individual or as many of one gene, so the caller
    // has to say which.
    if (info.ndim == 1)
        throw py::type_error("population is a 1-dimensional array, one individual; pass a "
                             "2-dimensional array of individuals by loci, or [individual]");
    if (info.ndim != 2)
        throw py::value_error("population is a " + std::to_string(info.ndim) +
                              "-dimensional array; expected 2 dimensions, individuals by loci");
    individuals_ = static_cast<std::size_t>(info.shape[0]);
    loci_ = static_cast<std::size_t>(info.shape[1]);
    // Zero individuals are refused, but zero loci are not: shape (3, 0) passes as three
    // individuals without genes.
    if (individuals_ == 0)
        throw py::value_error("population is empty; expected at least one individual");
    const std::optional<TNumberFormat> format = numberFormat(info);
    // In place means the memory already has the layout a copy would have: native doubles, genes
    // adjacent, rows without gaps. A 3 x 4 float64 array has strides 32 and 8 and is viewed;
    // taking every second column of it gives strides 32 and 16, so it is copied. An unreadable
    // format also gives false and is then refused by appendBuffer.
    const bool inPlace = format && format->code == 'd' && !format->swapped &&
                         info.itemsize == sizeof(double) &&
                         info.strides[1] == static_cast<py::ssize_t>(sizeof(double)) &&
                         info.strides[0] == static_cast<py::ssize_t>(loci_ * sizeof(double));
    if (inPlace) {
        viewed_ = static_cast<const double*>(info.ptr);
        return;
    }
    copied_.reserve(individuals_ * loci_);
    appendBuffer(info, "population", copied_);
}

// Takes the length once and fetches by index. Should the sequence shrink meanwhile, the failing
// fetch raises its own Python error.
void TRealGenes::readSequence(py::handle population) {
    const Py_ssize_t size = PySequence_Size(population.ptr());
    // A negative size means that __len__ raised; that exception is passed on.
    if (size < 0)
        throw py::error_already_set();
    if (size == 0)
        throw py::value_error("population is empty; expected at least one individual");
    individuals_ = static_cast<std::size_t>(size);
    for (std::size_t i = 0; i < individuals_; ++i) {
        // PySequence_GetItem returns a new reference, so it is stolen: borrowing it would leak one
        // reference per individual.
        const auto individual = py::reinterpret_steal<py::object>(
            PySequence_GetItem(population.ptr(), static_cast<Py_ssize_t>(i)));
        if (!individual)
            throw py::error_already_set();
        appendIndividual(individual, i);
    }
}

// Adds one individual's genes to the end of copied_ and then checks their number. The index is
// used for messages and to recognise the first individual.
void TRealGenes::appendIndividual(py::handle individual, std::size_t i) {
    const std::string name = "individual " + std::to_string(i);
    const std::size_t before = copied_.size();
    // Tested before the buffer branch, because NumPy's scalars offer a buffer too and would get
    // the message about dimensions instead of this one.
    if (isNumber(individual))
        throw py::type_error(name + " is the " + typeName(individual) + " " +
                             py::repr(individual).cast<std::string>() +
                             ", not an individual: a population is a sequence of individuals; "
                             "for one individual pass [individual]");
    if (isText(individual))
        throw py::type_error(name + " is a " + typeName(individual) +
                             "; real-valued genes must be numbers");
    if (PyObject_CheckBuffer(individual.ptr())) {
        const py::buffer_info info = py::reinterpret_borrow<py::buffer>(individual).request();
        if (info.ndim != 1)
            throw py::value_error(name + " is a " + std::to_string(info.ndim) +
                                  "-dimensional array; expected 1 dimension, one gene per locus");
        appendBuffer(info, name, copied_);
    } else {
        // Returns a list or tuple as it is and collects another iterable into a new list, so an
        // individual may also be a generator.
        const auto genes = py::reinterpret_steal<py::object>(PySequence_Fast(individual.ptr(), ""));
        if (!genes)
            throw py::type_error(name + " has type " + typeName(individual) + "; expected " +
                                 "a sequence of numbers or a 1-dimensional array");
        const Py_ssize_t count = PySequence_Fast_GET_SIZE(genes.ptr());
        PyObject** items = PySequence_Fast_ITEMS(genes.ptr());
        for (Py_ssize_t k = 0; k < count; ++k) {
            PyObject* gene = items[k];
            // A shortcut for the usual case: reading a float's value cannot fail, so no error
            // check follows.
            if (PyFloat_Check(gene)) {
                copied_.push_back(PyFloat_AS_DOUBLE(gene));
                continue;
            }
            // Stops None, strings and nested lists here, where the locus can still be named.
            if (!isNumber(gene))
                throw py::type_error(name + " holds a " + typeName(gene) + " at locus " +
                                     std::to_string(k) + "; real-valued genes must be numbers");
            const double value = PyFloat_AsDouble(gene);
            // -1.0 is both a valid gene and the sign of a failure, so the error state decides. An
            // int such as 10**400, too large for a double, raises OverflowError here.
            if (value == -1.0 && PyErr_Occurred())
                throw py::error_already_set();
            copied_.push_back(value);
        }
    }
    // Counting what was appended covers the buffer branch and the sequence branch alike.
    requireLength(copied_.size() - before, i);
}

// Keeps copied_.size() equal to individuals_ * loci_, on which view() relies. For [[1, 2], [3]]
// individual 0 sets loci_ to 2, and individual 1 with its 1 gene raises.
void TRealGenes::requireLength(std::size_t loci, std::size_t i) {
    if (i == 0)
        loci_ = loci;
    else if (loci != loci_)
        throw py::value_error("individual " + std::to_string(i) + " has " + std::to_string(loci) +
                              " genes and individual 0 has " + std::to_string(loci_) +
                              "; real-valued individuals must all have one length");
}

// Reading needs the GIL and measuring does not, so the genes are read first. `genes` outlives the
// call without the GIL and is destroyed after it is held again, as the release of a Python buffer
// requires. A measure must not touch Python objects.
template <class Measure> auto measured(py::handle population, Measure measure) {
    const TRealGenes genes(population);
    return parvex::withoutGil([&] { return measure(genes.view()); });
}

double momentOfInertia(py::handle population) {
    return measured(population, [](const diversity::TRealPopulation& genes) {
        return diversity::momentOfInertia(genes);
    });
}

double centroidDistance(py::handle population) {
    return measured(population, [](const diversity::TRealPopulation& genes) {
        return diversity::centroidDistance(genes);
    });
}

// The match is exact: "Euclidean" with a capital is refused.
diversity::TRealMetric metricNamed(const std::string& name) {
    if (name == "euclidean")
        return diversity::TRealMetric::Euclidean;
    if (name == "manhattan")
        return diversity::TRealMetric::Manhattan;
    throw py::value_error("metric must be 'euclidean' or 'manhattan'; got '" + name + "'");
}

// Nothing for a single individual, which has no pair.
std::optional<double> meanPairwiseDistance(py::handle population, const std::string& metric,
                                           long long threads) {
    // Metric and threads are checked before the population is read, so a misspelt metric does not
    // first cost a copy of the genes.
    const diversity::TRealMetric kind = metricNamed(metric);
    const unsigned count = parvex::toThreadCount(threads);
    return measured(population, [&](const diversity::TRealPopulation& genes) {
        // An empty population was refused while reading, so fewer than 2 means exactly 1 here. The
        // empty optional becomes None in Python.
        return genes.individuals < 2
                   ? std::nullopt
                   : std::optional(diversity::meanPairwiseDistance(genes, kind, count));
    });
}

// The example by hand: both locus means are 0.5, so each of the 8 genes adds 0.25, 2.0 in all. By
// pairs: four of squared distance 1 and two of 2 make 8, and 8 / 4 = 2.0.
constexpr const char* MOMENT_OF_INERTIA_DOC = R"(moment_of_inertia(population) -> float

The sum over the individuals and loci of the squared distance of each gene to
its locus's mean: the moment of inertia of the population around its
centroid (Morrison and De Jong, 2002), in O(N * L). 0.0 when all individuals
are equal. It equals the sum of the squared Euclidean distances over all
pairs divided by N.

population: real-valued individuals of one length, as a 2-dimensional NumPy
array of floats (integers are read as floats) or a sequence of individuals,
each a list of numbers or a 1-dimensional array, such as a DEAP population.
A NaN or infinite gene raises ValueError naming its individual and locus.

    >>> parvex.moment_of_inertia([[0.0, 0.0], [1.0, 0.0], [0.0, 1.0], [1.0, 1.0]])
    2.0
)";

// In the example the centroid is (1, 0) and both individuals are 1 away from it, hence 1.0.
constexpr const char* CENTROID_DISTANCE_DOC = R"(centroid_distance(population) -> float

The mean Euclidean distance of the individuals to the centroid, the point of
each locus's mean gene, in O(N * L). Individuals as for moment_of_inertia().

    >>> parvex.centroid_distance([[0.0, 0.0], [2.0, 0.0]])
    1.0
)";

// In the first example the three pairs are 5, 0 and 5 apart, and 10 / 3 is the value shown; in the
// second the one pair gives 3 + 4 = 7.
constexpr const char* MEAN_PAIRWISE_DISTANCE_DOC =
    R"(mean_pairwise_distance(population, metric="euclidean", *, threads=None) -> float or None

The mean distance over all N * (N - 1) / 2 unordered pairs of individuals,
exactly: no pairs are sampled. None for a single individual.
Individuals as for moment_of_inertia().

metric: "euclidean", computed pair by pair in O(N**2 * L), or "manhattan",
the sum of the absolute differences, computed locus by locus from the sorted
genes in O(N log N * L).
threads: how many threads compute; None (the default) or 0 is one per
hardware thread. The result does not depend on it.

    >>> parvex.mean_pairwise_distance([[0.0, 0.0], [3.0, 4.0], [0.0, 0.0]])
    3.3333333333333335
    >>> parvex.mean_pairwise_distance([[0.0, 0.0], [3.0, 4.0]], "manhattan")
    7.0
)";

} // namespace

void parvex::bindRealValued(py::module_& module) {
    module.def("moment_of_inertia", &momentOfInertia, py::arg("population"), MOMENT_OF_INERTIA_DOC);
    module.def("centroid_distance", &centroidDistance, py::arg("population"),
               CENTROID_DISTANCE_DOC);
    // No defaults are set here and threads is a C++ integer, so a call to this binding passes all
    // three arguments, with a number for threads.
    module.def("mean_pairwise_distance", &meanPairwiseDistance, py::arg("population"),
               py::arg("metric"), py::arg("threads"), MEAN_PAIRWISE_DISTANCE_DOC);
}
