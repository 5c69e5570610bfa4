/*
 * Has the command's own parser read options given from Python, a lone memory size included.
 */
#include "CommandOptions.h"

#include "MemoryBudget.h"
#include "UsableCpus.h"

#include <variant>

namespace framesmith::python {

namespace py = pybind11;

cli::SplitOptions commandOptions(std::vector<std::string> arguments) {
    cli::CommandLine parsed = cli::parseCommandLine(arguments, int(imaging::usableCpuCount()));
    if (const auto* refused = std::get_if<cli::UsageError>(&parsed))
        throw py::value_error(refused->problem);
    if (auto* options = std::get_if<cli::SplitOptions>(&parsed))
        return std::move(*options);
    // Reached when the parser neither refuses the arguments nor returns split options.
    throw py::value_error("the options ask for no split");
}

std::uint64_t memoryBudget(const py::object& memory) {
    if (memory.is_none())
        return imaging::defaultMemoryBudget();
    const std::string size = py::str(memory);
    // Any file name will do: only --memory is read.
    const cli::SplitOptions options = commandOptions({"--info", "--memory", size, "--", "-"});
    // The dereference relies on the parser setting memoryBytes whenever --memory is given; a size
    // it refuses has already raised ValueError above.
    return *options.memoryBytes;
}

} // namespace framesmith::python
