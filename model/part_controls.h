// What a part of the shown model turns (model/model.h): the controls a
// click on it selects and a drag on it moves, by its path as the glTF export
// names it.
//
//   partControls(path)     on a loaded model the control of the joint that
//                          moves the link (model/model.h); on the figure a forearm or hand to that side's
//                          Arm Bend, an upper arm to its Arm Angle, the
//                          torso and head to Torso Angle; on the tree any
//                          part to the four placement controls; nothing for
//                          the legs, the plate or a path it does not know;
//                          on a loaded model the control of the part's
//                          nearest joint (Model::controlOfPart)
//   controlNames(controls) their names joined by ", ", or "none"
//   jointHandle(picture, part)  the joint a Ctrl drag on the part turns, as
//                          the picture's frames place it: its centre and
//                          axis in the world and the turn (or slide) a unit
//                          of its control makes; false for a part with no
//                          single joint
//   turnedValue(...)       the control's value, within its range, that
//                          brings the grabbed point nearest the pointer on
//                          the screen as it turns about the joint's axis
//                          (or slides along it)
//   pickModel(camera, w, h)  the picking pass (view/part_picking.h) of the
//                          shown model's scene, in the current GL context
#pragma once

#include <array>
#include <string>
#include <vector>

#include "view/part_picking.h"

std::vector<int> partControls(const std::string& path);

struct JointHandle {
    int control = -1;
    std::array<double, 3> centre{}, axis{};  // world; a turn's axis a unit vector, a slide's the move a unit
    double radiansPerUnit = 0;  // the turn about axis of a unit of the control
    bool slides = false;        // a prismatic joint
    double lower = 0, upper = 0;  // the control's range
};

bool jointHandle(const PartPicture& picture, int part, JointHandle* joint);

// grabbed: the world point under the press, with the control at start;
// (x, y): the pointer in the picture's pixels; previous: the value the drag
// last gave (of two equally near, the nearer to it wins).
double turnedValue(const PartPicture& picture, const JointHandle& joint, const std::array<double, 3>& grabbed, double start,
                   double previous, double x, double y);
std::string controlNames(const std::vector<int>& controls);

PartPicture pickModel(OrbitCamera& camera, int width, int height);
