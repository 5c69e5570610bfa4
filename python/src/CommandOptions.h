#pragma once

#include "CommandLine.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace framesmith::python {

// What framesmith-split would do with these arguments, read by the command's own parser so that every option
// means, defaults and is refused as it is there; ValueError with the command's reason when it is refused.
cli::SplitOptions commandOptions(std::vector<std::string> arguments);

// The memory budget for memory (None: the command's default; bytes as an int, or a size such as "512M").
std::uint64_t memoryBudget(const pybind11::object& memory);

} // namespace framesmith::python
