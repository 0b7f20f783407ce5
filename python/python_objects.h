#pragma once

// What the conversions of bytes and of symbols both ask of a Python object: its type's name
// for a message, the item format of a buffer, and whether it turns into bytes.

#include <pybind11/pybind11.h>
#include <string>
#include <string_view>

namespace parvex {

// The name of `object`'s type, as messages show it ("list", "numpy.ndarray").
[[nodiscard]] std::string typeName(pybind11::handle object);

// A buffer's struct format without its byte-order prefix ("@=<>!"), and whether that prefix
// asks for the other byte order than this machine's.
struct TBufferFormat {
    std::string_view code;
    bool swapped = false;
};
[[nodiscard]] TBufferFormat bufferFormat(const pybind11::buffer_info& info);

// Whether a buffer holds unsigned bytes ('B', with or without a byte-order prefix, which means
// nothing for one-byte items).
[[nodiscard]] bool holdsUnsignedBytes(const pybind11::buffer_info& info);

// repr(object) as a message quotes a user's value: cut to its first 60 characters and "..."
// (an int may have thousands of digits), or "a TYPE" when repr itself fails.
[[nodiscard]] std::string shortRepr(pybind11::handle object);

// Whether `object`'s type has __bytes__ (Biopython's Seq). Looked up on the type, as bytes()
// itself does, so that an instance attribute of that name does not count.
[[nodiscard]] bool hasBytesMethod(pybind11::handle object);

} // namespace parvex
