/*
 * Starts an X server and a program as child processes, then acts on the program's windows with
 * synthetic input and reads the screen back as pixels. Startup output comes back through pipes:
 * the server's display number is read in its constructor, the program's stderr by a thread that
 * runs until end of file. Nearly all waiting goes through waitUntil(), which polls a condition
 * against a scaled deadline. Input calls sync with the server and pause briefly, so events arrive
 * in order and spaced out. A server has to outlive the programs and clients that use its display.
 */
#include "x_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#ifndef TALVEN_E2E_TIME_SCALE
#define TALVEN_E2E_TIME_SCALE 1.0
#endif

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Windows come and go under the test's feet; a request on a window that was
// just destroyed is not a failure.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// The steady clock keeps a change of the system time from shortening or stretching a wait. With a
// scale of 2, deadline(5) lies 10 seconds ahead.
Clock::time_point deadline(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(seconds * timeScale()));
}

// Pause between synthetic events so the program sees them as a person's.
void pace() { sleepSeconds(0.01); }

}  // namespace

double timeScale()
{
    return TALVEN_E2E_TIME_SCALE;
}

// Takes real seconds: unlike the timeouts, this is not multiplied by timeScale().
void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool waitUntil(const std::function<bool()>& cond, double seconds)
{
    auto end = deadline(seconds);
    for (;;) {
        // Tested before the clock, so cond runs at least once even with a timeout of 0, and once
        // more after the last sleep.
        if (cond())
            return true;
        if (Clock::now() >= end)
            return false;
        sleepSeconds(0.02);
    }
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset and falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/talven-e2e.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
    if (!mkdtemp(&pattern[0]))
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    dir = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// ---------------------------------------------------------------- XServer

XServer::XServer()
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // The write end comes from plain pipe(), without close-on-exec, so it stays open in Xvfb
        // under this same number.
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stdio buffers that the child copied from the test
        // process.
        _exit(127);
    }
    // With the parent's copy closed, an Xvfb that dies early shows up as end of file instead of
    // using up the whole timeout.
    close(fds[1]);
    std::string number;
    auto end = deadline(20);
    pollfd p{fds[0], POLLIN, 0};
    while (Clock::now() < end) {
        // The 100 ms limit brings the loop back to its deadline. Digits are then read one at a
        // time up to the newline: "12\n" becomes the display name ":12".
        if (poll(&p, 1, 100) > 0) {
            char c;
            ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
    }
    close(fds[0]);
    // No digit arrived, by timeout or early exit. The child is killed and reaped here because a
    // constructor that throws gets no destructor call.
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        throw std::runtime_error("Xvfb did not report a display");
    }
    name = ":" + number;
}

XServer::~XServer()
{
    if (pid <= 0)
        return;
    // SIGTERM lets the server shut down by itself; only when it is still there after 5 scaled
    // seconds does SIGKILL follow.
    kill(pid, SIGTERM);
    auto end = deadline(5);
    while (Clock::now() < end) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        sleepSeconds(0.01);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// ---------------------------------------------------------------- Program

Program::Program(const Options& options) : stderrPath(options.stderrFile)
{
    int fds[2];
    // Close-on-exec drops both pipe ends at execv, leaving just the copy that dup2 puts on
    // descriptor 2.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A process group of its own lets the destructor kill the program together with helpers it
        // started in that group.
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(fds[1], 2);
        // Failures in the child surface as exit codes from waitExit(): 126 for the working
        // directory, 127 for a binary that cannot be executed.
        if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0)
            _exit(126);
        if (options.display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", options.display.c_str(), 1);
        setenv("HOME", options.home.c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // Nothing of the renderer's own lands in the temporary home.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        unsetenv("XAUTHORITY");
        // Applied last, so an entry here overrides DISPLAY, HOME and the other variables set
        // above.
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        // A limit of 0 is a real limit; a negative value leaves the size alone. Soft and hard
        // limits are set alike and survive execv.
        if (options.fileSizeLimit >= 0) {
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(options.binary.c_str())};
        for (const std::string& a : options.arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(options.binary.c_str(), argv.data());
        _exit(127);
    }
    // The relay sees end of file only when no write end is left open, so keeping this one would
    // make every join hang.
    close(fds[1]);
    // Started in the constructor body, when mutex and captured already exist although they are
    // declared after relayThread.
    relayThread = std::thread(&Program::relay, this, fds[0]);
}

// Copies the program's stderr into memory and the log file; the test
// process is not under the program's file-size limit.
void Program::relay(int fd)
{
    std::FILE* log = stderrPath.empty() ? nullptr : std::fopen(stderrPath.c_str(), "w");
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        {
            // The lock covers the append alone, so stderrText() never waits for the log file.
            std::lock_guard<std::mutex> lock(mutex);
            captured.append(buffer, static_cast<size_t>(n));
        }
        if (log) {
            std::fwrite(buffer, 1, static_cast<size_t>(n), log);
            std::fflush(log);
        }
    }
    if (log)
        std::fclose(log);
    close(fd);
}

Program::~Program()
{
    // running() also reaps a program that has ended, so signals go out only while the pid still
    // belongs to this child.
    if (running()) {
        // The group kill fails if the child has not reached setpgid yet; the kill by plain pid
        // covers that moment.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Destroying a joinable thread would terminate the test process, and the relay uses members
    // that are about to go away.
    if (relayThread.joinable())
        relayThread.join();
}

// waitpid hands out a child's status once, so the first result is stored in status and answers all
// later calls.
bool Program::running()
{
    if (status)
        return false;
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == 0)
        return true;
    ExitStatus s;
    s.exited = true;
    // An exit with 3 gives 3, a death by SIGKILL (9) gives 137, and a failing waitpid gives -1.
    s.code = r < 0 ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    status = s;
    return false;
}

ExitStatus Program::waitExit(double seconds)
{
    // The result comes from status, which running() fills in during the polling. On a timeout it
    // stays unset and the default, exited == false, is returned.
    waitUntil([this] { return !running(); }, seconds);
    if (!status)
        return ExitStatus{};
    // Joining lets the relay read to the end, so stderrText() is complete once the exit status is
    // returned.
    if (relayThread.joinable())
        relayThread.join();
    return *status;
}

std::string Program::stderrText()
{
    std::lock_guard<std::mutex> lock(mutex);
    return captured;
}

// ---------------------------------------------------------------- Image

Image Image::crop(const Rect& r) const
{
    // r has to lie inside this image, since at() does no bounds check.
    Image out(r.w, r.h);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            out.at(x, y) = at(r.x + x, r.y + y);
    return out;
}

int Image::count(const std::function<bool(const Rgb&)>& pred) const
{
    int n = 0;
    for (const Rgb& p : pixels)
        n += pred(p) ? 1 : 0;
    return n;
}

int Image::differences(const Image& other) const
{
    // One more than the largest possible count, so different sizes never compare equal: a 4x3
    // image returns 13.
    if (width != other.width || height != other.height)
        return width * height + 1;
    int n = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        n += pixels[i] != other.pixels[i] ? 1 : 0;
    return n;
}

bool Image::savePng(const std::string& path) const
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns nonzero, so later
    // write errors share this cleanup with failed allocations.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rgb is three bytes without padding, so a row of pixels is already the packed 8-bit RGB row
    // libpng expects.
    for (int y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(&pixels[static_cast<size_t>(y) * width]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at fclose, so its result decides success too.
    return std::fclose(f) == 0;
}

// ---------------------------------------------------------------- XClient

XClient::XClient(const std::string& name)
{
    // The handler applies to the whole process, not to one connection. Xlib's default one would
    // end the test at the first error.
    XSetErrorHandler(ignoreXErrors);
    auto end = deadline(10);
    while (!(dpy = XOpenDisplay(name.c_str()))) {
        if (Clock::now() >= end)
            throw std::runtime_error("cannot connect to " + name);
        sleepSeconds(0.05);
    }
    root = DefaultRootWindow(dpy);
    int event, error, major, minor;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor))
        throw std::runtime_error("the X server has no XTEST");
}

XClient::~XClient()
{
    if (dpy)
        XCloseDisplay(dpy);
}

// Waits until the server has processed the requests, not until the program has reacted to them.
void XClient::sync()
{
    XSync(dpy, False);
}

std::vector<Window> XClient::topLevels()
{
    std::vector<Window> out;
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i)
            if (viewable(children[i]))
                out.push_back(children[i]);
        XFree(children);
    }
    return out;
}

std::string XClient::title(Window w)
{
    char* name = nullptr;
    std::string out;
    if (XFetchName(dpy, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

bool XClient::overrideRedirect(Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, w, &a) && a.override_redirect;
}

// False for a destroyed window as well, because the attribute query fails. waitUnmapped()
// therefore accepts both unmapping and destruction.
bool XClient::viewable(Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

Rect XClient::geometry(Window w)
{
    XWindowAttributes a;
    Rect r;
    if (!XGetWindowAttributes(dpy, w, &a))
        return r;
    Window child;
    // The attributes give a position relative to the parent, so the window's origin is translated
    // to root coordinates. A window that is gone yields an all-zero Rect.
    XTranslateCoordinates(dpy, w, root, 0, 0, &r.x, &r.y, &child);
    r.w = a.width;
    r.h = a.height;
    return r;
}

std::optional<Window> XClient::findWindow(const std::string& wanted, double seconds)
{
    std::optional<Window> found;
    waitUntil(
        [&] {
            for (Window w : topLevels())
                if (title(w) == wanted) {
                    found = w;
                    return true;
                }
            return false;
        },
        seconds);
    return found;
}

// known is meant to be a topLevels() snapshot from before the action that opens the window. accept
// runs again on each poll, so a window that qualifies late is still found.
std::optional<Window> XClient::findNewWindow(const std::vector<Window>& known, double seconds,
                                             const std::function<bool(Window)>& accept)
{
    std::optional<Window> found;
    waitUntil(
        [&] {
            for (Window w : topLevels()) {
                bool old = false;
                for (Window k : known)
                    old = old || k == w;
                if (!old && (!accept || accept(w))) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        seconds);
    return found;
}

bool XClient::waitUnmapped(Window w, double seconds)
{
    return waitUntil([&] { return !viewable(w); }, seconds);
}

bool XClient::waitChildMapped(Window w, double seconds)
{
    return waitUntil(
        [&] {
            Window rootReturn, parent;
            Window* children = nullptr;
            unsigned int n = 0;
            bool mapped = false;
            if (XQueryTree(dpy, w, &rootReturn, &parent, &children, &n)) {
                for (unsigned int i = 0; i < n; ++i)
                    mapped = mapped || viewable(children[i]);
                XFree(children);
            }
            return mapped;
        },
        seconds);
}

void XClient::moveWindow(Window w, int x, int y)
{
    XMoveWindow(dpy, w, x, y);
    sync();
    // Returns after the wait whether or not the window got there; a caller that depends on the
    // position checks geometry().
    waitUntil(
        [&] {
            Rect r = geometry(w);
            return r.x == x && r.y == y;
        },
        2);
}

void XClient::resizeWindow(Window w, int width, int height)
{
    XResizeWindow(dpy, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    sync();
    waitUntil(
        [&] {
            Rect r = geometry(w);
            return r.w == width && r.h == height;
        },
        5);
}

void XClient::movePointer(Window w, int x, int y)
{
    // Looked up on each call, so a window that moved is still hit: with the window at (100, 50),
    // the point (10, 20) becomes (110, 70) on the root.
    Rect r = geometry(w);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), r.x + x, r.y + y, CurrentTime);
    sync();
    pace();
}

void XClient::press(int button)
{
    XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), True, CurrentTime);
    sync();
    pace();
}

void XClient::release(int button)
{
    XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), False, CurrentTime);
    sync();
    pace();
}

void XClient::click(Window w, int x, int y, int button)
{
    movePointer(w, x, y);
    press(button);
    release(button);
}

void XClient::clickWith(KeySym modifier, Window w, int x, int y)
{
    movePointer(w, x, y);
    keyDown(modifier);
    press(1);
    release(1);
    keyUp(modifier);
}

void XClient::drag(Window w, int x0, int y0, int x1, int y1, int button, const std::function<void()>& beforeRelease)
{
    const int steps = 12;
    movePointer(w, x0, y0);
    press(button);
    // Intermediate motions let the program see a drag instead of a jump. Multiplying before
    // dividing makes the last step land exactly on the target: from 0 to 100 the steps are 8, 16,
    // 25 and so on up to 100.
    for (int i = 1; i <= steps; ++i)
        movePointer(w, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    if (beforeRelease)
        beforeRelease();
    release(button);
}

// Finds the key for a symbol and whether it needs Shift, by comparing the key's unshifted and
// shifted symbols in the first layout group. On a US layout XK_a needs none, while XK_A sits on
// the same key and sets shift.
KeyCode XClient::codeFor(KeySym sym, bool* shift)
{
    *shift = false;
    KeyCode code = XKeysymToKeycode(dpy, sym);
    if (code && XkbKeycodeToKeysym(dpy, code, 0, 0) != sym && XkbKeycodeToKeysym(dpy, code, 0, 1) == sym)
        *shift = true;
    return code;
}

// Sends the bare key and ignores the need for Shift, so a caller holding a shifted symbol presses
// Shift itself. key() does it on its own.
void XClient::fakeKey(KeySym sym, bool down)
{
    bool shift;
    KeyCode code = codeFor(sym, &shift);
    XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
    sync();
    pace();
}

void XClient::keyDown(KeySym sym)
{
    fakeKey(sym, true);
}

void XClient::keyUp(KeySym sym)
{
    fakeKey(sym, false);
}

void XClient::key(KeySym sym)
{
    bool shift;
    KeyCode code = codeFor(sym, &shift);
    KeyCode shiftCode = XKeysymToKeycode(dpy, XK_Shift_L);
    // Shift goes down before the key and up after it, so it is not left held for the next key.
    if (shift)
        XTestFakeKeyEvent(dpy, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(dpy, shiftCode, False, CurrentTime);
    sync();
    pace();
}

void XClient::type(const std::string& text)
{
    // The unsigned type keeps bytes from 0x80 up from turning negative before the cast to a
    // keysym.
    for (unsigned char c : text)
        key(static_cast<KeySym>(c));  // Latin-1 keysyms are the character codes
}

void XClient::closeRequest(Window w)
{
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the message to the client that created the window. It is only a
    // request: the program decides whether to close, so wait for the result with waitUnmapped() or
    // waitExit().
    XSendEvent(dpy, w, False, NoEventMask, &e);
    sync();
    pace();
}

Image XClient::grab(const Rect& area)
{
    sync();
    // Reads the root window, so whatever overlaps the area on screen is in the picture too.
    XImage* img = XGetImage(dpy, root, area.x, area.y, static_cast<unsigned>(area.w), static_cast<unsigned>(area.h),
                            AllPlanes, ZPixmap);
    if (!img)
        return Image();
    Image out(area.w, area.h);
    // Moves a channel down to bit 0 and scales it to 0..255. Mask 0xff0000 with pixel 0x336699
    // gives 0x33, or 51; a full 5-bit channel gives 31 * 255 / 31 = 255. An empty mask yields 0,
    // with the divisor 1 avoiding a division by zero.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<uint8_t>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    for (int y = 0; y < area.h; ++y)
        for (int x = 0; x < area.w; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            out.at(x, y) = Rgb{channel(p, img->red_mask), channel(p, img->green_mask), channel(p, img->blue_mask)};
        }
    XDestroyImage(img);
    return out;
}

}  // namespace e2e
