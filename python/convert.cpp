/*
 * Sorts Python objects by kind in a fixed order, str first, then buffers, then objects with bytes
 * of their own, and copies their content into C++ containers. The byte-only readers stop there,
 * while the readers of either kind also pass integer buffers and plain sequences on to the symbol
 * readers. One TSymbolRanges travels by reference through the individuals of a population and is
 * tested after the last of them. Failed Python calls surface as error_already_set with the pending
 * exception, and refusals made here as TypeError or ValueError.
 */
#include "convert.h"

#include "convert_symbols.h"
#include "python_objects.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace parvex {

namespace {

constexpr const char* ACCEPTED_INDIVIDUALS =
    "bytes, bytearray, str, a buffer of unsigned bytes or a sequence object with __bytes__";

// The number is padded to at least four hex digits: 0x20AC gives U+20AC and 0x1F600 gives U+1F600,
// both well within the 16 bytes.
std::string codePoint(Py_UCS4 character) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

// The first character above U+00FF, named as Python shows it, its code point and its position.
[[noreturn]] void throwBeyondLatin1(py::handle text, const std::string& name) {
    const Py_ssize_t length = PyUnicode_GetLength(text.ptr());
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 character = PyUnicode_ReadChar(text.ptr(), i);
        if (character <= 0xFF)
            continue;
        // The repr puts the character in quotes and escapes it when it is not printable, so the
        // message stays readable.
        const py::object shown =
            py::repr(py::reinterpret_steal<py::object>(PyUnicode_FromOrdinal(character)));
        throw py::value_error(name + " holds the character " + shown.cast<std::string>() + " (" +
                              codePoint(character) + ") at position " + std::to_string(i) +
                              "; a str individual is read as Latin-1, one byte per character up "
                              "to U+00FF: pass bytes for other text");
    }
    // Reached when the encoder refused the text but the scan finds no character to blame. The
    // function must throw here too, as it is declared never to return.
    throw py::value_error(name + " cannot be read as Latin-1");
}

// Encoding is tried first and the scan for the offending character runs after a failure, so text
// that fits pays for no search.
diversity::Individual fromLatin1(py::handle text, const std::string& name) {
    const auto encoded = py::reinterpret_steal<py::object>(PyUnicode_AsLatin1String(text.ptr()));
    if (!encoded) {
        // Other errors, such as running out of memory, say nothing about the characters and pass
        // through unchanged.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
            throw py::error_already_set();
        // The encoder's error has to go before the scan calls Python again, and the ValueError
        // then takes its place.
        PyErr_Clear();
        throwBeyondLatin1(text, name);
    }
    // The pointer reaches into `encoded`, which must stay alive until the result has copied the
    // range.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(encoded.ptr()));
    return {bytes, bytes + PyBytes_GET_SIZE(encoded.ptr())};
}

// The item type is tested before the shape, so a 2-dimensional float array is reported for its
// floats. After this check copyBytes may rely on exactly one entry in shape and strides.
void requireOneDimensionOfBytes(const py::buffer_info& info, const std::string& name) {
    if (!holdsUnsignedBytes(info))
        throw py::type_error(name + " is a buffer of format '" + info.format + "' with " +
                             std::to_string(info.itemsize) +
                             "-byte items; expected unsigned bytes (format 'B', for example a "
                             "NumPy uint8 array)");
    if (info.ndim != 1)
        throw py::value_error(name + " is a " + std::to_string(info.ndim) +
                              "-dimensional buffer; expected one dimension (each row of a "
                              "2-dimensional array is one individual)");
}

// Strides may be negative or larger than one byte (a reversed or column slice of an array).
diversity::Individual copyBytes(const py::buffer_info& info) {
    // The pointer is to item 0 in the view's own order, not to the lowest address. For a reversed
    // view of three bytes the stride is -1, and the loop reads offsets 0, -1 and -2.
    const auto* first = static_cast<const std::uint8_t*>(info.ptr);
    const auto length = static_cast<std::size_t>(info.shape[0]);
    const py::ssize_t stride = info.strides[0];
    // Adjacent bytes are copied as one range; any other stride needs the loop.
    if (stride == 1)
        return {first, first + length};
    diversity::Individual individual(length);
    // The index is made signed before it is multiplied, as a negative stride would otherwise turn
    // into a huge unsigned offset.
    for (std::size_t i = 0; i < length; ++i)
        individual[i] = first[static_cast<py::ssize_t>(i) * stride];
    return individual;
}

// `info` holds the view of the buffer until the function returns, so the copy is complete before
// the exporter may move or resize its memory.
diversity::Individual fromBuffer(py::handle object, const std::string& name) {
    const py::buffer_info info = py::reinterpret_borrow<py::buffer>(object).request();
    requireOneDimensionOfBytes(info, name);
    return copyBytes(info);
}

// A sequence object of another library (Biopython's Seq) or a record that holds one
// (Biopython's SeqRecord, whose seq attribute is the Seq): its bytes(), so that an alignment of
// such records is a population as it stands.
std::optional<py::object> bytesOfSequenceObject(py::handle object) {
    // There are three outcomes: no value when the object offers no bytes, an object holding them,
    // or a null object when its __bytes__ raised. fromBytesObject turns the last into the pending
    // Python error.
    if (hasBytesMethod(object))
        return py::reinterpret_steal<py::object>(PyObject_Bytes(object.ptr()));
    if (!py::hasattr(object, "seq"))
        return std::nullopt;
    // `seq` is consulted when the object has no bytes method of its own, and must have one itself.
    const py::object sequence = object.attr("seq");
    if (!hasBytesMethod(sequence))
        return std::nullopt;
    return py::reinterpret_steal<py::object>(PyObject_Bytes(sequence.ptr()));
}

// A null object means that a Python exception is already set, and it is passed on as it was
// raised.
diversity::Individual fromBytesObject(const py::object& bytes) {
    if (!bytes)
        throw py::error_already_set();
    const auto* first = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(bytes.ptr()));
    return {first, first + PyBytes_GET_SIZE(bytes.ptr())};
}

// Tells the kind without converting anything, so no __bytes__ runs here.
bool isOneIndividual(py::handle object) {
    if (PyUnicode_Check(object.ptr()) || PyBytes_Check(object.ptr()) ||
        PyByteArray_Check(object.ptr()) || hasBytesMethod(object))
        return true;
    if (!PyObject_CheckBuffer(object.ptr()))
        return false;
    // A 1-dimensional uint8 array is one individual, whereas a 2-dimensional one is a population
    // of its rows and must not be refused.
    const py::buffer_info info = py::reinterpret_borrow<py::buffer>(object).request();
    return info.ndim == 1 && holdsUnsignedBytes(info);
}

} // namespace

// bytes and bytearray have no branch of their own, as they arrive through the buffer protocol. An
// object with both a buffer and __bytes__ is read, or refused, by its buffer.
diversity::Individual toIndividual(py::handle object, const std::string& name) {
    if (PyUnicode_Check(object.ptr()))
        return fromLatin1(object, name);
    if (PyObject_CheckBuffer(object.ptr()))
        return fromBuffer(object, name);
    if (const std::optional<py::object> bytes = bytesOfSequenceObject(object))
        return fromBytesObject(*bytes);
    // Lists of ints are individuals of symbols, which only the population measures take.
    const std::string symbolsHint =
        PySequence_Check(object.ptr())
            ? "; individuals of integer symbols are measured as a population, for example "
              "sum_pairwise_distances([a, b])"
            : "";
    throw py::type_error(name + " has type " + typeName(object) + "; expected " +
                         ACCEPTED_INDIVIDUALS + symbolsHint);
}

namespace {

// How many individuals a population holds, after refusing a single individual and anything
// that is not a sequence.
std::size_t populationSize(py::handle object) {
    // A str or bytes is itself a sequence (of characters or of ints), so it would otherwise
    // fail one item at a time, or worse, a str would pass as a population of 1-byte individuals.
    if (isOneIndividual(object))
        throw py::type_error("population must be a sequence of individuals, not a single " +
                             typeName(object) + "; for one individual pass [individual]");
    if (!PySequence_Check(object.ptr()))
        throw py::type_error("population must be a sequence of individuals (byte strings or "
                             "sequences of integer symbols), such as a list or a 2-dimensional "
                             "NumPy array; got " +
                             typeName(object));
    // Passing PySequence_Check does not promise a length: the object's own __len__ may be absent
    // or raise, which gives a negative size with the exception set.
    const Py_ssize_t size = PySequence_Size(object.ptr());
    if (size < 0)
        throw py::error_already_set();
    // Refusing an empty population here is what lets toAnyPopulation fetch individual 0 without a
    // test.
    if (size == 0)
        throw py::value_error("population is empty; expected at least one individual");
    return static_cast<std::size_t>(size);
}

// The call returns a new reference, which the steal takes over. Null means that the sequence
// raised, for example because it became shorter after its size was read.
py::object individualAt(py::handle population, std::size_t i) {
    const auto item = py::reinterpret_steal<py::object>(
        PySequence_GetItem(population.ptr(), static_cast<Py_ssize_t>(i)));
    if (!item)
        throw py::error_already_set();
    return item;
}

[[noreturn]] void throwUnknownIndividual(py::handle item, const std::string& name) {
    throw py::type_error(name + " has type " + typeName(item) + "; expected " +
                         ACCEPTED_INDIVIDUALS +
                         ", or a sequence of integer symbols (a list or "
                         "tuple of ints, array.array, a NumPy integer or bool array)");
}

// `symbols` is the kind of the offending item. Individual 0 is named as the opposite kind, so call
// this only when the two differ.
[[noreturn]] void throwMixedKinds(py::handle item, const std::string& name, bool symbols,
                                  py::handle first) {
    const auto kind = [](bool ofSymbols) {
        return ofSymbols ? "an individual of integer symbols" : "a byte string";
    };
    throw py::type_error(name + " is " + kind(symbols) + " (" + typeName(item) +
                         ") but individual 0 is " + kind(!symbols) + " (" + typeName(first) +
                         "); a population holds one kind of individual: convert the byte "
                         "strings with list(individual) to measure them as symbols");
}

// The individual `object` is, or nothing when it is of neither kind: each check decides the
// kind and reads the individual at once, so that a __bytes__ runs once per individual.
std::optional<TAnyIndividual> anyIndividual(py::handle object, const std::string& name,
                                            TSymbolRanges& ranges) {
    if (PyUnicode_Check(object.ptr()))
        return fromLatin1(object, name);
    if (PyObject_CheckBuffer(object.ptr())) {
        // One view serves both the test of the kind and the reading, so the exporter is asked once
        // on the byte path.
        const py::buffer_info info = py::reinterpret_borrow<py::buffer>(object).request();
        // Float buffers take this branch too, and symbolsOfBuffer then refuses them with the
        // advice to discretise. Formats that are neither numbers nor bytes fall through to the
        // byte check and its message.
        if (holdsSymbols(info))
            return symbolsOfBuffer(object, info, name, ranges);
        requireOneDimensionOfBytes(info, name);
        return copyBytes(info);
    }
    if (const std::optional<py::object> bytes = bytesOfSequenceObject(object))
        return fromBytesObject(*bytes);
    // A record whose seq turns into no bytes is no sequence of symbols either.
    if (PySequence_Check(object.ptr()) && !py::hasattr(object, "seq"))
        return toSymbolIndividual(object, name, ranges);
    return std::nullopt;
}

} // namespace

TAnyIndividual toAnyIndividual(py::handle object, const std::string& name, TSymbolRanges& ranges) {
    std::optional<TAnyIndividual> individual = anyIndividual(object, name, ranges);
    if (!individual)
        throwUnknownIndividual(object, name);
    return std::move(*individual);
}

// The size is read once and every item is then fetched by index, so errors can name the position,
// such as "individual 3".
diversity::Population toPopulation(py::handle object) {
    const std::size_t size = populationSize(object);
    diversity::Population population;
    population.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        population.push_back(
            toIndividual(individualAt(object, i), "individual " + std::to_string(i)));
    return population;
}

// The gathered ranges are dropped here, but the other overload has already tested them against
// each other.
TAnyPopulation toAnyPopulation(py::handle object) {
    TSymbolRanges ranges;
    return toAnyPopulation(object, ranges);
}

// There are three routes: a 2-dimensional array of symbols is read whole, a 1-dimensional one is
// refused as a single individual, and anything else is read item by item with individual 0 setting
// the kind.
TAnyPopulation toAnyPopulation(py::handle object, TSymbolRanges& ranges) {
    if (std::optional<diversity::SymbolPopulation> rows = symbolRowsOfArray(object, ranges)) {
        // An array of shape (0, n) is a valid array without rows, and this route does not pass
        // through populationSize, so emptiness is tested again.
        if (rows->empty())
            throw py::value_error("population is empty; expected at least one individual");
        // `ranges` may already hold what a caller gathered from an earlier population, so this
        // test spans both.
        ranges.requireOne();
        return std::move(*rows);
    }
    // A 1-dimensional integer array is a sequence of scalars, so without this test the error would
    // blame individual 0 instead of the whole argument.
    if (isOneSymbolArray(object))
        throw py::type_error("population must be a sequence of individuals, not a single " +
                             typeName(object) + "; for one individual pass [individual]");
    const std::size_t size = populationSize(object);
    // Item 0 is kept for the whole loop because the message about mixed kinds shows its type, and
    // so that the sequence is not asked for it twice.
    const py::object first = individualAt(object, 0);
    diversity::Population bytes;
    diversity::SymbolPopulation symbols;
    bool ofSymbols = false;
    for (std::size_t i = 0; i < size; ++i) {
        const py::object item = i == 0 ? first : individualAt(object, i);
        const std::string name = "individual " + std::to_string(i);
        // This comes before the conversion so that a flat list such as [1, 2, 3] gets the hint to
        // wrap it as [individual].
        refuseLoneGene(item, name);
        TAnyIndividual individual = toAnyIndividual(item, name, ranges);
        const bool itemOfSymbols = std::holds_alternative<diversity::SymbolIndividual>(individual);
        // Only the container of the kind in use is given room; the other stays empty to the end.
        if (i == 0) {
            ofSymbols = itemOfSymbols;
            (ofSymbols ? symbols.reserve(size) : bytes.reserve(size));
        } else if (itemOfSymbols != ofSymbols) {
            throwMixedKinds(item, name, itemOfSymbols, first);
        }
        if (ofSymbols)
            symbols.push_back(std::get<diversity::SymbolIndividual>(std::move(individual)));
        else
            bytes.push_back(std::get<diversity::Individual>(std::move(individual)));
    }
    // Reading byte strings leaves `ranges` untouched, so there is nothing to test on this path.
    if (!ofSymbols)
        return bytes;
    ranges.requireOne();
    return symbols;
}

// The range is checked before narrowing: with a 32-bit unsigned, 4294967296 would otherwise become
// 0, which asks for one thread per hardware thread.
unsigned toThreadCount(long long threads) {
    if (threads < 0 || threads > static_cast<long long>(UINT_MAX))
        throw pybind11::value_error(
            "threads must be 0 (one per hardware thread) or a positive count; got " +
            std::to_string(threads));
    return static_cast<unsigned>(threads);
}

} // namespace parvex
