// TALVEN Modeler: shape the built-in figure or tree, orbit the camera, and
// save ray scene files, screenshots and position files.
#include <cstdio>
#include <cstdlib>

#include <FL/Fl.H>
#include <FL/x.H>

#include "app/control_record.h"
#include "app/modeler_application.h"
#include "model/control_table.h"

int main(int, char**)
{
    // Without a display the toolkit would end the process with its own
    // message; say it plainly instead.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* d = std::getenv("DISPLAY");
        std::fprintf(stderr, "talven-modeler: cannot open the display %s; it needs a graphical session.\n",
                     d && *d ? d : "(DISPLAY is not set)");
        return 1;
    }
    fl_open_display(display);

    ModelerApplication::current()->setup(createBoxModel, boxModelControlSpecs(), BoxModelControl::NumControls);
    int result = ModelerApplication::current()->execute();
    ModelerApplication::destroy();
    return result;
}
