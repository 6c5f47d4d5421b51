// An OpenGL context with no window and no display, for writing frames from
// the command line, tests and benchmarks.
//
//   HeadlessContext::create(w, h, error, samples)
//                                         EGL on Mesa's surfaceless platform,
//                                         else on EGL's device platform; a
//                                         compatibility-profile context, made
//                                         current, drawing into an
//                                         OffscreenFrame of w x h (of samples
//                                         a pixel, by default one)
//   finishFrame(depth)                    after drawing, before reading: a
//                                         multisample frame resolved (its
//                                         depth too when asked)
//   makeCurrent() / release()             the context current on the calling
//                                         thread, or on none: a context is
//                                         current on one thread at a time
//   resize(w, h, error)                   the frame at a new size; on failure
//                                         the old one stays
//
//   HeadlessContext::endDisplays()        with no context left: the EGL
//                                         displays this process opened
//                                         terminated, the driver's threads
//                                         ended (before a fork: a child of a
//                                         process whose driver has threads
//                                         waits for them for good)
//
// readFramePixels (commands/save_image.h) reads what was drawn.
// There is no default framebuffer: the frame stays bound for drawing and
// reading while the context lives.
#pragma once

#include <memory>
#include <string>

class OffscreenFrame;

class HeadlessContext {
public:
    // Null, with the cause in error, when no context could be made.
    static std::unique_ptr<HeadlessContext> create(int width, int height, std::string* error = nullptr,
                                                   int samples = 1);
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    bool resize(int width, int height, std::string* error = nullptr);
    int width() const { return w; }
    int height() const { return h; }
    // The samples a pixel the driver gave for those asked.
    int samples() const;
    void finishFrame(bool depth = false);
    // False with the cause when EGL refuses (the context is current on
    // another thread, say).
    bool makeCurrent(std::string* error = nullptr);
    void release();
    // True when a display was opened since the last endDisplays().
    static bool displaysOpen();
    static void endDisplays();
    // "surfaceless" or "device": the EGL platform the context came from.
    const char* platform() const { return platformName; }

    struct Egl;  // the EGL handles, kept out of this header

private:
    HeadlessContext() = default;
    bool sizeFits(int width, int height, std::string* error) const;
    bool makeFrame(int width, int height, std::string* error);

    std::unique_ptr<Egl> egl;
    std::unique_ptr<OffscreenFrame> frame;
    int w = 0, h = 0;
    int samplesAsked = 1;
    const char* platformName = "";
};
