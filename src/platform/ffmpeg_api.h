// The FFmpeg functions the decoder and the encoders call, loaded on first use. Platform only: the
// FFmpeg headers give the types; the functions come from this table, never from the link.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/shared_library.h"

namespace kelvo::platform {

#define TARVEL_AVUTIL_FUNCTIONS(X) \
    X(av_log_get_level)            \
    X(av_log_set_level)            \
    X(av_dict_set)                 \
    X(av_dict_free)                \
    X(av_frame_alloc)              \
    X(av_frame_free)               \
    X(av_frame_unref)              \
    X(av_frame_get_buffer)         \
    X(av_frame_make_writable)      \
    X(av_sample_fmt_is_planar)     \
    X(av_get_packed_sample_fmt)    \
    X(av_malloc)                   \
    X(av_free)                     \
    X(av_freep)                    \
    X(av_channel_layout_default)   \
    X(av_channel_layout_copy)

#define TARVEL_AVCODEC_FUNCTIONS(X)    \
    X(avcodec_alloc_context3)          \
    X(avcodec_free_context)            \
    X(avcodec_parameters_to_context)   \
    X(avcodec_parameters_from_context) \
    X(avcodec_open2)                   \
    X(avcodec_send_packet)             \
    X(avcodec_receive_frame)           \
    X(avcodec_send_frame)              \
    X(avcodec_receive_packet)          \
    X(avcodec_find_encoder)            \
    X(av_packet_alloc)                 \
    X(av_packet_free)                  \
    X(av_packet_unref)                 \
    X(av_packet_rescale_ts)

#define TARVEL_AVFORMAT_FUNCTIONS(X)  \
    X(avio_open2)                     \
    X(avio_closep)                    \
    X(avio_alloc_context)             \
    X(avio_context_free)              \
    X(avio_flush)                     \
    X(av_probe_input_buffer2)         \
    X(avformat_alloc_context)         \
    X(avformat_open_input)            \
    X(avformat_close_input)           \
    X(avformat_find_stream_info)      \
    X(av_find_best_stream)            \
    X(av_read_frame)                  \
    X(avformat_alloc_output_context2) \
    X(avformat_new_stream)            \
    X(avformat_write_header)          \
    X(av_write_frame)                 \
    X(av_write_trailer)               \
    X(avformat_free_context)

// One pointer per function, named as FFmpeg names it.
struct FfmpegApi {
    TARVEL_AVUTIL_FUNCTIONS(TARVEL_LIBRARY_SLOT)
    TARVEL_AVCODEC_FUNCTIONS(TARVEL_LIBRARY_SLOT)
    TARVEL_AVFORMAT_FUNCTIONS(TARVEL_LIBRARY_SLOT)
};

// Loads libavutil, libavcodec and libavformat (the majors these headers are for) on the first call;
// throws MissingLibrary naming the library when one cannot be loaded. Any thread.
const FfmpegApi& ffmpeg();

}  // namespace kelvo::platform
