// The OpenGL window that shows the model.
//
//   ModelerView(x, y, w, h, label)  owns its OrbitCamera
//   handle()   mouse press / drag / release move the camera and redraw;
//              with when(FL_WHEN_RELEASE) a release calls the callback
//   draw()     frame preparation (view/frame.h): the lasting GL state when
//              the context is new, then prepareFrame with the view's size
//
// A model view derives from it and draws its scene after ModelerView::draw.
#pragma once

#include <FL/Fl_Gl_Window.H>

class OrbitCamera;

class ModelerView : public Fl_Gl_Window {
public:
    ModelerView(int x, int y, int w, int h, const char* label = nullptr);
    ~ModelerView() override;

    void draw() override;
    int handle(int event) override;

    OrbitCamera* camera;
};
