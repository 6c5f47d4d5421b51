/*
 * Opens FFmpeg's shared libraries at run time and fills a table of function pointers from them.
 * loadFfmpegLibrary() runs load() once; load() takes the libraries in turn, resolving each one's
 * functions before opening the next, and gives up at the first failure. The outcome stays in
 * statics that later calls read.
 */
#include "commands/ffmpeg_library.h"

#include <dlfcn.h>
#include <mutex>

namespace {

// The sonames of the libraries the headers belong to; libavutil first, the
// one the others need.
const char* const kAvutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
const char* const kSwscale = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
const char* const kAvcodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
const char* const kAvformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
const char* const kAvfilter = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);

std::string dlCause()
{
    // dlerror() clears the error as it returns it, so this works once per failure.
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// Fills the table, or says which library or function failed. The handles
// stay open for the process's life: the table points into them.
bool load(FfmpegLibrary& f, std::string& why)
{
    void* handle = nullptr;
    const char* soname = nullptr;
    // Leaves handle and soname set for the resolve steps that follow. RTLD_NOW makes an unresolved
    // symbol fail here and not at some later call.
    auto open = [&](const char* name) {
        soname = name;
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            why = std::string("cannot load FFmpeg's ") + name + ": " + dlCause();
        return handle != nullptr;
    };
    bool ok = true;
// Once ok is false the remaining expansions do nothing, so why keeps the first cause. The bare
// dlerror() drops any older error text.
#define TALVEN_FFMPEG_RESOLVE(name)                                                                   \
    if (ok) {                                                                                         \
        dlerror();                                                                                    \
        f.name = reinterpret_cast<decltype(f.name)>(dlsym(handle, #name));                            \
        if (!f.name) {                                                                                \
            why = std::string("cannot load FFmpeg's ") + soname + ": no " #name ": " + dlCause();     \
            ok = false;                                                                               \
        }                                                                                             \
    }
    ok = ok && open(kAvutil);
    TALVEN_FFMPEG_AVUTIL(TALVEN_FFMPEG_RESOLVE)
    ok = ok && open(kSwscale);
    TALVEN_FFMPEG_SWSCALE(TALVEN_FFMPEG_RESOLVE)
    ok = ok && open(kAvcodec);
    TALVEN_FFMPEG_AVCODEC(TALVEN_FFMPEG_RESOLVE)
    ok = ok && open(kAvformat);
    TALVEN_FFMPEG_AVFORMAT(TALVEN_FFMPEG_RESOLVE)
    ok = ok && open(kAvfilter);
    TALVEN_FFMPEG_AVFILTER(TALVEN_FFMPEG_RESOLVE)
#undef TALVEN_FFMPEG_RESOLVE
    return ok;
}

}  // namespace

const FfmpegLibrary* loadFfmpegLibrary(std::string* why)
{
    static std::once_flag once;
    static FfmpegLibrary table;
    static bool loaded = false;
    static std::string cause;
    // Concurrent callers wait here until the load ends, so the statics need no lock afterwards. A
    // load that returns false still counts as done and is not tried again.
    std::call_once(once, [] { loaded = load(table, cause); });
    if (!loaded && why)
        *why = cause;
    // A failed load may leave the table partly filled, so it is not handed out.
    return loaded ? &table : nullptr;
}
