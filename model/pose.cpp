/*
 * Moves the camera's seven numbers and the control values between live state and a Pose, and
 * blends poses linearly. The array order set in Pose::of is the one both camera writers rely on.
 * poseBetween picks the pair of keys around a frame and leaves the blending to mixPoses.
 */
#include "model/pose.h"

#include <algorithm>

#include "model/model.h"
#include "view/orbit_camera.h"

Pose Pose::of(const OrbitCamera& camera, const std::vector<double>& controls)
{
    Pose p;
    Vector3 at = camera.getLookAt();
    const float numbers[7] = {camera.getElevation(), camera.getAzimuth(), camera.getDolly(), camera.getTwist(),
                              at.x, at.y, at.z};
    std::copy(numbers, numbers + 7, p.camera);
    p.controls = controls;
    return p;
}

void Pose::applyCamera(OrbitCamera& c) const
{
    c.setElevation(camera[0]);
    c.setAzimuth(camera[1]);
    c.setDolly(camera[2]);
    c.setTwist(camera[3]);
    c.setLookAt(camera[4], camera[5], camera[6]);
}

void Pose::restoreCamera(OrbitCamera& c) const
{
    c.restoreParameters(camera[0], camera[1], camera[2], camera[3], Vector3(camera[4], camera[5], camera[6]));
}

Pose mixPoses(const Pose& a, const Pose& b, double t)
{
    // This form gives exactly from at t = 0 and exactly to at t = 1 for finite values.
    auto mix = [t](double from, double to) { return from * (1.0 - t) + to * t; };
    Pose p;
    for (int i = 0; i < 7; ++i)
        p.camera[i] = static_cast<float>(mix(a.camera[i], b.camera[i]));
    p.controls.resize(a.controls.size());
    for (std::size_t i = 0; i < a.controls.size(); ++i)
        p.controls[i] = heldBetweenKeys(i) ? a.controls[i] : mix(a.controls[i], b.controls[i]);
    return p;
}

Pose poseBetween(const std::vector<Pose>& keys, int frame, int frames, int* onKey)
{
    // The frame's place in key units is frame * (keys - 1) / (frames - 1):
    // kept as a whole part and a remainder so that a frame on a key is
    // found exactly, never by a rounded division.
    long long place = static_cast<long long>(frame) * static_cast<long long>(keys.size() - 1);
    long long steps = frames - 1;
    std::size_t key = static_cast<std::size_t>(place / steps);
    long long remainder = place % steps;
    if (onKey)
        *onKey = remainder == 0 ? static_cast<int>(key) : -1;
    // Also keeps the last frame from reading past the last key.
    if (remainder == 0)
        return keys[key];

    // With 3 keys and 5 frames, frame 3 has place 6 and steps 4: key 1, remainder 2, t = 0.5.
    double t = static_cast<double>(remainder) / static_cast<double>(steps);
    return mixPoses(keys[key], keys[key + 1], t);
}
