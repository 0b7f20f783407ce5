/*
 * Reads integers from buffers and from Python sequences into 64-bit symbols. For a buffer, the
 * format code gives the signedness and the item size gives the width, and together they choose the
 * C++ type that templates read at any stride and in either byte order; a sequence is converted
 * gene by gene. Both paths note in the caller's TSymbolRanges whether a negative value or one of
 * 2**63 or more was seen, as these two share bit patterns. Reading only gathers these flags, so
 * requireOne() has to be called once everything to be compared has been read.
 */
#include "convert_symbols.h"

#include "python_objects.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace py = pybind11;

namespace parvex {

namespace {

using diversity::Symbol;

constexpr const char* DISCRETISE = "symbols must be integers: discretise real-valued genes first";

// A buffer's item type, from its struct format character: how to read one as a symbol.
struct TItemType {
    // A format stays `other`, and is refused as symbols, unless it is recognised. Floats have a
    // kind of their own so that their error can advise how to discretise them.
    enum { signedInteger, unsignedInteger, boolean, floating, other } kind = other;
    bool swapped = false; // stored in the other byte order than this machine's
};

TItemType itemType(const py::buffer_info& info) {
    const TBufferFormat buffer = bufferFormat(info);
    const std::string_view format = buffer.code;
    TItemType type;
    type.swapped = buffer.swapped;
    // Empty codes and codes of several characters, such as those of structured items, keep the
    // kind `other`.
    if (format.size() != 1)
        return type;
    const char code = format.front();
    // The code settles only the signedness. The width of 'l' differs between platforms, 8 bytes on
    // 64-bit Linux and 4 on Windows, so it is taken from itemsize.
    if (std::string_view("bhilqn").find(code) != std::string_view::npos)
        type.kind = TItemType::signedInteger;
    else if (std::string_view("BHILQN").find(code) != std::string_view::npos)
        type.kind = TItemType::unsignedInteger;
    else if (code == '?')
        type.kind = TItemType::boolean;
    else if (std::string_view("efdg").find(code) != std::string_view::npos)
        type.kind = TItemType::floating;
    // Wider items, such as a 16-byte long double, become `other` and get the general message
    // rather than the one for floats. Odd widths such as 3 pass here and are refused by readRow.
    if (info.itemsize < 1 || info.itemsize > 8)
        type.kind = TItemType::other;
    return type;
}

[[noreturn]] void throwLoneGene(py::handle item, const std::string& name) {
    throw py::type_error(name + " is the int " + shortRepr(item) +
                         ", not an individual: a population is a sequence of individuals; "
                         "for one individual of symbols pass [individual]");
}

[[noreturn]] void throwFloatBuffer(const std::string& name, const py::buffer_info& info) {
    throw py::type_error(name + " is an array of floats (format '" + info.format + "'); " +
                         DISCRETISE +
                         ", for example with numpy.digitize(genes, bins) or "
                         "(genes * 100).round().astype(int)");
}

[[noreturn]] void throwNotSymbols(const std::string& name, const py::buffer_info& info) {
    throw py::type_error(name + " is a buffer of format '" + info.format +
                         "'; expected integers or bools as symbols (a NumPy integer or bool "
                         "array, array.array of an integer type) or unsigned bytes");
}

// One item of `size` bytes at `place`, as the symbol of its value.
template <class Value>
Symbol readItem(const std::uint8_t* place, bool swapped, TSymbolRanges& ranges) {
    // The item goes through a local copy because `place` may not be aligned for Value in a strided
    // buffer, and so that swapping never writes to the caller's memory.
    std::uint8_t bytes[sizeof(Value)];
    std::memcpy(bytes, place, sizeof bytes);
    // For example, the big-endian int16 256 is stored as 01 00; a little-endian machine reverses
    // it to 00 01 and reads 256 again.
    if (swapped)
        std::reverse(bytes, bytes + sizeof bytes);
    Value value;
    std::memcpy(&value, bytes, sizeof value);
    // The flags are only ever set, never cleared, so one TSymbolRanges can gather over many items
    // and rows.
    if constexpr (std::is_signed_v<Value>) {
        ranges.negative |= value < 0;
    } else if constexpr (sizeof(Value) == 8) {
        // Only an unsigned item of 8 bytes can reach 2**63, so narrower ones are not tested.
        ranges.from2To63 |= value >> 63 != 0;
    }
    // Widening extends the sign, so -1 gives the same symbol from an int8 array as from an int64
    // one, and arrays of different widths can be compared.
    return static_cast<Symbol>(value);
}

// `count` items `stride` bytes apart from `first`, into `symbols`.
template <class Value>
void readItems(const std::uint8_t* first, py::ssize_t count, py::ssize_t stride, bool swapped,
               Symbol* symbols, TSymbolRanges& ranges) {
    // A plain copy of the bytes is right only where an item is as wide as a symbol; narrower items
    // have to be widened one by one.
    if constexpr (sizeof(Value) == sizeof(Symbol)) {
        if (!swapped && stride == sizeof(Value)) {
            // The common NumPy int64 row: copied at once, its top bits gathered in one pass.
            std::memcpy(symbols, first, static_cast<std::size_t>(count) * sizeof(Value));
            // The top bit of the combined value is set exactly when at least one symbol has it
            // set. In signed items that means a negative value, in unsigned ones a value of 2**63
            // or more.
            Symbol topBits = 0;
            for (py::ssize_t i = 0; i < count; ++i)
                topBits |= symbols[i];
            (std::is_signed_v<Value> ? ranges.negative : ranges.from2To63) |= topBits >> 63 != 0;
            return;
        }
    }
    // Index and stride are both signed, so a reversed view with a negative stride walks backwards
    // from its first item.
    for (py::ssize_t i = 0; i < count; ++i)
        symbols[i] = readItem<Value>(first + i * stride, swapped, ranges);
}

// `symbols` must have room for `count` items, as nothing is resized here, and `type` must have
// come through asSymbols, because every kind but signedInteger is read as unsigned.
void readRow(const py::buffer_info& info, const TItemType& type, const std::uint8_t* first,
             py::ssize_t count, py::ssize_t stride, Symbol* symbols, TSymbolRanges& ranges) {
    if (count == 0)
        return; // an empty row has no storage to copy into
    const bool isSigned = type.kind == TItemType::signedInteger;
    switch (info.itemsize) {
    // A single byte has no byte order, so `swapped` is passed as false.
    case 1:
        return isSigned ? readItems<std::int8_t>(first, count, stride, false, symbols, ranges)
                        : readItems<std::uint8_t>(first, count, stride, false, symbols, ranges);
    case 2:
        return isSigned
                   ? readItems<std::int16_t>(first, count, stride, type.swapped, symbols, ranges)
                   : readItems<std::uint16_t>(first, count, stride, type.swapped, symbols, ranges);
    case 4:
        return isSigned
                   ? readItems<std::int32_t>(first, count, stride, type.swapped, symbols, ranges)
                   : readItems<std::uint32_t>(first, count, stride, type.swapped, symbols, ranges);
    case 8:
        return isSigned
                   ? readItems<std::int64_t>(first, count, stride, type.swapped, symbols, ranges)
                   : readItems<std::uint64_t>(first, count, stride, type.swapped, symbols, ranges);
    // Widths of 3, 5, 6 and 7 bytes end here, since itemType bounds the size but does not ask for
    // a power of two.
    default:
        throw py::type_error("a buffer of " + std::to_string(info.itemsize) +
                             "-byte integers cannot be read as symbols");
    }
}

// Bools are one byte each, 0 or 1, as NumPy and the struct module store them.
TItemType asSymbols(const std::string& name, const py::buffer_info& info) {
    TItemType type = itemType(info);
    // Floats are singled out first, as the general refusal below would not tell the user to
    // discretise.
    if (type.kind == TItemType::floating)
        throwFloatBuffer(name, info);
    // From here on a bool is an unsigned byte, so True reads as symbol 1 and equals the integer 1
    // from any other array.
    if (type.kind == TItemType::boolean && info.itemsize == 1)
        type.kind = TItemType::unsignedInteger;
    if (type.kind != TItemType::signedInteger && type.kind != TItemType::unsignedInteger)
        throwNotSymbols(name, info);
    return type;
}

} // namespace

// The type is checked before the shape, so a scalar or a table of floats is reported for its
// floats.
diversity::SymbolIndividual symbolsOfBuffer(py::handle object, const py::buffer_info& info,
                                            const std::string& name, TSymbolRanges& ranges) {
    const TItemType type = asSymbols(name, info);
    // A NumPy integer scalar is a buffer without dimensions. It has to be caught before shape[0]
    // and strides[0] are read, since it has neither.
    if (info.ndim == 0)
        throwLoneGene(object, name);
    if (info.ndim != 1)
        throw py::value_error(name + " is a " + std::to_string(info.ndim) +
                              "-dimensional array; expected one dimension (each row of a "
                              "2-dimensional array is one individual)");
    // The individual gets its full length first because readRow writes through a bare pointer.
    diversity::SymbolIndividual symbols(static_cast<std::size_t>(info.shape[0]));
    readRow(info, type, static_cast<const std::uint8_t*>(info.ptr), info.shape[0], info.strides[0],
            symbols.data(), ranges);
    return symbols;
}

namespace {

Symbol fromInt(py::handle value, const std::string& name, std::size_t position,
               TSymbolRanges& ranges) {
    // A value out of range sets `overflow` to 1 or -1 without raising, so its sign decides whether
    // the unsigned reading is worth trying.
    int overflow = 0;
    const long long asSigned = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow == 0) {
        // The value -1 is also the call's mark of failure, and only a pending exception tells the
        // two apart.
        if (asSigned == -1 && PyErr_Occurred())
            throw py::error_already_set();
        ranges.negative |= asSigned < 0;
        return static_cast<Symbol>(asSigned);
    }
    // Values from 2**63 to 2**64 - 1 fit when read as unsigned. Anything below -2**63 skips this
    // step and goes straight to the error.
    if (overflow > 0) {
        const unsigned long long asUnsigned = PyLong_AsUnsignedLongLong(value.ptr());
        // The exception is asked for instead of a special value, because the call's failure value
        // equals 2**64 - 1, which is a valid symbol.
        if (!PyErr_Occurred()) {
            ranges.from2To63 = true;
            return asUnsigned;
        }
        // The OverflowError is dropped before the message is built, as shortRepr may call Python
        // and the ValueError replaces it.
        PyErr_Clear();
    }
    throw py::value_error(name + " holds " + shortRepr(value) + " at position " +
                          std::to_string(position) +
                          ", which does not fit in 64 bits; symbols are integers from "
                          "-2**63 to 2**64 - 1");
}

// Python's bool is a subclass of int, so True and False take the first branch and become 1 and 0.
Symbol fromGene(py::handle gene, const std::string& name, std::size_t position,
                TSymbolRanges& ranges) {
    if (PyLong_Check(gene.ptr()))
        return fromInt(gene, name, position, ranges);
    // Floats are refused rather than rounded, so that no precision is lost silently. The message
    // gives the position of the gene.
    if (PyFloat_Check(gene.ptr()))
        throw py::type_error(name + " holds the float " + shortRepr(gene) + " at position " +
                             std::to_string(position) + "; " + DISCRETISE +
                             ", for example with round(gene * 100)");
    // NumPy's integer scalars and other objects that stand for an integer.
    if (PyIndex_Check(gene.ptr())) {
        // PyNumber_Index returns a new int, which `index` owns while fromInt reads it; an
        // exception from the object's own __index__ passes through.
        const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(gene.ptr()));
        if (!index)
            throw py::error_already_set();
        return fromInt(index, name, position, ranges);
    }
    throw py::type_error(name + " holds a " + typeName(gene) + " at position " +
                         std::to_string(position) + "; symbols must be integers or bools");
}

// A list or tuple is used as it is, and any other iterable is first gathered into a new list, so
// the genes can be reached by plain indexing.
diversity::SymbolIndividual fromSequence(py::handle object, const std::string& name,
                                         TSymbolRanges& ranges) {
    const auto items = py::reinterpret_steal<py::object>(
        PySequence_Fast(object.ptr(), "an individual must be a sequence"));
    if (!items)
        throw py::error_already_set();
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(items.ptr());
    PyObject** genes = PySequence_Fast_ITEMS(items.ptr());
    diversity::SymbolIndividual symbols(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i)
        symbols[static_cast<std::size_t>(i)] =
            fromGene(genes[i], name, static_cast<std::size_t>(i), ranges);
    return symbols;
}

} // namespace

// Catches an int standing where an individual belongs, which toAnyIndividual would otherwise
// report merely as an unsuitable type.
void refuseLoneGene(py::handle item, const std::string& name) {
    // NumPy's integer scalars are buffers of no dimension, found when their buffer is read.
    if (PyLong_Check(item.ptr()) ||
        (PyIndex_Check(item.ptr()) && !PyObject_CheckBuffer(item.ptr())))
        throwLoneGene(item, name);
}

// Either flag alone is harmless, as different integers of one range have different bits. With both
// set, -1 and 2**64 - 1 could become the same symbol and be counted as equal.
void TSymbolRanges::requireOne() const {
    if (negative && from2To63)
        throw py::value_error(
            "the population holds negative symbols and symbols of 2**63 or more, which share "
            "their 64 bits; use values from one range, -2**63 to 2**63 - 1 or 0 to 2**64 - 1");
}

// Judges the container and not its items: a list of strings also answers true, and fails later
// when its genes are read.
bool isSymbolIndividual(py::handle object) {
    PyObject* raw = object.ptr();
    if (PyUnicode_Check(raw) || PyBytes_Check(raw) || PyByteArray_Check(raw))
        return false;
    if (PyObject_CheckBuffer(raw))
        return holdsSymbols(py::reinterpret_borrow<py::buffer>(object).request());
    // Objects with __bytes__ are sequences of characters (Biopython's Seq), and read as bytes.
    return PySequence_Check(raw) && !hasBytesMethod(object) && !py::hasattr(object, "seq");
}

// Float buffers count here, so that callers send them to the symbol readers, whose error explains
// what to do with them.
bool holdsSymbols(const py::buffer_info& info) {
    return itemType(info).kind != TItemType::other && !holdsUnsignedBytes(info);
}

// Lists and tuples answer false even when they hold ints, as they offer no buffer. Arrays of
// unsigned bytes do too, being byte strings.
bool isOneSymbolArray(py::handle object) {
    if (!PyObject_CheckBuffer(object.ptr()) || !isSymbolIndividual(object))
        return false;
    return py::reinterpret_borrow<py::buffer>(object).request().ndim == 1;
}

// The buffer is tried first because a NumPy array is also a sequence, and reading it that way
// would create a Python object for each gene.
diversity::SymbolIndividual toSymbolIndividual(py::handle object, const std::string& name,
                                               TSymbolRanges& ranges) {
    if (PyObject_CheckBuffer(object.ptr()))
        return symbolsOfBuffer(object, py::reinterpret_borrow<py::buffer>(object).request(), name,
                               ranges);
    return fromSequence(object, name, ranges);
}

// No value means that the object is not a 2-dimensional array of numbers and the caller should try
// another route; it is not an error.
std::optional<diversity::SymbolPopulation> symbolRowsOfArray(py::handle object,
                                                             TSymbolRanges& ranges) {
    if (!PyObject_CheckBuffer(object.ptr()))
        return std::nullopt;
    const py::buffer_info info = py::reinterpret_borrow<py::buffer>(object).request();
    // Rows of unsigned bytes are left to the caller, which reads each of them as a byte string.
    if (info.ndim != 2 || holdsUnsignedBytes(info) || itemType(info).kind == TItemType::other)
        return std::nullopt;
    // Arrays of floats get past the test above and are refused here, in the name of the whole
    // population.
    const TItemType type = asSymbols("population", info);
    diversity::SymbolPopulation population(static_cast<std::size_t>(info.shape[0]));
    const auto* first = static_cast<const std::uint8_t*>(info.ptr);
    // strides[0] leads from row to row and strides[1] from gene to gene, so no layout is assumed.
    // A 2 by 3 int64 array in C order has strides 24 and 8, and its transpose is read just as well
    // with 8 and 24.
    for (py::ssize_t row = 0; row < info.shape[0]; ++row) {
        diversity::SymbolIndividual& symbols = population[static_cast<std::size_t>(row)];
        // The length may be 0, in which case readRow returns without touching the storage and the
        // row stays an empty individual.
        symbols.resize(static_cast<std::size_t>(info.shape[1]));
        readRow(info, type, first + row * info.strides[0], info.shape[1], info.strides[1],
                symbols.data(), ranges);
    }
    return population;
}

} // namespace parvex
