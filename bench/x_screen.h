// The real program's windows as the X server shows them, for the benchmarks
// that watch it from outside.
//
//   ignoreXErrors             an error handler: windows come and go
//   topLevelWindows(d)        the root window's children, bottom to top
//   windowsTitled(d, title)   those of that name
#pragma once

#include <vector>

#include <X11/Xlib.h>

namespace bench {

int ignoreXErrors(Display*, XErrorEvent*);
std::vector<Window> topLevelWindows(Display* d);
std::vector<Window> windowsTitled(Display* d, const char* title);

}  // namespace bench
