// Inverse kinematics of a plain chain of joints, free of any model: the
// general reach, by damped least squares within the joints' limits.
//
//   ChainJoint / Chain   a serial chain: a base frame, then per joint the
//                        fixed placement from the frame before and the
//                        joint's axis, kind and limits; the tip is a point
//                        in the last joint's frame
//   chainTip(chain, q)   where the tip is with the joint values q (radians,
//                        or the prismatic joints' lengths)
//   chainFrames(chain, q)  each joint's frame in the world, after its motion
//   solveReach(chain, q, target)  joint values within the limits that bring
//                        the tip to the target, or as near as they can;
//                        deterministic: the same input gives the same bits
#pragma once

#include <array>
#include <vector>

// A rigid placement: rotation (row-major 3x3) then translation.
struct RigidFrame {
    std::array<double, 9> rotation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    std::array<double, 3> translation{{0, 0, 0}};

    static RigidFrame moved(double x, double y, double z);
    // About a unit axis by angle radians.
    static RigidFrame turned(const std::array<double, 3>& axis, double angle);
    RigidFrame then(const RigidFrame& inner) const;  // this * inner
    std::array<double, 3> apply(const std::array<double, 3>& point) const;
    std::array<double, 3> turn(const std::array<double, 3>& direction) const;  // rotation only
};

struct ChainJoint {
    enum Kind { Revolute, Prismatic } kind = Revolute;
    RigidFrame origin;                           // from the frame before, at value 0
    std::array<double, 3> axis{{0, 0, 1}};       // unit, in the joint's frame
    double lower = -1e9, upper = 1e9;            // the value's limits
};

struct Chain {
    RigidFrame base;
    std::vector<ChainJoint> joints;
    std::array<double, 3> tip{{0, 0, 0}};  // in the last joint's frame
};

std::array<double, 3> chainTip(const Chain& chain, const std::vector<double>& q);
std::vector<RigidFrame> chainFrames(const Chain& chain, const std::vector<double>& q);

struct ReachSolution {
    std::vector<double> values;  // within the limits
    double distance = 0;         // from the tip to the target
    int iterations = 0;
};

struct ReachOptions {
    int maxIterations = 200;
    double tolerance = 1e-7;  // a distance at which it stops
};

// q: the start, one value a joint (taken into the limits first).
ReachSolution solveReach(const Chain& chain, const std::vector<double>& q, const std::array<double, 3>& target,
                         const ReachOptions& options = {});
