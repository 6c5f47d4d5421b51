#include "model/box_model.h"

#include <FL/gl.h>

#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "model/control_table.h"
#include "model/placement.h"
#include "model/tree.h"
#include "view/frame.h"

namespace {

// One arm, from its shoulder point on the torso; angles in degrees.
void drawArm(double shoulderX, double shoulderAngle, double bend)
{
    glPushMatrix();
    glTranslated(shoulderX, 0, 0.1);
    glRotated(shoulderAngle, 0, 1, 0);
    renderSphere(0.05);
    renderCylinder(0.25, 0.05, 0.08);
    glTranslated(0, 0, 0.25);
    renderSphere(0.08);
    glPushMatrix();
    glRotated(-bend, 1, 0, 0);
    renderCylinder(0.35, 0.08, 0.08);
    glPushMatrix();
    glScaled(0.666666, 1, 1);
    glTranslated(0, 0, 0.35);
    renderSphere(0.12);
    glPopMatrix();
    glPopMatrix();
    glPopMatrix();
}

void drawFigure()
{
    using namespace BoxModelControl;
    setAmbientRgb(0.1f, 0.1f, 0.1f);
    setDiffuseRgb(0, 1, 0.5f);
    glPushMatrix();  // figure
    applyPlacement();

    glPushMatrix();  // legs
    for (double s : {0.12, -0.12}) {
        glPushMatrix();
        glTranslated(s, 0, 0);
        glScaled(1, 1.5, 1);
        renderCylinder(0.5, 0.125, 0.0625);
        glPushMatrix();
        glTranslated(0, 0, 0.4);
        renderCylinder(0.1, 0.0625, 0.1);
        glPopMatrix();
        glPopMatrix();
    }
    glPopMatrix();

    glPushMatrix();  // upper body
    glRotated(controlAsStored(TorsoAngle), 1, 0, 0);
    glPushMatrix();  // torso
    renderSphere(0.25);
    glTranslated(0, 0, -0.75);
    renderCylinder(0.75, 0.125, 0.25);
    drawArm(0.125, controlAsStored(LeftArmAngle), controlAsStored(LeftArmBend));
    drawArm(-0.125, 360 - controlAsStored(RightArmAngle), controlAsStored(RightArmBend));
    glPushMatrix();  // head
    glTranslated(0, 0.15, -0.25);
    renderSphere(0.4);
    glPopMatrix();
    glPopMatrix();
    glPopMatrix();

    glPopMatrix();  // figure
}

}  // namespace

void drawBoxModelScene()
{
    PrimitiveFrame frame;
    setAmbientRgb(0.1f, 0.1f, 0.1f);
    setDiffuseRgb(1, 1, 1);
    glPushMatrix();
    glTranslated(-2.5, 0, -2.5);
    renderBox(5, 0.01f, 5);
    glPopMatrix();

    if (controlAsStored(BoxModelControl::TreeSeed) != 0) {
        drawTree(0, 0, 0, 0, 0);
        return;
    }
    drawFigure();
}

void BoxModel::draw()
{
    ModelerView::draw();
    drawBoxModelScene();
    frameDrawn();
}

void drawModelFrame(OrbitCamera& camera, int width, int height)
{
    prepareFrame(camera, width, height);
    drawBoxModelScene();
}
