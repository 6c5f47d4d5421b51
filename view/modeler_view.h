// The OpenGL window that shows the model.
//
//   ModelerView(x, y, w, h, label)  owns its OrbitCamera
//   handle()   mouse press / drag / release move the camera and redraw
//   draw()     frame preparation: lasting GL state when the context is new,
//              viewport, 30-degree perspective, camera on the projection
//              matrix, identity modelview, clear, the two fixed lights
//              (and, during an export, the camera and light blocks)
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

    // The light table: directional lights fixed in model space.
    static const float lightPosition0[4];
    static const float lightDiffuse0[4];
    static const float lightPosition1[4];
    static const float lightDiffuse1[4];
};
