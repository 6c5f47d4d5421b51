// View > Frame Model and Reset Camera as camera arithmetic.
//
//   modelPoints(meshes)     every placed vertex of a collected draw (the
//                           plate included), in world coordinates
//   collectModelPoints(camera, width, height)
//                           the points of one frame of the model, recorded
//                           (not drawn) in the current GL context
//   framedCamera(camera, points, aspect)
//                           the camera turned as it is (elevation, azimuth
//                           and twist kept bit for bit) with its look-at
//                           point and dolly moved so that every point lies
//                           in the 30-degree view of that aspect, inside a
//                           margin of kFrameMargin of the half-width and
//                           half-height on each side
//   frameModel(camera, width, height)   the two above, in the current context
//   startUpCamera()         the camera a run starts with (Reset Camera)
//   viewPosition(camera, aspect, point)  where a point lands in the view:
//                           x, y in -1..1 across the frame, and its depth
//                           in front of the eye (tests, checks)
#pragma once

#include <vector>

#include "view/matrix.h"
#include "view/orbit_camera.h"

struct ModelMeshes;

// The part of each half of the frame left free around the model.
constexpr float kFrameMargin = 0.06f;
// The view's vertical field of view and near plane (view/frame.cpp).
constexpr double kViewFovDegrees = 30.0;
constexpr double kViewNear = 1.0;

std::vector<Vector3> modelPoints(const ModelMeshes& meshes);
std::vector<Vector3> collectModelPoints(OrbitCamera& camera, int width, int height);

// With no points, or none finite, the camera as given.
OrbitCamera framedCamera(const OrbitCamera& camera, const std::vector<Vector3>& points, double aspect);
void frameModel(OrbitCamera& camera, int width, int height);

OrbitCamera startUpCamera();

Vector3 viewPosition(const OrbitCamera& camera, double aspect, const Vector3& point);

// width / height, as the frame takes it: 1 for a frame with no height.
double frameAspect(int width, int height);
