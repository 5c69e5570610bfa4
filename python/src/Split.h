#pragma once

#include <pybind11/pybind11.h>

#include <filesystem>
#include <string>
#include <vector>

namespace framesmith::python {

// Splits sources as framesmith-split does with options (its own arguments, such as {"-o", "out", "-j", "4"}),
// with the GIL released; progress, unless None, is called with (files done, frames done, files, frames
// counted) from the calling thread every 200 ms. A KeyboardInterrupt (Ctrl+C), or an exception from
// progress, stops the split as SIGINT stops the command and is raised once every file being written is whole
// or removed. Gives one dict per source: source, folder, frames_written, damage, warnings, error, reached.
pybind11::list split(const std::vector<std::filesystem::path>& sources, std::vector<std::string> options,
                     const pybind11::object& progress);

// Per source, the files a whole split of sources with options writes, for a rerun to leave out the sources
// split already; an empty list where only the split tells them (--unique, --sheet) or where its result has
// more to say than the files (a source that cannot be told, is damaged or warns). The folders are those one
// split of all the sources gives them.
pybind11::list plannedFiles(const std::vector<std::filesystem::path>& sources,
                            std::vector<std::string> options);

} // namespace framesmith::python
