// framesmith's engine for Python: frames as NumPy arrays, --info's facts as dicts, and framesmith-split's
// pipeline. The package's pure-Python half (framesmith/__init__.py) takes the sources and options apart.

#include "Animation.h"
#include "AnimationSource.h"
#include "CommandOptions.h"
#include "FrameArrays.h"
#include "Split.h"
#include "UnitConst.h"
#include "UsableCpus.h"

#include <QImageReader>

#include <pthread.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

namespace py = pybind11;
using namespace framesmith;
using python::Animation;
using python::FrameLayout;

namespace {

// The number is checked while still signed, so -1 is refused instead of turning into a huge
// unsigned count. The limits apply to a number the caller gives; the CPU count used for None is
// returned as it is.
unsigned threadsFor(const py::object& threads) {
    if (threads.is_none())
        return imaging::usableCpuCount();
    const int count = threads.cast<int>();
    if (count < 1 || count > 256)
        throw py::value_error("threads needs a whole number from 1 to 256");
    return unsigned(count);
}

std::unique_ptr<Animation> openFile(const std::filesystem::path& path, const py::object& memory,
                                    const py::object& threads, const py::object& mode,
                                    const py::object& background) {
    // The arguments are worked out before the Animation is built, so a bad memory size, thread
    // count or mode raises before the source is opened. The default FrameLayout as fallback makes
    // None mean RGBA for the mode and white for the background.
    return std::make_unique<Animation>(python::AnimationSource::file(path), python::memoryBudget(memory),
                                       threadsFor(threads), FrameLayout::of(mode, background, FrameLayout{}));
}

// Copies the buffer, so Python may change or free its object afterwards without touching the
// animation. The view keeps the memory exported until the copy is made. Its size counts elements,
// not bytes, hence the product: 1000 two-byte elements make 2000 bytes.
std::vector<std::uint8_t> contentOf(const py::buffer& buffer) {
    const py::buffer_info view = buffer.request();
    const auto* bytes = static_cast<const std::uint8_t*>(view.ptr);
    return {bytes, bytes + view.size * view.itemsize};
}

std::unique_ptr<Animation> openContent(const py::buffer& buffer, const std::string& name,
                                       const py::object& memory, const py::object& threads,
                                       const py::object& mode, const py::object& background) {
    return std::make_unique<Animation>(python::AnimationSource::content(contentOf(buffer), name),
                                       python::memoryBudget(memory), threadsFor(threads),
                                       FrameLayout::of(mode, background, FrameLayout{}));
}

// Serves both anim[key] and get(). A slice becomes a list of indices and one stacked array; any
// other key must convert to an integer, which stays signed so that a negative index reaches
// frame() as given.
py::object frameOrFrames(Animation& animation, const py::object& key, const py::object& mode,
                         const py::object& background) {
    const FrameLayout layout = FrameLayout::of(mode, background, animation.layout());
    if (py::isinstance<py::slice>(key)) {
        std::size_t start = 0, stop = 0, step = 0, length = 0;
        // compute() fits the slice to the frame count by Python's own rules. When it fails, as for
        // a step of 0, the Python error is already set and error_already_set carries it on.
        if (!key.cast<py::slice>().compute(animation.frameCount(), &start, &stop, &step, &length))
            throw py::error_already_set();
        std::vector<std::uint32_t> indices;
        // A negative step arrives as a wrapped unsigned value, and the sum wraps back to the right
        // index. For anim[5:0:-2] start is 5, length is 3 and step is 2 below zero modulo the word
        // size, which gives 5, 3, 1. An empty slice leaves indices empty.
        for (std::size_t k = 0; k < length; ++k)
            indices.push_back(std::uint32_t(start + k * step));
        // Random is asked for even though a slice often ascends: read()'s default would then
        // compose from a stream of its own, for anim[900:902] from the first frame on in a GIF,
        // where random access can start from a checkpoint.
        return animation.read(indices, layout, Animation::Access::Random);
    }
    return animation.frame(key.cast<std::int64_t>(), layout);
}

// Binds the two plain fact types with read-only fields and no constructor, so Python can look at
// them but neither make nor change them.
void bindFacts(py::module_& module) {
    py::class_<python::FrameFacts>(module, "FrameFacts", "One frame as the file's index describes it.")
        .def_readonly("index", &python::FrameFacts::index)
        .def_readonly("left", &python::FrameFacts::left)
        .def_readonly("top", &python::FrameFacts::top)
        .def_readonly("width", &python::FrameFacts::width)
        .def_readonly("height", &python::FrameFacts::height)
        .def_readonly("delay_numerator", &python::FrameFacts::delayNumerator)
        .def_readonly("delay_denominator", &python::FrameFacts::delayDenominator)
        .def_readonly("delay_seconds", &python::FrameFacts::delaySeconds, "The delay as stored.")
        .def_readonly("played_delay_seconds", &python::FrameFacts::playedDelaySeconds,
                      "The delay browsers play: 10 ms or less plays as 100 ms (a video's: as stored).")
        .def_readonly("played_start_seconds", &python::FrameFacts::playedStartSeconds)
        .def_readonly("disposal", &python::FrameFacts::disposal,
                      "\"keep\", \"clear\" or \"restore_previous\".")
        .def_readonly("blend", &python::FrameFacts::blend, "\"over\" or \"source\".")
        .def("__repr__", [](const python::FrameFacts& facts) {
            // The geometry reads as width x height + left + top, such as 200x100+10+20. The delay
            // goes through Python's own float repr, which shows 0.1 where std::to_string would
            // give 0.100000.
            return "FrameFacts(index=" + std::to_string(facts.index) + ", " + std::to_string(facts.width) +
                   "x" + std::to_string(facts.height) + "+" + std::to_string(facts.left) + "+" +
                   std::to_string(facts.top) +
                   ", delay_seconds=" + py::repr(py::float_(facts.delaySeconds)).cast<std::string>() +
                   ", disposal=" + facts.disposal + ", blend=" + facts.blend + ")";
        });
    py::class_<python::LoopCount>(module, "LoopCount", "How often the animation plays.")
        .def_readonly("stored", &python::LoopCount::stored, "The file's own loop field; None without one.")
        .def_readonly("plays", &python::LoopCount::plays, "Times browsers play it through; 0 for forever.")
        .def("__repr__", [](const python::LoopCount& loop) {
            // A stored count of 0 prints as 0 and a missing one as None, so the two stay apart.
            return "LoopCount(stored=" + (loop.stored ? std::to_string(*loop.stored) : std::string("None")) +
                   ", plays=" + std::to_string(loop.plays) + ")";
        });
}

// These texts become Python docstrings, so they describe behaviour to callers and have to change
// along with it.
const char animationDoc[] = R"(An opened animation: its facts from the index, its frames on request.

Iterate for every frame in order, each a new (height, width, 4) uint8 RGBA array composed once; index it
(anim[k], anim[a:b:c]) for random access from the nearest checkpoint; read() for one stacked array. A context
manager: close() on exit.)";

const char readDoc[] = R"(Frames as one (n, height, width, 4) array, or (n, height, width, 3) in mode "RGB".

frames: None for all, a --frames list such as "0-9,20,30-", or indices (a list, a range). Raises NotEnoughMemory
(a MemoryError) when the array would pass the memory budget, FrameOutOfRange for a frame past the last.)";

// No constructor is bound for either class: an Animation comes from open_file or open_content, an
// iterator from __iter__ or iter(). The methods are entered with the GIL held and no call guard
// releases it here. The classes do that themselves before they take their mutex, because making
// the NumPy arrays needs the GIL.
void bindAnimation(py::module_& module) {
    py::class_<python::FrameIterator>(
        module, "FrameIterator",
        "The frames of an animation in order, each composed once, from a stream of "
        "its own.")
        .def("__iter__", [](python::FrameIterator& frames) -> python::FrameIterator& { return frames; })
        .def("__next__", &python::FrameIterator::next);
    // The vectors behind frames and warnings are converted to a new Python list at each access, so
    // changing that list leaves the animation as it was; a loop should fetch it once. __exit__
    // returns None, so an exception raised inside a with block carries on after close().
    py::class_<Animation>(module, "Animation", animationDoc)
        .def_property_readonly("width", &Animation::width, "The canvas's width in pixels, as shown.")
        .def_property_readonly("height", &Animation::height, "The canvas's height in pixels, as shown.")
        .def_property_readonly("format", &Animation::format, "gif, webp, apng, avif, video or still.")
        .def_property_readonly("loop", &Animation::loop,
                               "How often it plays, as stored and as browsers play it.")
        .def_property_readonly(
            "damage", &Animation::damage,
            "None, or where the file broke off (\"data ends in frame 4\"); the frames before "
            "it are there.")
        .def_property_readonly(
            "warnings", &Animation::warnings,
            "What the file says that disagrees with what it holds, though every frame was read.")
        .def_property_readonly("frames", &Animation::frames,
                               "Each frame's facts (FrameFacts), from the index.")
        .def_property_readonly("info", &Animation::info,
                               "The entry framesmith-split --info --json prints for it.")
        .def_property_readonly(
            "mode", [](const Animation& animation) { return animation.layout().rgb ? "RGB" : "RGBA"; },
            "The frames' mode unless a call asks for another: \"RGBA\" or \"RGB\".")
        .def("__len__", &Animation::frameCount)
        .def("__iter__", [](Animation& animation) { return animation.iterate(animation.layout()); })
        .def(
            "iter",
            [](Animation& animation, const py::object& mode, const py::object& background) {
                // Mode and background fall back separately. On an animation opened as RGBA, a
                // background given without a mode changes nothing, since only RGB frames are
                // composited over it.
                return animation.iterate(FrameLayout::of(mode, background, animation.layout()));
            },
            py::arg("mode") = py::none(), py::arg("background") = py::none(),
            "The frames in order; mode \"RGB\" composites each over background (None: as opened).")
        .def("__getitem__",
             [](Animation& animation, const py::object& key) {
                 // Passing None for both means the layout chosen at opening; get() is the same
                 // call with the two open to the caller.
                 return frameOrFrames(animation, key, py::none(), py::none());
             })
        .def("get", &frameOrFrames, py::arg("key"), py::arg("mode") = py::none(),
             py::arg("background") = py::none(),
             "anim[key] (a frame, or a slice of them stacked), in mode \"RGBA\" or \"RGB\" over background "
             "(None: as opened).")
        .def(
            "read",
            [](Animation& animation, const py::object& frames, const py::object& mode,
               const py::object& background) {
                // Frames and layout are both worked out before read() starts, so a bad value
                // raises before anything is composed. Access keeps its default here, so indices in
                // increasing order can come from a stream, unlike those of a slice.
                return animation.read(animation.indicesOf(frames),
                                      FrameLayout::of(mode, background, animation.layout()));
            },
            py::arg("frames") = py::none(), py::arg("mode") = py::none(), py::arg("background") = py::none(),
            readDoc)
        .def("close", &Animation::close, "Lets the file and the kept canvases go: the animation is closed.")
        .def(
            "__enter__", [](Animation& animation) -> Animation& { return animation; },
            py::return_value_policy::reference)
        .def("__exit__", [](Animation& animation, const py::args&) { animation.close(); });
}

} // namespace

// Runs at import. Only a child handler is registered for fork, the prepare and parent ones being
// null: threads do not survive into a forked child, so pools inherited there would have no running
// workers.
PYBIND11_MODULE(_framesmith, module) {
    // Qt's image plugins, which read still images, are loaded here on the importing thread: loaded first by a
    // short-lived worker, their objects would outlive the thread.
    static_cast<void>(QImageReader::supportedImageFormats());
    ::pthread_atfork(nullptr, nullptr, &python::forgetFramePoolsInForkedChild);
    module.attr("__version__") = UnitConst::kVersion;
    module.def("usable_cpus", &imaging::usableCpuCount);
    // The fact types are bound before Animation because pybind11 writes each signature when a
    // method is defined, and a type not yet bound would appear in it under its C++ name.
    bindFacts(module);
    bindAnimation(module);
    // No argument has a default at this level, so the caller passes each one, with None standing
    // for the default memory, threads, mode or background.
    module.def("open_file", &openFile, py::arg("path"), py::arg("memory"), py::arg("threads"),
               py::arg("mode"), py::arg("background"));
    module.def("open_content", &openContent, py::arg("content"), py::arg("name"), py::arg("memory"),
               py::arg("threads"), py::arg("mode"), py::arg("background"));
    // Goes straight to describeSource without making an Animation here, which is why it takes
    // neither threads nor a layout.
    module.def(
        "info_file",
        [](const std::filesystem::path& path, const py::object& memory) {
            return python::describeSource(python::AnimationSource::file(path), python::memoryBudget(memory));
        },
        py::arg("path"), py::arg("memory"));
    // Copies the content just as open_content does; the name stands in for the path.
    module.def(
        "info_content",
        [](const py::buffer& buffer, const std::string& name, const py::object& memory) {
            return python::describeSource(python::AnimationSource::content(contentOf(buffer), name),
                                          python::memoryBudget(memory));
        },
        py::arg("content"), py::arg("name"), py::arg("memory"));
    // Both are bound directly, without a wrapper. planned_files takes the same sources and options
    // as split but no progress, which split requires even when it is None.
    module.def("split", &python::split, py::arg("sources"), py::arg("options"), py::arg("progress"));
    module.def("planned_files", &python::plannedFiles, py::arg("sources"), py::arg("options"));
}
