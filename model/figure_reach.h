// The figure's arm as a chain of two joints, and its exact reach.
//
//   figureArm(left, controls)  the arm's geometry in the world with those
//                          control values: the shoulder's frame before
//                          "Arm Angle" turns it (the figure's placement and
//                          "Torso Angle" in it), its scale, and the lengths
//                          the model draws it with
//   FigureArm::point(angle, bend, along)  where the point `along` the
//                          forearm's axis from the elbow is (0 the elbow,
//                          kForearmLength the hand's centre), for control
//                          values in degrees
//   reachFigureArm(left, controls, along, target)  Arm Angle and Arm Bend,
//                          in closed form, that bring that point to the
//                          target, or as near as the controls' ranges let
//                          it: the shoulder turns the arm's plane toward the
//                          target, the elbow aims the forearm at it in that
//                          plane
//   figureReachPart(part, ...)  a part that reaches by its arm, by its path
//                          or its own name: a hand (its centre) or a forearm
//                          (its elbow end)
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/chain_solver.h"

// The arm as the model draws it (model/box_model.cpp).
constexpr double kShoulderX = 0.125, kShoulderZ = 0.1, kTorsoLength = 0.75;
constexpr double kUpperArmLength = 0.25, kForearmLength = 0.35;

struct FigureArm {
    bool left = true;
    RigidFrame shoulder;  // world, without the scale
    double scale = 1;
    int angleControl = 0, bendControl = 0;

    std::array<double, 3> point(double angle, double bend, double along) const;
};

FigureArm figureArm(bool left, const std::vector<double>& controls);

struct FigureReach {
    double angle = 0, bend = 0;  // control values, within their ranges
    double distance = 0;         // left between the point and the target, in the world
};

FigureReach reachFigureArm(bool left, const std::vector<double>& controls, double along,
                           const std::array<double, 3>& target);

bool figureReachPart(const std::string& part, bool* left, double* along);
