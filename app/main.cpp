// TALVEN Modeler: shape the built-in figure or tree, orbit the camera, and
// save ray scene files, screenshots and position files.
#include <cstdio>
#include <cstdlib>

#include "app/modeler_application.h"
#include "app/startup.h"

int main(int, char**)
{
    // Without a display the toolkit would end the process with its own
    // message; say it plainly instead.
    if (!openDisplay()) {
        const char* d = std::getenv("DISPLAY");
        std::fprintf(stderr, "talven-modeler: cannot open the display %s; it needs a graphical session.\n",
                     d && *d ? d : "(DISPLAY is not set)");
        return 1;
    }

    startModeler();
    int result = ModelerApplication::current()->execute();
    ModelerApplication::destroy();
    return result;
}
