#pragma once

#include "AnimationDecoder.h"
#include "Canvas.h"
#include "DecodeLimits.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace framesmith::imaging {

// Any frame of an animation on request, holding only the file and a bounded number of canvases: checkpoints
// (the canvas before every spacing-th frame) and the frames last composed. A frame is composed forward from
// the nearest checkpoint below it, and the frames on the way back are kept, so a walk from the last frame to
// the first composes each frame about twice instead of once per step.
class RandomAccessFrames {
  public:
    RandomAccessFrames(std::unique_ptr<AnimationDecoder> decoder, const DecodeLimits& limits);

    int width() const { return decoder_->width(); }
    int height() const { return decoder_->height(); }
    std::uint32_t frameCount() const { return decoder_->frameCount(); }
    FrameInfo frameInfo(std::uint32_t index) const { return decoder_->frameInfo(index); }
    LoopInfo loop() const { return decoder_->loop(); }
    std::optional<Damage> damage() const { return decoder_->damage(); }
    std::vector<std::string> warnings() const { return decoder_->warnings(); }

    // Frame index, valid until the next call; FrameOutOfRange from frameCount() on. Throws std::bad_alloc
    // when memory runs out, after which canvases given earlier are void but later requests work again.
    Result<const Canvas*> frame(std::uint32_t index);
    // As frame(), for a walk through the frames in order that comes back to none of them but the last: only
    // that one is kept among the recent frames, so the walk copies no canvas that nobody asks for again.
    Result<const Canvas*> frameOnForwardWalk(std::uint32_t index);
    // As frame(), for a look that will not come back to the frame soon (a thumbnail): it is not kept among
    // the recent frames, and is valid only until the next call.
    Result<const Canvas*> frameInPassing(std::uint32_t index) { return compose(index, false); }

    // The decoder's check left for later (AnimationDecoder::checkPending()); finishCheck() applies it, and
    // what is kept of frames past the count it leaves goes.
    bool checkPending() const { return decoder_->checkPending(); }
    bool checkDone() const { return decoder_->checkDone(); }
    void finishCheck();
    // A decoder for another thread over what this one's open read (AnimationDecoder::twin()).
    std::unique_ptr<AnimationDecoder> twinDecoder() const { return decoder_->twin(); }

    // How far apart checkpoints lie and how many recent frames are kept, as chosen for the memory budget.
    std::uint32_t checkpointSpacing() const { return checkpointSpacing_; }
    std::size_t recentCapacity() const { return recent_.size(); }
    // What random access costs so far: frames composed, and bytes of canvases held beyond the decoder's own.
    std::uint64_t framesComposed() const { return framesComposed_; }
    std::size_t heldCanvasBytes() const;

  private:
    struct RecentFrame {
        std::uint32_t index = 0;
        bool filled = false;
        Canvas canvas;
    };

    void planMemory(const DecodeLimits& limits);
    const Canvas* findRecent(std::uint32_t index) const;
    Result<bool> moveDecoderTo(std::uint32_t index);
    Result<const Canvas*> composeAndKeep(bool keep);
    Result<const Canvas*> compose(std::uint32_t index, bool keep);

    std::unique_ptr<AnimationDecoder> decoder_;
    std::uint32_t checkpointSpacing_ = 1;
    std::map<std::uint32_t, Canvas> checkpoints_; // by frame index, multiples of the spacing
    std::vector<RecentFrame> recent_;             // a ring, written at recentNext_
    std::size_t recentNext_ = 0;
    std::uint64_t framesComposed_ = 0;
    bool decoderIntact_ = true; // false after composing failed partway
};

} // namespace framesmith::imaging
