// A frame with no window: a single-sample framebuffer object of a given
// size (colour and depth), bound as the draw and read target while alive,
// in whatever GL context is current, e.g. a headless one; the framebuffers
// bound before are bound again when it ends.
//
// Its rows are stored top first, as a window's are: in the view's own
// context a framebuffer object gives the view's pixels only so (stored
// bottom first, an edge pixel or a few a frame come out one step off). In a
// headless EGL context the row order made no difference.
// readFramePixels (commands/save_image.h) reads its colour attachment.
#pragma once

#include <string>

class OffscreenFrame {
public:
    OffscreenFrame(int width, int height);
    ~OffscreenFrame();
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    // False when the context cannot give this framebuffer; error() says why.
    bool ready() const { return complete; }
    const std::string& error() const { return why; }

private:
    unsigned framebuffer = 0;
    unsigned previousDraw = 0, previousRead = 0;  // restored when it ends
    unsigned renderbuffers[2] = {0, 0};
    bool complete = false;
    std::string why;
};
