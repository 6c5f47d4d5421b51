// Frame preparation: what comes before the model's primitives in every
// frame, in whatever GL context is current (the view's window or one with
// no window at all), so the view, the ray export and a run with no display
// draw the same frame.
//
//   setLastingGlState()   once per new context: shading, depth test, the two
//                         lights, normalising, sphere-map texture generation
//   prepareFrame(...)     viewport, 30-degree perspective, the camera on the
//                         projection matrix, identity modelview, clear, the
//                         two fixed lights (and, while a scene file is open,
//                         the camera and light blocks)
//   lightPosition0 ...    the light table: directional lights fixed in model space
#pragma once

class OrbitCamera;

void setLastingGlState();
void prepareFrame(OrbitCamera& camera, int width, int height);

extern const float lightPosition0[4];
extern const float lightDiffuse0[4];
extern const float lightPosition1[4];
extern const float lightDiffuse1[4];
