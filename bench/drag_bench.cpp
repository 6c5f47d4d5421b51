// What a user feels while dragging: frames the real program shows per
// second while a slider is dragged (or the view orbited) on a tree, or a
// part is Ctrl-dragged (its joint turned) or Shift-dragged (reached) on the
// budget tree, DRC-Hubo and the figure, seen from outside through the X
// server, driven through XTest. "Before" runs the program with
// TALVEN_REFERENCE_FRAMES set: today's exact still frame at every step and
// no drafts. And how soon the File menu opens with Animate on, against the
// same with Animate off.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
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

enum class Gesture { Slider, Orbit, Turn, Reach };

const char* const kHubo = "/usr/share/doc/dart/data/urdf/drchubo/drchubo.urdf";
const int kViewX = 420;  // the Model window's place on the screen; its view fills it from (0, 0)
const int kViewWidth = 340, kViewHeight = 295;

// What the program shows: a scene of its own model, or DRC-Hubo seen from
// the front left, its hands in view.
struct Subject {
    Scene scene = Scene::Figure;
    bool hubo = false;
    const char* name() const { return hubo ? "DRC-Hubo" : sceneName(scene); }
};

// The program's arguments, after its path: the subject's model and a
// position file of its camera (and, for a scene, its controls).
std::vector<std::string> programArguments(const Subject& subject)
{
    std::string pos = scratchDir() + "/drag.pos";
    std::FILE* f = std::fopen(pos.c_str(), "w");
    if (!f)
        return {};
    if (subject.hubo) {
        std::fprintf(f, "0.200000 0.800000 -3.200000 0.000000 0.000000 0.900000 0.000000\n");
        std::fclose(f);
        return {"--model", kHubo, pos};
    }
    applyScene(subject.scene);  // the scene's controls, written for the program
    std::fprintf(f, "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000\n");
    for (int i = 0; i < BoxModelControl::NumControls; ++i)
        std::fprintf(f, "%d %f\n", i, ModelerApplication::current()->readControl(i));
    std::fclose(f);
    applyScene(Scene::Figure);
    return {pos};
}

// A pixel of the view on the part whose path ends in `part` (any part but
// the plate when empty), as the program's own --pick names the pixels of
// the same picture: the sample nearest the middle of those on it.
bool partPixel(const Subject& subject, const std::string& part, int* x, int* y)
{
    const int step = 3;
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$PICKS\"", TALVEN_MODELER_PATH};
    for (const std::string& a : programArguments(subject))
        argv.push_back(a);
    argv.push_back("--size");
    argv.push_back(std::to_string(kViewWidth) + "x" + std::to_string(kViewHeight));
    std::vector<std::pair<int, int>> pixels;
    for (int py = step / 2; py < kViewHeight; py += step)
        for (int px = step / 2; px < kViewWidth; px += step) {
            argv.push_back("--pick");
            argv.push_back(std::to_string(px) + "," + std::to_string(py));
            pixels.emplace_back(px, py);
        }
    const std::string picks = scratchDir() + "/drag.picks";
    pid_t pid = spawnQuietly(argv, "", {{"DISPLAY", nullptr}, {"PICKS", picks.c_str()}});
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::FILE* f = std::fopen(picks.c_str(), "r");
    if (!f)
        return false;
    std::vector<std::pair<int, int>> on;
    char line[4096];
    for (std::size_t i = 0; i < pixels.size() && std::fgets(line, sizeof line, f); ++i) {
        std::string path = std::string(line).substr(0, std::string(line).find('\t'));
        bool hit = part.empty() ? path != "none" && path != "Plate"
                                : path == part || (path.size() > part.size() &&
                                                   path.compare(path.size() - part.size() - 1, std::string::npos,
                                                                "/" + part) == 0);
        if (hit)
            on.push_back(pixels[i]);
    }
    std::fclose(f);
    if (on.empty())
        return false;
    double mx = 0, my = 0;
    for (const auto& p : on)
        mx += p.first, my += p.second;
    mx /= on.size();
    my /= on.size();
    auto far = [&](const std::pair<int, int>& p) { return std::hypot(p.first - mx, p.second - my); };
    auto best = std::min_element(on.begin(), on.end(), [&](auto& a, auto& b) { return far(a) < far(b); });
    *x = best->first;
    *y = best->second;
    return true;
}

// Seconds of processor time the process has used, all its threads.
double processorSeconds(pid_t pid)
{
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return 0;
    char text[2048] = "";
    std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    const char* after = std::strrchr(text, ')');  // the name may hold spaces
    if (!after)
        return 0;
    std::istringstream fields(after + 2);
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)  // utime, stime
            ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The real program on a subject, its two windows side by side (no window
// manager places them), its first frame drawn and steady.
struct Program {
    Display* d = nullptr;
    pid_t pid = -1;
    Window panel = 0, model = 0;
    XErrorHandler previous = nullptr;

    bool start(const Subject& subject, bool reference);
    ~Program();
};

bool Program::start(const Subject& subject, bool reference)
{
    d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    previous = XSetErrorHandler(ignoreXErrors);

    std::vector<std::string> argv{TALVEN_MODELER_PATH};
    for (const std::string& a : programArguments(subject))
        argv.push_back(a);
    std::vector<Window> before;
    for (const char* title : {"TALVEN Modeler", "Model"})
        for (Window w; (w = topLevel(d, title, before));)
            before.push_back(w);
    pid = argv.size() > 1 ? spawnQuietly(argv, "", {{"TALVEN_REFERENCE_FRAMES", reference ? "1" : nullptr}}) : -1;
    for (int i = 0; i < 1000 && pid > 0 && !(panel && model); ++i) {
        usleep(10000);
        panel = topLevel(d, "TALVEN Modeler", before);
        model = topLevel(d, "Model", before);
    }
    if (pid <= 0 || !panel || !model)
        return false;
    XMoveWindow(d, panel, 0, 0);
    XMoveWindow(d, model, kViewX, 0);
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

// A drag: on what, which gesture and, for a part's (Turn, Reach), the part
// grabbed (its path's end; "" any part but the plate) and the pointer's way
// from it, a pixel a step, `length` steps there and back.
struct DragCase {
    Subject subject;
    Gesture gesture = Gesture::Slider;
    std::string part;
    int dx = 0, dy = 0, length = 60;
    int pressX = 0, pressY = 0;  // on the screen; found by where()
    std::string label;

    static DragCase of(Subject subject, Gesture gesture, std::string label, std::string part = "", int dx = 1,
                       int dy = 0, int length = 60)
    {
        DragCase c;
        c.subject = subject;
        c.gesture = gesture;
        c.label = std::move(label);
        c.part = std::move(part);
        c.dx = dx;
        c.dy = dy;
        c.length = length;
        return c;
    }

    bool where()
    {
        if (gesture == Gesture::Slider) {
            pressX = 250, pressY = 55;
        } else if (gesture == Gesture::Orbit) {
            pressX = kViewX + 120, pressY = 150;
        } else {
            if (!partPixel(subject, part, &pressX, &pressY))
                return false;
            pressX += kViewX;
        }
        return true;
    }
};

// Frames shown per second over `seconds` of a steady back-and-forth drag,
// and the program's processor seconds per second meanwhile; negative when
// the program did not come up.
double framesPerSecond(const DragCase& c, bool reference, double seconds, double* busy)
{
    Program program;
    if (!program.start(c.subject, reference))
        return -1;
    Display* d = program.d;
    Window model = program.model;
    int dx = c.dx, dy = c.dy, length = c.length;
    if (c.gesture == Gesture::Slider) {
        // Reveal "Branch Rate 1" (list line 17) and drag its slider.
        const int line = 17;
        pointerTo(d, 50, 25 + 3 + line * 13 + 6);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
        usleep(300000);
    }
    if (c.gesture == Gesture::Slider || c.gesture == Gesture::Orbit)
        dx = 1, dy = 0, length = 100;
    KeyCode modifier = c.gesture == Gesture::Turn    ? XKeysymToKeycode(d, XK_Control_L)
                       : c.gesture == Gesture::Reach ? XKeysymToKeycode(d, XK_Shift_L)
                                                     : 0;
    pointerTo(d, c.pressX, c.pressY);
    if (modifier) {
        XTestFakeKeyEvent(d, modifier, True, CurrentTime);
        XFlush(d);
        waitSteady(d, model, 5);  // the hover's tint, drawn before the press
    }
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    std::vector<unsigned long> last = pixels(d, model);
    int changes = 0, along = 0, step = 1;
    double cpu = processorSeconds(program.pid);
    Clock::time_point start = Clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        along += step;
        if (along >= length || along <= 0)
            step = -step;
        pointerTo(d, c.pressX + along * dx, c.pressY + along * dy);
        std::vector<unsigned long> now = pixels(d, model);  // a round trip: paces the moves too
        if (now != last) {
            ++changes;
            last.swap(now);
        }
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    *busy = (processorSeconds(program.pid) - cpu) / elapsed;
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    if (modifier)
        XTestFakeKeyEvent(d, modifier, False, CurrentTime);
    XFlush(d);
    return changes / elapsed;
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
    if (!program.start({scene, false}, false))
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
    std::vector<DragCase> cases;
    for (Scene scene : {Scene::DefaultTree, Scene::BudgetTree})
        for (Gesture gesture : {Gesture::Slider, Gesture::Orbit}) {
            cases.push_back(
                DragCase::of({scene, false}, gesture, gesture == Gesture::Slider ? "slider \"Branch Rate 1\"" : "orbit"));
        }
    // The tree's parts have no joint: a Ctrl drag on a branch turns nothing.
    const Subject hubo{Scene::Figure, true};
    cases.push_back(DragCase::of({Scene::BudgetTree, false}, Gesture::Turn, "Ctrl drag on a branch"));
    // Down from the grabbed point, just below the elbow: the forearm swings
    // forward after the pointer (across the screen it would not turn).
    cases.push_back(
        DragCase::of(hubo, Gesture::Turn, "Ctrl drag (turn) on the left forearm \"Body_LEP\"", "Body_LEP", 0, 1, 20));
    cases.push_back(DragCase::of(hubo, Gesture::Reach, "Shift drag (reach) of the left hand \"Body_LWR\"", "Body_LWR"));
    cases.push_back(DragCase::of({Scene::Figure, false}, Gesture::Reach, "Shift drag (reach) of the left hand",
                                 "Left Hand"));

    for (const DragCase& c : cases) {
        const char* gestures[] = {"slider", "orbit", "turn", "reach"};
        std::string what = std::string(gestures[static_cast<int>(c.gesture)]) + "/" +
                           (c.subject.hubo ? "hubo" : sceneName(c.subject.scene));
        std::string now = "drag/" + what, before = "drag_before/" + what;
        add(now, [=](benchmark::State& state) {
            double seconds = smoke ? 0.5 : 3;
            DragCase here = c;
            if (!here.where()) {
                state.SkipWithError(c.subject.hubo ? "DRC-Hubo's part is not in view (dart-doc installed?)"
                                                   : "the part is not in view");
                return;
            }
            for (auto _ : state) {
                double busyBefore = 0, busy = 0;
                double a = framesPerSecond(here, true, seconds, &busyBefore);
                double b = framesPerSecond(here, false, seconds, &busy);
                if (a < 0 || b < 0) {
                    state.SkipWithError("the program did not come up");
                    break;
                }
                // Reported as the time between frames shown.
                state.SetIterationTime(b > 0 ? 1 / b : seconds);
                Result r;
                r.seconds = a > 0 ? 1 / a : seconds;
                r.counters["frames_per_second"] = a;
                r.counters["program_cpu"] = busyBefore;
                record(before, r);
                state.counters["frames_per_second"] = b;
                state.counters["program_cpu"] = busy;  // processor seconds a second, all threads
            }
        }, true)->Iterations(1);
        pair({"Drag", c.label + ", " + c.subject.name() + ", Medium", now, before,
              "floor: the same drag with today's frames (reference path, no drafts)"});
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
