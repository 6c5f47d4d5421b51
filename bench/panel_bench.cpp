// The control panel at robot scale: DRC-Hubo's 55 controls (its 51 joints
// and the four placement ones) in the benchmark's own windows. Selecting
// all of them in the Controls list (each label and slider shown, the column
// laid out and drawn) against selecting one; and the sliders' column
// scrolled a slider at a time with all shown, against the panel drawn with
// one.
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Scroll.H>

#include "app/main_window.h"
#include "app/modeler_application.h"
#include "bench/harness.h"
#include "model/model.h"

// Last: X11 defines macros such as None.
#include <FL/x.H>

namespace bench {
namespace {

const std::string kHubo = "/usr/share/doc/dart/data/urdf/drchubo/drchubo.urdf";

// The panel drawn and on the screen: the X server has done its part too.
void showPanel()
{
    Fl::flush();
    XSync(fl_display, False);
}

// The first `count` rows of the Controls list selected, as a shift-click
// does, and its callback run.
void selectControls(MainWindow& m, int count)
{
    m.controlList->deselect();
    for (int i = 1; i <= count; ++i)
        m.controlList->select(i);
    MainWindow::onControlSelection(m.controlList, nullptr);
}

// Opens DRC-Hubo in the program's windows; false (the case skipped) when it
// cannot.
bool openHubo(benchmark::State& state)
{
    ModelerApplication* app = ModelerApplication::current();
    std::string cause;
    if (!app->openModel(kHubo, &cause)) {
        state.SkipWithError(cause.c_str());
        return false;
    }
    showPanel();
    return true;
}

// count: the rows selected; 0 for all of them.
void selectAll(benchmark::State& state, int count)
{
    if (!openHubo(state))
        return;
    MainWindow& m = *ModelerApplication::current()->mainWindow;
    if (count == 0)
        count = static_cast<int>(ModelerApplication::current()->controlCount());
    for (auto _ : state) {
        selectControls(m, count);
        showPanel();
        state.PauseTiming();
        selectControls(m, 0);
        showPanel();
        state.ResumeTiming();
    }
    state.counters["sliders"] = count;
    ModelerApplication::current()->showBuiltIn();
}

void scroll(benchmark::State& state, int count)
{
    if (!openHubo(state))
        return;
    MainWindow& m = *ModelerApplication::current()->mainWindow;
    if (count == 0)
        count = static_cast<int>(ModelerApplication::current()->controlCount());
    selectControls(m, count);
    showPanel();
    int y = 0;
    for (auto _ : state) {
        // A label and its slider are 40 pixels; the column's end wraps to the top.
        y = count > 1 && y + 40 <= count * 40 - m.sliderScroll->h() ? y + 40 : 0;
        m.sliderScroll->scroll_to(0, y);
        m.controlPanel->redraw();
        showPanel();
    }
    state.counters["sliders"] = count;
    selectControls(m, 0);
    ModelerApplication::current()->showBuiltIn();
}

}  // namespace

void registerPanelBenchmarks()
{
    add("panel/hubo_select_all", [](benchmark::State& s) { selectAll(s, 0); });
    add("panel_floor/hubo_select_1", [](benchmark::State& s) { selectAll(s, 1); });
    add("panel/hubo_scroll_all", [](benchmark::State& s) { scroll(s, 0); });
    add("panel_floor/hubo_draw_1", [](benchmark::State& s) { scroll(s, 1); });
    pair({"Panel", "DRC-Hubo: all 55 controls (51 joints) selected in the list", "panel/hubo_select_all",
          "panel_floor/hubo_select_1", "each label and slider shown, laid out, the panel drawn; floor: one selected"});
    pair({"Panel", "DRC-Hubo: the sliders' column scrolled a slider, all 55 shown", "panel/hubo_scroll_all",
          "panel_floor/hubo_draw_1", "the panel drawn again after each step; floor: the panel drawn with one shown"});
}

}  // namespace bench
