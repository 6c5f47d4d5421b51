/*
 * Encodes RGB frames, bottom row first, into an MP4, WebM or GIF through FFmpeg functions loaded
 * at run time. Opening checks the settings, opens the output, then starts muxer and encoder; each
 * added frame is copied into one reused picture and goes to the encoder, for a GIF by way of a
 * filter graph. A GIF takes its frames twice: pass 0 gathers one palette, pass 1 draws with it.
 * Finishing drains filters and encoder, writes the trailer and commits the file. Everything of an
 * open video lives in State, whose destruction drops a file that was not committed.
 */
#include "commands/video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/ffmpeg_library.h"
#include "draw/output_file.h"

namespace {

// FFmpeg's functions: loaded by the first open(), before any state holds
// anything of FFmpeg's, so every later call finds them.
const FfmpegLibrary& ff()
{
    return *loadFfmpegLibrary(nullptr);
}

// The frame's background where nothing is drawn: GL's default clear colour,
// which the frame preparation keeps.
const unsigned char kBackground[3] = {0, 0, 0};

// FFmpeg's own messages are kept from standard error; the last error it
// logged becomes part of the cause a failure reports.
std::mutex logLock;
std::string lastLogged;

void keepErrors(void*, int level, const char* format, va_list args)
{
    // FFmpeg's level numbers grow as messages matter less, so this lets only errors and worse
    // through.
    if (level > AV_LOG_ERROR)
        return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    std::lock_guard<std::mutex> hold(logLock);
    lastLogged = text;
}

void quietLibraries()
{
    // The log callback is one setting for the whole process, so it is installed once and not per
    // encoder.
    static std::once_flag once;
    std::call_once(once, [] { ff().av_log_set_callback(keepErrors); });
}

std::string takeLogged()
{
    // Swapping empties the slot, so a message is reported once at most. open() also calls this
    // just to discard what an earlier video left.
    std::lock_guard<std::mutex> hold(logLock);
    std::string text;
    text.swap(lastLogged);
    return text;
}

std::string averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    ff().av_strerror(code, text, sizeof text);
    return text;
}

// The encoder's threads: the machine's, at most 8; fixed for a machine, so
// that a video's bytes never depend on anything else.
int encoderThreads()
{
    // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 1, and
    // turns 16 into 8.
    unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, 8u));
}

// A GIF frame's start in hundredths of a second.
int64_t centiseconds(int64_t frame, double fps)
{
    // Rounded from the frame number and not added up from delays, so errors do not pile up. At 30
    // frames a second, frames 0 to 3 start at 0, 3, 7 and 10.
    return std::llround(static_cast<double>(frame) * 100.0 / fps);
}

// Players stretch a GIF delay under 2 hundredths of a second to 10: a GIF
// shows at most 50 frames a second.
constexpr double kGifMostFps = 50;

// The 1/50 s slot a frame starts in.
int64_t gifSlot(int64_t frame, double fps)
{
    // The small addition keeps a quotient that rounding left just under a whole number from
    // falling into the slot before.
    return static_cast<int64_t>(std::floor(static_cast<double>(frame) * kGifMostFps / fps + 1e-9));
}

}  // namespace

struct VideoEncoder::State {
    VideoSettings settings;
    std::string path;
    OutputFile out;
    int writeErrno = 0;  // the stream's first failed write
    bool seekable = true;  // false for a pipe: the muxer streams then

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;  // what goes to the encoder or the filters
    SwsContext* scale = nullptr;
    int encodeWidth = 0, encodeHeight = 0;
    std::vector<unsigned char> padded;  // an odd MP4's frame, top row first
    int64_t frame = 0;                  // in this pass
    int64_t kept = 0;                   // of them, the GIF frames shown
    // Counts packets received from the encoder; a GIF packet's time is derived from it.
    int64_t packets = 0;
    int pass = 0;
    bool headerWritten = false, trailerWritten = false;

    // A GIF's filters: pass 0 palettegen, pass 1 paletteuse with its palette.
    AVFilterGraph* graph = nullptr;
    // Source and sink belong to the graph and are freed with it; building the second pass's graph
    // sets them anew.
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // A reference of its own to pass 0's result, so it outlives the graph that made it.
    AVFrame* palette = nullptr;
    AVFrame* filtered = nullptr;

    ~State()
    {
        // A muxer keeps what it holds back (the GIF muxer a packet) until its
        // trailer: ended even when the file is dropped, into the temporary.
        if (format && headerWritten && !trailerWritten)
            ff().av_write_trailer(format);
        // These calls accept null, so a State that openCodec left half built can be destroyed the
        // same way.
        ff().avfilter_graph_free(&graph);
        ff().av_frame_free(&palette);
        ff().av_frame_free(&filtered);
        ff().av_frame_free(&picture);
        ff().av_packet_free(&packet);
        ff().sws_freeContext(scale);
        ff().avcodec_free_context(&codec);
        if (format) {
            // Freeing the context does not free its buffer, and FFmpeg may have swapped the buffer
            // for another, so it is taken from the context and not from the pointer first
            // allocated.
            if (format->pb) {
                ff().av_freep(&format->pb->buffer);
                ff().avio_context_free(&format->pb);
            }
            ff().avformat_free_context(format);
        }
        // Comes last because the trailer above still writes through this stream.
        out.abandon();
    }

    bool fail(std::string* error, const std::string& what, int code = 0)
    {
        if (!error)
            return false;
        // A failed write outranks FFmpeg's own message, since the errors after it are mostly its
        // consequences.
        if (writeErrno) {
            *error = "cannot write " + path + ": " + std::strerror(writeErrno);
            return false;
        }
        std::string logged = takeLogged();
        *error = path + ": " + what;
        if (code)
            *error += ": " + averror(code);
        if (!logged.empty())
            *error += " (" + logged + ")";
        return false;
    }

    static int write(void* opaque, uint8_t* bytes, int size)
    {
        // opaque is the State handed to avio_alloc_context. The first error number is kept, with
        // EIO standing in when errno is 0, so that later failures do not hide the cause.
        State& s = *static_cast<State*>(opaque);
        if (std::fwrite(bytes, 1, static_cast<std::size_t>(size), s.out.stream()) != static_cast<std::size_t>(size)) {
            if (!s.writeErrno)
                s.writeErrno = errno ? errno : EIO;
            return AVERROR(s.writeErrno);
        }
        return size;
    }

    // The MP4 muxer goes back to write the size of what it wrote.
    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        State& s = *static_cast<State*>(opaque);
        // The muxer may ask for the size instead of a move; this stream answers that it does not
        // support the question.
        if (whence & AVSEEK_SIZE)
            return AVERROR(ENOSYS);
        std::FILE* f = s.out.stream();
        // AVSEEK_FORCE is an FFmpeg flag that fseeko does not know, so it is masked out.
        if (std::fflush(f) != 0 || fseeko(f, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) {
            if (!s.writeErrno)
                s.writeErrno = errno ? errno : EIO;
            return AVERROR(s.writeErrno);
        }
        return ftello(f);
    }

    // A GIF's frame rate: at most kGifMostFps, with the frames between dropped.
    double gifFps() const { return std::min(settings.fps, kGifMostFps); }
    // A frame is kept when it starts a new slot. At 60 frames a second, frames 0 to 5 fall into
    // slots 0, 0, 1, 2, 3 and 4: frame 1 is dropped and five of six remain.
    bool keptInGif(int64_t f) const { return settings.fps <= kGifMostFps || f == 0 || gifSlot(f, settings.fps) != gifSlot(f - 1, settings.fps); }

    bool openCodec(std::string* error);
    bool openGifFilters(int pass, std::string* error);
    bool encode(AVFrame* frame, std::string* error);
    bool filterGif(AVFrame* frame, std::string* error);
    void fillPicture(const unsigned char* rgb);
};

// The match is exact, with the dot and in lower case. The pointer leads into a static table, so it
// stays valid and is not freed; null means an unknown or null extension.
const VideoKind* videoKindOf(const char* extension)
{
    static const struct {
        const char* extension;
        VideoKind kind;
    } kinds[] = {{".mp4", VideoKind::Mp4}, {".webm", VideoKind::WebM}, {".gif", VideoKind::Gif}};
    for (const auto& k : kinds)
        if (extension && std::strcmp(extension, k.extension) == 0)
            return &k.kind;
    return nullptr;
}

int defaultCrf(VideoKind kind)
{
    // The encoders' scales differ, 63 being the highest for VP9 and 51 for H.264, so one default
    // cannot serve both. A GIF gets 18 too, but its encoder is never given a CRF.
    return kind == VideoKind::WebM ? 31 : 18;
}

bool videoSettingsFit(const VideoSettings& s, std::string* why)
{
    auto no = [why](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    double most = s.kind == VideoKind::Gif ? 100 : 1000;
    // Written as a negated range so that a NaN rate is refused as well.
    if (!(s.fps > 0 && s.fps <= most))
        return no(s.kind == VideoKind::Gif ? "a GIF's frame rate is at most 100 frames a second"
                                           : "a video's frame rate is above 0 and at most 1000 frames a second");
    int highest = s.kind == VideoKind::WebM ? 63 : 51;
    // A negative CRF passes on purpose of the range test being one-sided: open() takes it as a
    // request for the default.
    if (s.crf > highest)
        return no("the CRF of " + std::string(s.kind == VideoKind::WebM ? "VP9" : "H.264") + " is 0 to " +
                  std::to_string(highest));
    if (s.width < 1 || s.height < 1)
        return no("the video has no pixels");
    return true;
}

VideoEncoder::VideoEncoder() = default;

// Defined here because destroying the state needs the complete State type. An encoder destroyed
// before finish() drops its file.
VideoEncoder::~VideoEncoder() = default;

int videoPasses(VideoKind kind)
{
    return kind == VideoKind::Gif ? 2 : 1;
}

bool VideoEncoder::open(const char* path, const VideoSettings& settings, std::string* error)
{
    // A video still open is dropped before the new one starts.
    abandon();
    std::string cause;
    if (!loadFfmpegLibrary(&cause)) {
        if (error)
            *error = (path ? std::string(path) : std::string()) + ": " + cause;
        return false;
    }
    quietLibraries();
    takeLogged();
    state = std::make_unique<State>();
    State& s = *state;
    s.settings = settings;
    kindOpen = settings.kind;
    s.path = path ? path : "";
    std::string why;
    if (!videoSettingsFit(settings, &why)) {
        // The message is built from the state's path, so the state is released only afterwards.
        // The output has not been opened yet, so refused settings leave the path alone.
        s.fail(error, why);
        state.reset();
        return false;
    }
    if (s.settings.crf < 0)
        s.settings.crf = defaultCrf(settings.kind);
    s.encodeWidth = settings.width;
    s.encodeHeight = settings.height;
    // H.264 in 4:2:0 shares colour between 2x2 pixels, so odd sides grow by one: 641x479 is
    // encoded as 642x480.
    if (settings.kind == VideoKind::Mp4) {
        s.encodeWidth += settings.width % 2;
        s.encodeHeight += settings.height % 2;
        if (s.encodeWidth != settings.width || s.encodeHeight != settings.height) {
            noteText = "talven-modeler: " + s.path + ": H.264 takes even sizes only: " +
                       std::to_string(settings.width) + "x" + std::to_string(settings.height) + " is padded to " +
                       std::to_string(s.encodeWidth) + "x" + std::to_string(s.encodeHeight) +
                       " with the background on the right and bottom";
            // The border is filled once; fillPicture overwrites only the real pixels. An empty
            // buffer is its sign that no padding is needed.
            s.padded.assign(static_cast<std::size_t>(s.encodeWidth) * s.encodeHeight * 3, 0);
            for (std::size_t i = 0; i < s.padded.size(); i += 3)
                std::memcpy(&s.padded[i], kBackground, 3);
        }
    }
    if (settings.kind == VideoKind::Gif && settings.fps > kGifMostFps) {
        char rate[32];
        auto end = std::to_chars(rate, rate + sizeof rate, settings.fps).ptr;
        noteText = "talven-modeler: " + s.path + ": a GIF plays at most 50 frames a second: frames are dropped from " +
                   std::string(rate, end) + " a second to 50";
    }
    if (!s.out.open(path)) {
        if (error)
            *error = s.out.errorText();
        state.reset();
        return false;
    }
    // A FIFO or a device is written as it is, front to back.
    std::FILE* f = s.out.stream();
    // Asking for the position is not enough: the stream must also accept a seek, here one that
    // moves nowhere.
    s.seekable = ftello(f) >= 0 && fseeko(f, 0, SEEK_CUR) == 0;
    if (!s.openCodec(error)) {
        state.reset();
        return false;
    }
    return true;
}

bool VideoEncoder::State::openCodec(std::string* error)
{
    // Each VideoKind needs a row here, or both names stay null.
    static const struct {
        VideoKind kind;
        const char* muxer;
        const char* encoder;
    } names[] = {{VideoKind::Mp4, "mp4", "libx264"}, {VideoKind::WebM, "webm", "libvpx-vp9"}, {VideoKind::Gif, "gif", "gif"}};
    const char* muxer = nullptr;
    const char* encoder = nullptr;
    for (const auto& n : names)
        if (n.kind == settings.kind) {
            muxer = n.muxer;
            encoder = n.encoder;
        }
    int r = ff().avformat_alloc_output_context2(&format, nullptr, muxer, nullptr);
    if (r < 0 || !format)
        return fail(error, std::string("FFmpeg cannot write ") + muxer, r);
    // No library version in the file: the same frames give the same bytes.
    format->flags |= AVFMT_FLAG_BITEXACT;
    const int bufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(ff().av_malloc(bufferSize));
    // The callbacks get this State's address, so it must not move while the context lives; the
    // encoder holds it through a pointer. From here the buffer belongs to the context, and is
    // freed below only when no context was made.
    format->pb = buffer ? ff().avio_alloc_context(buffer, bufferSize, 1, this, nullptr, write, seekable ? seek : nullptr)
                        : nullptr;
    if (!format->pb) {
        ff().av_free(buffer);
        return fail(error, "out of memory");
    }
    if (!seekable)
        format->pb->seekable = 0;
    const AVCodec* found = ff().avcodec_find_encoder_by_name(encoder);
    if (!found)
        return fail(error, std::string("FFmpeg has no ") + encoder + " encoder");
    codec = ff().avcodec_alloc_context3(found);
    packet = ff().av_packet_alloc();
    picture = ff().av_frame_alloc();
    if (!codec || !packet || !picture)
        return fail(error, "out of memory");
    codec->width = encodeWidth;
    codec->height = encodeHeight;
    codec->sample_aspect_ratio = AVRational{1, 1};
    codec->thread_count = encoderThreads();
    if (settings.kind == VideoKind::Gif) {
        // One tick is a hundredth of a second, the unit centiseconds() counts in.
        codec->time_base = AVRational{1, 100};
        codec->pix_fmt = AV_PIX_FMT_PAL8;
    } else {
        // The rate becomes a fraction, such as 2997/100 for 29.97, and the time base its inverse.
        // One tick is then one frame, so a frame's number serves as its timestamp.
        AVRational rate = ff().av_d2q(settings.fps, 100000);
        codec->framerate = rate;
        codec->time_base = av_inv_q(rate);
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // sws_scale's RGB to YUV: BT.601, limited range; tagged so that players agree.
        codec->colorspace = AVCOL_SPC_SMPTE170M;
        codec->color_range = AVCOL_RANGE_MPEG;
        if (settings.kind == VideoKind::Mp4) {
            ff().av_opt_set_double(codec->priv_data, "crf", settings.crf, 0);
        } else {
            codec->bit_rate = 0;  // constant quality
            ff().av_opt_set_int(codec->priv_data, "crf", settings.crf, 0);
            // Trades some compression for speed, and lets several threads work on the rows of one
            // tile.
            ff().av_opt_set_int(codec->priv_data, "cpu-used", 4, 0);
            ff().av_opt_set_int(codec->priv_data, "row-mt", 1, 0);
        }
    }
    // Must be set before avcodec_open2: containers such as MP4 want the codec's headers once, in
    // the stream's parameters, not repeated in the packets.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    codec->flags |= AV_CODEC_FLAG_BITEXACT;
    r = ff().avcodec_open2(codec, found, nullptr);
    if (r < 0)
        return fail(error, std::string("cannot start the ") + encoder + " encoder", r);
    stream = ff().avformat_new_stream(format, nullptr);
    if (!stream)
        return fail(error, "out of memory");
    // Only a wish: writing the header may choose another time base, which is why encode() rescales
    // each packet.
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    // Copied after the encoder is open, since only then are its headers filled in.
    r = ff().avcodec_parameters_from_context(stream->codecpar, codec);
    if (r < 0)
        return fail(error, "cannot set up the stream", r);
    AVDictionary* options = nullptr;
    if (settings.kind == VideoKind::Gif)
        ff().av_dict_set(&options, "loop", "0", 0);  // for ever
    // Into a pipe, nothing can be gone back to: an MP4 in fragments, each
    // with its own index after an empty one at the start, and WebM's live form.
    if (!seekable && settings.kind == VideoKind::Mp4)
        ff().av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    if (!seekable && settings.kind == VideoKind::WebM)
        ff().av_dict_set(&options, "live", "1", 0);
    r = ff().avformat_write_header(format, &options);
    ff().av_dict_free(&options);
    if (r < 0)
        return fail(error, "cannot start the file", r);
    // The destructor may write a trailer only after a header that succeeded, so the flag is set no
    // earlier.
    headerWritten = true;

    if (settings.kind == VideoKind::Gif)
        return openGifFilters(0, error);
    // Both sides have the same size, so this only converts RGB to YUV.
    scale = ff().sws_getContext(encodeWidth, encodeHeight, AV_PIX_FMT_RGB24, encodeWidth, encodeHeight, AV_PIX_FMT_YUV420P,
                           SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = encodeWidth;
    picture->height = encodeHeight;
    if (!scale || ff().av_frame_get_buffer(picture, 0) < 0)
        return fail(error, "out of memory");
    return true;
}

// Runs once per pass: from openCodec for pass 0, and from addFrame for pass 1, which needs the
// palette already made. Each step runs only while r is not negative, so a single test after the
// last one catches them all.
bool VideoEncoder::State::openGifFilters(int gifPass, std::string* error)
{
    ff().avfilter_graph_free(&graph);
    graph = ff().avfilter_graph_alloc();
    if (!graph)
        return fail(error, "out of memory");
    graph->nb_threads = 1;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/100:pixel_aspect=1/1",
                  settings.width, settings.height, static_cast<int>(AV_PIX_FMT_RGB24));
    AVFilterContext* work = nullptr;
    AVFilterContext* paletteSource = nullptr;
    int r = ff().avfilter_graph_create_filter(&source, ff().avfilter_get_by_name("buffer"), "frames", args, nullptr, graph);
    if (r >= 0)
        r = ff().avfilter_graph_create_filter(&sink, ff().avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph);
    if (r >= 0 && gifPass == 0) {
        // 256 colours for the whole video; no slot kept for transparency.
        r = ff().avfilter_graph_create_filter(&work, ff().avfilter_get_by_name("palettegen"), "palette",
                                         "reserve_transparent=0:stats_mode=full", nullptr, graph);
    } else if (r >= 0) {
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/100:pixel_aspect=1/1",
                      palette->width, palette->height, palette->format);
        r = ff().avfilter_graph_create_filter(&paletteSource, ff().avfilter_get_by_name("buffer"), "palette", args, nullptr,
                                         graph);
        if (r >= 0)
            r = ff().avfilter_graph_create_filter(&work, ff().avfilter_get_by_name("paletteuse"), "use", "dither=sierra2_4a",
                                             nullptr, graph);
        // Input 1 of paletteuse is the palette; the video frames go to input 0 below.
        if (r >= 0)
            r = ff().avfilter_link(paletteSource, 0, work, 1);
    }
    if (r >= 0)
        r = ff().avfilter_link(source, 0, work, 0);
    if (r >= 0)
        r = ff().avfilter_link(work, 0, sink, 0);
    if (r >= 0)
        r = ff().avfilter_graph_config(graph, nullptr);
    // The one palette, then the end of that input: it serves every frame.
    if (r >= 0 && paletteSource)
        r = ff().av_buffersrc_add_frame_flags(paletteSource, palette, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (r >= 0 && paletteSource)
        r = ff().av_buffersrc_add_frame(paletteSource, nullptr);
    if (r < 0)
        return fail(error, "cannot set up the GIF palette", r);
    picture->format = AV_PIX_FMT_RGB24;
    picture->width = settings.width;
    picture->height = settings.height;
    // The second pass finds the picture's buffer already there and reuses it.
    if (!picture->data[0] && ff().av_frame_get_buffer(picture, 0) < 0)
        return fail(error, "out of memory");
    if (!filtered)
        filtered = ff().av_frame_alloc();
    return filtered ? true : fail(error, "out of memory");
}

void VideoEncoder::State::fillPicture(const unsigned char* rgb)
{
    const int w = settings.width, h = settings.height;
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    if (settings.kind == VideoKind::Gif) {
        // A filter or encoder may still hold a reference to the last picture. This gives the
        // picture a buffer of its own in that case, so writing the new frame does not change the
        // old one.
        ff().av_frame_make_writable(picture);
        // Copied row by row because the picture's rows may be longer than the pixels in them, and
        // in reverse because GIF filters get the top row first.
        for (int y = 0; y < h; ++y)
            std::memcpy(picture->data[0] + static_cast<std::size_t>(y) * picture->linesize[0],
                        rgb + static_cast<std::size_t>(h - 1 - y) * row, row);
        return;
    }
    ff().av_frame_make_writable(picture);
    const uint8_t* from[1];
    int stride[1];
    if (!padded.empty()) {
        const std::size_t paddedRow = static_cast<std::size_t>(encodeWidth) * 3;
        for (int y = 0; y < h; ++y)
            std::memcpy(&padded[static_cast<std::size_t>(y) * paddedRow], rgb + static_cast<std::size_t>(h - 1 - y) * row,
                        row);
        from[0] = padded.data();
        stride[0] = static_cast<int>(paddedRow);
    } else {
        // Bottom row first: read upwards from the last row.
        from[0] = rgb + static_cast<std::size_t>(h - 1) * row;
        // A negative stride makes the scaler walk from the top row, which is last in memory, down
        // to the first, so no flipped copy is needed.
        stride[0] = -static_cast<int>(row);
    }
    ff().sws_scale(scale, from, stride, 0, encodeHeight, picture->data, picture->linesize);
}

// A null frame tells the encoder that no more will come, and the loop then drains what it held
// back. One frame may yield no packet or several, as encoders look ahead.
bool VideoEncoder::State::encode(AVFrame* frame, std::string* error)
{
    int r = ff().avcodec_send_frame(codec, frame);
    if (r < 0)
        return fail(error, "cannot encode a frame", r);
    for (;;) {
        r = ff().avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder wants another frame, AVERROR_EOF that draining is complete;
        // both are normal ends.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return fail(error, "cannot encode a frame", r);
        // At 30 frames a second, packet 1 starts at 3 and lasts 4, up to packet 2's start at 7.
        if (settings.kind == VideoKind::Gif) {
            // One packet a frame, in order: its delay runs to the next start.
            packet->pts = packet->dts = centiseconds(packets, gifFps());
            packet->duration = centiseconds(packets + 1, gifFps()) - packet->pts;
        }
        ++packets;
        ff().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        r = ff().av_write_frame(format, packet);
        ff().av_packet_unref(packet);
        // Output is buffered, so a write can fail without this call reporting it; the recorded
        // error number is tested too.
        if (r < 0 || writeErrno)
            return fail(error, "cannot write a frame", r);
    }
}

// Pushes a frame (null: the end) through the GIF's filters and encodes what
// comes out of the second pass.
bool VideoEncoder::State::filterGif(AVFrame* frame, std::string* error)
{
    // Keeping the reference leaves the picture ours to fill again.
    int r = ff().av_buffersrc_add_frame_flags(source, frame, frame ? AV_BUFFERSRC_FLAG_KEEP_REF : 0);
    if (r < 0)
        return fail(error, "cannot filter a frame", r);
    for (;;) {
        r = ff().av_buffersink_get_frame(sink, filtered);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return fail(error, "cannot filter a frame", r);
        bool ok = true;
        // palettegen gives its frame only once its input has ended. The clone holds its own
        // reference, since filtered is released below for the next round.
        if (pass == 0) {
            ff().av_frame_free(&palette);
            palette = ff().av_frame_clone(filtered);
            ok = palette != nullptr || fail(error, "out of memory");
        } else {
            ok = encode(filtered, error);
        }
        ff().av_frame_unref(filtered);
        if (!ok)
            return false;
    }
}

bool VideoEncoder::addFrame(int pass, const unsigned char* rgb, std::string* error)
{
    if (!state)
        return false;
    State& s = *state;
    // The one change of pass allowed is a GIF's from 0 to 1; going back or skipping ahead is
    // refused.
    if (pass != s.pass) {
        // The palette pass is over: its palette serves the frames' pass.
        if (s.settings.kind != VideoKind::Gif || pass != 1 || s.pass != 0)
            return s.fail(error, "frames out of order");
        // The pass number must still be 0 here, or filterGif would encode the palette as a frame
        // instead of storing it.
        if (!s.filterGif(nullptr, error))
            return false;
        if (!s.palette)
            return s.fail(error, "no palette was made");
        s.pass = 1;
        // Counting restarts so that the second pass drops the same frames as the first.
        s.frame = 0;
        s.kept = 0;
        if (!s.openGifFilters(1, error))
            return false;
    }
    if (s.settings.kind == VideoKind::Gif && !s.keptInGif(s.frame)) {
        ++s.frame;  // dropped: the frame shown before it holds its slot
        return true;
    }
    s.fillPicture(rgb);
    bool ok;
    if (s.settings.kind == VideoKind::Gif) {
        // Timed by its place among the kept frames: above 50 frames a second these run at an even
        // 2 hundredths apart.
        s.picture->pts = centiseconds(s.kept++, s.gifFps());
        ok = s.filterGif(s.picture, error);
    } else {
        s.picture->pts = s.frame;
        ok = s.encode(s.picture, error);
    }
    ++s.frame;
    return ok;
}

bool VideoEncoder::finish(std::string* error)
{
    if (!state)
        return false;
    State& s = *state;
    bool ok = true;
    if (s.settings.kind == VideoKind::Gif && s.pass != 1)
        ok = s.fail(error, "the frames' pass never came");
    // The filters are drained before the encoder, because their last frames still have to be
    // encoded.
    if (ok && s.settings.kind == VideoKind::Gif)
        ok = s.filterGif(nullptr, error);
    if (ok)
        ok = s.encode(nullptr, error);
    if (ok && s.settings.kind == VideoKind::Gif && s.kept > 0) {
        // The muxer gives the last frame the delay before it unless told.
        int64_t last = centiseconds(s.kept, s.gifFps()) - centiseconds(s.kept - 1, s.gifFps());
        ff().av_opt_set_int(s.format->priv_data, "final_delay", last, 0);
    }
    if (ok) {
        int r = ff().av_write_trailer(s.format);
        // Set even when the trailer failed, so that the destructor does not write a second one.
        s.trailerWritten = true;
        // Pushes the buffered bytes through write() now, so a full disk shows up before the
        // commit.
        ff().avio_flush(s.format->pb);
        if (r < 0 || s.writeErrno)
            ok = s.fail(error, "cannot end the file", r);
    }
    if (ok && !s.out.commit()) {
        if (error)
            *error = s.out.errorText();
        ok = false;
    }
    // Released on failure too, so finish() cannot be retried; another call returns false until the
    // next open().
    state.reset();
    return ok;
}

void VideoEncoder::abandon()
{
    state.reset();  // the state's end abandons its file
}
