#include "model/figure_reach.h"

#include <cmath>

#include "model/control_table.h"

namespace {

constexpr double kDegree = M_PI / 180;

double control(const std::vector<double>& controls, int index)
{
    return index < static_cast<int>(controls.size()) ? controls[static_cast<std::size_t>(index)] : 0;
}

RigidFrame turnedX(double degrees)
{
    return RigidFrame::turned({1, 0, 0}, degrees * kDegree);
}

// The angle, in degrees, as the one of its turns nearest the range, then
// taken into the range.
double intoRange(double degrees, int index)
{
    const ControlTableRow& row = controlTable[index];
    double middle = (row.minimum + row.maximum) / 2.0;
    double a = middle + std::remainder(degrees - middle, 360.0);
    return a < row.minimum ? row.minimum : a > row.maximum ? row.maximum : a;
}

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

FigureArm figureArm(bool left, const std::vector<double>& controls)
{
    using namespace BoxModelControl;
    FigureArm arm;
    arm.left = left;
    arm.scale = control(controls, Scale);
    arm.angleControl = left ? LeftArmAngle : RightArmAngle;
    arm.bendControl = left ? LeftArmBend : RightArmBend;
    // The placement (model/placement.cpp) with its scale kept apart, then
    // the upper body's turn and the shoulder's place on the torso.
    RigidFrame placed = RigidFrame::moved(control(controls, XPosition), control(controls, YPosition),
                                          control(controls, ZPosition));
    RigidFrame body = turnedX(90).then(turnedX(control(controls, TorsoAngle)));
    RigidFrame onTorso = RigidFrame::moved(left ? kShoulderX : -kShoulderX, 0, kShoulderZ - kTorsoLength);
    arm.shoulder = body.then(onTorso);
    // Scaling commutes with the rotations: it only stretches the offsets.
    for (double& t : arm.shoulder.translation)
        t *= arm.scale;
    arm.shoulder = placed.then(arm.shoulder);
    return arm;
}

std::array<double, 3> FigureArm::point(double angle, double bend, double along) const
{
    // The right arm is drawn turned by 360 - its angle (model/box_model.cpp).
    double a = (left ? angle : 360 - angle) * kDegree, b = bend * kDegree;
    double r = kUpperArmLength + along * std::cos(b);
    std::array<double, 3> local{scale * r * std::sin(a), scale * along * std::sin(b), scale * r * std::cos(a)};
    return shoulder.apply(local);
}

FigureReach reachFigureArm(bool left, const std::vector<double>& controls, double along,
                           const std::array<double, 3>& target)
{
    FigureArm arm = figureArm(left, controls);
    FigureReach reach;
    reach.angle = control(controls, arm.angleControl);
    reach.bend = control(controls, arm.bendControl);
    // The target in the shoulder's frame, in the arm's own units.
    std::array<double, 3> t{target[0] - arm.shoulder.translation[0], target[1] - arm.shoulder.translation[1],
                            target[2] - arm.shoulder.translation[2]};
    const auto& m = arm.shoulder.rotation;  // its transpose undoes it
    std::array<double, 3> local{m[0] * t[0] + m[3] * t[1] + m[6] * t[2], m[1] * t[0] + m[4] * t[1] + m[7] * t[2],
                                m[2] * t[0] + m[5] * t[1] + m[8] * t[2]};
    if (arm.scale != 0 && std::isfinite(arm.scale))
        for (double& c : local)
            c /= arm.scale;
    bool finite = std::isfinite(local[0]) && std::isfinite(local[1]) && std::isfinite(local[2]);
    if (finite && (local[0] != 0 || local[2] != 0)) {
        double drawn = std::atan2(local[0], local[2]) / kDegree;
        reach.angle = intoRange(left ? drawn : 360 - drawn, arm.angleControl);
    }
    if (finite && along > 0) {
        // In the arm's plane: out from the shoulder along the upper arm, and up.
        double a = (left ? reach.angle : 360 - reach.angle) * kDegree;
        double out = local[0] * std::sin(a) + local[2] * std::cos(a) - kUpperArmLength;
        if (out != 0 || local[1] != 0)
            reach.bend = intoRange(std::atan2(local[1], out) / kDegree, arm.bendControl);
    }
    reach.distance = distance(arm.point(reach.angle, reach.bend, along), target);
    return reach;
}

bool figureReachPart(const std::string& part, bool* left, double* along)
{
    for (bool l : {true, false}) {
        const std::string side = l ? "Left " : "Right ";
        const std::string forearm = "Figure/Upper Body/Torso/" + side + "Upper Arm/" + side + "Forearm";
        for (bool hand : {true, false}) {
            const std::string path = hand ? forearm + "/" + side + "Hand" : forearm;
            const std::string name = side + (hand ? "Hand" : "Forearm");
            if (part == path || part == name) {
                *left = l;
                *along = hand ? kForearmLength : 0;
                return true;
            }
        }
    }
    return false;
}
