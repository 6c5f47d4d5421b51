// What a part of the built-in model turns: the controls a click on it
// selects and a drag on it moves, by its path as the glTF export names it.
//
//   partControls(path)     on the figure a forearm or hand to that side's
//                          Arm Bend, an upper arm to its Arm Angle, the
//                          torso and head to Torso Angle; on the tree any
//                          part to the four placement controls; nothing for
//                          the legs, the plate or a path it does not know
//   controlNames(controls) their names joined by ", ", or "none"
//   jointHandle(picture, part)  the joint a Ctrl drag on the part turns, as
//                          the picture's frames place it: its centre and
//                          axis in the world and the turn a unit of its
//                          control makes; false for a part with no single
//                          joint
//   turnedValue(...)       the control's value, within its range, that
//                          brings the grabbed point nearest the pointer on
//                          the screen as it turns about the joint's axis
//   pickModel(camera, w, h)  the picking pass (view/part_picking.h) of the
//                          model's scene, in the current GL context
#pragma once

#include <string>
#include <vector>

#include "view/part_picking.h"

std::vector<int> partControls(const std::string& path);

struct JointHandle {
    int control = -1;
    Vector3 centre, axis;       // world; axis a unit vector
    double radiansPerUnit = 0;  // the turn about axis of a unit of the control
};

bool jointHandle(const PartPicture& picture, int part, JointHandle* joint);

// grabbed: the world point under the press, with the control at start;
// (x, y): the pointer in the picture's pixels; previous: the value the drag
// last gave (of two equally near, the nearer to it wins).
double turnedValue(const PartPicture& picture, const JointHandle& joint, const Vector3& grabbed, double start,
                   double previous, double x, double y);
std::string controlNames(const std::vector<int>& controls);

PartPicture pickModel(OrbitCamera& camera, int width, int height);
