#pragma once

#include "AnimationDecoder.h"
#include "FileBytes.h"
#include "GifComposer.h"
#include "GifFrameDecoder.h"
#include "GifIndex.h"

namespace framesmith::imaging {

// The frames of a GIF, from the file's bytes held in memory and the index of its frames.
class GifAnimation final : public AnimationDecoder {
  public:
    // Takes bytes that indexGif() indexed as index.
    GifAnimation(FileContent bytes, GifIndex index);

    int width() const override { return index_.width; }
    int height() const override { return index_.height; }
    std::uint32_t frameCount() const override { return std::uint32_t(index_.frames.size()); }
    FrameInfo frameInfo(std::uint32_t index) const override;
    LoopInfo loop() const override { return index_.loop; }
    std::optional<Damage> damage() const override { return index_.damage; }
    std::uint32_t nextIndex() const override { return nextIndex_; }
    const Canvas& composeNext() override;
    const Canvas& nextBase() override { return composer_.nextBase(); }
    void resumeAt(std::uint32_t index, const Canvas& base) override;

  private:
    FileContent bytes_; // never resized: decoder and composer point into it
    GifIndex index_;
    GifFrameDecoder frameDecoder_;
    GifComposer composer_;
    std::uint32_t nextIndex_ = 0;
};

} // namespace framesmith::imaging
