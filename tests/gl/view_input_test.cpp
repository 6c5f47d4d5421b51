// A drag ends where the pointer was let go, and a press or release that
// moves nothing asks for no frame: events handed to the view and to a
// control's slider as the toolkit delivers them.
#include "gl_fixture.h"

#include <FL/Fl.H>
#include <FL/Fl_Value_Slider.H>

#include "app/modeler_application.h"
#include "model/control_table.h"
#include "view/orbit_camera.h"

namespace {

// Fills in FLTK's static event fields by hand, so a handler called straight afterwards reads this
// event as the current one. The state carries the button's bit during a press or drag and is 0 for
// a release, when the button is no longer held.
void mouseEvent(int event, int x, int y, int button = 1)
{
    Fl::e_number = event;
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = event == FL_RELEASE ? 0 : FL_BUTTON(button);
}

// One event to the view; whether it asked for a frame.
bool toView(ModelerView* view, int event, int x, int y)
{
    // Flushed before the event so that damage left by an earlier one is not counted as this one's.
    // The flush after the check leaves the view drawn for the next call.
    Fl::flush();
    mouseEvent(event, x, y);
    view->handle(event);
    bool asked = view->damage() != 0;
    Fl::flush();
    return asked;
}

}  // namespace

using ViewInputTest = GlTest;

TEST_F(ViewInputTest, ACameraDragEndsAtTheReleaseAndStillEndsDrawNothing)
{
    struct Case {
        const char* name;
        std::vector<int> moves;  // x of each drag event between press at 100 and release
        int releaseX;
        bool releaseDraws;
    };
    const Case cases[] = {
        {"click without moving", {}, 100, false},
        {"release where the last move was", {130}, 130, false},
        {"release beyond the last move", {110}, 180, true},
        {"release with no move before it", {}, 160, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *view()->camera = OrbitCamera();
        OrbitCamera expected;
        expected.mousePress(MouseAction::Rotate, 100, 100);
        EXPECT_FALSE(toView(view(), FL_PUSH, 100, 100)) << "the press";
        for (int x : c.moves) {
            expected.mouseDrag(x, 100);
            EXPECT_TRUE(toView(view(), FL_DRAG, x, 100));
        }
        // The reference camera gets a last drag only if the release is away from the last
        // position: moves {110} with a release at 180 drag it on to 180, while {130} with a
        // release at 130 leaves it alone.
        if (c.releaseX != (c.moves.empty() ? 100 : c.moves.back()))
            expected.mouseDrag(c.releaseX, 100);
        EXPECT_EQ(toView(view(), FL_RELEASE, c.releaseX, 100), c.releaseDraws) << "the release";
        EXPECT_FLOAT_EQ(view()->camera->getAzimuth(), expected.getAzimuth());
        EXPECT_FLOAT_EQ(view()->camera->getElevation(), expected.getElevation());
    }
    *view()->camera = OrbitCamera();
}

TEST_F(ViewInputTest, ASliderDragEndsAtTheRelease)
{
    ModelerApplication* app = ModelerApplication::current();
    const int index = BoxModelControl::TorsoAngle;
    Fl_Value_Slider* slider = app->sliders[index];
    const int y = slider->y() + slider->h() / 2;
    auto at = [&](double fraction) { return slider->x() + static_cast<int>(slider->w() * fraction); };
    auto send = [&](int event, int x) {
        Fl::flush();
        mouseEvent(event, x, y);
        // The slider is called directly, past FLTK's own dispatch, so the pushed widget is set
        // here before the press and cleared only once the release has been handled.
        if (event == FL_PUSH)
            Fl::pushed(slider);
        slider->handle(event);
        if (event == FL_RELEASE)
            Fl::pushed(nullptr);
        // The damage read is the view's, not the slider's: the result says whether the control's
        // change asked for a new frame of the model.
        bool asked = view()->damage() != 0;
        Fl::flush();
        return asked;
    };

    // No drag event comes between this press and the release at 0.95, so only the release itself
    // can carry the value there.
    send(FL_PUSH, at(0.6));
    double pressed = control(index);
    EXPECT_TRUE(send(FL_RELEASE, at(0.95))) << "a release away from the press moves the slider";
    EXPECT_GT(control(index), pressed);
    EXPECT_EQ(control(index), slider->value()) << "the control holds what the slider shows";

    double released = control(index);
    EXPECT_FALSE(send(FL_PUSH, at(0.95))) << "a press on the value it has";
    EXPECT_FALSE(send(FL_RELEASE, at(0.95)));
    EXPECT_EQ(control(index), released);
    // Puts the control back to its table default, so the dragged angle does not carry over to
    // later users of the same application.
    setControl(index, controlTable[index].defaultValue);
}
