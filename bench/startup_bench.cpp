// Start-up: from exec to the first drawn frame of the "Model" window, seen
// from outside through the X server, against a minimal FLTK GL program.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "bench/harness.h"
#include "bench/x_screen.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// A set, so that timeToFirstFrame can test by id whether a window was already there before the
// launch.
std::set<Window> modelWindows(Display* d)
{
    std::vector<Window> found = windowsTitled(d, "Model");
    return std::set<Window>(found.begin(), found.end());
}

bool drawn(Display* d, Window w)
{
    XWindowAttributes a;
    // XGetImage on a window that is not viewable is an X error. A window can still vanish after
    // this check, which the null image test below covers.
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width <= 0 || a.height <= 0)
        return false;
    XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool lit = false;
    // One lit pixel in the low 24 bits is enough and ends both loops; a wholly black window counts
    // as not drawn yet.
    for (int y = 0; y < a.height && !lit; ++y)
        for (int x = 0; x < a.width && !lit; ++x)
            lit = (XGetPixel(image, x, y) & 0xffffff) != 0;
    XDestroyImage(image);
    return lit;
}

// Seconds from exec to a non-black "Model" window; negative on failure.
double timeToFirstFrame(Display* d, const char* program)
{
    // Taken before the launch, so that a "Model" window already open is not mistaken for the new
    // program's.
    std::set<Window> before = modelWindows(d);
    Clock::time_point start = Clock::now();
    pid_t pid = spawnQuietly({program});
    if (pid < 0)
        return -1;
    double seconds = -1;
    while (std::chrono::duration<double>(Clock::now() - start).count() < 30) {
        for (Window w : modelWindows(d))
            if (!before.count(w) && drawn(d, w))
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (seconds >= 0)
            break;
        int status;
        // Once waitpid returns the id the child is reaped, so the id is dropped: the kill below
        // must not reach another process that has since been given it.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;  // ended before it drew
            break;
        }
        usleep(500);
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    // Lets errors still on their way arrive now, while the ignoring handler set in startup is in
    // place.
    XSync(d, False);
    return seconds;
}

void startup(benchmark::State& state, const char* program)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("cannot open the display");
        return;
    }
    // Xlib's default handler ends the process on an error, and a window may close between being
    // listed and being read.
    XErrorHandler previous = XSetErrorHandler(ignoreXErrors);
    for (auto _ : state) {
        double seconds = timeToFirstFrame(d, program);
        if (seconds < 0) {
            state.SkipWithError((std::string(program) + " showed no frame").c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    XSetErrorHandler(previous);
    XCloseDisplay(d);
}

}  // namespace

void registerStartupBenchmarks()
{
    auto* program = add("startup/talven-modeler", [](benchmark::State& s) { startup(s, TALVEN_MODELER_PATH); }, true);
    auto* floor = add("startup_floor/minimal-gl", [](benchmark::State& s) { startup(s, TALVEN_MINIMAL_GL_PATH); }, true);
    for (auto* b : {program, floor})
        if (!smoke)
            b->Iterations(10);
    pair({"Start-up", "exec to first frame of \"Model\"", "startup/talven-modeler", "startup_floor/minimal-gl",
          "floor: one FLTK GL window, cleared"});
}

}  // namespace bench
