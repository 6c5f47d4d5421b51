// What a part of the built-in model turns: the controls a click on it
// selects and a drag on it moves, by its path as the glTF export names it.
//
//   partControls(path)     on the figure a forearm or hand to that side's
//                          Arm Bend, an upper arm to its Arm Angle, the
//                          torso and head to Torso Angle; on the tree any
//                          part to the four placement controls; nothing for
//                          the legs, the plate or a path it does not know
//   controlNames(controls) their names joined by ", ", or "none"
//   pickModel(camera, w, h)  the picking pass (view/part_picking.h) of the
//                          model's scene, in the current GL context
#pragma once

#include <string>
#include <vector>

#include "view/part_picking.h"

std::vector<int> partControls(const std::string& path);
std::string controlNames(const std::vector<int>& controls);

PartPicture pickModel(OrbitCamera& camera, int width, int height);
