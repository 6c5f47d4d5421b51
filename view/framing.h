// View > Frame Model and Reset Camera as camera arithmetic.
//
//   recordModel(camera, width, height)
//                           one frame of the model recorded, not drawn, in
//                           the current GL context: every primitive the view
//                           would draw (the plate included), placed in the
//                           world (the camera shapes only the projection)
//   framedCamera(camera, records, aspect)
//                           the camera turned as it is (elevation, azimuth
//                           and twist kept bit for bit) with its look-at
//                           point and dolly moved so that every primitive
//                           lies in the 30-degree view of that aspect,
//                           kFrameMargin of each half of the frame left free
//                           on the tighter side, the model centred on both
//   frameModel(camera, width, height, withPlate)   the two above; without
//                           the plate the model alone fills the frame (a
//                           robot is far smaller than the plate)
//   startUpCamera()         the camera a run starts with (Reset Camera)
//
// Checks and tests:
//   modelPoints(meshes) / collectModelPoints(...)  every vertex the view
//                           draws (the tessellated meshes), in the world
//   viewPosition(camera, aspect, point)  where a point lands: x, y in -1..1
//                           across the frame, and its depth before the eye
//   viewAxisDistance(depth) a depth buffer's value as that depth
#pragma once

#include <vector>

#include "draw/primitives.h"
#include "view/matrix.h"
#include "view/orbit_camera.h"

struct ModelMeshes;

// The part of each half of the frame left free around the model.
constexpr float kFrameMargin = 0.06f;
// The view's vertical field of view and near plane (view/frame.cpp).
constexpr double kViewFovDegrees = 30.0;
constexpr double kViewNear = 1.0;
constexpr double kViewFar = 100.0;

std::vector<PrimitiveRecord> recordModel(OrbitCamera& camera, int width, int height);

// The shapes' true surfaces are fitted (the drawn meshes lie within them).
// With no primitive that is finite, or the eye on the look-at point, the
// camera as given.
OrbitCamera framedCamera(const OrbitCamera& camera, const std::vector<PrimitiveRecord>& records, double aspect);
void frameModel(OrbitCamera& camera, int width, int height, bool withPlate = true);

OrbitCamera startUpCamera();

std::vector<Vector3> modelPoints(const ModelMeshes& meshes);
std::vector<Vector3> collectModelPoints(OrbitCamera& camera, int width, int height);
Vector3 viewPosition(const OrbitCamera& camera, double aspect, const Vector3& point);

// A depth buffer's value (0 at the near plane, 1 at the far one) as the
// distance from the eye along the view axis; infinity for 1, where nothing
// was drawn.
float viewAxisDistance(float windowDepth);

// width / height, as the frame takes it: 1 for a frame with no height.
double frameAspect(int width, int height);
