#define GL_GLEXT_PROTOTYPES 1
#include "view/offscreen_frame.h"

#include <cstdlib>
#include <cstring>

#include <FL/gl.h>

namespace {

bool hasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* e = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0)
            return true;
    }
    return false;
}

// Colour and depth renderbuffers of `samples` a pixel (0: a single-sample
// buffer) attached to the bound framebuffer, its rows stored top first where
// the driver can; true when it is complete.
bool attachBuffers(const GLuint buffers[2], int samples, int width, int height)
{
    auto storage = [&](GLuint buffer, GLenum format) {
        glBindRenderbuffer(GL_RENDERBUFFER, buffer);
        if (samples > 0)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    };
    storage(buffers[0], GL_RGBA8);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    // The depth of the view's window on the software renderer; 24 bits where 32 cannot be had.
    for (GLenum depth : {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT24}) {
        storage(buffers[1], depth);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            break;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (hasExtension("GL_MESA_framebuffer_flip_y"))
        glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

OffscreenFrame::OffscreenFrame(int width, int height, int samples)
{
    w = width;
    h = height;
    if (width <= 0 || height <= 0) {
        why = "the frame has no pixels";
        return;
    }
    // Framebuffer objects are core from OpenGL 3.0 on.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::atoi(version) < 3) {
        why = "the OpenGL context has no framebuffer objects (version 3.0 or later needed)";
        return;
    }
    while (glGetError() != GL_NO_ERROR) {
    }  // earlier errors are not this frame's
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    previousDraw = static_cast<unsigned>(draw);
    previousRead = static_cast<unsigned>(read);
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(2, renderbuffers);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    complete = attachBuffers(renderbuffers, 0, width, height);
    if (complete && samples > 1)
        complete = attachMultisample(samples);
    GLenum error = glGetError();
    if (!complete || error != GL_NO_ERROR)
        why = "the OpenGL context cannot draw a frame of that size without a window";
    complete = complete && error == GL_NO_ERROR;
}

OffscreenFrame::~OffscreenFrame()
{
    if (!framebuffer)
        return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, previousDraw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, previousRead);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
    if (multisample) {
        glDeleteFramebuffers(1, &multisample);
        glDeleteRenderbuffers(2, multisampleBuffers);
    }
}

// Colour and depth of as many samples as the driver gives for the number
// asked, bound for drawing; the single-sample frame stays the read target.
bool OffscreenFrame::attachMultisample(int samples)
{
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    if (most < 2)
        return true;  // no multisampling here: one sample, as asked for 1
    samples = samples < most ? samples : most;
    glGenFramebuffers(1, &multisample);
    glGenRenderbuffers(2, multisampleBuffers);
    glBindFramebuffer(GL_FRAMEBUFFER, multisample);
    bool ok = attachBuffers(multisampleBuffers, samples, w, h);
    GLint given = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, multisampleBuffers[0]);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &given);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, multisample);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    givenSamples = given > 1 ? given : 1;
    return ok;
}

void OffscreenFrame::resolve(bool depth)
{
    if (!multisample)
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisample);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, multisample);
}
