// Which part of the model is under each pixel, from an ID pass of the same
// draw the view shows: every part's primitives drawn in a colour of their
// own into an offscreen frame, never guessed from bounds.
//
//   drawPartPicture(camera, w, h, drawScene)
//                       the pass in the current GL context (the view's, or
//                       a headless one): prepareFrame, then drawScene with
//                       every primitive recorded and drawn flat in its part's
//                       colour, in the Normal style, full (never a draft);
//                       every GL state it touches, and the draw state, are
//                       put back
//   PartPicture         what it gives: per pixel the part's index, -1 for
//                       the background (or a primitive in no part), rows top
//                       first as the written picture's; per part its path as
//                       the glTF export names it ("Figure/Upper Body/Torso"),
//                       its parent and its frame in the world; per pixel its
//                       window depth, to find the grabbed point
//   partPoint(...)      the world point under a pixel at its depth
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "view/matrix.h"

class OrbitCamera;

struct PartPicture {
    int width = 0, height = 0;
    std::vector<std::int32_t> parts;   // width * height, row y = 0 at the top
    std::vector<float> depth;          // width * height, 0 near .. 1 far
    std::vector<std::string> names;    // per part: its path
    std::vector<int> parents;          // per part: the part it is nested in, -1 for none
    std::vector<std::vector<double>> frames;  // per part: 16 column-major doubles, part to world
                                              // (empty for a part that drew nothing)
    double projection[16] = {};        // the frame's projection, camera included (column-major)

    // -1 off the picture as well.
    int partAt(int x, int y) const;
    // The index of the part with that path, or -1.
    int find(const std::string& path) const;
};

PartPicture drawPartPicture(OrbitCamera& camera, int width, int height, const std::function<void()>& drawScene);

// Pixel (x, y) of the picture (top row 0) at window depth z, in the world:
// false when the projection cannot be inverted there.
bool partPoint(const PartPicture& picture, double x, double y, double z, Vector3* world);
// Where a world point lands: x, y in the picture's pixels (top row 0), and
// its window depth; false behind the eye.
bool projectPoint(const PartPicture& picture, const Vector3& world, double* x, double* y, double* z);
