// FFmpeg's libraries, loaded when a run first writes a video: a program that
// writes none never maps them (they are most of what it would load at start).
//
//   FfmpegLibrary            the functions the video encoder calls, each typed
//                            by the header's own declaration
//   loadFfmpegLibrary(why)   loads them once (any thread); null and the cause
//                            ("cannot load FFmpeg's libavcodec.so.59: ...")
//                            when a library or a function is missing
//
// The libraries are opened by soname, so a run takes the same ones the
// headers were built against. Forked drawing workers never call FFmpeg: the
// parent alone loads, when it opens the video, after the fork.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Each library's soname and the functions taken from it.
#define TALVEN_FFMPEG_AVUTIL(X)                                                                                   \
    X(av_log_set_callback) X(av_strerror) X(av_malloc) X(av_free) X(av_freep) X(av_d2q) X(av_opt_set_int)     \
    X(av_opt_set_double) X(av_dict_set) X(av_dict_free) X(av_frame_alloc) X(av_frame_free) X(av_frame_clone)   \
    X(av_frame_unref) X(av_frame_get_buffer) X(av_frame_make_writable)
#define TALVEN_FFMPEG_SWSCALE(X) X(sws_getContext) X(sws_scale) X(sws_freeContext)
#define TALVEN_FFMPEG_AVCODEC(X)                                                                                  \
    X(avcodec_find_encoder_by_name) X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2)        \
    X(avcodec_parameters_from_context) X(avcodec_send_frame) X(avcodec_receive_packet) X(av_packet_alloc)     \
    X(av_packet_free) X(av_packet_unref) X(av_packet_rescale_ts)
#define TALVEN_FFMPEG_AVFORMAT(X)                                                                                 \
    X(avformat_alloc_output_context2) X(avformat_free_context) X(avformat_new_stream) X(avformat_write_header) \
    X(av_write_frame) X(av_write_trailer) X(avio_alloc_context) X(avio_context_free) X(avio_flush)
#define TALVEN_FFMPEG_AVFILTER(X)                                                                                 \
    X(avfilter_graph_alloc) X(avfilter_graph_free) X(avfilter_graph_create_filter) X(avfilter_graph_config)    \
    X(avfilter_get_by_name) X(avfilter_link) X(av_buffersrc_add_frame) X(av_buffersrc_add_frame_flags)         \
    X(av_buffersink_get_frame)

struct FfmpegLibrary {
#define TALVEN_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    TALVEN_FFMPEG_AVUTIL(TALVEN_FFMPEG_MEMBER)
    TALVEN_FFMPEG_SWSCALE(TALVEN_FFMPEG_MEMBER)
    TALVEN_FFMPEG_AVCODEC(TALVEN_FFMPEG_MEMBER)
    TALVEN_FFMPEG_AVFORMAT(TALVEN_FFMPEG_MEMBER)
    TALVEN_FFMPEG_AVFILTER(TALVEN_FFMPEG_MEMBER)
#undef TALVEN_FFMPEG_MEMBER
};

// The loaded table, the same for every call; null, with why set, when it
// cannot be loaded (and then never is in this process).
const FfmpegLibrary* loadFfmpegLibrary(std::string* why);
