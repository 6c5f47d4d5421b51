#include "draw/primitives.h"

#include <FL/gl.h>
#include <GL/glu.h>

#include "draw/draw_state.h"
#include "draw/scene_file.h"

namespace {

std::vector<PrimitiveRecord>* recorder = nullptr;

void record(PrimitiveRecord::Kind kind, double a, double b, double c)
{
    PrimitiveRecord r;
    r.kind = kind;
    r.args[0] = a;
    r.args[1] = b;
    r.args[2] = c;
    glGetDoublev(GL_MODELVIEW_MATRIX, r.modelview);
    const DrawState* s = DrawState::current();
    for (int i = 0; i < 3; ++i) {
        r.ambient[i] = s->ambient[i];
        r.diffuse[i] = s->diffuse[i];
    }
    recorder->push_back(r);
}

GLUquadric* newQuadric(GLenum orientation)
{
    GLUquadric* q = gluNewQuadric();
    gluQuadricDrawStyle(q, GLU_FILL);
    gluQuadricTexture(q, GL_TRUE);
    gluQuadricOrientation(q, orientation);
    return q;
}

}  // namespace

void setPrimitiveRecorder(std::vector<PrimitiveRecord>* r)
{
    recorder = r;
}

int subdivisionCount(int quality)
{
    switch (static_cast<Quality>(quality)) {
    case Quality::High: return 32;
    case Quality::Medium: return 20;
    case Quality::Low: return 12;
    case Quality::Poor: return 8;
    }
    return 20;
}

void renderSphere(double radius)
{
    applyMode();
    if (recorder)
        record(PrimitiveRecord::Sphere, radius, radius, radius);
    if (DrawState::current()->sceneFile) {
        writeSphereNest(radius);
        return;
    }
    int n = subdivisionCount(DrawState::current()->quality);
    GLUquadric* q = newQuadric(GLU_OUTSIDE);
    if (!q)
        return;
    gluSphere(q, radius, n, n);
    gluDeleteQuadric(q);
}

void renderBox(double sizeX, double sizeY, double sizeZ)
{
    applyMode();
    if (recorder)
        record(PrimitiveRecord::Box, sizeX, sizeY, sizeZ);
    if (DrawState::current()->sceneFile) {
        writeBoxNest(sizeX, sizeY, sizeZ);
        return;
    }
    GLint savedMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &savedMode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScaled(sizeX, sizeY, sizeZ);

    // Each face counter-clockwise seen from outside, matching its normal.
    glBegin(GL_QUADS);
    glNormal3d(0, 0, -1);
    glVertex3d(0, 0, 0); glVertex3d(0, 1, 0); glVertex3d(1, 1, 0); glVertex3d(1, 0, 0);
    glNormal3d(0, -1, 0);
    glVertex3d(0, 0, 0); glVertex3d(1, 0, 0); glVertex3d(1, 0, 1); glVertex3d(0, 0, 1);
    glNormal3d(-1, 0, 0);
    glVertex3d(0, 0, 0); glVertex3d(0, 0, 1); glVertex3d(0, 1, 1); glVertex3d(0, 1, 0);
    glNormal3d(0, 0, 1);
    glVertex3d(0, 0, 1); glVertex3d(1, 0, 1); glVertex3d(1, 1, 1); glVertex3d(0, 1, 1);
    glNormal3d(0, 1, 0);
    glVertex3d(0, 1, 0); glVertex3d(0, 1, 1); glVertex3d(1, 1, 1); glVertex3d(1, 1, 0);
    glNormal3d(1, 0, 0);
    glVertex3d(1, 0, 0); glVertex3d(1, 1, 0); glVertex3d(1, 1, 1); glVertex3d(1, 0, 1);
    glEnd();

    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(savedMode));
}

void renderCylinder(double height, double bottomRadius, double topRadius)
{
    applyMode();
    int n = subdivisionCount(DrawState::current()->quality);
    if (recorder)
        record(PrimitiveRecord::Cylinder, height, bottomRadius, topRadius);
    if (DrawState::current()->sceneFile) {
        writeConeNest(height, bottomRadius, topRadius);
        return;
    }
    GLUquadric* q = newQuadric(GLU_OUTSIDE);
    if (!q)
        return;
    gluCylinder(q, bottomRadius, topRadius, height, n, n);
    gluDeleteQuadric(q);

    // "r > 0" is false for 0, negatives and NaN alike: no cap for any of them.
    if (bottomRadius > 0) {
        GLUquadric* cap = newQuadric(GLU_INSIDE);
        if (cap) {
            gluDisk(cap, 0, bottomRadius, n, n);
            gluDeleteQuadric(cap);
        }
    }
    if (topRadius > 0) {
        GLint savedMode = GL_MODELVIEW;
        glGetIntegerv(GL_MATRIX_MODE, &savedMode);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslated(0, 0, height);
        GLUquadric* cap = newQuadric(GLU_OUTSIDE);
        if (cap) {
            gluDisk(cap, 0, topRadius, n, n);
            gluDeleteQuadric(cap);
        }
        glPopMatrix();
        glMatrixMode(static_cast<GLenum>(savedMode));
    }
}
