// The view's camera: an eye circling a look-at point.
//
//   parameters  elevation, azimuth (radians), dolly (signed distance),
//               twist (stored and saved, used by nothing), lookAt
//   derived     eyePosition, upVector - recomputed lazily when dirty
//   frame       applyViewingTransform() multiplies the viewing matrix onto
//               GL_PROJECTION, leaving the modelview matrix to the model
//   mouse       mousePress / mouseDrag / mouseRelease in window pixels
#pragma once

#include "view/matrix.h"

enum class MouseAction : int { None = 0, Pan = 1, Rotate = 2, Dolly = 3 };

class OrbitCamera {
public:
    OrbitCamera();

    void recompute();
    void applyViewingTransform();

    void mousePress(MouseAction action, int x, int y);
    void mouseDrag(int x, int y);
    void mouseRelease(int x, int y);

    float getElevation() const { return elevation; }
    float getAzimuth() const { return azimuth; }
    float getDolly() const { return dolly; }
    float getTwist() const { return twist; }
    Vector3 getLookAt() const { return lookAt; }

    // Setters are called by the position-file reader; angles in radians.
    void setElevation(float v);
    void setAzimuth(float v);
    void setDolly(float v);
    void setTwist(float v);
    void setLookAt(float x, float y, float z);
    // Puts back parameters taken with the getters, bit for bit (undo);
    // setElevation would fold a negative elevation once more.
    void restoreParameters(float elevation, float azimuth, float dolly, float twist, const Vector3& lookAt);

    // Read access for tests and the scene export.
    const Vector3& getEyePosition() const { return eyePosition; }
    const Vector3& getUpVector() const { return upVector; }
    bool isDirty() const { return dirty; }
    MouseAction getMouseAction() const { return mouseAction; }
    float getLastMouseX() const { return lastMouseX; }
    float getLastMouseY() const { return lastMouseY; }

    static constexpr float TwoPi = 6.2831855f;

private:
    float elevation;
    float azimuth;
    float dolly;
    float twist;
    Vector3 lookAt;
    Vector3 eyePosition;
    Vector3 upVector;
    bool dirty;
    float lastMouseX;
    float lastMouseY;
    MouseAction mouseAction;
};
