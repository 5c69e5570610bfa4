/*
 * Walks one image file's frames in order by forwarding each call to the decoder it owns, which
 * alone keeps the position. Both ways of opening go through from(), which passes a failed opening
 * on as the result's failure. Moving from a stream leaves its decoder null, so size, count and
 * next() then answer as for a stream with no frames.
 */
#include "FrameStream.h"

#include "AnimationDecoder.h"

#include <algorithm>

namespace framesmith::imaging {

Result<FrameStream> FrameStream::open(const std::filesystem::path& path, const DecodeLimits& limits) {
    return from(openAnimation(path, limits));
}

Result<FrameStream> FrameStream::openBytes(std::vector<std::uint8_t> bytes, const DecodeLimits& limits) {
    return from(openAnimation(std::move(bytes), limits));
}

Result<FrameStream> FrameStream::from(Result<std::unique_ptr<AnimationDecoder>> decoder) {
    if (!decoder)
        return decoder.failure();
    return FrameStream(std::move(decoder.value()));
}

FrameStream::FrameStream(std::unique_ptr<AnimationDecoder> decoder) : decoder_(std::move(decoder)) {}
// Defaulted here because destroying or replacing the decoder needs its complete type, which the
// header only forward-declares.
FrameStream::FrameStream(FrameStream&&) noexcept = default;
FrameStream& FrameStream::operator=(FrameStream&&) noexcept = default;
FrameStream::~FrameStream() = default;

int FrameStream::width() const {
    return decoder_ ? decoder_->width() : 0;
}
int FrameStream::height() const {
    return decoder_ ? decoder_->height() : 0;
}
std::uint32_t FrameStream::frameCount() const {
    return decoder_ ? decoder_->frameCount() : 0;
}

FrameInfo FrameStream::frameInfo(std::uint32_t index) const {
    return decoder_->frameInfo(index);
}
LoopInfo FrameStream::loop() const {
    return decoder_ ? decoder_->loop() : LoopInfo{};
}
std::optional<Damage> FrameStream::damage() const {
    return decoder_ ? decoder_->damage() : std::nullopt;
}

std::vector<std::string> FrameStream::warnings() const {
    return decoder_ ? decoder_->warnings() : std::vector<std::string>{};
}

std::optional<StreamFacts> FrameStream::streamFacts() const {
    return decoder_ ? decoder_->streamFacts() : std::nullopt;
}

bool FrameStream::decodesFromKeyframes() const {
    return decoder_ && decoder_->decodesFromKeyframes();
}

std::uint64_t FrameStream::decoderBytes(const DecodeLimits& limits) const {
    if (!decodesFromKeyframes())
        return 0;
    // A decoder that gives no figure counts as the whole limit, and a larger figure is cut to it:
    // with a limit of 100, none gives 100, 300 gives 100 and 40 gives 40.
    return std::min(decoder_->decoderBytes().value_or(limits.maxDecoderBytes), limits.maxDecoderBytes);
}

bool FrameStream::exchangeCanvas(Canvas& spare) {
    return decoder_ && decoder_->exchangeCanvas(spare);
}

bool FrameStream::skipTo(std::uint32_t index) {
    // The keyframe test comes first because it also rules out a null decoder, which the later
    // tests dereference. With frame 5 next of 10, only 6 to 9 pass.
    if (!decodesFromKeyframes() || index <= decoder_->nextIndex() || index >= decoder_->frameCount())
        return false;
    return decoder_->resumeAt(index, decoder_->nextBase()).ok();
}

const Canvas* FrameStream::next() {
    if (!decoder_)
        return nullptr;
    // The one refusal is composing past the last frame: the end of the stream.
    Result<const Canvas*> composed = decoder_->composeNext();
    return composed ? *composed : nullptr;
}

} // namespace framesmith::imaging
