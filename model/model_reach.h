// Turning and reaching on a loaded model's joints (model/model.h): its links'
// chains as the plain chains the general solver takes (model/chain_solver.h).
//
//   linkOfPart(model, path)   the link a part's path names (its last
//                             name), or -1
//   linkChain(model, link, controls, point)
//                             the movable joints from the root down to the
//                             link, in the URDF's frame (fixed joints, and
//                             mimics at their values now, folded into the
//                             places between), its tip `point` in the
//                             link's frame; per joint its control
//   reachLink(model, link, point, target, controls)
//                             the controls (in their units) that bring that
//                             point of the link to a world point, or as near
//                             as the joints' limits let it, by damped least
//                             squares from the values now; the distance left
//                             in the world
//   modelJointHandle(model, control, controls, joint)
//                             the joint a control moves, placed in the world
//   partReaches(part) / reachPart(part, target, controls)
//                             what --reach does on the shown model: a hand
//                             or forearm of the figure by its arm in closed
//                             form (model/figure_reach.h), a loaded model's
//                             link below a movable joint by its chain; the
//                             part's origin to the target, the distance left
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/chain_solver.h"
#include "model/model.h"
#include "model/part_controls.h"

int linkOfPart(const Model& model, const std::string& path);

struct LinkChain {
    Chain chain;
    std::vector<int> controls;  // per chain joint: the control that moves it
    std::vector<bool> angles;   // per chain joint: its control in degrees
};

LinkChain linkChain(const Model& model, int link, const std::vector<double>& controls,
                    const std::array<double, 3>& point);

struct LinkReach {
    std::vector<double> controls;
    double distance = 0;
};

// restarts: as ReachOptions::restarts (a drag gives none).
LinkReach reachLink(const Model& model, int link, const std::array<double, 3>& point,
                    const std::array<double, 3>& target, const std::vector<double>& controls, int restarts = 0);

bool modelJointHandle(const Model& model, int control, const std::vector<double>& controls, JointHandle* joint);

bool partReaches(const std::string& part);
// controls changed in place; the distance left.
double reachPart(const std::string& part, const std::array<double, 3>& target, std::vector<double>& controls);

// A world point in a link's own frame (the inverse of its world frame).
std::array<double, 3> pointInLink(const Model& model, int link, const std::vector<double>& controls,
                                  const std::array<double, 3>& world);
