// A frame with no window: a single-sample framebuffer object of a given
// size (colour and depth), bound as the draw and read target while alive,
// in whatever GL context is current, e.g. a headless one; the framebuffers
// bound before are bound again when it ends.
//
// With more than one sample a pixel it draws into a multisample framebuffer
// instead, and resolve() blits that into the single-sample one, which is
// then the read target. One sample makes no multisample buffer at all.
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
    OffscreenFrame(int width, int height, int samples = 1);
    ~OffscreenFrame();
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    // False when the context cannot give this framebuffer; error() says why.
    bool ready() const { return complete; }
    const std::string& error() const { return why; }
    // The samples a pixel the driver gave (1 when one was asked for).
    int samples() const { return givenSamples; }
    // After a frame is drawn: its pixels averaged into the frame that is
    // read; with depth, each pixel's depth of one of its samples too.
    void resolve(bool depth = false);

private:
    bool attachMultisample(int samples);

    int w = 0, h = 0;
    int givenSamples = 1;
    unsigned multisample = 0;  // the framebuffer drawn into; 0 with one sample
    unsigned multisampleBuffers[2] = {0, 0};
    unsigned framebuffer = 0;
    unsigned previousDraw = 0, previousRead = 0;  // restored when it ends
    unsigned renderbuffers[2] = {0, 0};
    bool complete = false;
    std::string why;
};
