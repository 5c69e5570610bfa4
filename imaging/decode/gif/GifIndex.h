#pragma once

#include "DecodeLimits.h"
#include "FrameInfo.h"
#include "ImagingError.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace framesmith::imaging {

class WorkerPool;

// Where one frame sits in the file and how it is laid onto the canvas.
struct GifFrameRecord {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    std::size_t paletteOffset = 0; // the local table, or the global one when the frame has none
    int paletteSize = 0;           // 0: no table at all
    Disposal disposal = Disposal::Keep;
    int transparentIndex = -1;
    std::uint32_t delayCentiseconds = 0;
    bool hasPixelData = false; // false when no pixel of the frame arrived, or the frame has no area
    int minimumCodeSize = 0;
    std::size_t pixelDataOffset = 0; // the first sub-block's length byte
};

// How much of the frames' pixel data indexGif() follows before it returns.
enum class PixelCheck {
    EveryFrame,
    // Only the first frame's and that of a frame cut off by the end of the bytes: a bad code in a later
    // frame, which ends the animation there, is found by the check of EveryFrame run later. What a window
    // needs to show the first frame of a big file without waiting for the codes of every frame to be
    // followed.
    FirstFrame,
};

struct GifIndex {
    int width = 0; // the logical screen, or the first frame's extent where that screen is empty
    int height = 0;
    std::size_t screenEnd = 0; // end of the header, the screen descriptor and the global table
    std::vector<GifFrameRecord> frames;
    LoopInfo loop;
    std::optional<Damage> damage; // where the file broke off or went bad, when it did
    // Set when PixelCheck::FirstFrame left the codes of later frames unfollowed: a bad code there would drop
    // the frames after it and set damage.
    bool laterFramesUnchecked = false;
};

bool looksLikeGif(std::span<const std::uint8_t> bytes);

// The payloads of the sub-blocks starting at offset, joined into joined (reusing its storage); a chain cut
// off by the end of the bytes gives what is there.
void joinSubBlocks(std::span<const std::uint8_t> bytes, std::size_t offset,
                   std::vector<std::uint8_t>& joined);

// Walks the block structure of a GIF held in bytes, bounds-checked, and keeps every frame that arrived.
// Reading stops at the trailer, at the end of the bytes, at a block it does not know, at a frame over the
// limits, or in a frame that is cut off or reaches a bad code; such a frame is kept with the pixels before
// that point, as the last one, and damage says where the file broke off. A screen over the limits, or a
// damaged file of which no pixel arrived, gives a failure.
// stop, when given and set, ends the walk at the next block with a failure: for a check nobody waits for any
// more.
Result<GifIndex> indexGif(std::span<const std::uint8_t> bytes, const DecodeLimits& limits,
                          PixelCheck check = PixelCheck::EveryFrame, const std::atomic<bool>* stop = nullptr);

// indexGif(bytes, limits, PixelCheck::EveryFrame) with the codes of the frames after the first followed by
// pool's workers and the caller at once, each frame's on its own: the walk of a 300-frame GIF's codes took as
// long as composing a tenth of its frames, before any frame could be. The same index as the walk on one
// thread, which it falls back to for a file with a bad code past its first frame.
Result<GifIndex> indexGifOnPool(std::span<const std::uint8_t> bytes, const DecodeLimits& limits,
                                WorkerPool& pool);

} // namespace framesmith::imaging
