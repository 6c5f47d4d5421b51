#include "view/modeler_view.h"

#include <FL/Fl.H>
#include <FL/gl.h>
#include <GL/glu.h>

#include "draw/scene_file.h"
#include "view/orbit_camera.h"

const float ModelerView::lightPosition0[4] = {4, 2, -4, 0};
const float ModelerView::lightDiffuse0[4] = {1, 1, 1, 1};
const float ModelerView::lightPosition1[4] = {-2, 1, 5, 0};
const float ModelerView::lightDiffuse1[4] = {1, 1, 1, 1};

ModelerView::ModelerView(int x, int y, int w, int h, const char* label)
    : Fl_Gl_Window(x, y, w, h, label), camera(nullptr)
{
    camera = new OrbitCamera();
}

ModelerView::~ModelerView()
{
    delete camera;
}

int ModelerView::handle(int event)
{
    int x = Fl::event_x(), y = Fl::event_y();
    switch (event) {
    case FL_PUSH:
        switch (Fl::event_button()) {
        case 1: camera->mousePress(MouseAction::Rotate, x, y); break;
        case 2: camera->mousePress(MouseAction::Pan, x, y); break;
        case 3: camera->mousePress(MouseAction::Dolly, x, y); break;
        default: break;
        }
        redraw();
        return 1;
    case FL_DRAG:
        camera->mouseDrag(x, y);
        redraw();
        return 1;
    case FL_RELEASE:
        if (Fl::event_button() >= 1 && Fl::event_button() <= 3)
            camera->mouseRelease(x, y);
        redraw();
        return 1;
    default:
        return 0;
    }
}

void ModelerView::draw()
{
    if (!valid()) {
        glShadeModel(GL_SMOOTH);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
        glEnable(GL_NORMALIZE);
        glEnable(GL_TEXTURE_2D);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }

    glViewport(0, 0, w(), h());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A window of zero height has no aspect ratio; draw it as square.
    double aspect = h() > 0 ? static_cast<double>(w()) / static_cast<double>(h()) : 1.0;
    if (!(aspect > 0))
        aspect = 1.0;
    gluPerspective(30.0, aspect, 1.0, 100.0);
    camera->applyViewingTransform();

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse0);
    glLightfv(GL_LIGHT1, GL_POSITION, lightPosition1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, lightDiffuse1);

    writeLightBlocks(lightPosition0, lightDiffuse0, lightPosition1, lightDiffuse1);
}
