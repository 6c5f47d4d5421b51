/*
 * Places an eye on a sphere around a look-at point and turns that into a viewing matrix. Setters
 * and drags change the parameters and set dirty; the eye and up vector are rebuilt when
 * applyViewingTransform() or a pan needs them. A press records the position from which the first
 * drag step is measured, and each step then moves it on.
 */
#include "view/orbit_camera.h"

#include <cmath>
#include <cstdio>

#include <FL/gl.h>

#include "draw/scene_file.h"

OrbitCamera::OrbitCamera()
    : elevation(0.2f), azimuth(3.1415927f), dolly(-20.0f), twist(0.0f), lookAt(0, 0, 0),
      eyePosition(), upVector(0, 1, 0), dirty(false), lastMouseX(0), lastMouseY(0),
      mouseAction(MouseAction::None)
{
    recompute();
}

void OrbitCamera::recompute()
{
    Vector3 p(0, 0, 0);
    // The rotations come before the shift to lookAt, so the eye circles that point and not the
    // origin. They keep lengths: the default dolly of -20 puts the eye 20 units away.
    p = Matrix4::translation(Vector3(0, 0, dolly)).transformPoint(p);
    p = Matrix4::rotationX(elevation).transformPoint(p);
    p = Matrix4::rotationY(azimuth).transformPoint(p);
    p = Matrix4::translation(lookAt).transformPoint(p);
    eyePosition = p;

    // Truncating remainder: r keeps the sign of elevation.
    float r = static_cast<float>(std::fmod(static_cast<double>(elevation), static_cast<double>(TwoPi)));
    // Past the pole the up vector flips so that the picture does not turn over. An elevation of 8
    // leaves about 1.72, beyond half pi, and gives (0, -1, 0).
    const double halfPi = 1.5707963705062866, threeHalfPi = 4.71238899230957;
    if (r > halfPi && r < threeHalfPi)
        upVector = Vector3(0, -1, 0);
    else
        upVector = Vector3(0, 1, 0);
    dirty = false;
}

void OrbitCamera::applyViewingTransform()
{
    if (dirty)
        recompute();

    const float eye[3] = {eyePosition.x, eyePosition.y, eyePosition.z};
    const float at[3] = {lookAt.x, lookAt.y, lookAt.z};
    writeCameraBlock(eye, at);

    Vector3 f = lookAt - eyePosition;
    Vector3 s = Vector3::cross(f, upVector);
    Vector3 u = Vector3::cross(s, f);
    // The camera looks down its negative z axis, so the third row points from lookAt back to the
    // eye.
    Vector3 b = -f;
    s = s.normalized();
    u = u.normalized();
    b = b.normalized();

    Matrix4 r = Matrix4::identity();
    const Vector3 rows[3] = {s, u, b};
    for (int i = 0; i < 3; ++i) {
        r.m[4 * i + 0] = rows[i].x;
        r.m[4 * i + 1] = rows[i].y;
        r.m[4 * i + 2] = rows[i].z;
    }
    Matrix4 v = Matrix4::product(r, Matrix4::translation(-eyePosition));
    // r and v are indexed row by row, while glMultMatrixf reads columns.
    Matrix4 gl = v.transposed();

    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    // Multiplies onto the current projection, which must therefore be loaded anew before each call
    // or the views pile up.
    glMultMatrixf(gl.m);
    glMatrixMode(static_cast<GLenum>(mode));
}

void OrbitCamera::mousePress(MouseAction action, int x, int y)
{
    mouseAction = action;
    lastMouseX = static_cast<float>(x);
    lastMouseY = static_cast<float>(y);
}

void OrbitCamera::mouseDrag(int x, int y)
{
    float dx = static_cast<float>(x) - lastMouseX;
    float dy = static_cast<float>(y) - lastMouseY;  // window y grows downward
    lastMouseX = static_cast<float>(x);
    lastMouseY = static_cast<float>(y);

    switch (mouseAction) {
    case MouseAction::Pan: {
        // An earlier drag step may have left the eye out of date, and the pan directions depend on
        // it.
        recompute();
        Vector3 b = eyePosition - lookAt;
        Vector3 right = Vector3::cross(upVector, b).normalized();
        Vector3 screenUp = Vector3::cross(b, right).normalized();
        // The look-at point moves against the pointer, so the scene follows it: 100 pixels to the
        // right shift lookAt by 3 units to the left.
        lookAt = (lookAt + right * (-0.03f * dx)) + screenUp * (0.03f * dy);
        dirty = true;
        break;
    }
    case MouseAction::Rotate: {
        const float k = 1.0f / 90.0f;
        azimuth = azimuth + (-dx * k);
        float e = elevation + dy * k;
        // From 0.1, a dy of -18 gives -0.1, stored as about 6.183. Growth above a full turn is
        // left to the remainder in recompute().
        if (e < 0.0f)
            e += TwoPi;
        elevation = e;
        dirty = true;
        break;
    }
    case MouseAction::Dolly:
        // Dragging down 50 pixels takes -20 to -24, which is farther away.
        dolly = dolly + (-0.08f * dy);
        dirty = true;
        break;
    case MouseAction::None:
        break;
    }
}

void OrbitCamera::mouseRelease(int, int)
{
    mouseAction = MouseAction::None;
}

void OrbitCamera::setElevation(float v)
{
    if (v < 0.0f)
        v += TwoPi;  // once only: a value below -2 pi stays negative
    elevation = v;
    dirty = true;
}

void OrbitCamera::setAzimuth(float v) { azimuth = v; dirty = true; }
void OrbitCamera::setDolly(float v) { dolly = v; dirty = true; }
void OrbitCamera::setTwist(float v) { twist = v; dirty = true; }

void OrbitCamera::setLookAt(float x, float y, float z)
{
    lookAt = Vector3(x, y, z);
    dirty = true;
}

void OrbitCamera::restoreParameters(float e, float a, float d, float t, const Vector3& at)
{
    elevation = e;
    azimuth = a;
    dolly = d;
    twist = t;
    lookAt = at;
    dirty = true;
}
