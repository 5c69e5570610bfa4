#include "Animation.h"

#include "FileInfo.h"
#include "FrameTiming.h"
#include "Messages.h"
#include "OutOfMemory.h"
#include "PythonErrors.h"
#include "SplitFailure.h"
#include "UsableCpus.h"
#include "WorkerPool.h"

#include <algorithm>
#include <map>
#include <new>
#include <variant>

namespace framesmith::python {

namespace py = pybind11;

namespace {

// Enough for the signatures, an ISOBMFF 'ftyp' box and a PNG's chunks up to its image data.
constexpr std::size_t headBytes = 64 * 1024;

// A video's decoder takes frame threads where it may hold a gibibyte, since each thread keeps pictures and
// tables of its own: up to sixteen, more than the command's split gives one file, since here no encoders
// share the CPUs. All frames of a 1080p clip took 0.47 s with four on 15 CPUs and 0.29 s with eight; once
// frames were handed over uncopied, 0.25 s with eight and 0.22 s with fifteen.
unsigned decoderThreadsFor(unsigned threads, const imaging::DecodeLimits& limits) {
    constexpr unsigned mostDecoderThreads = 16;
    constexpr std::uint64_t leastBytesForThreads = std::uint64_t(1) << 30;
    return limits.maxDecoderBytes < leastBytesForThreads ? 1 : std::min(threads, mostDecoderThreads);
}

imaging::DecodeLimits limitsFor(std::uint64_t budgetBytes, unsigned threads) {
    imaging::DecodeLimits limits = imaging::DecodeLimits::forBudget(budgetBytes);
    limits.pool = framePool(threads);
    limits.decoderThreads = decoderThreadsFor(threads, limits);
    return limits;
}

// The facts as --info --json gives them, or the failure it reports.
std::variant<std::string, imaging::Failure> toldJson(const imaging::ToldFile& told) {
    if (const auto* failed = std::get_if<imaging::SourceFailed>(&told))
        return failed->failure;
    return imaging::timingJson({std::get<imaging::FileFacts>(told)});
}

py::dict firstFile(const std::string& json) {
    return py::module_::import("json").attr("loads")(json)["files"][py::int_(0)];
}

FrameFacts frameFacts(const py::handle& entry) {
    FrameFacts facts;
    facts.index = entry["index"].cast<std::uint32_t>();
    facts.left = entry["left"].cast<int>();
    facts.top = entry["top"].cast<int>();
    facts.width = entry["width"].cast<int>();
    facts.height = entry["height"].cast<int>();
    facts.delayNumerator = entry["delay"]["numerator"].cast<std::uint32_t>();
    facts.delayDenominator = entry["delay"]["denominator"].cast<std::uint32_t>();
    facts.delaySeconds = entry["delay_seconds"].cast<double>();
    facts.playedDelaySeconds = entry["played_delay_seconds"].cast<double>();
    facts.playedStartSeconds = entry["played_start_seconds"].cast<double>();
    facts.disposal = entry["disposal"].cast<std::string>();
    facts.blend = entry["blend"].cast<std::string>();
    return facts;
}

std::uint32_t checkedIndex(std::int64_t index, std::uint32_t count) {
    const std::int64_t counted = index < 0 ? index + std::int64_t(count) : index;
    if (counted < 0 || counted >= std::int64_t(count))
        throw py::index_error("frame " + std::to_string(index) + " of " + std::to_string(count) + " frames");
    return std::uint32_t(counted);
}

} // namespace

namespace {

// The pools by thread count, never destroyed: their threads may still be waiting for work when the
// interpreter ends.
struct FramePools {
    std::mutex mutex;
    std::map<unsigned, imaging::WorkerPool*> byThreads;
};

FramePools& framePools() {
    static FramePools* pools = new FramePools;
    return *pools;
}

} // namespace

imaging::WorkerPool* framePool(unsigned threads) {
    if (threads <= 1)
        return nullptr;
    FramePools& pools = framePools();
    const std::lock_guard<std::mutex> lock(pools.mutex);
    imaging::WorkerPool*& pool = pools.byThreads[threads];
    if (!pool)
        pool = new imaging::WorkerPool(threads);
    return pool;
}

void forgetFramePoolsInForkedChild() {
    // The child has none of the pools' threads, and a lock a thread held at the fork stays held: the child
    // starts pools of its own, leaving the parent's copies untouched.
    new (&framePools()) FramePools;
}

FrameIterator::FrameIterator(imaging::FrameStream stream, FrameLayout layout, imaging::WorkerPool* pool)
    : stream_(std::move(stream)), layout_(layout), pool_(pool) {}

// A whole picture's canvas becomes the array, and the decoder draws the next one on the memory of a frame
// whose array is gone: a 1080p video read a tenth faster than with each frame copied out (fresh memory for
// every frame was nearly four times slower).
py::array_t<std::uint8_t> FrameIterator::next() {
    const bool takesCanvas = !layout_.rgb && stream_.decodesFromKeyframes();
    py::array_t<std::uint8_t> array;
    if (!takesCanvas)
        array = newFrameArray(1, true, stream_.width(), stream_.height(), layout_);
    imaging::Canvas taken;
    bool composed = false;
    {
        const py::gil_scoped_release released;
        const std::lock_guard<std::mutex> lock(mutex_);
        const imaging::Canvas* canvas = nextIndex_ < stream_.frameCount() ? stream_.next() : nullptr;
        if (canvas) {
            if (!takesCanvas) {
                writeFrame(*canvas, layout_, array.mutable_data(), pool_);
            } else {
                taken = spares_->take();
                if (!stream_.exchangeCanvas(taken))
                    taken = *canvas;
            }
            composed = true;
            ++nextIndex_;
        }
    }
    if (!composed)
        throw py::stop_iteration();
    return takesCanvas ? frameArrayOf(std::move(taken), spares_) : array;
}

Animation::Animation(AnimationSource source, std::uint64_t budgetBytes, unsigned threads, FrameLayout layout)
    : source_(std::move(source)), limits_(limitsFor(budgetBytes, threads)), budgetBytes_(budgetBytes),
      layout_(layout) {
    std::optional<imaging::Result<imaging::FrameStream>> stream;
    std::variant<std::string, imaging::Failure> json;
    std::vector<std::uint8_t> head;
    {
        const py::gil_scoped_release released;
        stream = source_.openStream(limits_);
        json = toldJson(imaging::tellFile(source_.shownPath(), *stream, {}, {}));
        head = source_.head(headBytes);
    }
    if (const auto* failure = std::get_if<imaging::Failure>(&json))
        raiseFailure(source_.shownPath(), *failure);
    info_ = firstFile(std::get<std::string>(json));
    readFacts(stream->value());
    format_ = formatName(head, stream->value().streamFacts().has_value());
    unread_ = std::move(stream->value());
}

void Animation::readFacts(const imaging::FrameStream& stream) {
    width_ = stream.width();
    height_ = stream.height();
    frameCount_ = stream.frameCount();
    warnings_ = stream.warnings();
    for (const py::handle entry : info_["frames"])
        frames_.push_back(frameFacts(entry));
    const py::object stored = info_["loop"]["stored"];
    loop_.stored =
        stored.is_none() ? std::nullopt : std::optional<std::uint32_t>(stored.cast<std::uint32_t>());
    loop_.plays = info_["loop"]["plays"].cast<std::uint32_t>();
    const py::object damage = info_["damage"];
    damage_ = damage.is_none() ? std::nullopt : std::optional<std::string>(damage.cast<std::string>());
}

void Animation::checkOpen() const {
    if (closed_)
        throw py::value_error("the animation is closed");
}

void Animation::close() {
    const py::gil_scoped_release released;
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    unread_.reset();
    random_.reset();
}

// Called with the GIL released.
imaging::Result<imaging::FrameStream> Animation::takeStream() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (unread_) {
            imaging::FrameStream stream = std::move(*unread_);
            unread_.reset();
            return stream;
        }
    }
    return source_.openStream(limits_);
}

std::unique_ptr<FrameIterator> Animation::iterate(const FrameLayout& layout) {
    checkOpen();
    std::optional<imaging::Result<imaging::FrameStream>> stream;
    {
        const py::gil_scoped_release released;
        stream = takeStream();
    }
    if (!*stream)
        raiseFailure(source_.shownPath(), stream->failure());
    return std::make_unique<FrameIterator>(std::move(stream->value()), layout, limits_.pool);
}

py::array_t<std::uint8_t> Animation::frame(std::int64_t index, const FrameLayout& layout) {
    checkOpen();
    const std::vector<std::uint32_t> indices{checkedIndex(index, frameCount_)};
    py::array_t<std::uint8_t> array = newFrameArray(1, true, width_, height_, layout);
    std::optional<imaging::Failure> failure;
    std::uint8_t* out = array.mutable_data();
    {
        const py::gil_scoped_release released;
        failure = composeAtRandom(indices, layout, out);
    }
    if (failure)
        raiseFailure(source_.shownPath(), *failure);
    return array;
}

py::array_t<std::uint8_t> Animation::read(const std::vector<std::uint32_t>& indices,
                                          const FrameLayout& layout, Access access) {
    checkOpen();
    const std::uint64_t frameBytes = std::uint64_t(width_) * std::uint64_t(height_) * layout.channels();
    const std::uint64_t neededBytes = frameBytes * indices.size();
    if (neededBytes > budgetBytes_)
        raiseNamed("NotEnoughMemory",
                   cli::failureLine(imaging::OverBudget{source_.shownPath(), neededBytes, budgetBytes_}));
    py::array_t<std::uint8_t> array = newFrameArray(indices.size(), false, width_, height_, layout);
    std::uint8_t* out = array.mutable_data();
    const bool inOrder = access == Access::StreamWhereInOrder &&
                         std::is_sorted(indices.begin(), indices.end()) &&
                         std::adjacent_find(indices.begin(), indices.end()) == indices.end();
    std::optional<imaging::Failure> failure;
    {
        const py::gil_scoped_release released;
        failure = inOrder ? composeInOrder(indices, layout, out) : composeAtRandom(indices, layout, out);
    }
    if (failure)
        raiseFailure(source_.shownPath(), *failure);
    return array;
}

// Each frame composed once from a stream of its own, leaving out the frames before a wanted one where the
// frames are whole pictures. Called with the GIL released.
std::optional<imaging::Failure> Animation::composeInOrder(const std::vector<std::uint32_t>& indices,
                                                          const FrameLayout& layout, std::uint8_t* out) {
    imaging::Result<imaging::FrameStream> stream = takeStream();
    if (!stream)
        return stream.failure();
    const std::size_t frameBytes =
        std::size_t(width_) * std::size_t(height_) * std::size_t(layout.channels());
    std::uint32_t nextIndex = 0;
    for (const std::uint32_t wanted : indices) {
        if (wanted > nextIndex && stream->skipTo(wanted))
            nextIndex = wanted;
        const imaging::Canvas* canvas = nullptr;
        for (; nextIndex <= wanted; ++nextIndex) {
            imaging::Result<const imaging::Canvas*> composed = imaging::outOfMemoryAsFailure(
                [&]() -> imaging::Result<const imaging::Canvas*> { return stream->next(); });
            if (!composed)
                return composed.failure();
            canvas = composed.value();
            // The index counts only the frames that arrived, so a stream ends early only where composing
            // failed partway.
            if (!canvas)
                return imaging::Failure{imaging::ImagingError::NotDecodable, {}};
        }
        writeFrame(*canvas, layout, out, limits_.pool);
        out += frameBytes;
    }
    return std::nullopt;
}

// From the nearest checkpoint, the source opened for random access on first use. Called with the GIL
// released.
std::optional<imaging::Failure> Animation::composeAtRandom(const std::vector<std::uint32_t>& indices,
                                                           const FrameLayout& layout, std::uint8_t* out) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!random_) {
        imaging::Result<std::unique_ptr<imaging::AnimationDecoder>> decoder = source_.openDecoder(limits_);
        if (!decoder)
            return decoder.failure();
        random_ = std::make_unique<imaging::RandomAccessFrames>(std::move(decoder.value()), limits_);
    }
    const std::size_t frameBytes =
        std::size_t(width_) * std::size_t(height_) * std::size_t(layout.channels());
    // A walk forward keeps only the frame it ends on among the recent ones: nothing comes back to the others.
    const bool forward = std::is_sorted(indices.begin(), indices.end());
    for (const std::uint32_t index : indices) {
        imaging::Result<const imaging::Canvas*> canvas = imaging::outOfMemoryAsFailure(
            [&] { return forward ? random_->frameOnForwardWalk(index) : random_->frame(index); });
        if (!canvas)
            return canvas.failure();
        writeFrame(*canvas.value(), layout, out, limits_.pool);
        out += frameBytes;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> Animation::indicesOf(const py::object& frames) const {
    std::vector<std::uint32_t> indices;
    if (frames.is_none()) {
        for (std::uint32_t index = 0; index < frameCount_; ++index)
            indices.push_back(index);
        return indices;
    }
    if (py::isinstance<py::str>(frames)) {
        const std::string text = frames.cast<std::string>();
        const std::optional<imaging::FrameSelection> selection = imaging::FrameSelection::parse(text);
        if (!selection)
            throw py::value_error("--frames needs indices from 0 such as 0-9,20,30-, not '" + text + "'");
        if (const std::optional<std::string> mismatch = selection->mismatch(frameCount_))
            raiseNamed("FrameOutOfRange",
                       cli::failureLine(imaging::SelectionMismatch{source_.shownPath(), *mismatch}));
        for (std::uint32_t index = 0; index < frameCount_; ++index)
            if (selection->contains(index))
                indices.push_back(index);
        return indices;
    }
    for (const py::handle index : frames)
        indices.push_back(checkedIndex(index.cast<std::int64_t>(), frameCount_));
    return indices;
}

py::dict describeSource(const AnimationSource& source, std::uint64_t budgetBytes) {
    std::variant<std::string, imaging::Failure> json;
    {
        const py::gil_scoped_release released;
        // A GIF's codes are followed by every worker, as open() has them followed.
        const imaging::Result<imaging::FrameStream> stream =
            source.openStream(limitsFor(budgetBytes, imaging::usableCpuCount()));
        json = toldJson(imaging::tellFile(source.shownPath(), stream, {}, {}));
    }
    if (const auto* failure = std::get_if<imaging::Failure>(&json))
        raiseFailure(source.shownPath(), *failure);
    return firstFile(std::get<std::string>(json));
}

} // namespace framesmith::python
