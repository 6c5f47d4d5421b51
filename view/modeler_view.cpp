#include "view/modeler_view.h"

#include <FL/Fl.H>

#include "view/frame.h"
#include "view/orbit_camera.h"

ModelerView::ModelerView(int x, int y, int w, int h, const char* label)
    : Fl_Gl_Window(x, y, w, h, label), camera(nullptr)
{
    camera = new OrbitCamera();
    // The application asks for the end of each drag (FL_WHEN_RELEASE).
    when(FL_WHEN_NEVER);
}

ModelerView::~ModelerView()
{
    delete camera;
}

int ModelerView::handle(int event)
{
    int x = Fl::event_x(), y = Fl::event_y();
    switch (event) {
    case FL_PUSH:
        switch (Fl::event_button()) {
        case 1: camera->mousePress(MouseAction::Rotate, x, y); break;
        case 2: camera->mousePress(MouseAction::Pan, x, y); break;
        case 3: camera->mousePress(MouseAction::Dolly, x, y); break;
        default: break;
        }
        redraw();
        return 1;
    case FL_DRAG:
        camera->mouseDrag(x, y);
        redraw();
        return 1;
    case FL_RELEASE:
        if (Fl::event_button() >= 1 && Fl::event_button() <= 3)
            camera->mouseRelease(x, y);
        redraw();
        if (when() & FL_WHEN_RELEASE)
            do_callback();
        return 1;
    default:
        return 0;
    }
}

void ModelerView::draw()
{
    if (!valid())
        setLastingGlState();
    prepareFrame(*camera, w(), h());
}
