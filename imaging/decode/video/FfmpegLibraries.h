#pragma once

#include "ImagingError.h"

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace framesmith::imaging {

// FFmpeg's functions the video decoder calls, in the library that holds each.
// clang-format off
#define FRAMESMITH_LIBAVUTIL(F) \
    F(av_buffer_create)         \
    F(av_buffer_unref)          \
    F(av_dict_free)             \
    F(av_dict_get)              \
    F(av_dict_set)              \
    F(av_free)                  \
    F(av_freep)                 \
    F(av_frame_alloc)           \
    F(av_frame_free)            \
    F(av_frame_unref)           \
    F(av_image_get_buffer_size) \
    F(av_log_set_callback)      \
    F(av_log_set_level)         \
    F(av_malloc)                \
    F(av_strerror)
#define FRAMESMITH_LIBAVCODEC(F)     \
    F(av_packet_alloc)               \
    F(av_packet_free)                \
    F(av_packet_unref)               \
    F(avcodec_alloc_context3)        \
    F(avcodec_default_get_buffer2)   \
    F(avcodec_find_decoder)          \
    F(avcodec_find_decoder_by_name)  \
    F(avcodec_flush_buffers)         \
    F(avcodec_free_context)          \
    F(avcodec_get_name)              \
    F(avcodec_open2)                 \
    F(avcodec_parameters_to_context) \
    F(avcodec_receive_frame)         \
    F(avcodec_send_packet)
#define FRAMESMITH_LIBAVFORMAT(F) \
    F(av_find_input_format)       \
    F(av_read_frame)              \
    F(av_seek_frame)              \
    F(av_stream_get_side_data)    \
    F(avformat_alloc_context)     \
    F(avformat_close_input)       \
    F(avformat_open_input)        \
    F(avio_alloc_context)         \
    F(avio_context_free)
#define FRAMESMITH_LIBSWSCALE(F)    \
    F(sws_frame_end)                \
    F(sws_frame_start)              \
    F(sws_freeContext)              \
    F(sws_getCachedContext)         \
    F(sws_getCoefficients)          \
    F(sws_getColorspaceDetails)     \
    F(sws_receive_slice)            \
    F(sws_receive_slice_alignment)  \
    F(sws_scale)                    \
    F(sws_send_slice)               \
    F(sws_setColorspaceDetails)
// clang-format on
struct FfmpegFunctions {
#define FRAMESMITH_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    FRAMESMITH_LIBAVUTIL(FRAMESMITH_FUNCTION_POINTER)
    FRAMESMITH_LIBAVCODEC(FRAMESMITH_FUNCTION_POINTER)
    FRAMESMITH_LIBAVFORMAT(FRAMESMITH_FUNCTION_POINTER)
    FRAMESMITH_LIBSWSCALE(FRAMESMITH_FUNCTION_POINTER)
#undef FRAMESMITH_FUNCTION_POINTER
};

// Opens FFmpeg's libraries on the first call, the same on every later one: a failure says which library or
// function is missing. Thread-safe.
Status loadFfmpeg();
// The functions; only once loadFfmpeg() succeeded.
const FfmpegFunctions& ffmpeg();
// FFmpeg's sentence for one of its error codes ("Invalid data found when processing input"), for a finding.
std::string ffmpegText(int error);

} // namespace framesmith::imaging
