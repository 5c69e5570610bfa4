#pragma once

#include "AnimationDecoder.h"
#include "BackgroundCheck.h"
#include "FileBytes.h"
#include "GifComposer.h"
#include "GifDecodingAhead.h"
#include "GifFrameDecoder.h"
#include "GifIndex.h"

#include <memory>

namespace framesmith::imaging {

// The frames of a GIF, from the file's bytes held in memory and the index of its frames.
class GifAnimation final : public AnimationDecoder {
  public:
    // Takes bytes that indexGif() indexed as index under limits; an index that left later frames unchecked
    // has them checked on a thread of their own from now on.
    GifAnimation(FileContent bytes, GifIndex index, const DecodeLimits& limits);

    int width() const override { return index_.width; }
    int height() const override { return index_.height; }
    std::uint32_t frameCount() const override { return std::uint32_t(index_.frames.size()); }
    FrameInfo frameInfo(std::uint32_t index) const override;
    LoopInfo loop() const override { return index_.loop; }
    std::optional<Damage> damage() const override { return index_.damage; }
    std::uint32_t nextIndex() const override { return nextIndex_; }
    const Canvas& nextBase() override { return composer_.nextBase(); }
    bool checkPending() const override { return check_ != nullptr; }
    bool checkDone() const override;
    void finishCheck() override;
    std::unique_ptr<AnimationDecoder> twin() const override;

  private:
    const Canvas& composeFrame() override;
    void resumeFrom(std::uint32_t index, const Canvas& base) override;

    using SharedBytes = std::shared_ptr<const FileContent>;
    using IndexCheck = BackgroundCheck<Result<GifIndex>>;

    GifAnimation(SharedBytes bytes, GifIndex index, std::shared_ptr<IndexCheck> check, WorkerPool* pool);
    GifDecodingAhead::Decoded decode(std::uint32_t index);
    bool worthDecodingAhead() const;

    SharedBytes bytes_; // never resized: decoder and composer point into it, and so may a twin's
    GifIndex index_;
    std::shared_ptr<IndexCheck> check_; // shared with the twins, while its index is still to be applied
    GifFrameDecoder frameDecoder_;
    GifComposer composer_;
    std::uint32_t nextIndex_ = 0;
    WorkerPool* pool_; // the run's, for frames decoded ahead; none: every frame is decoded here
    std::size_t meanFramePixels_;
    std::optional<std::uint32_t> lastDecoded_;
    std::unique_ptr<GifDecodingAhead> decodingAhead_; // made once a walk forward worth handing off begins
};

} // namespace framesmith::imaging
