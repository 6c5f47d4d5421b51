#include "app/startup.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "app/control_record.h"
#include "app/main_window.h"
#include "app/modeler_application.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "model/model.h"
#include "view/frame.h"
#include "view/modeler_view.h"

// Last: X11 defines macros such as None.
#include <FL/x.H>

namespace {

// The shown model's control table as the records setup takes.
std::vector<ControlSpec> shownModelControlSpecs()
{
    std::vector<ControlSpec> specs;
    for (const ModelControl& c : shownModel().controls())
        specs.emplace_back(c.name.c_str(), static_cast<float>(c.minimum), static_cast<float>(c.maximum),
                           static_cast<float>(c.step), static_cast<float>(c.start));
    return specs;
}

}  // namespace

void startModel()
{
    ControlValues::current()->assign(startControlValues());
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
    std::vector<ControlSpec> specs = shownModelControlSpecs();
    ModelerApplication::current()->setup(createBoxModel, specs.data(), static_cast<int>(specs.size()));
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
