#include "python_objects.h"

#include <bit>

namespace py = pybind11;

namespace parvex {

std::string typeName(py::handle object) {
    return Py_TYPE(object.ptr())->tp_name;
}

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

bool hasBytesMethod(py::handle object) {
    return PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object.ptr())),
                                  "__bytes__") != 0;
}

} // namespace parvex
