// The undo history's cost where a user feels it: a whole slider drag and a
// whole camera drag as the toolkit delivers them (press, moves, release),
// against the same drag the way the program ran before it kept a history
// (the slider's callback stores the value and asks for a frame; nothing
// happens at either release). The frames the moves ask for are not drawn
// here; the Frame group times those, and no drawing code changes.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Slider.H>

#include "app/main_window.h"
#include "app/modeler_application.h"
#include "bench/harness.h"
#include "model/control_values.h"
#include "view/modeler_view.h"

namespace bench {
namespace {

constexpr int kMoves = 10;

void send(Fl_Widget& w, int event, int x, int y)
{
    Fl::e_number = event;
    Fl::e_x = x;
    Fl::e_y = y;
    w.handle(event);
}

// The slider callback with no history: store the value, ask for a frame.
void storeAndRedraw(Fl_Widget* w, void*)
{
    ControlValues::current()->setValue(0, static_cast<Fl_Value_Slider*>(w)->value());
    view().redraw();
}

// Back and forth across half the slider, so every drag changes the value.
void sliderDrag(benchmark::State& state, bool recorded)
{
    ModelerApplication* app = ModelerApplication::current();
    app->revealControl(0);
    app->mainWindow->controlPanel->show();
    Fl::flush();  // lays out the slider column
    Fl_Value_Slider& slider = *app->sliders[0];
    Fl_Callback* callback = slider.callback();
    void* data = slider.user_data();
    if (!recorded) {
        slider.callback(storeAndRedraw);
        slider.when(FL_WHEN_CHANGED);
    }
    const int y = slider.y() + slider.h() / 2, x0 = slider.x() + slider.w() / 3, span = slider.w() / 2;
    Fl::e_keysym = FL_Button + 1;
    bool right = true;
    for (auto _ : state) {
        int from = right ? x0 : x0 + span, to = right ? x0 + span : x0;
        send(slider, FL_PUSH, from, y);
        for (int i = 1; i <= kMoves; ++i)
            send(slider, FL_DRAG, from + (to - from) * i / kMoves, y);
        send(slider, FL_RELEASE, to, y);
        right = !right;
    }
    slider.callback(callback, data);
    slider.when(FL_WHEN_CHANGED | FL_WHEN_RELEASE);
    app->concealControl(0);
}

// A rotation drag; each one turns the camera further.
void cameraDrag(benchmark::State& state, bool recorded)
{
    ModelerView& v = view();
    v.when(recorded ? FL_WHEN_RELEASE : FL_WHEN_NEVER);
    Fl::e_keysym = FL_Button + 1;
    for (auto _ : state) {
        send(v, FL_PUSH, 100, 100);
        for (int i = 1; i <= kMoves; ++i)
            send(v, FL_DRAG, 100 + 3 * i, 100 + i);
        send(v, FL_RELEASE, 100 + 3 * kMoves, 100 + kMoves);
    }
    v.when(FL_WHEN_RELEASE);
}

}  // namespace

void registerEditBenchmarks()
{
    add("Edit/slider_drag", [](benchmark::State& s) { sliderDrag(s, true); })->Unit(benchmark::kMicrosecond);
    add("Edit/slider_drag_unrecorded", [](benchmark::State& s) { sliderDrag(s, false); })
        ->Unit(benchmark::kMicrosecond);
    add("Edit/camera_drag", [](benchmark::State& s) { cameraDrag(s, true); })->Unit(benchmark::kMicrosecond);
    add("Edit/camera_drag_unrecorded", [](benchmark::State& s) { cameraDrag(s, false); })
        ->Unit(benchmark::kMicrosecond);
    add("Edit/undo_redo", [](benchmark::State& s) {
        ModelerApplication* app = ModelerApplication::current();
        for (auto _ : s) {
            app->undo();
            app->redo();
        }
    })->Unit(benchmark::kMicrosecond);
    pair({"Edit", "Slider drag: press, 10 moves, release", "Edit/slider_drag", "Edit/slider_drag_unrecorded",
          "floor: the callback as it was (store, redraw), nothing at the release; frames not drawn"});
    pair({"Edit", "Camera drag: press, 10 moves, release", "Edit/camera_drag", "Edit/camera_drag_unrecorded",
          "floor: the same drag with no undo step at its release; frames not drawn"});
    pair({"Edit", "Undo then redo", "Edit/undo_redo", "",
          "restores the camera and 34 controls twice; the frame they ask for not drawn"});
}

}  // namespace bench
