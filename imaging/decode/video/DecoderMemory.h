#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct AVCodecContext;
struct AVFrame;

namespace framesmith::imaging {

// Counts the bytes of the pictures a decoder holds (its references, the picture it decodes and those waiting
// to be shown) and refuses a picture that would take them past a limit, however many or large the stream
// asks for. Outlives every decoder attached to it: their pictures give their bytes back when released.
// Decoders that allocate pictures of their own (libvpx's, dav1d's) are held by the codec's max_pixels alone.
// A decoder's frame threads allocate and release pictures each on their own: the count is theirs to share.
class DecoderMemory {
  public:
    explicit DecoderMemory(std::uint64_t limit) : limit_(limit) {}
    DecoderMemory(const DecoderMemory&) = delete;
    DecoderMemory& operator=(const DecoderMemory&) = delete;

    // Makes codec allocate its pictures through this count; before avcodec_open2.
    void attach(AVCodecContext& codec);
    // Whether a picture was refused since the last attach: the decoder failed for want of memory, not for the
    // stream's data.
    bool refused() const { return refused_; }
    std::uint64_t heldBytes() const;

  private:
    static int allocate(AVCodecContext* codec, AVFrame* frame, int flags);
    static void release(void* opaque, std::uint8_t* data);
    // Puts each of frame's buffers behind one of ours that gives its bytes back when the last reference goes.
    bool count(AVFrame& frame);

    std::uint64_t limit_;
    mutable std::mutex mutex_;
    std::uint64_t held_ = 0; // guarded by mutex_
    std::atomic<bool> refused_{false};
};

} // namespace framesmith::imaging
