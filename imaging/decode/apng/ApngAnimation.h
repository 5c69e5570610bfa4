#pragma once

#include "AnimationDecoder.h"
#include "ApngIndex.h"
#include "FileBytes.h"
#include "PngFrameReader.h"
#include "RgbaComposer.h"

namespace framesmith::imaging {

// The frames of an animated PNG, from the file's bytes held in memory and the index of its frames.
class ApngAnimation final : public AnimationDecoder {
  public:
    // Takes bytes that indexApng() indexed as index.
    ApngAnimation(FileContent bytes, ApngIndex index);

    int width() const override { return index_.header.width; }
    int height() const override { return index_.header.height; }
    std::uint32_t frameCount() const override { return std::uint32_t(index_.frames.size()); }
    FrameInfo frameInfo(std::uint32_t index) const override { return index_.frames[index].info; }
    LoopInfo loop() const override { return index_.loop; }
    std::optional<Damage> damage() const override { return index_.damage; }
    std::vector<std::string> warnings() const override { return index_.warnings; }
    std::uint32_t nextIndex() const override { return nextIndex_; }
    const Canvas& nextBase() override { return composer_.nextBase(); }

  private:
    const Canvas& composeFrame() override;
    void resumeFrom(std::uint32_t index, const Canvas& base) override;

    FileContent bytes_; // never resized: the index points into it
    ApngIndex index_;
    PngFrameReader reader_;
    RgbaComposer composer_;
    std::uint32_t nextIndex_ = 0;
};

} // namespace framesmith::imaging
