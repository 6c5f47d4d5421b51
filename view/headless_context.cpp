#include "view/headless_context.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

struct HeadlessContext::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0, colour = 0, depth = 0;

    // Framebuffer objects are not GL 1.x: reached through EGL, which gives
    // the entry points of whatever context is current.
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;

    bool loadFunctions()
    {
        auto load = [](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(eglGetProcAddress(name));
            return fn != nullptr;
        };
        return load(genFramebuffers, "glGenFramebuffers") && load(deleteFramebuffers, "glDeleteFramebuffers") &&
               load(bindFramebuffer, "glBindFramebuffer") &&
               load(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               load(checkFramebufferStatus, "glCheckFramebufferStatus") &&
               load(genRenderbuffers, "glGenRenderbuffers") && load(deleteRenderbuffers, "glDeleteRenderbuffers") &&
               load(bindRenderbuffer, "glBindRenderbuffer") && load(renderbufferStorage, "glRenderbufferStorage");
    }
};

namespace {

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

std::string eglErrorText(const char* what)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// An initialised display on Mesa's surfaceless platform, else on the first
// EGL device that initialises; EGL_NO_DISPLAY when neither works.
EGLDisplay openDisplay(const char** platform)
{
    EGLint major = 0, minor = 0;
    EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) {
        *platform = "surfaceless";
        return d;
    }
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (!queryDevices)
        return EGL_NO_DISPLAY;
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!queryDevices(16, devices, &count))
        return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; ++i) {
        d = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) {
            *platform = "device";
            return d;
        }
    }
    return EGL_NO_DISPLAY;
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::create(int width, int height, std::string* error)
{
    std::unique_ptr<HeadlessContext> c(new HeadlessContext());
    c->egl = std::make_unique<Egl>();
    Egl& e = *c->egl;

    e.display = openDisplay(&c->platformName);
    if (e.display == EGL_NO_DISPLAY) {
        fail(error, "no EGL display: neither Mesa's surfaceless platform nor an EGL device is available");
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        fail(error, eglErrorText("eglBindAPI(EGL_OPENGL_API)"));
        return nullptr;
    }
    // Without a surface type the default (a window) matches no config here.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0,  EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,     8,  EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,  EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(e.display, configAttributes, &config, 1, &configs) || configs < 1) {
        fail(error, "no EGL config for desktop OpenGL without a surface");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    e.context = eglCreateContext(e.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (e.context == EGL_NO_CONTEXT) {
        fail(error, eglErrorText("eglCreateContext"));
        return nullptr;
    }
    if (!eglMakeCurrent(e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, e.context)) {
        fail(error, eglErrorText("eglMakeCurrent without a surface"));
        return nullptr;
    }
    if (!e.loadFunctions()) {
        fail(error, "the OpenGL context has no framebuffer objects");
        return nullptr;
    }
    if (!c->makeFramebuffer(width, height, error))
        return nullptr;
    return c;
}

HeadlessContext::~HeadlessContext()
{
    if (!egl || egl->display == EGL_NO_DISPLAY)
        return;
    if (egl->context != EGL_NO_CONTEXT) {
        if (eglGetCurrentContext() == egl->context)
            dropFramebuffer();
        eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(egl->display, egl->context);
    }
    // The display stays initialised: EGL hands the same one to the next
    // context, and terminating it would unload the driver, whose remaining
    // allocations a leak check could then no longer name.
}

bool HeadlessContext::resize(int width, int height, std::string* error)
{
    if (width == w && height == h)
        return true;
    if (!sizeFits(width, height, error))
        return false;  // the current framebuffer stays
    dropFramebuffer();
    return makeFramebuffer(width, height, error);
}

bool HeadlessContext::sizeFits(int width, int height, std::string* error) const
{
    GLint largest = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    if (width < 1 || height < 1 || width > largest || height > largest || width > viewport[0] ||
        height > viewport[1]) {
        char why[128];
        std::snprintf(why, sizeof why, "an image of %dx%d is beyond what the renderer draws (at most %dx%d)", width,
                      height, std::min<GLint>(largest, viewport[0]), std::min<GLint>(largest, viewport[1]));
        return fail(error, why);
    }
    return true;
}

bool HeadlessContext::makeFramebuffer(int width, int height, std::string* error)
{
    if (!sizeFits(width, height, error))
        return false;
    Egl& e = *egl;
    e.genRenderbuffers(1, &e.colour);
    e.bindRenderbuffer(GL_RENDERBUFFER, e.colour);
    e.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    // The window's visual has a 24-bit depth buffer with stencil: the same
    // depth precision gives the same pixels where surfaces nearly meet.
    e.genRenderbuffers(1, &e.depth);
    e.bindRenderbuffer(GL_RENDERBUFFER, e.depth);
    e.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    e.bindRenderbuffer(GL_RENDERBUFFER, 0);

    e.genFramebuffers(1, &e.framebuffer);
    e.bindFramebuffer(GL_FRAMEBUFFER, e.framebuffer);
    e.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, e.colour);
    e.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, e.depth);
    e.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, e.depth);
    GLenum status = e.checkFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
        dropFramebuffer();
        char why[96];
        std::snprintf(why, sizeof why, "cannot make a %dx%d framebuffer (status 0x%04x)", width, height, status);
        return fail(error, why);
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    w = width;
    h = height;
    return true;
}

void HeadlessContext::dropFramebuffer()
{
    Egl& e = *egl;
    if (e.framebuffer) {
        e.bindFramebuffer(GL_FRAMEBUFFER, 0);
        e.deleteFramebuffers(1, &e.framebuffer);
    }
    if (e.colour)
        e.deleteRenderbuffers(1, &e.colour);
    if (e.depth)
        e.deleteRenderbuffers(1, &e.depth);
    e.framebuffer = e.colour = e.depth = 0;
    w = h = 0;
}

std::vector<unsigned char> HeadlessContext::readPixels() const
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    if (rgb.empty())
        return rgb;
    GLint alignment = 4, rowLength = 0, readBuffer = GL_COLOR_ATTACHMENT0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    return rgb;
}
