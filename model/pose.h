// A pose: what a position file holds, the camera's seven numbers and every
// control's value; and the linear poses between two poses.
//
//   Pose::of(camera, controls)   the pose a state shows
//   applyCamera(camera)          the camera's part, through the setters the
//                                position-file reader uses
//   restoreCamera(camera)        the camera's part bit for bit (a key's own)
//   mixPoses(a, b, t)            the linear pose a fraction t from a to b
//   poseBetween(keys, frame, n)  frame 0..n-1 of n spread evenly from the
//                                first key to the last
#pragma once

#include <vector>

class OrbitCamera;

struct Pose {
    // elevation, azimuth, dolly, twist, look-at x, y, z (angles in radians)
    float camera[7] = {};
    std::vector<double> controls;

    static Pose of(const OrbitCamera& camera, const std::vector<double>& controls);
    void applyCamera(OrbitCamera& camera) const;
    void restoreCamera(OrbitCamera& camera) const;
};

// Linear in every number, except "Tree Seed", which keeps a's value: a seed
// between two seeds would grow a tree neither shows. a and b have the same
// number of controls; t in [0, 1]. The one linear arithmetic of the program:
// --frames and an animation's linear segments both come here, so that they
// give the same bytes.
Pose mixPoses(const Pose& a, const Pose& b, double t);

// Linear between consecutive keys (mixPoses). A frame that falls on a key is
// that key exactly. keys holds at least two poses with the same number of
// controls; 0 <= frame < frames, frames >= 2. onKey, when given, is set to
// the key the frame falls on, or -1.
Pose poseBetween(const std::vector<Pose>& keys, int frame, int frames, int* onKey = nullptr);
