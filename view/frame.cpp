/*
 * Sets up fixed-function OpenGL for a frame: setLastingGlState turns on what persists in a
 * context, and prepareFrame redoes the viewport, matrices, clear and lights for one frame. The
 * camera goes on the projection matrix, so the modelview starts as identity and holds model
 * placement alone.
 */
#include "view/frame.h"

#include <FL/gl.h>
#include <GL/glu.h>

#include "draw/scene_file.h"
#include "view/framing.h"
#include "view/orbit_camera.h"

const float lightPosition0[4] = {4, 2, -4, 0};
const float lightDiffuse0[4] = {1, 1, 1, 1};
const float lightPosition1[4] = {-2, 1, 5, 0};
const float lightDiffuse1[4] = {1, 1, 1, 1};

void setLastingGlState()
{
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

void prepareFrame(OrbitCamera& camera, int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A frame of zero height has no aspect ratio; draw it as square.
    double aspect = height > 0 ? static_cast<double>(width) / static_cast<double>(height) : 1.0;
    // A width of 0 gives 0 / 600 = 0, which gluPerspective would divide by; 800 x 600 passes
    // through as 1.333.
    if (!(aspect > 0))
        aspect = 1.0;
    gluPerspective(kViewFovDegrees, aspect, kViewNear, kViewFar);
    setSceneFileAspect(aspect);  // the ray tracer's picture has the frame's shape
    camera.applyViewingTransform();

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // GL transforms a light's position by the modelview current at this call, so it must follow
    // glLoadIdentity. The fourth component, 0, makes the light directional.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse0);
    glLightfv(GL_LIGHT1, GL_POSITION, lightPosition1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, lightDiffuse1);

    writeLightBlocks(lightPosition0, lightDiffuse0, lightPosition1, lightDiffuse1);
}
