// The module parvex._core, the compiled part of the package parvex: the diversity measures for
// populations held in Python. The package's functions (parvex/__init__.py) give each its
// signature and defaults and call it with every argument.
//
// Each function converts its arguments to C++ first, with the GIL held, then releases the GIL
// for the computation, so that other Python threads run meanwhile.

#include "bindings.h"
#include "convert.h"
#include "convert_symbols.h"
#include "diversity/diversity.h"
#include "diversity/pairwise.h"
#include "diversity/symbols.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <type_traits>
#include <variant>

namespace py = pybind11;

namespace {

// The parameter is an int rather than a byte so that a value out of range gets as far as the
// check; narrowed first, 256 would pass as 0.
std::uint8_t separatorByte(int separator) {
    if (separator < 0 || separator > 0xFF)
        throw py::value_error("separator must be a byte value from 0 to 255; got " +
                              std::to_string(separator));
    return static_cast<std::uint8_t>(separator);
}

// Converts the population, then computes measure(population) on the bytes or the symbols
// without the GIL.
template <class Measure> auto measured(py::handle population, Measure measure) {
    // The conversion reads Python objects, so it comes before the release. Locals are destroyed in
    // reverse order, so `unlocked` takes the GIL back before `individuals` goes away.
    const parvex::TAnyPopulation individuals = parvex::toAnyPopulation(population);
    py::gil_scoped_release unlocked;
    // std::visit needs one return type for all alternatives, so `measure` has to return the same
    // type for bytes and for symbols. It runs without the GIL and must not touch a Python object.
    return std::visit(measure, individuals);
}

// Nothing where no individual has a substring, which the ratio leaves 0 / 0.
std::optional<double> substringDiversity(py::handle population, long long threads) {
    // The thread count is converted first, so if it is refused the population is not read at all.
    const unsigned count = parvex::toThreadCount(threads);
    const double diversity = measured(population, [count](const auto& individuals) {
        return diversity::substringDiversity(individuals, count);
    });
    // The empty optional becomes None in Python through pybind11/stl.h; a NaN passed on as it is
    // would reach the caller as a float.
    return std::isnan(diversity) ? std::nullopt : std::optional(diversity);
}

// The sum of distances is divided by L * N^2, pairs of an individual with itself included. ACGT
// and TGCA differ at 4 positions, so the result is 4 / (4 * 4) = 0.25; an empty optional becomes
// None.
std::optional<double> nucleotideDiversity(py::handle population) {
    return measured(population, [](const auto& individuals) {
        return diversity::nucleotideDiversity(individuals);
    });
}

// Differs from nucleotideDiversity in the divisor, which is L times the number of pairs: ACGT and
// TGCA make one pair, so the same sum of 4 gives 4 / (4 * 1) = 1.0.
std::optional<double> pi(py::handle population) {
    return measured(population, [](const auto& individuals) {
        return diversity::nucleotideDiversityPerPair(individuals);
    });
}

// Returns a plain double where its neighbours return an optional: a sum over no pairs is 0, so
// there is no undefined case to report.
double sumPairwiseDistances(py::handle population) {
    return measured(population, [](const auto& individuals) {
        return diversity::sumPairwiseDistances(individuals);
    });
}

using parvex::TAnyIndividual;

// Whatever is not a byte string is called integer genes, which holds while TAnyIndividual has just
// these two kinds. A third kind would need its own text here.
const char* kindOf(const TAnyIndividual& individual) {
    return std::holds_alternative<diversity::Individual>(individual)
               ? "a byte string"
               : "an individual of integer genes";
}

// Two individuals of one kind, as a pair's measures compare them.
template <class Measure> auto measuredPair(py::handle a, py::handle b, Measure measure) {
    // Both conversions record into the same `ranges`, so requireOne judges a and b together. It
    // therefore has to come after the second conversion.
    parvex::TSymbolRanges ranges;
    const TAnyIndividual first = parvex::toAnyIndividual(a, "a", ranges);
    const TAnyIndividual second = parvex::toAnyIndividual(b, "b", ranges);
    ranges.requireOne();
    // The std::get below relies on this check: with different kinds it would throw
    // std::bad_variant_access instead of this message.
    if (first.index() != second.index())
        throw py::type_error(std::string("b is ") + kindOf(second) + " but a is " + kindOf(first) +
                             "; compare individuals of one kind: convert the byte string with "
                             "list(individual) to compare it as integer genes");
    // `first` and `second` are declared earlier and so outlive the release; the GIL is held again
    // by the time they are destroyed.
    py::gil_scoped_release unlocked;
    // Visits `first` alone and fetches `second` by the same type, so `measure` is compiled only
    // for two individuals of one kind. Visiting both would also demand a version for bytes against
    // symbols. The decay strips the const reference, which std::get does not take as an
    // alternative's type.
    return std::visit(
        [&](const auto& one) {
            using TKind = std::decay_t<decltype(one)>;
            return measure(one, std::get<TKind>(second));
        },
        first);
}

// The distinct substrings of integer genes that hold no `separator`, if one is given: those
// of the segments between separators, joined by a value that none of them holds.
std::int64_t countSymbolSubstrings(const diversity::SymbolIndividual& genes,
                                   std::optional<diversity::Symbol> separator) {
    // Starts with one empty segment so that back() is valid from the first gene on, and for no
    // genes at all. With separator 0, the genes 5, 0, 5, 6 become the segments {5} and {5, 6},
    // whose distinct substrings are 5, 6 and 56, so the count is 3. Neighbouring separators, or
    // one at either end, leave an empty segment, which has no substring.
    diversity::SymbolPopulation segments(1);
    for (const diversity::Symbol gene : genes) {
        if (separator && gene == *separator)
            segments.emplace_back();
        else
            segments.back().push_back(gene);
    }
    return diversity::countJoinedSubstrings(segments);
}

// The count is a whole number below 2^63, so the int is exact.
std::int64_t countDistinctSubstrings(py::handle text, py::handle separator) {
    // The two kinds differ in what None means as the separator: bytes are then cut at
    // SEPARATOR_BYTE, while integer genes are not cut at all.
    if (!parvex::isSymbolIndividual(text)) {
        const diversity::Individual bytes = parvex::toIndividual(text, "text");
        // The separator is a Python object, so it is read before the GIL is released. With None,
        // the text b"ab\xffab" is cut into ab and ab, which leaves a, b and ab: 3.
        const std::uint8_t cut =
            separator.is_none() ? diversity::SEPARATOR_BYTE : separatorByte(separator.cast<int>());
        py::gil_scoped_release unlocked;
        return static_cast<std::int64_t>(diversity::countDistinctSubstrings(bytes, cut));
    }
    // Shared by the genes and the separator, so that requireOne below judges them together.
    parvex::TSymbolRanges ranges;
    const diversity::SymbolIndividual genes = parvex::toSymbolIndividual(text, "text", ranges);
    std::optional<diversity::Symbol> cut;
    // Wrapping the separator in a tuple of one lets it go through the same conversion as the
    // genes. front() is valid because the tuple has one item, and the symbol is copied into `cut`
    // before the temporary individual is destroyed.
    if (!separator.is_none())
        cut = parvex::toSymbolIndividual(py::make_tuple(separator), "separator", ranges).front();
    ranges.requireOne();
    py::gil_scoped_release unlocked;
    return countSymbolSubstrings(genes, cut);
}

// measuredPair hands the lambda two individuals of the same type, so hammingDistanceOf needs to
// accept only matching kinds.
double hammingDistance(py::handle a, py::handle b) {
    return measuredPair(a, b, [](const auto& first, const auto& second) {
        return diversity::detail::hammingDistanceOf(first, second);
    });
}

double substringDistance(py::handle a, py::handle b) {
    return measuredPair(a, b, [](const auto& first, const auto& second) {
        // The branch is chosen at compile time, so the byte call is not compiled for symbols, nor
        // the symbol counts for bytes.
        if constexpr (std::is_same_v<std::decay_t<decltype(first)>, diversity::Individual>) {
            return diversity::substringDistance(first, second);
        } else {
            // The distance follows from three counts, as the number of shared substrings is |A| +
            // |B| - |A or B|. For the genes 1, 2 and 2, 1 the counts are 3, 3 and 4, so 2 are
            // shared and the distance is 1 - 2 / 4 = 0.5. Joining both individuals adds no
            // substring that spans the two.
            return diversity::detail::jaccardDistance(
                diversity::countJoinedSubstrings({first}),
                diversity::countJoinedSubstrings({second}),
                diversity::countJoinedSubstrings({first, second}));
        }
    });
}

// The example values can be checked by hand. The three individuals have 10, 9 and 10 distinct
// substrings and 19 together, so the substring diversity is 3 * 19 / 29 = 1.966. Their pairs
// differ at 1, 4 and 3 positions, so pi is 8 / (4 * 3) = 0.667.
constexpr const char* MODULE_DOC = R"(Diversity of a population of byte strings.

A population is a sequence of individuals: a list or tuple of them, or a
2-dimensional NumPy uint8 array whose rows are the individuals. An individual
is a byte string given as bytes, bytearray, a one-dimensional buffer of
unsigned bytes (a memoryview, array.array('B'), a NumPy uint8 array or one of
its rows) or a str, which is read as Latin-1: each character up to U+00FF
becomes the byte of the same value, and any other character is an error.
Bytes are compared as they are, with no case folding, but for the functions
for alignments, polymorphism() and windows(), whose missing= and dna= name
the bytes that are missing data and fold the case.

Real-valued individuals (lists of floats, a 2-dimensional float array) are
measured by moment_of_inertia(), centroid_distance() and
mean_pairwise_distance(); the entropy of each locus and the number of distinct
individuals by locus_entropy() and distinct_individuals().

An object with __bytes__ (Biopython's Seq), or a record whose seq attribute
has one (Biopython's SeqRecord), is the individual bytes() gives, so an
alignment read with Bio.AlignIO is a population as it stands.

    >>> import parvex
    >>> population = [b"ACGT", b"ACGA", "TGCA"]
    >>> round(parvex.substring_diversity(population), 3)
    1.966
    >>> parvex.pi(population)
    0.6666666666666666

Every function converts its arguments first and releases the GIL while it
computes, so other Python threads run meanwhile. threads=, where a function
takes it, is how many threads compute: None (the default) or 0 is one per
hardware thread. The results do not depend on the number of threads.

Constants:
    SEPARATOR_BYTE        0xFF, the byte that joins the individuals when the
                          substrings of a population are counted.
    ALL_HARDWARE_THREADS  0: as threads=, one thread per hardware thread; None,
                          every function's default, means the same.
)";

// In the first example ab and ba have 3 substrings each and 4 together (a, b, ab, ba), so the
// value is 2 * 4 / 6 = 1.333. In the second it is 2 * 16 / 20 = 1.6.
constexpr const char* SUBSTRING_DIVERSITY_DOC =
    R"(substring_diversity(population, *, threads=None) -> float or None

N * D(all) / (D(individual 1) + ... + D(individual N)), where D counts distinct
non-empty substrings and D(all) counts each substring found in any individual
once. 1.0 when all N individuals are equal, N when no two share a byte. A
SEPARATOR_BYTE inside an individual cuts it there. None when no individual has
a substring (all are empty or hold only SEPARATOR_BYTE).

threads: how many threads count the substrings; None (the default) or 0 is
one per hardware thread. Callers that already measure populations in parallel
pass threads=1.

    >>> parvex.substring_diversity([b"ab", b"ba"])
    1.3333333333333333
    >>> parvex.substring_diversity(["ACGT", "TGCA"], threads=1)
    1.6
)";

// The stated maximum comes from all N * (N - 1) / 2 pairs differing at all L positions: dividing
// that by L * N^2 leaves (N - 1) / (2 * N).
constexpr const char* NUCLEOTIDE_DIVERSITY_DOC =
    R"(nucleotide_diversity(population) -> float | None

sum_pairwise_distances(population) / (L * N**2) for N individuals of the
common length L: 0.0 when all are equal, at most (N - 1) / (2 * N). None when
the individuals differ in length or are empty. See pi() for the estimator
that divides by the number of pairs.

    >>> parvex.nucleotide_diversity([b"ACGT", b"TGCA"])
    0.25
    >>> print(parvex.nucleotide_diversity([b"ACGT", b"TGC"]))
    None
)";

// In the second example the pairs differ at 1, 2 and 1 positions, so the value is 4 / (4 * 3) =
// 0.333.
constexpr const char* PI_DOC = R"(pi(population) -> float | None

The nucleotide diversity per pair, sum_pairwise_distances(population) /
(L * N * (N - 1) / 2) for N individuals of the common length L: the mean
proportion of positions at which two individuals differ. None when the
individuals differ in length or are empty, and for a single individual.

    >>> parvex.pi([b"ACGT", b"TGCA"])
    1.0
    >>> parvex.pi(["AAAA", "AAAT", "AATT"])
    0.3333333333333333
)";

constexpr const char* SUM_PAIRWISE_DISTANCES_DOC =
    R"(sum_pairwise_distances(population) -> float

The sum of hamming_distance over all unordered pairs of individuals; 0.0 for a
single individual. Individuals may differ in length.

    >>> parvex.sum_pairwise_distances([b"AAAA", b"AAAT", b"AATT"])
    4.0
)";

// For 3, 1, 4, 1 there are 4 * 5 / 2 = 10 substrings by position, and the gene 1 occurs twice,
// which leaves 9.
constexpr const char* COUNT_DISTINCT_SUBSTRINGS_DOC =
    R"(count_distinct_substrings(text, separator=None) -> int

The number of distinct non-empty substrings of text that contain no
separator, exactly. text is an individual: bytes, bytearray, a buffer of
unsigned bytes or a str of characters up to U+00FF, whose separator is the
byte SEPARATOR_BYTE unless another byte value (0 to 255) is given; or integer
genes (a list of ints, a NumPy integer array), which no gene cuts unless
separator names one.

    >>> parvex.count_distinct_substrings(b"abab")  # a, b, ab, ba, aba, bab, abab
    7
    >>> parvex.count_distinct_substrings(b"ab\xffab")  # a, b, ab
    3
    >>> parvex.count_distinct_substrings("a-b-ab", separator=ord("-"))
    3
    >>> parvex.count_distinct_substrings([3, 1, 4, 1])  # 3, 1, 4, 31, 14, 41, 314, 141, 3141
    9
    >>> parvex.count_distinct_substrings(list(range(1000)))  # 1000 * 1001 / 2
    500500
)";

constexpr const char* HAMMING_DISTANCE_DOC = R"(hamming_distance(a, b) -> float

The number of positions at which the individuals a and b differ; each
position past the end of the shorter one counts as a difference. Both byte
strings, or both integer genes.

    >>> parvex.hamming_distance(b"ACGT", b"TGCA")
    4.0
    >>> parvex.hamming_distance("ab", "abcd")
    2.0
    >>> parvex.hamming_distance([0, 500, 999], [0, 501, 999])
    1.0
)";

constexpr const char* SUBSTRING_DISTANCE_DOC = R"(substring_distance(a, b) -> float

1 - |S(a) & S(b)| / |S(a) | S(b)|, the Jaccard distance between the sets of
distinct substrings of the individuals a and b: 0.0 for equal individuals,
1.0 when they share no byte or gene, and 0.0 when neither has a substring.
Both byte strings, or both integer genes.

    >>> parvex.substring_distance(b"ab", b"ba")  # {a, b} shared of {a, b, ab, ba}
    0.5
    >>> parvex.substring_distance(b"ab", b"cd")
    1.0
)";

} // namespace

PYBIND11_MODULE(_core, module) {
    // Each docstring starts with its own signature, which names the accepted types in words.
    py::options options;
    // py::options is a scoped setting: it lasts until `options` is destroyed at the end of this
    // function. It has to be set before the first def, and it also covers the functions added by
    // the bind calls below.
    options.disable_function_signatures();

    module.doc() = MODULE_DOC;
    module.attr("__version__") = PARVEX_VERSION;
    // Taken from the C++ constants, so Python sees the same byte that countDistinctSubstrings uses
    // as its default.
    module.attr("SEPARATOR_BYTE") = diversity::SEPARATOR_BYTE;
    module.attr("ALL_HARDWARE_THREADS") = diversity::ALL_HARDWARE_THREADS;

    // The arguments have no defaults here, so a call has to pass them all. `threads` is a plain
    // integer, which None does not convert to; the caller has to have turned None into a number by
    // now.
    module.def("substring_diversity", &substringDiversity, py::arg("population"),
               py::arg("threads"), SUBSTRING_DIVERSITY_DOC);
    module.def("nucleotide_diversity", &nucleotideDiversity, py::arg("population"),
               NUCLEOTIDE_DIVERSITY_DOC);
    module.def("pi", &pi, py::arg("population"), PI_DOC);
    module.def("sum_pairwise_distances", &sumPairwiseDistances, py::arg("population"),
               SUM_PAIRWISE_DISTANCES_DOC);
    // Unlike `threads`, `separator` is taken as a bare handle, so None does reach the function and
    // is dealt with there.
    module.def("count_distinct_substrings", &countDistinctSubstrings, py::arg("text"),
               py::arg("separator"), COUNT_DISTINCT_SUBSTRINGS_DOC);
    module.def("hamming_distance", &hammingDistance, py::arg("a"), py::arg("b"),
               HAMMING_DISTANCE_DOC);
    module.def("substring_distance", &substringDistance, py::arg("a"), py::arg("b"),
               SUBSTRING_DISTANCE_DOC);
    // These calls add further functions to the same module object, so a name defined in one of
    // them must not be reused by accident in another: pybind11 would chain the two as overloads.
    parvex::bindMatrix(module);
    parvex::bindPopgen(module);
    parvex::bindRealValued(module);
    parvex::bindLoci(module);
    parvex::bindDivergence(module);
    parvex::bindReaders(module);
    parvex::bindVcf(module);
    parvex::bindStatisticsTable(module);
    // read_population relies on the exception translator set up here for its TInputError. Coming
    // last is early enough, since Python code calls the functions only after the import.
    parvex::bindErrors(module);
}
