#include "DecoderMemory.h"

#include "FfmpegLibraries.h"

#include <algorithm>
#include <new>

namespace framesmith::imaging {

namespace {

// One of the decoder's buffers behind ours.
struct CountedBuffer {
    AVBufferRef* inner = nullptr;
    DecoderMemory* memory = nullptr;
};

std::uint64_t bytesOf(const AVFrame& frame) {
    std::uint64_t bytes = 0;
    for (const AVBufferRef* buffer : frame.buf)
        bytes += buffer ? buffer->size : 0;
    for (int k = 0; k < frame.nb_extended_buf; ++k)
        bytes += frame.extended_buf[k]->size;
    return bytes;
}

// The count is guarded by a mutex, so frame threads may allocate at once. FFmpeg 5 says so of a get_buffer2
// only through this field, without which it warns at every open of a decoder with frame threads (on
// standard error, where no front routes FFmpeg's messages); FFmpeg 6 drops it and takes every callback as
// thread-safe.
void markThreadSafe([[maybe_unused]] AVCodecContext& codec) {
#if FF_API_THREAD_SAFE_CALLBACKS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    codec.thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

} // namespace

void DecoderMemory::attach(AVCodecContext& codec) {
    // A fresh decoder starts from a keyframe: what the one before it was refused says nothing of it.
    refused_ = false;
    codec.opaque = this;
    codec.get_buffer2 = &DecoderMemory::allocate;
    markThreadSafe(codec);
}

std::uint64_t DecoderMemory::heldBytes() const {
    const std::lock_guard lock(mutex_);
    return held_;
}

int DecoderMemory::allocate(AVCodecContext* codec, AVFrame* frame, int flags) {
    auto* memory = static_cast<DecoderMemory*>(codec->opaque);
    if (const int allocated = ffmpeg().avcodec_default_get_buffer2(codec, frame, flags); allocated < 0)
        return allocated;
    const std::uint64_t bytes = bytesOf(*frame);
    std::unique_lock lock(memory->mutex_);
    if (bytes > memory->limit_ - std::min(memory->held_, memory->limit_) || !memory->count(*frame)) {
        lock.unlock(); // the buffers counted already give their bytes back
        ffmpeg().av_frame_unref(frame);
        memory->refused_ = true;
        return AVERROR(ENOMEM);
    }
    return 0;
}

bool DecoderMemory::count(AVFrame& frame) {
    const auto wrap = [this](AVBufferRef*& buffer) {
        auto* counted = new (std::nothrow) CountedBuffer{buffer, this};
        AVBufferRef* outer = counted ? ffmpeg().av_buffer_create(buffer->data, buffer->size,
                                                                 &DecoderMemory::release, counted, 0)
                                     : nullptr;
        if (!outer) {
            delete counted;
            return false;
        }
        held_ += buffer->size;
        buffer = outer; // the inner reference is now ours, released with the outer one
        return true;
    };
    for (AVBufferRef*& buffer : frame.buf)
        if (buffer && !wrap(buffer))
            return false;
    for (int k = 0; k < frame.nb_extended_buf; ++k)
        if (!wrap(frame.extended_buf[k]))
            return false;
    return true;
}

void DecoderMemory::release(void* opaque, std::uint8_t*) {
    auto* counted = static_cast<CountedBuffer*>(opaque);
    {
        const std::lock_guard lock(counted->memory->mutex_);
        counted->memory->held_ -= std::uint64_t(counted->inner->size);
    }
    ffmpeg().av_buffer_unref(&counted->inner);
    delete counted;
}

} // namespace framesmith::imaging
