// How the module's errors reach Python: the readers' errors by their kind, and the argument
// errors of every function without the arguments' values, which may be a whole alignment.

#include "bindings.h"
#include "python_objects.h"
#include "readers/PopulationReader.h"

#include <exception>
#include <string>
#include <vector>

namespace py = pybind11;

namespace parvex {
namespace {

// A file that cannot be opened, read or decompressed is the system's fault, as Python's own
// file functions raise it; anything else is about the file's content.
PyObject* pythonExceptionOf(readers::TInputErrorKind kind) {
    switch (kind) {
    case readers::TInputErrorKind::CannotOpen:
    case readers::TInputErrorKind::CannotDecompress:
        return PyExc_OSError;
    case readers::TInputErrorKind::Malformed:
    case readers::TInputErrorKind::UnsupportedFormat:
        break;
    }
    return PyExc_ValueError;
}

void translateInputError(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const readers::TInputError& inputError) {
        PyErr_SetString(pythonExceptionOf(inputError.kind()), inputError.what());
    }
}

// An argument as an error shows it: its type and, if it has one, its length.
std::string described(py::handle value) {
    std::string text = typeName(value);
    const Py_ssize_t length = PyObject_Length(value.ptr());
    if (length < 0)
        PyErr_Clear();
    else
        text += " of length " + std::to_string(length);
    return text;
}

std::string described(const py::args& args, const py::kwargs& kwargs) {
    std::string text;
    for (const py::handle value : args)
        text += (text.empty() ? "" : ", ") + described(value);
    std::string named;
    for (const auto& [key, value] : kwargs)
        named +=
            (named.empty() ? "" : ", ") + py::str(key).cast<std::string>() + "=" + described(value);
    if (!named.empty())
        text += (text.empty() ? "kwargs: " : "; kwargs: ") + named;
    return text;
}

// `function` as it is, but for the TypeError of arguments that match none of its signatures:
// pybind11 writes every argument's repr into it, and a population's repr can run to megabytes.
py::cpp_function withShortArgumentErrors(const py::module_& module, const std::string& name,
                                         const py::object& function) {
    const std::string doc = py::getattr(function, "__doc__", py::str("")).cast<std::string>();
    py::options options;
    // The docstring already starts with the signatures.
    options.disable_function_signatures();
    return py::cpp_function(
        [function, name](const py::args& args, const py::kwargs& kwargs) -> py::object {
            try {
                return function(*args, **kwargs);
            } catch (const py::error_already_set& error) {
                const std::string invokedWith = "\n\nInvoked with: ";
                const std::string message = error.matches(PyExc_TypeError)
                                                ? py::str(error.value()).cast<std::string>()
                                                : "";
                const std::size_t invoked = message.find(invokedWith);
                if (!message.starts_with(name + "(): incompatible function arguments") ||
                    invoked == std::string::npos)
                    throw;
                throw py::type_error(message.substr(0, invoked) + invokedWith +
                                     described(args, kwargs));
            }
        },
        py::name(name.c_str()), py::scope(module), py::doc(doc.c_str()));
}

} // namespace

void bindErrors(py::module_& module) {
    py::register_exception_translator(translateInputError);
    std::vector<std::string> functions;
    for (const auto& [name, value] : py::reinterpret_borrow<py::dict>(module.attr("__dict__")))
        if (PyCFunction_Check(value.ptr()))
            functions.push_back(py::str(name).cast<std::string>());
    for (const std::string& name : functions)
        module.attr(name.c_str()) =
            withShortArgumentErrors(module, name, module.attr(name.c_str()));
}

} // namespace parvex
