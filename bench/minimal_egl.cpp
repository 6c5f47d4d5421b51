// The batch floor: the least a process does to read one frame with no
// display: the same headless context as the program's (EGL, a framebuffer
// object of the view's size), one clear, one read back, exit.
#include <GL/gl.h>

#include <cstdio>

#include "commands/save_image.h"
#include "view/headless_context.h"

int main()
{
    std::string error;
    auto context = HeadlessContext::create(340, 296, &error);
    if (!context) {
        std::fprintf(stderr, "minimal-egl: %s\n", error.c_str());
        return 1;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return readFramePixels(340, 296).empty() ? 1 : 0;
}
