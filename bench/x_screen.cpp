/*
 * Asks the X server for the root window's children and compares their stored names, so windows of
 * other processes are found too. The handler swallows the errors of windows that close between
 * those steps.
 */
#include "bench/x_screen.h"

#include <cstring>

namespace bench {

int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::vector<Window> topLevelWindows(Display* d)
{
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        out.assign(children, children + n);
    // Xlib allocates the child list and the caller frees it; out already holds a copy.
    if (children)
        XFree(children);
    return out;
}

std::vector<Window> windowsTitled(Display* d, const char* title)
{
    std::vector<Window> out;
    for (Window w : topLevelWindows(d)) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            if (std::strcmp(name, title) == 0)
                out.push_back(w);
            XFree(name);
        }
    }
    return out;
}

}  // namespace bench
