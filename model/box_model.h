// The model's view: the white ground plate and, by "Tree Seed", the
// articulated figure or the procedural tree (model/tree.h). Every control is
// read afresh at each use; nothing is kept between frames.
#pragma once

#include "view/modeler_view.h"

class BoxModel : public ModelerView {
public:
    BoxModel(int x, int y, int w, int h, const char* label = nullptr)
        : ModelerView(x, y, w, h, label) {}

    void draw() override;
};

// The scene after ModelerView::draw: plate, then figure or tree. Split out so
// that tests and benchmarks can issue exactly one frame's primitives.
void drawBoxModelScene();

// The placement shared by figure and tree: translate by the position
// controls, scale by "Scale", rotate 90 degrees about x.
void applyPlacement();
