// The model's view and the built-in model: the white ground plate and, by
// "Tree Seed", the articulated figure or the procedural tree (model/tree.h).
// Every control is read afresh from the control store at each use; nothing
// is kept between frames.
//
//   BoxModel           the view: ModelerView::draw, then the shown model's
//                      scene (model/model.h)
//   drawBoxModelScene  the built-in scene alone: plate, then figure or tree
//   drawPlate          the ground plate every model stands on
//   drawModelFrame     a whole frame of the shown model in the current GL
//                      context, window or not
#pragma once

#include "view/modeler_view.h"

class OrbitCamera;

class BoxModel : public ModelerView {
public:
    BoxModel(int x, int y, int w, int h, const char* label = nullptr)
        : ModelerView(x, y, w, h, label) {}

    void draw() override;
};

// The scene after ModelerView::draw: plate, then figure or tree. Split out so
// that tests and benchmarks can issue exactly one frame's primitives.
void drawBoxModelScene();
void drawPlate();

// What BoxModel::draw draws, for a context that has its lasting state
// (setLastingGlState): prepareFrame, then the scene.
void drawModelFrame(OrbitCamera& camera, int width, int height);
