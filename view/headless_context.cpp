/*
 * Makes an OpenGL context through EGL with no window or surface and gives it an OffscreenFrame to
 * draw into. create opens a display, picks a config, makes the context current and then builds the
 * frame; a failure at any step returns null, and the destructor undoes what was reached. Opened
 * displays are kept in a process-wide list that outlives each context, until endDisplays
 * terminates them. The GL calls made while sizing or replacing a frame need this context current
 * on the calling thread.
 */
#include "view/headless_context.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "view/offscreen_frame.h"

// Plain handles that free nothing themselves; the destructor of HeadlessContext destroys the
// context and leaves the display open.
struct HeadlessContext::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace {

// The displays opened, for endDisplays(); EGL hands the same one each time.
std::vector<EGLDisplay>& openedDisplays()
{
    static std::vector<EGLDisplay> displays;
    return displays;
}

// Keeps each display once, so two contexts on the same display lead to one eglTerminate in
// endDisplays.
void noteDisplay(EGLDisplay d)
{
    std::vector<EGLDisplay>& all = openedDisplays();
    if (std::find(all.begin(), all.end(), d) == all.end())
        all.push_back(d);
}

// Returns false so that a caller can report and fail in one statement; a null error drops the
// text.
bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// eglGetError also resets the stored code, so call this straight after the failing EGL call, and
// once.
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
        noteDisplay(d);
        return d;
    }
    // An extension function has to be looked up at run time; a null pointer leaves no device to
    // try.
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (!queryDevices)
        return EGL_NO_DISPLAY;
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!queryDevices(16, devices, &count))
        return EGL_NO_DISPLAY;
    // A device may be listed and still fail to initialise, so the loop goes on to the next; at
    // most 16 are considered.
    for (EGLint i = 0; i < count; ++i) {
        d = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) {
            *platform = "device";
            noteDisplay(d);
            return d;
        }
    }
    return EGL_NO_DISPLAY;
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::create(int width, int height, std::string* error, int samples)
{
    std::unique_ptr<HeadlessContext> c(new HeadlessContext());
    c->samplesAsked = samples;
    c->egl = std::make_unique<Egl>();
    Egl& e = *c->egl;

    e.display = openDisplay(&c->platformName);
    if (e.display == EGL_NO_DISPLAY) {
        fail(error, "no EGL display: neither Mesa's surfaceless platform nor an EGL device is available");
        return nullptr;
    }
    // EGL's default API is OpenGL ES, so without this call eglCreateContext would not make a
    // desktop OpenGL context.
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
    // eglChooseConfig can succeed with no match, hence the separate test of the count.
    if (!eglChooseConfig(e.display, configAttributes, &config, 1, &configs) || configs < 1) {
        fail(error, "no EGL config for desktop OpenGL without a surface");
        return nullptr;
    }
    // The fixed-function matrices and lights used to prepare a frame do not exist in a core
    // profile.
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
    // Comes last because the size limits and the frame's GL objects need a current context.
    if (!c->makeFrame(width, height, error))
        return nullptr;
    return c;
}

// Works for a half-built object too: create drops one on failure, perhaps with no display or no
// context yet.
HeadlessContext::~HeadlessContext()
{
    if (!egl || egl->display == EGL_NO_DISPLAY)
        return;
    if (egl->context != EGL_NO_CONTEXT) {
        // The frame's objects belong to this context: deleted while it is current.
        eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl->context);
        frame.reset();
        eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(egl->display, egl->context);
    }
    // The display stays initialised: EGL hands the same one to the next
    // context, and terminating it would unload the driver, whose remaining
    // allocations a leak check could then no longer name.
}

bool HeadlessContext::displaysOpen()
{
    return !openedDisplays().empty();
}

void HeadlessContext::endDisplays()
{
    for (EGLDisplay d : openedDisplays())
        eglTerminate(d);
    // Emptied so that displaysOpen turns false and a later create records its display afresh.
    openedDisplays().clear();
    eglReleaseThread();
}

bool HeadlessContext::resize(int width, int height, std::string* error)
{
    if (width == w && height == h)
        return true;
    // Checked before the old frame is given up, so a size beyond the limits costs nothing;
    // makeFrame checks again for create's sake.
    if (!sizeFits(width, height, error))
        return false;  // the current frame stays
    int oldWidth = w, oldHeight = h;
    // One frame at a time: a frame rebinds, when it ends, what was bound
    // when it began.
    frame.reset();
    if (makeFrame(width, height, error))
        return true;
    // Rebuilds the old size with a null error, so the caller still reads why the new size failed.
    makeFrame(oldWidth, oldHeight, nullptr);
    return false;
}

// Both the renderbuffer and the viewport limit apply. With 16384 for the first and 32768 x 8192
// for the second, the largest image is 16384 x 8192.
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

// Asks the frame and not samplesAsked, since the driver may give another count; 1 when there is no
// frame.
int HeadlessContext::samples() const
{
    return frame ? frame->samples() : 1;
}

void HeadlessContext::finishFrame(bool depth)
{
    if (frame)
        frame->resolve(depth);
}

bool HeadlessContext::makeCurrent(std::string* error)
{
    if (eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl->context))
        return true;
    return fail(error, eglErrorText("eglMakeCurrent"));
}

void HeadlessContext::release()
{
    eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Expects no frame to be alive. The size stays 0 x 0 until the new frame is ready, so a failed
// attempt never reports a size it does not have.
bool HeadlessContext::makeFrame(int width, int height, std::string* error)
{
    w = h = 0;
    if (!sizeFits(width, height, error))
        return false;
    frame = std::make_unique<OffscreenFrame>(width, height, samplesAsked);
    if (!frame->ready()) {
        // The text is copied before reset destroys the frame that supplied it.
        std::string why = frame->error();
        frame.reset();
        return fail(error, why);
    }
    w = width;
    h = height;
    return true;
}
