#include "FileSplit.h"

#include "AtomicFile.h"
#include "MemoryBudget.h"
#include "PngWriter.h"
#include "SourceStream.h"
#include "SplitLayout.h"

#include <algorithm>
#include <utility>

namespace framesmith::imaging {

namespace {

bool samePixels(const Canvas& a, const Canvas& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

// A file of giant canvases has one frame in flight at a time: with the canvas composed on and the one
// dispose-previous restores (or the last frame --unique compares with), three canvases beside the encoder's
// working copy, so that 8000 x 8000 frames split within 1 GiB at any number of workers; two frames in flight
// and two encoders' working copies took more. Smaller canvases are bounded by the queue and the budget alone,
// so that every worker can encode frames of one file.
std::size_t framesInFlightAtMost(const FrameStream& stream) {
    constexpr std::uint64_t giantCanvasBytes = std::uint64_t(64) << 20;
    const std::uint64_t canvasBytes = std::uint64_t(stream.width()) * std::uint64_t(stream.height()) * 4;
    return canvasBytes >= giantCanvasBytes ? 1 : SIZE_MAX;
}

std::optional<Result<SheetPlan>> sheetPlanFor(const SplitSettings& settings, const FrameStream& stream,
                                              std::size_t frameCount) {
    if (!settings.sheet)
        return std::nullopt;
    return planSheet(stream.width(), stream.height(), std::uint32_t(frameCount), *settings.sheet);
}

bool isChosen(const std::vector<std::uint32_t>& chosen, std::uint32_t index) {
    return std::binary_search(chosen.begin(), chosen.end(), index);
}

// The next frame to compose from index on: where frames are whole pictures, the next one chosen.
std::uint32_t nextToCompose(FrameStream& stream, const std::vector<std::uint32_t>& chosen,
                            std::uint32_t index) {
    const auto next = std::lower_bound(chosen.begin(), chosen.end(), index);
    if (next == chosen.end() || *next == index || !stream.skipTo(*next))
        return index;
    return *next;
}

// Frames written last frame first, or straight into a chosen folder, need no folder made before they are.
bool makesFolderOnOpen(const SplitSettings& settings) {
    return settings.layout == FolderLayout::FolderPerFile && settings.order == WriteOrder::FirstFrameFirst;
}

} // namespace

OpenedFileSplit FileSplit::open(const std::filesystem::path& source, const std::filesystem::path& folder,
                                const SplitSettings& settings, const DecodeLimits& limits,
                                std::uint64_t fileBytes, std::uint64_t budgetBytes,
                                const SourceFiles& sources) {
    SourceStream opened = openSource(source, limits);
    Result<FrameStream>& stream = opened.stream;
    if (!stream)
        return {SourceFailed{source, stream.failure()}, opened.standardInputBytes};
    FileSplit split;
    split.source_ = source;
    split.folder_ = folder;
    split.settings_ = &settings;
    split.pool_ = limits.pool;
    std::optional<FileFacts> facts;
    const bool selectable = stream->frameCount() > 0 && !settings.frames.mismatch(stream->frameCount());
    if (selectable) {
        facts = FileFacts::of(source, *stream);
        split.chosen_ = facts->choose(settings.frames, settings.times);
    }
    const std::optional<Result<SheetPlan>> plan = selectable && !split.chosen_.empty()
                                                      ? sheetPlanFor(settings, *stream, split.chosen_.size())
                                                      : std::nullopt;
    std::optional<SplitFailure> problem = split.checkOpened(
        *stream, facts, plan, settings, limits, fileBytes + opened.standardInputBytes, budgetBytes);
    if (!problem && makesFolderOnOpen(settings))
        if (const Status made = createSplitFolder(folder); !made)
            problem = WriteFailed{folder, made};
    if (problem)
        return {std::move(*problem), opened.standardInputBytes};
    split.framesNeeded_ = split.chosen_.back() + 1;
    // A file breaks off in its last frame: frames asked for that end before it are whole.
    if (split.framesNeeded_ == stream->frameCount())
        split.damage_ = stream->damage();
    split.warnings_ = stream->warnings();
    if (settings.timing) {
        split.timing_ = std::move(facts);
        split.timing_->chosenBy = settings.times;
    }
    if (plan)
        split.sheet_.emplace(folder, *settings.sheet, plan->value(), sources);
    split.stream_ = std::move(stream.value());
    return {std::move(split), opened.standardInputBytes};
}

// Why an opened file cannot be split, with what it needs of the budget set on it: none when it can.
std::optional<SplitFailure> FileSplit::checkOpened(const FrameStream& stream,
                                                   const std::optional<FileFacts>& facts,
                                                   const std::optional<Result<SheetPlan>>& plan,
                                                   const SplitSettings& settings, const DecodeLimits& limits,
                                                   std::uint64_t fileBytes, std::uint64_t budgetBytes) {
    if (stream.frameCount() == 0)
        return SourceFailed{source_, {ImagingError::NotDecodable, {}, "no frames"}};
    if (const std::optional<std::string> mismatch = settings.frames.mismatch(stream.frameCount()))
        return SelectionMismatch{source_, *mismatch};
    if (chosen_.empty())
        return SelectionMismatch{source_, facts->noFrameChosen()};
    if (plan && !*plan)
        return SelectionMismatch{source_, plan->failure().finding};
    const std::uint64_t canvasBytes = std::uint64_t(stream.width()) * std::uint64_t(stream.height()) * 4;
    frameBytes_ = frameInFlightBytes(stream.width(), stream.height());
    mostFramesInFlight_ = framesInFlightAtMost(stream);
    neededBytes_ = composingBytes(stream.width(), stream.height(), fileBytes) + frameBytes_ +
                   (settings.unique ? canvasBytes : 0) + stream.decoderBytes(limits) +
                   (plan ? plan->value().workingBytes() : 0);
    if (neededBytes_ > budgetBytes) // even alone it would not fit, so it is not begun
        return OverBudget{source_, neededBytes_, budgetBytes};
    return std::nullopt;
}

FileSplit::Step FileSplit::composeNext(Canvas spare) {
    try {
        return composeNextFrame(spare);
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        close();
        Step step;
        step.kind = Step::Kind::OutOfMemory;
        return step;
    }
}

// The stream reuses its canvas for the next frame, so a frame to write is copied into spare, or exchanged
// with it where the stream draws whole pictures. With --unique, a frame the same as the last one written is
// not copied; with --sheet none is, the sheet packs it.
FileSplit::Step FileSplit::composeNextFrame(Canvas& spare) {
    Step step;
    if (!stream_ || framesComposed_ >= framesNeeded_)
        return step;
    step.index = nextToCompose(*stream_, chosen_, framesComposed_);
    const Canvas* composed = stream_->next();
    const bool wanted = composed && isChosen(chosen_, step.index);
    const bool repeat = wanted && lastWritten_ && samePixels(*lastWritten_, *composed);
    if (sheet_)
        step.problem = addToSheet(step.index, composed, wanted, repeat);
    if (!composed) {
        keepDamageFoundComposing();
        if (step.index == 0 && !step.problem)
            step.problem =
                SourceFailed{source_, {ImagingError::NotDecodable, {}, "frame 1 composes to nothing"}};
        close();
        step.frame = std::move(spare);
        return step;
    }
    framesComposed_ = step.index + 1;
    step.kind = !wanted  ? Step::Kind::Passed
                : repeat ? Step::Kind::Repeat
                : sheet_ ? Step::Kind::OnSheet
                         : Step::Kind::Write;
    if (wanted && !repeat) {
        step.name = settings_->names.nameFor(step.index, source_);
        if (timing_)
            timing_->written.push_back(WrittenFrame{step.name, {step.index}});
        if (settings_->unique)
            lastWritten_ = *composed;
    } else if (repeat && timing_) {
        // The frame written before it is shown for its time too.
        timing_->written.back().sourceFrames.push_back(step.index);
    }
    if (step.kind == Step::Kind::Write) {
        step.choosesCompression = !std::exchange(compressionChoiceMade_, true);
        if (!stream_->exchangeCanvas(spare))
            copyFrame(*composed, spare);
    }
    // Any other step gives the spare back, for the next frame to write.
    step.frame = std::move(spare);
    if (framesComposed_ >= framesNeeded_) {
        keepDamageFoundComposing();
        close();
    }
    return step;
}

ProbedPng FileSplit::chooseCompression(const Canvas& frame) const {
    return encodeFirstFrame(frame, framesToWrite(), pool_);
}

// Packs a wanted frame (or lengthens the one before for a repeat), and writes the sheet out after the last
// frame needed, or when the stream ends early.
std::optional<SplitFailure> FileSplit::addToSheet(std::uint32_t index, const Canvas* composed, bool wanted,
                                                  bool repeat) {
    std::optional<SheetWriteProblem> problem;
    if (composed && wanted) {
        const double played = stream_->frameInfo(index).playedDelaySeconds();
        if (repeat)
            sheet_->lengthenLast(played);
        else
            problem = sheet_->add(*composed, settings_->names.nameFor(index, source_), played);
    }
    if (!problem && (!composed || index + 1 >= framesNeeded_))
        problem = sheet_->finish();
    if (problem)
        return WriteFailed{problem->target, problem->status};
    return std::nullopt;
}

// A video can find damage only as it decodes (a picture past the budget partway): the frames it reached
// from there on are transparent, so the file was not split whole.
void FileSplit::keepDamageFoundComposing() {
    if (damage_)
        return;
    if (const std::optional<Damage> damage = stream_->damage();
        damage && damage->frameNumber <= framesComposed_)
        damage_ = damage;
}

std::optional<SplitFailure> FileSplit::writeDescription() const {
    if (!timing_)
        return std::nullopt;
    const std::string json = timingJson({*timing_});
    const std::string ffconcat = ffconcatList(*timing_);
    // A sheet's frames have no files of their own for an ffmpeg list to name.
    std::vector<std::pair<const char*, const std::string*>> files{{"frames.json", &json}};
    if (!sheet_)
        files.emplace_back("frames.ffconcat", &ffconcat);
    for (const auto& [name, text] : files) {
        const std::filesystem::path target = folder_ / name;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
        if (const Status written = writeFileAtomically(target, {bytes, text->size()}); !written)
            return WriteFailed{target, written};
    }
    return std::nullopt;
}

void FileSplit::close() {
    stream_.reset();
    lastWritten_.reset();
}

} // namespace framesmith::imaging
