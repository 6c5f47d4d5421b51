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

}  // namespace

OffscreenFrame::OffscreenFrame(int width, int height)
{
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
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    // The depth of the view's window on the software renderer; 24 bits where 32 cannot be had.
    for (GLenum depth : {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT24}) {
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, depth, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            break;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (hasExtension("GL_MESA_framebuffer_flip_y"))
        glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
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
}
