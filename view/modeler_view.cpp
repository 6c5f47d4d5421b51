/*
 * Turns mouse events into camera moves and paints the window by a fresh draw or by copying back
 * saved pixels. handle() moves the camera and asks for a redraw; the toolkit then calls flush(),
 * which tries drawKeptFrame() where it may and otherwise runs drawNewFrame(). That one sets
 * forScreen and keepThisFrame for frameDrawn(), which a derived draw() calls last. The first draft
 * of a run also installs settleAfterDrag(), which asks for the full frame later.
 */
#include "view/modeler_view.h"

#include <chrono>

#include <FL/gl.h>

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
    // The check holds a bare pointer to this view, so it must go before the object does.
    Fl::remove_check(settleAfterDrag, this);
    delete camera;
}

int ModelerView::handle(int event)
{
    if (tool && tool->handle(event))
        return 1;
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
        // If the camera's last position is (120, 80) and the button comes up at (123, 80), the
        // camera gets one more move; at (120, 80) nothing is redrawn.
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
    if (viewDrag || draftsHeld)
        return true;
    // Counts only while a button is still down and the pressed widget is a valuator, so holding
    // down a menu or push button gives no drafts.
    Fl_Widget* pushed = Fl::pushed();
    return pushed && Fl::event_buttons() && dynamic_cast<Fl_Valuator*>(pushed);
}

void ModelerView::holdDrafts(bool hold)
{
    draftsHeld = hold;
}

void ModelerView::flush()
{
    auto start = std::chrono::steady_clock::now();
    // Only the animation asked (redraw() and exposures add other bits).
    bool kept = damage() == FL_DAMAGE_USER1 && drawKeptFrame();
    // drawKeptFrame() only fills the back buffer, so the swap is made here; Fl_Gl_Window::flush()
    // makes its own.
    if (kept)
        swap_buffers();
    else
        drawNewFrame();
    ++frames;
    frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // drawNewFrame() has just updated draftShown; a replay or a draft leaves the earlier figure
    // standing.
    if (!kept && !draftShown)
        stillFrameSeconds = frameSeconds;
}

void ModelerView::drawNewFrame()
{
    bool draft = dragInProgress() && !DrawState::current()->reference;
    DrawState::current()->draft = draft;
    // Whatever this frame shows replaces the kept one.
    keptWidth = keptHeight = 0;
    // These flags hold only around the toolkit's flush, so a direct draw() neither stores pixels
    // nor gets the overlay.
    keepThisFrame = keepFrames && !draft;
    forScreen = true;
    Fl_Gl_Window::flush();
    forScreen = false;
    keepThisFrame = false;
    DrawState::current()->draft = false;
    // draftShown still describes the previous frame here, so ten drafts in a row add the check
    // once; assign it only afterwards.
    if (draft && !draftShown)
        Fl::add_check(settleAfterDrag, this);
    draftShown = draft;
}

void ModelerView::redrawUnchanged()
{
    // Still frames are saved only from this call on, so the first unchanged redraw normally draws
    // anew and later ones can reuse its pixels.
    keepFrames = true;
    damage(FL_DAMAGE_USER1);
}

void ModelerView::forgetKeptFrame()
{
    keepFrames = false;
    keptWidth = keptHeight = 0;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<unsigned char>().swap(kept);
}

// Ends a frame that flush() draws: its pixels, still in the back buffer, are
// what an unchanged redraw shows again.
void ModelerView::frameDrawn()
{
    // Drawn before the pixels are read, so a replayed frame shows the overlay too.
    if (forScreen && tool)
        tool->drawOverlay();
    if (!keepThisFrame)
        return;
    kept.resize(static_cast<std::size_t>(w()) * h() * 4);
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glReadBuffer(GL_BACK);
    // Rows must lie without gaps to fit the buffer: 800 by 600 pixels take exactly 1,920,000
    // bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, w(), h(), GL_RGBA, GL_UNSIGNED_BYTE, kept.data());
    glPopClientAttrib();
    glPopAttrib();
    keptWidth = w();
    keptHeight = h();
}

bool ModelerView::drawKeptFrame()
{
    if (keptWidth != w() || keptHeight != h() || kept.empty() || !valid() || !context_valid())
        return false;
    make_current();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT |
                 GL_VIEWPORT_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Any of these could change or drop pixels on their way through glDrawPixels.
    for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_BLEND, GL_FOG, GL_DITHER,
                       GL_COLOR_LOGIC_OP, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_LIGHTING})
        glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, keptWidth, keptHeight);
    glPixelZoom(1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos2f(-1, -1);  // the window's corner (0, 0), inside the view volume
    glDrawPixels(keptWidth, keptHeight, GL_RGBA, GL_UNSIGNED_BYTE, kept.data());
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    return true;
}

// Runs after each round of events while a draft is shown: once the drag is
// over, the full still frame replaces it.
void ModelerView::settleAfterDrag(void* data)
{
    ModelerView* view = static_cast<ModelerView*>(data);
    if (view->dragInProgress())
        return;
    Fl::remove_check(settleAfterDrag, view);
    // A full frame may have been drawn since the drag ended; then no other is needed.
    if (view->draftShown)
        view->redraw();
}

void ModelerView::draw()
{
    // FLTK clears valid() after a resize as well as for a new context.
    if (!valid())
        setLastingGlState();
    prepareFrame(*camera, w(), h());
}
