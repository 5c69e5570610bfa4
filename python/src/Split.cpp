/*
 * Runs splits for Python and tells which files a split would write. Both entry points join options
 * and sources into one argument list, have commandOptions read it, release the GIL for the file
 * work and hold it again before they build Python lists. During a split the relay takes the GIL
 * for each progress report and keeps a Python exception until the run has ended.
 */
#include "Split.h"

#include "BatchSplitter.h"
#include "CommandOptions.h"
#include "FileInfo.h"
#include "Messages.h"
#include "SourceFiles.h"
#include "SplitLayout.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <optional>
#include <variant>

namespace framesmith::python {

namespace py = pybind11;

namespace {

// Called on the thread that runs the split, which holds no GIL while the split runs.
class ProgressRelay {
  public:
    ProgressRelay(const py::object& progress, imaging::BatchSplitter& splitter)
        : progress_(progress), splitter_(splitter) {}

    void operator()(const imaging::SplitProgress& progress) {
        const py::gil_scoped_acquire acquired;
        // Once something was raised, later reports are dropped, so the first exception is kept and
        // the callback is not called again while the split winds down.
        if (raised_)
            return;
        try {
            if (!progress_.is_none())
                progress_(progress.filesDone, progress.framesDone, progress.fileCount,
                          progress.framesCounted);
            // Python runs its signal handlers only when asked, so without this call Ctrl+C would
            // go unnoticed during the split. It is asked even when progress is None.
            if (PyErr_CheckSignals() != 0)
                throw py::error_already_set();
        } catch (py::error_already_set& error) {
            // The exception is stored, not thrown through the splitter's run; raiseStop throws it
            // on the far side.
            raised_ = std::move(error);
            splitter_.stop();
        }
    }

    // Raises what stopped the split, if anything did. Needs the GIL.
    void raiseStop() {
        if (raised_)
            throw *raised_;
    }

  private:
    const py::object& progress_;
    imaging::BatchSplitter& splitter_;
    std::optional<py::error_already_set> raised_;
};

// Sorts one file's failures by their variant type. A later damage replaces an earlier one, while
// warnings and all other failures are collected in order.
struct FileResult {
    std::optional<std::string> damage;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;

    explicit FileResult(const imaging::FileOutcome& outcome) {
        for (const imaging::SplitFailure& failure : outcome.failures) {
            if (const auto* damaged = std::get_if<imaging::SplitDamaged>(&failure))
                damage = damaged->damage.message();
            else if (const auto* warned = std::get_if<imaging::SourceWarning>(&failure))
                warnings.push_back(warned->warning);
            else
                errors.push_back(cli::failureLine(failure));
        }
    }
};

py::dict resultOf(const imaging::FileOutcome& outcome) {
    const FileResult result(outcome);
    py::dict told;
    told["source"] = outcome.source.string();
    told["folder"] = outcome.folder.string();
    told["frames_written"] = outcome.framesWritten;
    told["damage"] = result.damage ? py::object(py::str(*result.damage)) : py::none();
    told["warnings"] = result.warnings;
    told["errors"] = result.errors;
    told["reached"] = outcome.reached;
    return told;
}

// The "--" ends the options, so a source named "-o.gif" is read as a file and not as an option.
std::vector<std::string> withFiles(std::vector<std::string> options,
                                   const std::vector<std::filesystem::path>& sources) {
    options.push_back("--");
    for (const std::filesystem::path& source : sources)
        options.push_back(source.string());
    return options;
}

std::vector<std::filesystem::path> filesOf(const cli::SplitOptions& settings,
                                           const std::filesystem::path& source,
                                           const std::filesystem::path& folder) {
    const imaging::DecodeLimits limits =
        imaging::DecodeLimits::forBudget(settings.memoryBytes.value_or(imaging::defaultMemoryBudget()));
    const imaging::Result<imaging::FrameStream> stream = imaging::FrameStream::open(source, limits);
    const imaging::ToldFile told = imaging::tellFile(source, stream, settings.frames, settings.times);
    // Null when tellFile gave something other than facts. The test below relies on its order: the
    // stream's value is read only after facts are known to exist.
    const auto* facts = std::get_if<imaging::FileFacts>(&told);
    // A source that fell short, or whose split warns, is split again for its result to tell so.
    if (!facts || facts->damage || !stream.value().warnings().empty())
        return {};
    std::vector<std::filesystem::path> files;
    // With chosen frames 0 and 4 this adds two paths; without a choice, a source of five frames
    // adds the paths for 0 to 4.
    const auto addFrame = [&](std::uint32_t index) {
        files.push_back(folder / settings.names.nameFor(index, source));
    };
    if (facts->chosen)
        std::for_each(facts->chosen->begin(), facts->chosen->end(), addFrame);
    else
        for (std::uint32_t index = 0; index < facts->frames.size(); ++index)
            addFrame(index);
    if (settings.timing) {
        files.push_back(folder / "frames.json");
        files.push_back(folder / "frames.ffconcat");
    }
    return files;
}

} // namespace

py::list plannedFiles(const std::vector<std::filesystem::path>& sources, std::vector<std::string> options) {
    const cli::SplitOptions settings = commandOptions(withFiles(std::move(options), sources));
    // One object hands out the folders for the whole list, and it is asked for every source in
    // order, even one whose files are not planned.
    imaging::SplitRunFolders folders(settings.outputFolder);
    std::vector<std::vector<std::filesystem::path>> planned;
    {
        // Until this scope ends no Python object may be touched, which is why the paths are
        // gathered in C++ vectors first.
        const py::gil_scoped_release released;
        for (const std::filesystem::path& source : settings.files) {
            const std::filesystem::path folder = folders.folderFor(source);
            const bool knownBeforehand =
                !settings.unique && !settings.sheet && !imaging::isStandardInput(source);
            // An unplanned source still gets an empty entry, so the result stays in step with the
            // sources.
            planned.push_back(knownBeforehand ? filesOf(settings, source, folder)
                                              : std::vector<std::filesystem::path>{});
        }
    }
    py::list told;
    for (const std::vector<std::filesystem::path>& files : planned) {
        py::list paths;
        for (const std::filesystem::path& file : files)
            paths.append(py::str(file.string()));
        told.append(paths);
    }
    return told;
}

py::list split(const std::vector<std::filesystem::path>& sources, std::vector<std::string> options,
               const py::object& progress) {
    const cli::SplitOptions settings = commandOptions(withFiles(std::move(options), sources));
    // Every failure is in the outcomes too, which the results are made of.
    imaging::BatchSplitter splitter(settings, [](const imaging::SplitFailure&) {});
    ProgressRelay relay(progress, splitter);
    {
        const py::gil_scoped_release released;
        // Passed by reference, since raiseStop below must see the exception stored in this very
        // relay and not in a copy.
        static_cast<void>(splitter.run(settings.files, std::ref(relay)));
    }
    // Needs the GIL, so it follows the released scope, and it comes before the results because a
    // stopped split raises instead of returning them.
    relay.raiseStop();
    py::list results;
    for (const imaging::FileOutcome& outcome : splitter.outcomes())
        results.append(resultOf(outcome));
    return results;
}

} // namespace framesmith::python
