/*
 * Turns C++ failures into Python exceptions. An imaging error code becomes a class name, the class
 * is looked up in framesmith._errors, and its instance gets finding and filename attributes, None
 * where the text is empty. Both public functions end in the same helper, which sets the Python
 * error and then throws, so neither returns.
 */
#include "PythonErrors.h"

#include "Messages.h"

namespace framesmith::python {

namespace py = pybind11;

namespace {

const char* classFor(imaging::ImagingError error) {
    switch (error) {
    case imaging::ImagingError::FileNotFound:
        return "FileNotFoundError";
    case imaging::ImagingError::NotDecodable:
    case imaging::ImagingError::NoImage:
        return "DecodeError";
    case imaging::ImagingError::TooLarge:
        return "ImageTooLarge";
    case imaging::ImagingError::OutOfMemory:
        return "NotEnoughMemory";
    case imaging::ImagingError::FrameOutOfRange:
        return "FrameOutOfRange";
    default:
        return "Error";
    }
}

[[noreturn]] void raise(const char* className, const std::string& message, const std::string& finding,
                        const std::string& filename) {
    const py::object type = py::module_::import("framesmith._errors").attr(className);
    py::object raised = type(message);
    raised.attr("finding") = finding.empty() ? py::none() : py::object(py::str(finding));
    raised.attr("filename") = filename.empty() ? py::none() : py::object(py::str(filename));
    // The error must be pending before the throw, because error_already_set takes over the current
    // Python error as it is constructed.
    PyErr_SetObject(type.ptr(), raised.ptr());
    throw py::error_already_set();
}

} // namespace

void raiseFailure(const std::filesystem::path& source, const imaging::Failure& failure) {
    raise(classFor(failure.error), cli::sourceProblem(source, failure), failure.finding, source.string());
}

void raiseNamed(const char* className, const std::string& message) {
    raise(className, message, {}, {});
}

} // namespace framesmith::python
