// Posing in the view: what a plain click, the Ctrl and Shift drags, hovering
// and the wheel do there, mapped onto the windowless picking pass and
// solvers (view/part_picking.h, model/part_controls.h, model/figure_reach.h).
// The view's own bindings stay: a left drag orbits, the middle pans, the
// right dollies.
//
//   click        a left press and release within kClickSlop pixels on a
//                part: its controls selected in the Controls list, their
//                sliders shown
//   hover        with Ctrl or Shift held: the part under the pointer tinted,
//                its control's name in the view's top left corner
//   Ctrl drag    turns the part's joint so that the grabbed point follows
//                the pointer about the joint's axis; drafts meanwhile, one
//                undo step at the release, Escape puts the value back
//   Shift drag   the hand or forearm reaches: the arm's two controls follow
//                (model/figure_reach.h); on a loaded model the link's chain
//                follows, the grabbed point in the plane through it that
//                faces the camera (model/model_reach.h); one undo step,
//                Escape as above
//   wheel        dollies toward the look-at point, kWheelDolly a notch; one
//                undo step for a burst of notches (kWheelBurstSeconds apart
//                at most)
#pragma once

#include <string>
#include <vector>

#include "model/part_controls.h"
#include "view/matrix.h"
#include "view/modeler_view.h"

class MainWindow;
class ModelerApplication;

constexpr int kClickSlop = 3;
constexpr float kWheelDolly = 0.8f;  // as 10 pixels of a right drag
constexpr double kWheelBurstSeconds = 0.4;

class ViewPosing final : public ViewTool {
public:
    ViewPosing(ModelerApplication& app, MainWindow& window) : app(app), window(window) {}
    ~ViewPosing();

    int handle(int event) override;
    void drawOverlay() override;

    // The controls selected in the list, as a click on their names selects them.
    void selectControls(const std::vector<int>& controls);
    const std::string& hoverText() const { return hoverName; }

private:
    ModelerView& view();
    PartPicture pick();
    bool startTurn(int x, int y);
    bool startReach(int x, int y);
    void dragTo(int x, int y);
    void endDrag(bool keep);
    void hover(int x, int y, bool on);
    void wheel(int notches);
    static void endWheelBurst(void* data);
    // While a part is tinted: its end once neither Ctrl nor Shift is down, a
    // release that may reach another window.
    static void checkHoverKeys(void* data);

    ModelerApplication& app;
    MainWindow& window;

    // Nothing: a Ctrl or Shift press on what no joint moves; its drag is
    // taken, so that the view neither orbits nor draws frames for it.
    enum class Drag { None, Click, Turn, Reach, Nothing } drag = Drag::None;
    int pressX = 0, pressY = 0;
    PartPicture picture;  // the press's
    std::vector<double> before;  // the controls at the press
    // A turn: the joint, the grabbed point and the value last given.
    JointHandle joint;
    Vector3 grabbed;
    double last = 0;
    // A reach: the arm, the point along its forearm, its plane and the
    // pointer's offset from it on the screen.
    bool leftArm = true;
    double along = 0;
    Vector3 planePoint, planeNormal;
    double offsetX = 0, offsetY = 0;
    int link = -1;                   // a loaded model's link, or -1 for the figure's arm
    std::array<double, 3> inLink{};  // the grabbed point in that link's frame

    // The state a picture shows: the camera, the view's size, the model, the
    // quality and the controls.
    std::vector<double> shownState();
    PartPicture hovered;  // the last hover's picture
    std::vector<double> hoveredState;  // and what it shows: drawn again only when that changed
    int hoverPart = -1;
    std::string hoverName;
    bool wheelBurst = false;
};
