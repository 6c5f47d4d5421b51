// Drives a real program through X the way a person would, for end-to-end
// tests.
//
//   XServer   a private Xvfb (no window manager), started with -displayfd so
//             tests can run in parallel, each on its own server
//   Program   the program under test, started with its own environment,
//             stderr relayed to a file, optionally with a file-size limit;
//             waitExit() gives the exit code within a timeout
//   XClient   the test's hands and eyes on one server: top-level windows by
//             title, geometry, XTest pointer and keys, WM_DELETE_WINDOW close
//             requests, XGetImage screenshots
//   Image     an RGB screenshot with a few pixel counting helpers
//
// Every wait has a timeout, scaled by timeScale() for slower builds, so a
// test never hangs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

namespace e2e {

// Timeouts are multiplied by this (TALVEN_E2E_TIME_SCALE at build time).
double timeScale();
void sleepSeconds(double seconds);
// Polls cond every few milliseconds; true as soon as it holds, false after
// seconds * timeScale().
bool waitUntil(const std::function<bool()>& cond, double seconds);

// A fresh directory under $TMPDIR, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);

class XServer {
public:
    XServer();  // throws std::runtime_error when Xvfb does not come up
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
};

struct ExitStatus {
    bool exited = false;  // false: still running when the wait timed out
    int code = 0;         // exit code, or 128 + signal number
};

class Program {
public:
    struct Options {
        std::string binary;
        std::string display;   // empty: DISPLAY is unset
        std::string home;      // HOME for the program
        std::string stderrFile;
        std::string workingDir;
        long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes
        std::vector<std::string> arguments;  // after the program's name
        // Set for the program, after the ones above.
        std::vector<std::pair<std::string, std::string>> environment;
    };
    explicit Program(const Options& options);  // throws when fork fails
    ~Program();                                // kills the program if it runs
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool running();
    ExitStatus waitExit(double seconds);
    // Everything the program wrote to stderr so far.
    std::string stderrText();
    pid_t id() const { return pid; }

private:
    void relay(int fd);

    pid_t pid = -1;
    std::optional<ExitStatus> status;
    std::thread relayThread;
    std::mutex mutex;
    std::string captured;
    std::string stderrPath;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

class Image {
public:
    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    int w() const { return width; }
    int h() const { return height; }
    bool empty() const { return pixels.empty(); }
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    Image crop(const Rect& r) const;
    int count(const std::function<bool(const Rgb&)>& pred) const;
    // Number of pixels that differ between two images of the same size.
    int differences(const Image& other) const;
    bool operator==(const Image& other) const { return differences(other) == 0; }
    bool operator!=(const Image& other) const { return !(*this == other); }
    // Writes a PNG, for looking at a failure.
    bool savePng(const std::string& path) const;

private:
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};

class XClient {
public:
    explicit XClient(const std::string& display);  // throws when it cannot connect
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    Display* display() const { return dpy; }

    // Viewable children of the root window, bottom to top.
    std::vector<Window> topLevels();
    std::string title(Window w);
    bool overrideRedirect(Window w);
    bool viewable(Window w);
    Rect geometry(Window w);  // position on the root window and size

    // A viewable top-level window with exactly this WM_NAME.
    std::optional<Window> findWindow(const std::string& title, double seconds);
    // A viewable top-level window that is not among known.
    std::optional<Window> findNewWindow(const std::vector<Window>& known, double seconds,
                                        const std::function<bool(Window)>& accept = nullptr);
    bool waitUnmapped(Window w, double seconds);
    // Waits until w has a viewable child window.
    bool waitChildMapped(Window w, double seconds);

    // Places a window as a window manager would.
    void moveWindow(Window w, int x, int y);
    // As a window manager would; waits until the window has the size.
    void resizeWindow(Window w, int width, int height);

    // Pointer and buttons, with window-relative coordinates.
    void movePointer(Window w, int x, int y);
    void press(int button);
    void release(int button);
    void click(Window w, int x, int y, int button = 1);
    void clickWith(KeySym modifier, Window w, int x, int y);
    // beforeRelease runs with the button still held, after the last motion.
    void drag(Window w, int x0, int y0, int x1, int y1, int button = 1,
              const std::function<void()>& beforeRelease = nullptr);

    // Keys go to the window under the pointer (no window manager) or to a
    // keyboard grab.
    void key(KeySym sym);
    void keyDown(KeySym sym);
    void keyUp(KeySym sym);
    void type(const std::string& text);

    // The WM_DELETE_WINDOW message a window manager sends when the user
    // closes a window.
    void closeRequest(Window w);

    Image grab(const Rect& rootArea);
    Image grab(Window w) { return grab(geometry(w)); }

    void sync();

private:
    KeyCode codeFor(KeySym sym, bool* shift);
    void fakeKey(KeySym sym, bool down);

    Display* dpy = nullptr;
    Window root = 0;
};

}  // namespace e2e
