/*
 * Answers small questions about a Python object through the C API, for the code that converts it
 * or words a message about it. bufferFormat splits a format into prefix and code, and
 * holdsUnsignedBytes builds on it; shortRepr falls back on typeName. No state is kept, and the
 * caller must hold the interpreter lock.
 */
#include "python_objects.h"

#include <bit>

namespace py = pybind11;

namespace parvex {

std::string typeName(py::handle object) {
    return Py_TYPE(object.ptr())->tp_name;
}

// The code is a view into info.format, so it must not outlive `info`. On a little-endian machine
// ">H" gives "H" with swapped set, and "=H" gives "H" without.
TBufferFormat bufferFormat(const py::buffer_info& info) {
    TBufferFormat format{info.format};
    if (format.code.empty() ||
        std::string_view("@=<>!").find(format.code.front()) == std::string_view::npos)
        return format;
    const bool bigEndian = format.code.front() == '>' || format.code.front() == '!';
    const bool littleEndian = format.code.front() == '<';
    format.swapped = (bigEndian && std::endian::native == std::endian::little) ||
                     (littleEndian && std::endian::native == std::endian::big);
    format.code.remove_prefix(1);
    return format;
}

bool holdsUnsignedBytes(const py::buffer_info& info) {
    return bufferFormat(info).code == "B" && info.itemsize == 1;
}

std::string shortRepr(py::handle object) {
    constexpr Py_ssize_t longest = 60;
    PyObject* const shown = PyObject_Repr(object.ptr());
    if (shown == nullptr) {
        // Such as an int beyond the interpreter's limit of digits for str().
        PyErr_Clear();
        return "a " + typeName(object);
    }
    const auto text = py::reinterpret_steal<py::str>(shown);
    if (PyUnicode_GetLength(text.ptr()) <= longest)
        return text.cast<std::string>();
    const auto start = py::reinterpret_steal<py::str>(PyUnicode_Substring(text.ptr(), 0, longest));
    if (!start)
        throw py::error_already_set();
    return start.cast<std::string>() + "...";
}

bool hasBytesMethod(py::handle object) {
    return PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object.ptr())),
                                  "__bytes__") != 0;
}

} // namespace parvex
