// What a user feels while dragging: frames the real program shows per
// second while a slider is dragged (or the view orbited) on a tree, seen
// from outside through the X server, driven through XTest. "Before" runs
// the program with TALVEN_REFERENCE_FRAMES set: today's exact still frame at
// every step and no drafts. And how soon the File menu opens with Animate
// on, against the same with Animate off.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "bench/harness.h"
#include "bench/x_screen.h"
#include "app/modeler_application.h"
#include "model/control_table.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// A viewable top-level window of that title that is not `other` (the
// benchmark's own windows carry the same titles).
Window topLevel(Display* d, const char* title, const std::vector<Window>& other)
{
    for (Window w : windowsTitled(d, title)) {
        XWindowAttributes a;
        if (std::find(other.begin(), other.end(), w) == other.end() && XGetWindowAttributes(d, w, &a) &&
            a.map_state == IsViewable)
            return w;
    }
    return 0;
}

// The window as the screen shows it: read from the root window, since the
// view is a GL window of its own inside it.
std::vector<unsigned long> pixels(Display* d, Window w)
{
    std::vector<unsigned long> out;
    XWindowAttributes a;
    Window child;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable ||
        !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return out;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.reserve(static_cast<std::size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            out.push_back(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return out;
}

void pointerTo(Display* d, int x, int y)
{
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XFlush(d);
}

// The view unchanged for half a second (at most `seconds`).
void waitSteady(Display* d, Window w, double seconds)
{
    std::vector<unsigned long> last = pixels(d, w);
    Clock::time_point start = Clock::now(), still = start;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        usleep(20000);
        std::vector<unsigned long> now = pixels(d, w);
        if (now != last) {
            last = now;
            still = Clock::now();
        } else if (std::chrono::duration<double>(Clock::now() - still).count() > 0.5) {
            return;
        }
    }
}

enum class Gesture { Slider, Orbit };

// The real program on a scene's position file, its two windows side by side
// (no window manager places them), its first frame drawn and steady.
struct Program {
    Display* d = nullptr;
    pid_t pid = -1;
    Window panel = 0, model = 0;
    XErrorHandler previous = nullptr;

    bool start(Scene scene, bool reference);
    ~Program();
};

bool Program::start(Scene scene, bool reference)
{
    d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    previous = XSetErrorHandler(ignoreXErrors);

    applyScene(scene);  // the scene's controls, written as a position file for the program
    std::string pos = scratchDir() + "/drag.pos";
    if (std::FILE* f = std::fopen(pos.c_str(), "w")) {
        std::fprintf(f, "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000\n");
        for (int i = 0; i < BoxModelControl::NumControls; ++i)
            std::fprintf(f, "%d %f\n", i, ModelerApplication::current()->readControl(i));
        std::fclose(f);
    }
    std::vector<Window> before;
    for (const char* title : {"TALVEN Modeler", "Model"})
        for (Window w; (w = topLevel(d, title, before));)
            before.push_back(w);
    pid = spawnQuietly({TALVEN_MODELER_PATH, pos}, "",
                       {{"TALVEN_REFERENCE_FRAMES", reference ? "1" : nullptr}});
    applyScene(Scene::Figure);
    for (int i = 0; i < 1000 && pid > 0 && !(panel && model); ++i) {
        usleep(10000);
        panel = topLevel(d, "TALVEN Modeler", before);
        model = topLevel(d, "Model", before);
    }
    if (pid <= 0 || !panel || !model)
        return false;
    XMoveWindow(d, panel, 0, 0);
    XMoveWindow(d, model, 420, 0);
    XSync(d, False);
    for (int i = 0; i < 2000; ++i) {  // the first frame, then no change for a while
        std::vector<unsigned long> p = pixels(d, model);
        bool lit = false;
        for (unsigned long v : p)
            lit = lit || v != 0;
        if (lit)
            break;
        usleep(10000);
    }
    waitSteady(d, model, 20);
    return true;
}

Program::~Program()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (d) {
        XSync(d, False);
        XSetErrorHandler(previous);
        XCloseDisplay(d);
    }
}

// Frames shown per second over `seconds` of a steady back-and-forth drag;
// negative when the program did not come up.
double framesPerSecond(Scene scene, Gesture gesture, bool reference, double seconds)
{
    Program program;
    if (!program.start(scene, reference))
        return -1;
    Display* d = program.d;
    Window model = program.model;
    double fps = -1;
    {
        int x0, y0, x1;
        if (gesture == Gesture::Slider) {
            // Reveal "Branch Rate 1" (list line 17) and drag its slider.
            const int line = 17;
            pointerTo(d, 50, 25 + 3 + line * 13 + 6);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XFlush(d);
            usleep(300000);
            x0 = 250, y0 = 55, x1 = 350;
        } else {
            x0 = 420 + 120, y0 = 150, x1 = 420 + 220;
        }
        pointerTo(d, x0, y0);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XFlush(d);
        std::vector<unsigned long> last = pixels(d, model);
        int changes = 0, x = x0, step = 1;
        Clock::time_point start = Clock::now();
        double elapsed = 0;
        while (elapsed < seconds) {
            x += step;
            if (x >= x1 || x <= x0)
                step = -step;
            pointerTo(d, x, y0);
            std::vector<unsigned long> now = pixels(d, model);  // a round trip: paces the moves too
            if (now != last) {
                ++changes;
                last.swap(now);
            }
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
        fps = changes / elapsed;
    }
    return fps;
}

// A viewable override-redirect window (a menu) that is not among `before`.
Window newMenu(Display* d, const std::vector<Window>& before)
{
    for (Window w : topLevelWindows(d)) {
        XWindowAttributes a;
        if (std::find(before.begin(), before.end(), w) == before.end() && XGetWindowAttributes(d, w, &a) &&
            a.override_redirect && a.map_state == IsViewable)
            return w;
    }
    return 0;
}

void key(Display* d, KeySym sym)
{
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

// Seconds from a click on a menu title of the panel to its menu on the
// screen; negative when it did not open within 5 s. The menu is left open.
double openMenu(Display* d, int titleX, Window* menu)
{
    std::vector<Window> before = topLevelWindows(d);
    pointerTo(d, titleX, 12);
    Clock::time_point start = Clock::now();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    while (!(*menu = newMenu(d, before))) {
        if (std::chrono::duration<double>(Clock::now() - start).count() > 5)
            return -1;
        usleep(1000);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void closeMenu(Display* d, Window menu)
{
    key(d, XK_Escape);
    for (int i = 0; i < 500; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, menu, &a) || a.map_state != IsViewable)
            return;
        usleep(10000);
    }
}

// A menu's item chosen from the keyboard: Down enters it, then moves on.
bool choose(Display* d, int titleX, int item)
{
    Window menu = 0;
    if (openMenu(d, titleX, &menu) < 0)
        return false;
    for (int i = 0; i <= item; ++i)
        key(d, XK_Down);
    key(d, XK_Return);
    usleep(300000);
    return true;
}

// The slowest and the median of `opens` openings of the File menu at random
// moments, at High quality, with Animate on or off; empty when the program
// did not come up.
std::vector<double> fileMenuLatency(Scene scene, bool animate, int opens)
{
    Program program;
    if (!program.start(scene, false))
        return {};
    Display* d = program.d;
    const int fileX = 20, viewX = 110, animateX = 170;
    if (!choose(d, viewX, 3))  // High Quality
        return {};
    waitSteady(d, program.model, 20);
    if (animate && !choose(d, animateX, 0))  // Enable
        return {};
    usleep(1500000);  // past the first animated frame, which draws the scene anew
    std::mt19937 random(7);
    std::vector<double> seconds;
    for (int i = 0; i < opens; ++i) {
        usleep(std::uniform_int_distribution<int>(20000, 250000)(random));
        Window menu = 0;
        double s = openMenu(d, fileX, &menu);
        if (s < 0)
            return {};
        seconds.push_back(s);
        closeMenu(d, menu);
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.back(), seconds[seconds.size() / 2]};
}

}  // namespace

void registerDragBenchmarks()
{
    for (Scene scene : {Scene::DefaultTree, Scene::BudgetTree})
        for (Gesture gesture : {Gesture::Slider, Gesture::Orbit}) {
            std::string what = std::string(gesture == Gesture::Slider ? "slider" : "orbit") + "/" + sceneName(scene);
            std::string now = "drag/" + what, before = "drag_before/" + what;
            add(now, [=](benchmark::State& state) {
                double seconds = smoke ? 0.5 : 3;
                for (auto _ : state) {
                    double a = framesPerSecond(scene, gesture, true, seconds);
                    double b = framesPerSecond(scene, gesture, false, seconds);
                    if (a < 0 || b < 0) {
                        state.SkipWithError("the program did not come up");
                        break;
                    }
                    // Reported as the time between frames shown.
                    state.SetIterationTime(b > 0 ? 1 / b : seconds);
                    Result r;
                    r.seconds = a > 0 ? 1 / a : seconds;
                    r.counters["frames_per_second"] = a;
                    record(before, r);
                    state.counters["frames_per_second"] = b;
                }
            }, true)->Iterations(1);
            pair({"Drag", std::string(gesture == Gesture::Slider ? "slider \"Branch Rate 1\"" : "orbit") + ", " +
                              sceneName(scene) + ", Medium",
                  now, before, "floor: the same drag with today's frames (reference path, no drafts)"});
        }
    for (Scene scene : {Scene::DefaultTree, Scene::BudgetTree}) {
        std::string now = std::string("menu/") + sceneName(scene), off = std::string("menu_off/") + sceneName(scene);
        add(now, [=](benchmark::State& state) {
            int opens = smoke ? 2 : 20;
            for (auto _ : state) {
                std::vector<double> on = fileMenuLatency(scene, true, opens);
                std::vector<double> without = fileMenuLatency(scene, false, opens);
                if (on.empty() || without.empty()) {
                    state.SkipWithError("the program or its menu did not come up");
                    break;
                }
                state.SetIterationTime(on[0]);
                state.counters["median_ms"] = on[1] * 1e3;
                Result r;
                r.seconds = without[0];
                r.counters["median_ms"] = without[1] * 1e3;
                record(off, r);
            }
        }, true)->Iterations(1);
        pair({"Animate", std::string("File menu opened, ") + sceneName(scene) + ", High", now, off,
              "slowest of 20 openings at random moments, Animate on; floor: Animate off"});
    }
}

}  // namespace bench
