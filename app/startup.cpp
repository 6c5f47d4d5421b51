#include "app/startup.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "app/control_record.h"
#include "app/main_window.h"
#include "app/modeler_application.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "view/frame.h"
#include "view/modeler_view.h"

// Last: X11 defines macros such as None.
#include <FL/x.H>

namespace {

// The table's rows as the records setup takes, built on the first call and
// kept for the whole run (the label boxes show their names without a copy).
ControlSpec* boxModelControlSpecs()
{
    static ControlSpec specs[BoxModelControl::NumControls];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < BoxModelControl::NumControls; ++i) {
            const ControlTableRow& row = controlTable[i];
            specs[i] = ControlSpec(row.name, row.minimum, row.maximum, row.step, row.defaultValue);
        }
        built = true;
    }
    return specs;
}

}  // namespace

void startModel()
{
    setDefaultControlValues(*ControlValues::current());
}

bool openDisplay(int attempts)
{
    Display* display = XOpenDisplay(nullptr);
    for (int i = 1; !display && std::getenv("DISPLAY") && i < attempts; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display = XOpenDisplay(nullptr);
    }
    if (!display)
        return false;
    fl_open_display(display);
    return true;
}

void startModeler()
{
    ModelerApplication::current()->setup(createBoxModel, boxModelControlSpecs(), BoxModelControl::NumControls);
}

bool showModeler(double timeoutSeconds, bool waitForFirstDraw)
{
    ModelerApplication* app = ModelerApplication::current();
    Fl::visual(FL_DOUBLE);
    app->mainWindow->show();

    ModelerView* v = app->mainWindow->view;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    auto ready = [v, waitForFirstDraw] { return v->shown() && (!waitForFirstDraw || v->valid()); };
    auto raised = std::chrono::steady_clock::now();
    while (!ready() && std::chrono::steady_clock::now() < until) {
        Fl::wait(0.05);
        // Ask for the first draw again: an exposure may have come before the
        // window could take it.
        if (waitForFirstDraw && v->shown() && v->visible_r()) {
            v->redraw();
            Fl::flush();
        }
        // A window stacks where it was created, not where it was mapped: one
        // created before another program's window on the same spot but mapped
        // after it is wholly covered and never exposed, so the toolkit never
        // draws it. Raising it exposes it.
        if (waitForFirstDraw && std::chrono::steady_clock::now() - raised > std::chrono::seconds(1)) {
            app->mainWindow->modelWindow->show();  // a shown window is raised
            raised = std::chrono::steady_clock::now();
        }
    }
    if (!ready())
        return false;
    v->make_current();
    if (!v->valid()) {
        setLastingGlState();  // as the toolkit's first draw of the view would
        v->valid(1);
    }
    return true;
}

void resetControls()
{
    startModel();
    ModelerApplication::current()->syncSliders();
}

ModelerView* modelerView()
{
    MainWindow* m = ModelerApplication::current()->mainWindow;
    return m ? m->view : nullptr;
}
