// The timeline where a user feels it, in the running program's windows:
// frames shown per second while the ruler is scrubbed (a press, then moves
// a frame apart, each shown before the next, as drafts), against the same
// times shown as still frames (a click per time); and playback at 24 and
// 60 frames per second for 3 s: how many of the frames due reach the
// screen, against the scene's still frame. The animation: two keys 2 s
// apart, the camera turned and the model moved between them.
#include <chrono>
#include <cmath>

#include <FL/Fl.H>
#include <FL/gl.h>

#include "app/main_window.h"
#include "app/modeler_application.h"
#include "app/timeline_window.h"
#include "bench/harness.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "view/modeler_view.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// The ruler's pixels for a time while it spans 5 s (x 14 to 586).
int rulerX(double seconds)
{
    return 14 + static_cast<int>(std::lround(seconds / 5 * 572));
}

void send(Fl_Widget& w, int event, int x, int y)
{
    Fl::e_number = event;
    Fl::e_x = x;
    Fl::e_y = y;
    w.handle(event);
}

// The frame on the screen: the toolkit's flush, then the renderer done.
void showFrame()
{
    Fl::flush();
    makeViewCurrent();
    glFinish();
}

// The toolkit draws a window only once the server has exposed it: until the
// view has shown a frame of its own, raise its window and ask again.
bool viewExposed()
{
    ModelerApplication* app = ModelerApplication::current();
    const unsigned long before = view().framesShown();
    for (int i = 0; i < 100 && view().framesShown() == before; ++i) {
        app->mainWindow->modelWindow->show();  // a shown window is raised
        view().redraw();
        Fl::wait(0.05);
    }
    return view().framesShown() != before;
}

void openTwoKeys(Scene scene)
{
    ModelerApplication* app = ModelerApplication::current();
    applyScene(scene);
    Animation a;
    Pose first = poseOf(app->positionState());
    a.setKey(0, first);
    Pose last = first;
    last.camera[1] += 1.5f;  // azimuth, radians
    last.controls[BoxModelControl::XPosition] += 2;
    a.setKey(2, last);
    app->openAnimation(a);
    showFrame();
}

void closeKeys()
{
    ModelerApplication* app = ModelerApplication::current();
    if (app->playing())
        app->togglePlay();
    app->openAnimation(Animation());
    app->showTime(0);
    showFrame();
}

// Back and forth over the two keys, one frame (at 24 fps) a step.
double scrubTime(int step)
{
    const int steps = 48;
    int k = step % (2 * steps);
    return (k <= steps ? k : 2 * steps - k) / 24.0;
}

void scrub(benchmark::State& state, Scene scene, bool held)
{
    if (!viewExposed()) {
        state.SkipWithError("the view is never drawn");
        return;
    }
    openTwoKeys(scene);
    Fl_Widget& ruler = *ModelerApplication::current()->mainWindow->timeline->ruler;
    const int y = 20;  // above the key markers: scrubbing
    Fl::e_keysym = FL_Button + 1;
    int step = 0;
    if (held)
        send(ruler, FL_PUSH, rulerX(0), y);
    for (auto _ : state) {
        const int x = rulerX(scrubTime(++step));
        if (held) {
            send(ruler, FL_DRAG, x, y);
        } else {
            send(ruler, FL_PUSH, x, y);
            send(ruler, FL_RELEASE, x, y);
        }
        showFrame();
    }
    if (held)
        send(ruler, FL_RELEASE, rulerX(scrubTime(step)), y);
    state.counters["drafts"] = view().showsDraft() ? 1 : 0;
    closeKeys();
}

// Plays for `seconds` at `fps` with Loop on; seconds per frame shown, with
// the frames due and shown as counters.
void play(benchmark::State& state, Scene scene, double fps)
{
    ModelerApplication* app = ModelerApplication::current();
    const double seconds = smoke ? 0.3 : 3;
    if (!viewExposed()) {
        state.SkipWithError("the view is never drawn");
        return;
    }
    for (auto _ : state) {
        openTwoKeys(scene);
        app->setFrameRate(fps);
        app->setLooping(true);
        // The still frame first, so that playback knows what one costs.
        app->showTime(0);
        showFrame();
        const unsigned long before = view().framesShown();
        unsigned long drafts = 0;
        Clock::time_point start = Clock::now();
        app->togglePlay();
        double elapsed = 0;
        while (elapsed < seconds) {
            Fl::wait(0.001);
            drafts += view().showsDraft() ? 1 : 0;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        app->togglePlay();
        const double shown = static_cast<double>(view().framesShown() - before);
        const double due = std::floor(elapsed * fps) + 1;
        state.SetIterationTime(shown > 0 ? elapsed / shown : elapsed);
        state.counters["frames_per_second"] = shown / elapsed;
        state.counters["on_time"] = std::min(1.0, shown / due);
        state.counters["drafted"] = drafts > 0 ? 1 : 0;
        app->setLooping(false);
        closeKeys();
    }
}

// The scene's still frame at the animation's middle.
void still(benchmark::State& state, Scene scene)
{
    if (!viewExposed()) {
        state.SkipWithError("the view is never drawn");
        return;
    }
    openTwoKeys(scene);
    ModelerApplication* app = ModelerApplication::current();
    int step = 0;
    for (auto _ : state) {
        app->showTime(scrubTime(++step));
        showFrame();
    }
    closeKeys();
}

}  // namespace

void registerTimelineBenchmarks()
{
    for (Scene scene : {Scene::Figure, Scene::BudgetTree}) {
        const std::string name = sceneName(scene);
        const std::string scrubbed = "scrub/" + name, clicked = "scrub_still/" + name, frame = "still/" + name;
        add(scrubbed, [=](benchmark::State& s) { scrub(s, scene, true); });
        add(clicked, [=](benchmark::State& s) { scrub(s, scene, false); });
        add(frame, [=](benchmark::State& s) { still(s, scene); });
        pair({"Timeline", "scrub the ruler, " + name + ", Medium", scrubbed, clicked,
              "floor: a click per time, each a still frame"});
        for (double fps : {24.0, 60.0}) {
            const std::string played = "play" + std::to_string(static_cast<int>(fps)) + "/" + name;
            add(played, [=](benchmark::State& s) { play(s, scene, fps); }, true)->Iterations(1);
            pair({"Timeline", "play at " + std::to_string(static_cast<int>(fps)) + " fps, " + name + ", Medium",
                  played, frame, "floor: the still frame; program: time per frame shown"});
        }
    }
}

}  // namespace bench
