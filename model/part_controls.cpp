#include "model/part_controls.h"

#include <cmath>

#include "model/box_model.h"
#include "model/chain_solver.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "model/line_search.h"
#include "model/model.h"
#include "model/model_reach.h"
#include "view/matrix.h"

namespace {

bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace

std::vector<int> partControls(const std::string& path)
{
    using namespace BoxModelControl;
    const Model& model = shownModel();
    if (!model.builtIn()) {
        int link = linkOfPart(model, path);
        int c = link < 0 ? -1 : model.controlOfPart(model.linkNames()[static_cast<std::size_t>(link)]);
        return c >= 0 ? std::vector<int>{c} : std::vector<int>{};
    }
    if (path == "Tree" || startsWith(path, "Tree/"))
        return {XPosition, YPosition, ZPosition, Scale};
    const std::string upperBody = "Figure/Upper Body";
    if (path != upperBody && !startsWith(path, upperBody + "/"))
        return {};
    // Below the torso the arms are checked from the hand up: the first
    // joint above the part is the one it turns.
    for (bool left : {true, false}) {
        const std::string side = left ? "Left " : "Right ";
        const std::string upperArm = upperBody + "/Torso/" + side + "Upper Arm";
        if (startsWith(path, upperArm + "/" + side + "Forearm"))
            return {left ? LeftArmBend : RightArmBend};
        if (path == upperArm)
            return {left ? LeftArmAngle : RightArmAngle};
    }
    return {TorsoAngle};
}

bool jointHandle(const PartPicture& picture, int part, JointHandle* joint)
{
    using namespace BoxModelControl;
    if (part < 0 || part >= static_cast<int>(picture.names.size()))
        return false;
    std::vector<int> controls = partControls(picture.names[static_cast<std::size_t>(part)]);
    if (controls.size() != 1)
        return false;
    if (!shownModel().builtIn())
        return modelJointHandle(shownModel(), controls[0], ControlValues::current()->values(), joint);
    // The part whose frame carries the joint, the axis in that frame and the
    // sense of the control's turn, as model/box_model.cpp draws them.
    const std::string upperBody = "Figure/Upper Body", torso = upperBody + "/Torso";
    const std::string leftArm = torso + "/Left Upper Arm", rightArm = torso + "/Right Upper Arm";
    struct Row {
        int control;
        std::string part;
        int column;  // of the frame: 0 x, 1 y, 2 z
        double sense;
    } rows[] = {{TorsoAngle, upperBody, 0, 1},
                {LeftArmAngle, leftArm, 1, 1},
                {RightArmAngle, rightArm, 1, -1},
                {LeftArmBend, leftArm + "/Left Forearm", 0, -1},
                {RightArmBend, rightArm + "/Right Forearm", 0, -1}};
    for (const Row& r : rows) {
        if (r.control != controls[0])
            continue;
        int at = picture.find(r.part);
        if (at < 0 || picture.frames[static_cast<std::size_t>(at)].size() != 16)
            return false;
        const std::vector<double>& f = picture.frames[static_cast<std::size_t>(at)];
        const double* c = &f[static_cast<std::size_t>(4 * r.column)];
        double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        // A mirrored frame turns the other way about its own axis.
        double det = f[0] * (f[5] * f[10] - f[9] * f[6]) - f[4] * (f[1] * f[10] - f[9] * f[2]) +
                     f[8] * (f[1] * f[6] - f[5] * f[2]);
        joint->control = r.control;
        joint->centre = {f[12], f[13], f[14]};
        if (!(length > 0) || !std::isfinite(length))
            return false;
        joint->axis = {c[0] / length, c[1] / length, c[2] / length};
        joint->radiansPerUnit = r.sense * (det < 0 ? -1 : 1) * M_PI / 180;
        joint->lower = controlTable[r.control].minimum;
        joint->upper = controlTable[r.control].maximum;
        return true;
    }
    return false;
}

double turnedValue(const PartPicture& picture, const JointHandle& joint, const std::array<double, 3>& grabbed, double start,
                   double previous, double x, double y)
{
    const std::array<double, 3>& axis = joint.axis;
    const std::array<double, 3> arm{grabbed[0] - joint.centre[0], grabbed[1] - joint.centre[1],
                                    grabbed[2] - joint.centre[2]};
    // Squared pixels from the pointer to the grabbed point turned to value v.
    auto cost = [&](double v) {
        std::array<double, 3> p = arm;
        if (joint.slides)
            for (std::size_t i = 0; i < 3; ++i)
                p[i] += axis[i] * (v - start);
        else
            p = RigidFrame::turned(axis, (v - start) * joint.radiansPerUnit).apply(arm);
        double px, py, pz;
        Vector3 world(static_cast<float>(p[0] + joint.centre[0]), static_cast<float>(p[1] + joint.centre[1]),
                      static_cast<float>(p[2] + joint.centre[2]));
        if (!projectPoint(picture, world, &px, &py, &pz))
            return HUGE_VAL;
        // A hair of preference for the previous value settles ties without jumps.
        return (px - x) * (px - x) + (py - y) * (py - y) + 1e-6 * (v - previous) * (v - previous);
    };
    const int samples = 720;
    const double lower = joint.lower, upper = joint.upper, step = (upper - lower) / samples;
    double best = previous, bestCost = cost(previous);
    for (int i = 0; i <= samples; ++i) {
        double v = lower + i * step, c = cost(v);
        if (c < bestCost) {
            best = v;
            bestCost = c;
        }
    }
    double refined = goldenMinimum(cost, std::fmax(lower, best - step), std::fmin(upper, best + step), 40);
    return cost(refined) < bestCost ? refined : best;
}

std::string controlNames(const std::vector<int>& controls)
{
    if (controls.empty())
        return "none";
    std::string names;
    for (int c : controls)
        names += (names.empty() ? "" : ", ") + shownModel().controls()[static_cast<std::size_t>(c)].name;
    return names;
}

PartPicture pickModel(OrbitCamera& camera, int width, int height)
{
    return drawPartPicture(camera, width, height, [] { shownModel().drawScene(); });
}
