/*
 * Draws one frame's scene through nested PushedPart scopes. A part declared later in a scope lies
 * inside those still open, so the declaration order gives both the hierarchy and the transforms a
 * part inherits. Arm lengths and offsets come from the constants that figure_reach.cpp also
 * computes with, so the drawing and the arm's reach have to change together.
 */
#include "model/box_model.h"

#include <FL/gl.h>

#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "model/control_table.h"
#include "model/figure_reach.h"
#include "model/model.h"
#include "model/placement.h"
#include "model/tree.h"
#include "view/frame.h"

namespace {

struct ArmParts {
    const char *upperArm, *forearm, *hand;
};
const ArmParts leftArm{"Left Upper Arm", "Left Forearm", "Left Hand"};
const ArmParts rightArm{"Right Upper Arm", "Right Forearm", "Right Hand"};

// One arm, from its shoulder point on the torso; angles in degrees.
void drawArm(const ArmParts& parts, double shoulderX, double shoulderAngle, double bend)
{
    PushedPart upperArm(parts.upperArm);
    glTranslated(shoulderX, 0, kShoulderZ);
    glRotated(shoulderAngle, 0, 1, 0);
    renderSphere(0.05);
    renderCylinder(kUpperArmLength, 0.05, 0.08);
    glTranslated(0, 0, kUpperArmLength);
    renderSphere(0.08);
    PushedPart forearm(parts.forearm);
    // The minus sign raises the forearm: at bend 90 its z axis turns to +y, matching the positive
    // sine term in FigureArm::point.
    glRotated(-bend, 1, 0, 0);
    renderCylinder(kForearmLength, 0.08, 0.08);
    PushedPart hand(parts.hand);
    // Only x is scaled, so the shift along z below still puts the hand's centre at kForearmLength.
    glScaled(0.666666, 1, 1);
    glTranslated(0, 0, kForearmLength);
    renderSphere(0.12);
}

void drawFigure()
{
    using namespace BoxModelControl;
    setAmbientRgb(0.1f, 0.1f, 0.1f);
    setDiffuseRgb(0, 1, 0.5f);
    PushedPart figure("Figure");
    applyPlacement();

    {
        PushedPart legs("Legs");
        for (double s : {0.12, -0.12}) {
            PushedPart leg(s > 0 ? "Left Leg" : "Right Leg");
            glTranslated(s, 0, 0);
            glScaled(1, 1.5, 1);
            renderCylinder(0.5, 0.125, 0.0625);
            PushedPart foot(s > 0 ? "Left Foot" : "Right Foot");
            // 0.4 plus the foot's length of 0.1 ends at 0.5, the leg's own length.
            glTranslated(0, 0, 0.4);
            renderCylinder(0.1, 0.0625, 0.1);
        }
    }

    PushedPart upperBody("Upper Body");
    glRotated(controlAsStored(TorsoAngle), 1, 0, 0);
    PushedPart torso("Torso");
    renderSphere(0.25);
    // The origin stays at the torso's far end for the arms and head, so a shoulder lies at 0.1 -
    // 0.75 = -0.65 from the upper body's pivot.
    glTranslated(0, 0, -kTorsoLength);
    renderCylinder(kTorsoLength, 0.125, 0.25);
    drawArm(leftArm, kShoulderX, controlAsStored(LeftArmAngle), controlAsStored(LeftArmBend));
    // Mirrors the left arm: a control value of 30 turns this one by 330, the same as -30.
    drawArm(rightArm, -kShoulderX, 360 - controlAsStored(RightArmAngle), controlAsStored(RightArmBend));
    PushedPart head("Head");
    glTranslated(0, 0.15, -0.25);
    renderSphere(0.4);
}

}  // namespace

void drawPlate()
{
    setAmbientRgb(0.1f, 0.1f, 0.1f);
    setDiffuseRgb(1, 1, 1);
    PushedPart plate("Plate");
    glTranslated(-2.5, 0, -2.5);
    renderBox(5, 0.01f, 5);
}

void drawBoxModelScene()
{
    PrimitiveFrame frame;
    drawPlate();

    if (controlAsStored(BoxModelControl::TreeSeed) != 0) {
        drawTree(0, 0, 0, 0, 0);
        return;
    }
    drawFigure();
}

void BoxModel::draw()
{
    ModelerView::draw();
    shownModel().drawScene();
    frameDrawn();
}

void drawModelFrame(OrbitCamera& camera, int width, int height)
{
    prepareFrame(camera, width, height);
    shownModel().drawScene();
}
