// An OpenGL context with no window and no display, for writing frames from
// the command line, tests and benchmarks.
//
//   HeadlessContext::create(w, h, error)  EGL on Mesa's surfaceless platform,
//                                         else on EGL's device platform; a
//                                         compatibility-profile context, made
//                                         current, drawing into a single-sample
//                                         framebuffer object of w x h
//   resize(w, h, error)                   the framebuffer object at a new size
//   readPixels()                          the colour attachment as RGB rows,
//                                         bottom row first (as Save Image
//                                         reads a window's back buffer)
//
// There is no default framebuffer: the object stays bound for drawing and
// reading while the context lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

class HeadlessContext {
public:
    // Null, with the cause in error, when no context could be made.
    static std::unique_ptr<HeadlessContext> create(int width, int height, std::string* error = nullptr);
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    bool resize(int width, int height, std::string* error = nullptr);
    int width() const { return w; }
    int height() const { return h; }
    // "surfaceless" or "device": the EGL platform the context came from.
    const char* platform() const { return platformName; }

    std::vector<unsigned char> readPixels() const;

    struct Egl;  // the EGL and framebuffer handles, kept out of this header

private:
    HeadlessContext() = default;
    bool sizeFits(int width, int height, std::string* error) const;
    bool makeFramebuffer(int width, int height, std::string* error);
    void dropFramebuffer();

    std::unique_ptr<Egl> egl;
    int w = 0, h = 0;
    const char* platformName = "";
};
