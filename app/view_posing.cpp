/*
 * Turns the view's mouse and key events into control values, selections, a tinted hover and dolly
 * steps. A Ctrl or Shift press takes a picture of the view and a copy of the controls; each move
 * of the drag is then solved against that same picture, and the release ends it as one action,
 * while Escape writes the copy back. Hovering keeps a picture of its own, reused until the view's
 * state changes. Hover and wheel bursts end by toolkit timers that carry a pointer to the object.
 */
#include "app/view_posing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/gl.h>

#include "app/main_window.h"
#include "draw/draw_state.h"
#include "app/modeler_application.h"
#include "model/control_values.h"
#include "model/figure_reach.h"
#include "model/model_reach.h"
#include "view/orbit_camera.h"

namespace {

std::array<double, 3> asArray(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

// The pointer's ray through pixel (x, y) of the picture: from the near plane, unit.
bool rayAt(const PartPicture& picture, double x, double y, Vector3* origin, Vector3* direction)
{
    // Depth 0 is the near plane and 1 the far one; the line between the two points is the ray.
    Vector3 far;
    if (!partPoint(picture, x, y, 0, origin) || !partPoint(picture, x, y, 1, &far))
        return false;
    *direction = (far - *origin).normalized();
    return direction->length() > 0;
}

float dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

ViewPosing::~ViewPosing()
{
    // Both timers hold this object's address, so a pending one must not outlive it.
    Fl::remove_timeout(endWheelBurst, this);
    Fl::remove_timeout(checkHoverKeys, this);
}

void ViewPosing::checkHoverKeys(void* data)
{
    ViewPosing* p = static_cast<ViewPosing*>(data);
    // The hover has already ended: without a repeat the timer stops by itself.
    if (p->hoverPart < 0)
        return;
    if (Fl::get_key(FL_Control_L) || Fl::get_key(FL_Control_R) || Fl::get_key(FL_Shift_L) || Fl::get_key(FL_Shift_R))
        Fl::repeat_timeout(0.1, checkHoverKeys, data);
    else
        p->hover(0, 0, false);
}

ModelerView& ViewPosing::view()
{
    return *window.view;
}

PartPicture ViewPosing::pick()
{
    // Picks are made from event handling, where the view's GL context need not be the current one.
    view().make_current();
    return pickModel(*view().camera, view().w(), view().h());
}

// Returning 1 takes the event; 0 leaves it to the view's own bindings.
int ViewPosing::handle(int event)
{
    const int x = Fl::event_x(), y = Fl::event_y();
    const int keys = Fl::event_state();
    switch (event) {
    case FL_ENTER:
        return 1;  // so that moves come
    case FL_LEAVE:
        hover(x, y, false);
        return 0;
    case FL_MOVE:
        hover(x, y, (keys & (FL_CTRL | FL_SHIFT)) != 0);
        return 1;
    case FL_PUSH:
        if (Fl::event_button() != 1)
            return 0;
        hover(x, y, false);
        pressX = x;
        pressY = y;
        if (keys & (FL_CTRL | FL_SHIFT)) {
            // With both keys down Ctrl wins. A start that fails leaves no drag set, so the press
            // is marked here and its moves are swallowed.
            if (!((keys & FL_CTRL) ? startTurn(x, y) : startReach(x, y)))
                drag = Drag::Nothing;
            return 1;
        }
        // The view gets this press as well and may begin its orbit; whether it was a click is
        // settled by the moves and the release.
        drag = Drag::Click;
        return 0;
    case FL_DRAG:
        if (drag == Drag::Turn || drag == Drag::Reach) {
            dragTo(x, y);
            return 1;
        }
        if (drag == Drag::Nothing)
            return 1;
        // From a press at x = 100, a move to 103 is still a click and one to 104 is not. Coming
        // back does not make it a click again.
        if (drag == Drag::Click && (std::abs(x - pressX) > kClickSlop || std::abs(y - pressY) > kClickSlop))
            drag = Drag::None;  // an orbit
        return 0;
    case FL_RELEASE:
        if (Fl::event_button() != 1)
            return 0;
        if (drag == Drag::Turn || drag == Drag::Reach) {
            // The release may be further on than the last move, so its position is applied before
            // the drag ends.
            dragTo(x, y);
            endDrag(true);
            return 1;
        }
        if (drag == Drag::Nothing) {
            drag = Drag::None;
            return 1;
        }
        if (drag == Drag::Click && std::abs(x - pressX) <= kClickSlop && std::abs(y - pressY) <= kClickSlop) {
            drag = Drag::None;
            PartPicture p = pick();
            // The pressed pixel decides, not the released one, which may lie on a neighbouring
            // part.
            int part = p.partAt(pressX, pressY);
            if (part >= 0) {
                std::vector<int> controls = partControls(p.names[static_cast<std::size_t>(part)]);
                if (!controls.empty())
                    selectControls(controls);
            }
        }
        drag = Drag::None;
        return 0;  // the camera ends its drag
    case FL_KEYBOARD:
    case FL_KEYUP:  // with Ctrl held the press may be taken as a shortcut first
    case FL_SHORTCUT: {
        const int key = Fl::event_key();
        if (key == FL_Escape && event != FL_SHORTCUT && (drag == Drag::Turn || drag == Drag::Reach)) {
            endDrag(false);
            return 1;
        }
        // Ctrl or Shift pressed or let go with the pointer still: the hover follows.
        bool modifier = key == FL_Control_L || key == FL_Control_R || key == FL_Shift_L || key == FL_Shift_R;
        if (modifier && drag == Drag::None && Fl::event_inside(&view()))
            hover(x, y, event != FL_KEYUP);
        return 0;
    }
    case FL_MOUSEWHEEL:
        // A sideways scroll has no vertical movement and is not taken.
        if (Fl::event_dy() == 0)
            return 0;
        wheel(Fl::event_dy());
        return 1;
    default:
        return 0;
    }
}

void ViewPosing::selectControls(const std::vector<int>& controls)
{
    Fl_Browser* list = window.controlList;
    list->deselect();
    for (int c : controls)
        list->select(c + 1);
    list->make_visible(controls.front() + 1);
    // Selecting lines from code does not run the browser's callback, so it is called here.
    MainWindow::onControlSelection(list, nullptr);
}

bool ViewPosing::startTurn(int x, int y)
{
    // Cleared first, so that each early return leaves no drag under way.
    drag = Drag::None;
    picture = pick();
    int part = picture.partAt(x, y);
    // Tested left to right: a press on no part ends before the depth is read. The depth is stored
    // row by row, so with a width of 400 the pixel (5, 2) is entry 805.
    if (part < 0 || !jointHandle(picture, part, &joint) ||
        !partPoint(picture, x, y, picture.depth[static_cast<std::size_t>(y) * picture.width + x], &grabbed))
        return false;
    // Serves as the turn's starting value and as what Escape writes back.
    before = ControlValues::current()->values();
    last = app.readControl(joint.control);
    drag = Drag::Turn;
    Fl::focus(&view());  // Escape comes here
    // Held only once nothing can fail any more; endDrag() lets go of it.
    view().holdDrafts(true);
    return true;
}

bool ViewPosing::startReach(int x, int y)
{
    drag = Drag::None;
    picture = pick();
    int part = picture.partAt(x, y);
    Vector3 grab;
    if (part < 0 || !partPoint(picture, x, y, picture.depth[static_cast<std::size_t>(y) * picture.width + x], &grab))
        return false;
    before = ControlValues::current()->values();
    const std::string& name = picture.names[static_cast<std::size_t>(part)];
    const Model& model = shownModel();
    link = -1;
    if (!model.builtIn()) {
        link = linkOfPart(model, name);
        // A link whose chain has no controls has nothing that could follow the pointer.
        if (link < 0 || linkChain(model, link, before, {0, 0, 0}).controls.empty())
            return false;
        // Kept in the link's own frame, so it stays the same spot on the link while the controls
        // change.
        inLink = pointInLink(model, link, before, asArray(grab));
        planePoint = grab;
        Vector3 origin;
        // The ray through the pressed pixel becomes the normal, so the drag plane faces the line
        // of sight.
        if (!rayAt(picture, x, y, &origin, &planeNormal))
            return false;
        // The plane goes through the grabbed point itself, so the pointer needs no correction.
        offsetX = offsetY = 0;
        drag = Drag::Reach;
        Fl::focus(&view());
        view().holdDrafts(true);
        return true;
    }
    if (!figureReachPart(name, &leftArm, &along))
        return false;
    FigureArm arm = figureArm(leftArm, before);
    const double angle = before[static_cast<std::size_t>(arm.angleControl)];
    const double bend = before[static_cast<std::size_t>(arm.bendControl)];
    if (along == 0) {
        // On the forearm: the point of its axis nearest the one grabbed.
        std::array<double, 3> elbow = arm.point(angle, bend, 0), hand = arm.point(angle, bend, kForearmLength);
        // Projects the grabbed point onto the line from elbow to hand; length holds the squared
        // length. With the elbow at 0, the hand at (2, 0, 0) and the grab at (1.5, 0.3, 0), t is 3
        // and length 4, so the point lies 0.75 of the way along.
        double t = 0, length = 0;
        for (int i = 0; i < 3; ++i) {
            double d = hand[static_cast<std::size_t>(i)] - elbow[static_cast<std::size_t>(i)];
            t += (asArray(grab)[static_cast<std::size_t>(i)] - elbow[static_cast<std::size_t>(i)]) * d;
            length += d * d;
        }
        // The fraction is kept within 0 to 1, so the point stays on the forearm; a zero length is
        // not divided by.
        along = length > 0 ? kForearmLength * std::fmin(1.0, std::fmax(0.0, t / length)) : 0;
    }
    std::array<double, 3> p = arm.point(angle, bend, along);
    planePoint = Vector3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
    double px, py, pz;
    Vector3 origin;
    if (!projectPoint(picture, planePoint, &px, &py, &pz) || !rayAt(picture, px, py, &origin, &planeNormal))
        return false;
    // The point on the axis is seldom right under the pointer. If it shows at x = 206 for a press
    // at 200, the offset is 6 and a move to 210 aims at 216, so the arm does not jump at the first
    // move.
    offsetX = px - x;
    offsetY = py - y;
    drag = Drag::Reach;
    Fl::focus(&view());
    view().holdDrafts(true);
    return true;
}

void ViewPosing::dragTo(int x, int y)
{
    if (drag == Drag::Turn) {
        // Works from the press's picture and value, plus the value given last, not from a new
        // picture.
        double v = turnedValue(picture, joint, asArray(grabbed), before[static_cast<std::size_t>(joint.control)], last, x, y);
        last = v;
        app.writeControl(joint.control, v);
    } else {
        Vector3 origin, direction;
        if (!rayAt(picture, x + offsetX, y + offsetY, &origin, &direction))
            return;
        float facing = dot(direction, planeNormal);
        // A ray almost parallel to the plane meets it far away or nowhere, so the move is skipped.
        // Written as a negation, the test rejects NaN too.
        if (!(std::fabs(facing) > 1e-6f))
            return;
        // Where the ray meets the plane: with the plane 5 away along the normal and facing 0.5,
        // the point is 10 along the ray.
        Vector3 onPlane = origin + direction * (dot(planePoint - origin, planeNormal) / facing);
        // The values as they are now, so each move goes on from the previous solution.
        std::vector<double> controls = ControlValues::current()->values();
        if (link >= 0) {
            LinkReach r = reachLink(shownModel(), link, inLink, asArray(onPlane), controls);
            // Only the controls the solver changed are written.
            for (std::size_t i = 0; i < controls.size(); ++i)
                if (!(r.controls[i] == controls[i]))
                    app.writeControl(static_cast<int>(i), r.controls[i]);
            view().redraw();
            return;
        }
        FigureReach r = reachFigureArmOnRay(leftArm, controls, along, asArray(origin), asArray(direction),
                                            asArray(onPlane));
        FigureArm arm = figureArm(leftArm, controls);
        app.writeControl(arm.angleControl, r.angle);
        app.writeControl(arm.bendControl, r.bend);
    }
    view().redraw();
}

void ViewPosing::endDrag(bool keep)
{
    if (!keep) {
        // Escape: every control as the press found it.
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!(ControlValues::current()->value(static_cast<int>(i)) == before[i]))
                app.writeControl(static_cast<int>(i), before[i]);
    }
    if (keep) {
        // The step's name, as Edit > Undo shows it.
        const std::vector<ModelControl>& table = shownModel().controls();
        // Reads drag, so the step is named before drag is cleared below.
        if (drag == Drag::Turn && joint.control >= 0 && static_cast<std::size_t>(joint.control) < table.size())
            app.nameStep(("Turn " + table[static_cast<std::size_t>(joint.control)].name).c_str());
        else if (drag == Drag::Reach)
            app.nameStep("Reach");
    }
    const Drag ended = drag;
    drag = Drag::None;
    view().holdDrafts(false);
    view().redraw();
    // After Escape the old values are back and no action is ended.
    if (keep && ended != Drag::None)
        app.endAction();
}

std::vector<double> ViewPosing::shownState()
{
    // Everything goes into one list of doubles so that a single comparison tells whether a picture
    // still holds; the model is told apart by its address. A NaN among them is unequal to itself,
    // so the picture is then taken anew.
    const OrbitCamera& c = *view().camera;
    Vector3 at = c.getLookAt();
    std::vector<double> s{c.getElevation(), c.getAzimuth(), c.getDolly(), c.getTwist(), at.x, at.y, at.z,
                          static_cast<double>(view().w()), static_cast<double>(view().h()),
                          static_cast<double>(reinterpret_cast<std::uintptr_t>(&shownModel())),
                          static_cast<double>(DrawState::current()->quality)};
    const std::vector<double>& controls = ControlValues::current()->values();
    s.insert(s.end(), controls.begin(), controls.end());
    return s;
}

void ViewPosing::hover(int x, int y, bool on)
{
    int part = -1;
    std::string name;
    if (on) {
        // Moves over an unchanged view read the picture already drawn.
        std::vector<double> state = shownState();
        // A width of 0 means that no hover picture has been taken yet.
        if (state != hoveredState || hovered.width == 0) {
            hovered = pick();
            hoveredState = state;
        }
        part = hovered.partAt(x, y);
        if (part >= 0) {
            std::vector<int> controls = partControls(hovered.names[static_cast<std::size_t>(part)]);
            // A part that no control moves counts as empty space.
            if (controls.empty())
                part = -1;
            else
                name = controlNames(controls);
        }
    }
    // Moves within the same part neither redraw nor restart the timer.
    if (part == hoverPart && name == hoverName)
        return;
    hoverPart = part;
    hoverName = name;
    // Removed before it is added, so at most one check is pending.
    Fl::remove_timeout(checkHoverKeys, this);
    if (part >= 0)
        Fl::add_timeout(0.1, checkHoverKeys, this);
    view().redraw();
}

void ViewPosing::drawOverlay()
{
    // After a resize the picture's pixels no longer match the view's, so nothing is tinted until
    // the next hover.
    if (hoverPart < 0 || hovered.width != view().w() || hovered.height != view().h())
        return;
    const int w = hovered.width, h = hovered.height;
    // Starts with alpha 0 everywhere, which the blending below leaves as drawn.
    std::vector<unsigned char> tint(static_cast<std::size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (hovered.partAt(x, y) == hoverPart) {
                unsigned char* p = &tint[4 * (static_cast<std::size_t>(h - 1 - y) * w + x)];  // GL's rows from the bottom
                p[0] = 255;
                p[1] = 210;
                p[2] = 0;
                p[3] = 110;
            }
    // The attribute stacks do not hold the matrices, which are pushed on their own below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // 0 means rows exactly w pixels long, as tint is laid out.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one pixel from the bottom left, so the text at h - 16 sits just under the top
    // edge.
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos2i(0, 0);
    glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, tint.data());
    gl_font(FL_HELVETICA_BOLD, 12);
    glColor3f(1, 0.85f, 0.2f);
    gl_draw(hoverName.c_str(), 6, h - 16);
    // Each matrix is popped in its own mode, the modelview first because it is still selected.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
}

void ViewPosing::wheel(int notches)
{
    OrbitCamera& camera = *view().camera;
    // A notch up (negative) comes nearer, as a drag up with the right button.
    camera.setDolly(camera.getDolly() - kWheelDolly * static_cast<float>(notches));
    wheelBurst = true;
    view().holdDrafts(true);
    view().redraw();
    // Each notch restarts the wait: notches at 0, 0.3 and 0.6 seconds are one burst, ended at
    // about 1.0.
    Fl::remove_timeout(endWheelBurst, this);
    Fl::add_timeout(kWheelBurstSeconds, endWheelBurst, this);
}

void ViewPosing::endWheelBurst(void* data)
{
    ViewPosing* p = static_cast<ViewPosing*>(data);
    // The burst is over: full drawing is allowed again, then the step is named before the action
    // ends.
    p->wheelBurst = false;
    p->view().holdDrafts(false);
    p->view().redraw();
    p->app.nameStep("Dolly");
    p->app.endAction();
}
