#pragma once

#include "ImagingError.h"

#include <pybind11/pybind11.h>

#include <filesystem>
#include <string>

namespace framesmith::python {

// Raises the exception of framesmith's family that fits failure, worded as framesmith-split words it
// ("walk.gif: not a decodable image"), with the decoder's finding where it has one. Needs the GIL.
[[noreturn]] void raiseFailure(const std::filesystem::path& source, const imaging::Failure& failure);

// Raises framesmith's exception class named className (framesmith._errors) with message.
[[noreturn]] void raiseNamed(const char* className, const std::string& message);

} // namespace framesmith::python
