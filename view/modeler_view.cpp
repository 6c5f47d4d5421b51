#include "view/modeler_view.h"

#include <chrono>

#include <FL/Fl.H>
#include <FL/Fl_Valuator.H>

#include "draw/draw_state.h"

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
    Fl::remove_check(settleAfterDrag, this);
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
        default: return 1;
        }
        viewDrag = true;
        return 1;
    case FL_DRAG:
        camera->mouseDrag(x, y);
        redraw();
        return 1;
    case FL_RELEASE:
        if (Fl::event_button() >= 1 && Fl::event_button() <= 3) {
            // The toolkit may deliver the last moves of a fast drag only
            // with the release: its position is the drag's last move.
            if (camera->getMouseAction() != MouseAction::None &&
                (static_cast<float>(x) != camera->getLastMouseX() || static_cast<float>(y) != camera->getLastMouseY())) {
                camera->mouseDrag(x, y);
                redraw();
            }
            camera->mouseRelease(x, y);
            viewDrag = false;
        }
        if (when() & FL_WHEN_RELEASE)
            do_callback();
        return 1;
    default:
        return 0;
    }
}

bool ModelerView::dragInProgress() const
{
    if (viewDrag)
        return true;
    Fl_Widget* pushed = Fl::pushed();
    return pushed && Fl::event_buttons() && dynamic_cast<Fl_Valuator*>(pushed);
}

void ModelerView::flush()
{
    auto start = std::chrono::steady_clock::now();
    bool draft = dragInProgress() && !DrawState::current()->reference;
    DrawState::current()->draft = draft;
    Fl_Gl_Window::flush();
    DrawState::current()->draft = false;
    ++frames;
    frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (draft && !draftShown)
        Fl::add_check(settleAfterDrag, this);
    draftShown = draft;
}

// Runs after each round of events while a draft is shown: once the drag is
// over, the full still frame replaces it.
void ModelerView::settleAfterDrag(void* data)
{
    ModelerView* view = static_cast<ModelerView*>(data);
    if (view->dragInProgress())
        return;
    Fl::remove_check(settleAfterDrag, view);
    if (view->draftShown)
        view->redraw();
}

void ModelerView::draw()
{
    if (!valid())
        setLastingGlState();
    prepareFrame(*camera, w(), h());
}
