/*
 * Reaching on a loaded model works by flattening the joints above a link into a chain of driven
 * joints, solving that chain, and writing the answer back as control values. Controls hold degrees
 * for turning joints and metres for slides, while the chain works in radians and metres, so values
 * are converted on the way in and out. The chain starts at the root link's frame, so a world
 * target is first carried through the inverse of that link's world frame. The distance reported is
 * measured afterwards on the model itself. The built-in figure takes a separate path through its
 * arm functions.
 */
#include "model/model_reach.h"

#include <cmath>

#include "model/figure_reach.h"

namespace {

using Frame16 = std::array<double, 16>;  // column-major

constexpr double kDegree = M_PI / 180;
constexpr int kOneOffRestarts = 8;  // --reach: one pose, worth a few more starts

// Goes from column-major 4x4 to row-major 3x3: m[4], column 1 of row 0, lands in rotation[1]. A
// scale in m would stay in the rotation, since nothing is normalised.
RigidFrame rigidOf(const double* m)
{
    RigidFrame f;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            f.rotation[static_cast<std::size_t>(3 * r + c)] = m[4 * c + r];
        f.translation[static_cast<std::size_t>(r)] = m[12 + r];
    }
    return f;
}

// The inverse of an affine frame (rotation times a uniform scale, and a
// translation), column-major.
Frame16 inverseAffine(const Frame16& m)
{
    // The squared length of the first column is the square of the uniform scale. The transpose of
    // a scaled rotation divided by it is the inverse: at scale 2, s2 is 4 and an entry of 2
    // becomes 0.5.
    double s2 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    Frame16 out{};
    // Written as a negation so that NaN is caught as well as zero. The all-zero result sends every
    // finite point to the origin.
    if (!(s2 > 0))
        return out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[static_cast<std::size_t>(4 * c + r)] = m[static_cast<std::size_t>(4 * r + c)] / s2;
    // Needs the inverse 3x3 already in out: the new translation is the old one carried through it
    // and negated.
    for (int r = 0; r < 3; ++r)
        out[static_cast<std::size_t>(12 + r)] = -(out[static_cast<std::size_t>(r)] * m[12] +
                                                  out[static_cast<std::size_t>(4 + r)] * m[13] +
                                                  out[static_cast<std::size_t>(8 + r)] * m[14]);
    out[15] = 1;
    return out;
}

std::array<double, 3> applyFrame(const Frame16& m, const std::array<double, 3>& p)
{
    std::array<double, 3> out;
    for (std::size_t r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    return out;
}

// The joint's value now, in its own units (radians, metres), as the model
// computes it: its control's, or a mimic's from its master.
double jointValue(const Model& model, int index, const std::vector<double>& controls)
{
    const std::vector<ModelJoint>& joints = model.joints();
    const ModelJoint& j = joints[static_cast<std::size_t>(index)];
    // The master's value arrives already in radians or metres, so the offset is added in those
    // units. With a master at 90 degrees, multiplier 0.5 and offset 0.1, the result is 0.785 + 0.1
    // = 0.885. A joint that names itself as master is read as an ordinary one, which keeps it from
    // recursing on itself.
    if (j.mimicOf >= 0 && j.mimicOf != index)
        return j.multiplier * jointValue(model, j.mimicOf, controls) + j.offset;
    if (j.control < 0 || static_cast<std::size_t>(j.control) >= controls.size())
        return 0;
    double v = controls[static_cast<std::size_t>(j.control)];
    return j.type == ModelJoint::Type::Prismatic ? v : v * kDegree;
}

RigidFrame motionOf(const ModelJoint& j, double value)
{
    std::array<double, 3> axis{j.axis[0], j.axis[1], j.axis[2]};
    if (j.type == ModelJoint::Type::Prismatic)
        return RigidFrame::moved(axis[0] * value, axis[1] * value, axis[2] * value);
    if (j.type == ModelJoint::Type::Revolute || j.type == ModelJoint::Type::Continuous)
        return RigidFrame::turned(axis, value);
    return RigidFrame();
}

// The root is the first link that is no joint's child; index 0 is the fallback when there is none.
int rootLink(const Model& model)
{
    std::vector<bool> child(model.linkNames().size(), false);
    for (const ModelJoint& j : model.joints())
        if (j.childLink >= 0 && static_cast<std::size_t>(j.childLink) < child.size())
            child[static_cast<std::size_t>(j.childLink)] = true;
    for (std::size_t i = 0; i < child.size(); ++i)
        if (!child[i])
            return static_cast<int>(i);
    return 0;
}

}  // namespace

int linkOfPart(const Model& model, const std::string& path)
{
    // A link's own name may hold a '/' ("/wam7"): the longest name the path
    // ends with, after a '/' or as the whole path.
    std::vector<std::string> links = model.linkNames();
    int found = -1;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::string& name = links[i];
        // The order of the tests matters: the length check guards the subtraction, and the
        // equal-length case is settled before the character ahead of the name is read. Link "hand"
        // fits "arm/hand" but not "arm/forehand".
        bool ends = path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
                    (path.size() == name.size() || path[path.size() - name.size() - 1] == '/');
        // For "arm//wam7" both "wam7" and "/wam7" fit, and the longer wins. Between equal names
        // the first stays.
        if (ends && (found < 0 || name.size() > links[static_cast<std::size_t>(found)].size()))
            found = static_cast<int>(i);
    }
    return found;
}

LinkChain linkChain(const Model& model, int link, const std::vector<double>& controls,
                    const std::array<double, 3>& point)
{
    const std::vector<ModelJoint>& joints = model.joints();
    // The joints above the link, root first.
    std::vector<int> above;
    // Climbs from the link to the root through the joint whose child is the current link. The
    // guard bounds the climb by the number of joints, so joints that form a loop cannot hang it.
    for (int l = link, guard = 0; l >= 0 && guard <= static_cast<int>(joints.size()); ++guard) {
        int parent = -1;
        for (std::size_t j = 0; j < joints.size(); ++j)
            if (joints[j].childLink == l) {
                parent = static_cast<int>(j);
                break;
            }
        if (parent < 0)
            break;
        above.insert(above.begin(), parent);
        l = joints[static_cast<std::size_t>(parent)].parentLink;
    }

    LinkChain out;
    RigidFrame between;  // what lies between the last movable joint and here
    for (int index : above) {
        const ModelJoint& j = joints[static_cast<std::size_t>(index)];
        RigidFrame origin = between.then(rigidOf(j.origin));
        // Only these joints become unknowns for the solver; the rest are frozen at their present
        // values.
        bool driven = j.movable() && j.mimicOf < 0 && j.control >= 0;
        if (!driven) {
            // A mimic is folded in here even when its master is in the chain, so the solver does
            // not see it follow. That is one reason reachLink measures the distance anew.
            between = origin.then(motionOf(j, jointValue(model, index, controls)));
            continue;
        }
        ChainJoint c;
        c.kind = j.type == ModelJoint::Type::Prismatic ? ChainJoint::Prismatic : ChainJoint::Revolute;
        c.origin = origin;
        c.axis = {j.axis[0], j.axis[1], j.axis[2]};
        // A continuous joint's own limits are not read; one full turn about zero stands in for
        // them.
        c.lower = j.type == ModelJoint::Type::Continuous ? -M_PI : j.lower;
        c.upper = j.type == ModelJoint::Type::Continuous ? M_PI : j.upper;
        out.chain.joints.push_back(c);
        out.controls.push_back(j.control);
        out.angles.push_back(j.type != ModelJoint::Type::Prismatic);
        // Everything up to this joint is now in its origin, so the accumulation restarts; keeping
        // it would count those frames twice.
        between = RigidFrame();
    }
    // The tip is in the last driven joint's frame, past any fixed joints below it. Without driven
    // joints it is in the root's frame.
    out.chain.tip = between.apply(point);
    return out;
}

std::array<double, 3> pointInLink(const Model& model, int link, const std::vector<double>& controls,
                                  const std::array<double, 3>& world)
{
    std::vector<Frame16> frames = model.linkWorld(controls);
    if (link < 0 || static_cast<std::size_t>(link) >= frames.size())
        return {0, 0, 0};
    return applyFrame(inverseAffine(frames[static_cast<std::size_t>(link)]), world);
}

LinkReach reachLink(const Model& model, int link, const std::array<double, 3>& point,
                    const std::array<double, 3>& target, const std::vector<double>& controls, int restarts)
{
    LinkReach out;
    // Copied before any check, so a link out of range returns the controls unchanged, and controls
    // outside the chain keep their values.
    out.controls = controls;
    std::vector<Frame16> frames = model.linkWorld(controls);
    if (link < 0 || static_cast<std::size_t>(link) >= frames.size())
        return out;
    LinkChain c = linkChain(model, link, controls, point);
    // The chain is in the URDF's frame, whose root the placement puts in the world.
    const std::array<double, 3> goal = applyFrame(inverseAffine(frames[static_cast<std::size_t>(rootLink(model))]), target);
    // The solver's starting values, one per chain joint in the same order as c.controls and
    // c.angles.
    std::vector<double> q;
    for (std::size_t i = 0; i < c.controls.size(); ++i) {
        double v = controls[static_cast<std::size_t>(c.controls[i])];
        q.push_back(c.angles[i] ? v * kDegree : v);
    }
    ReachOptions options;
    options.restarts = restarts;
    ReachSolution s = solveReach(c.chain, q, goal, options);
    const std::vector<ModelControl>& table = model.controls();
    for (std::size_t i = 0; i < c.controls.size(); ++i) {
        const ModelControl& row = table[static_cast<std::size_t>(c.controls[i])];
        double v = c.angles[i] ? s.values[i] / kDegree : s.values[i];
        // The joint's limits in degrees may round past the slider's by a hair.
        out.controls[static_cast<std::size_t>(c.controls[i])] = std::fmin(row.maximum, std::fmax(row.minimum, v));
    }
    // Recomputed from the clamped controls, so the distance includes the clamping, the mimics'
    // true motion and the placement's scale.
    std::vector<Frame16> after = model.linkWorld(out.controls);
    std::array<double, 3> reached = applyFrame(after[static_cast<std::size_t>(link)], point);
    out.distance = std::sqrt((reached[0] - target[0]) * (reached[0] - target[0]) +
                             (reached[1] - target[1]) * (reached[1] - target[1]) +
                             (reached[2] - target[2]) * (reached[2] - target[2]));
    return out;
}

bool partReaches(const std::string& part)
{
    const Model& model = shownModel();
    bool left = true;
    double along = 0;
    if (model.builtIn())
        return figureReachPart(part, &left, &along);
    int link = linkOfPart(model, part);
    // Which joints are driven does not depend on control values or on the point, so the start
    // values and the origin serve here.
    return link >= 0 && !linkChain(model, link, startControlValues(), {0, 0, 0}).controls.empty();
}

double reachPart(const std::string& part, const std::array<double, 3>& target, std::vector<double>& controls)
{
    const Model& model = shownModel();
    bool left = true;
    double along = 0;
    if (model.builtIn()) {
        // NaN marks a figure part that no arm moves; controls are then left untouched.
        if (!figureReachPart(part, &left, &along))
            return NAN;
        FigureReach reach = reachFigureArm(left, controls, along, target);
        FigureArm arm = figureArm(left, controls);
        controls[static_cast<std::size_t>(arm.angleControl)] = reach.angle;
        controls[static_cast<std::size_t>(arm.bendControl)] = reach.bend;
        return reach.distance;
    }
    LinkReach reach = reachLink(model, linkOfPart(model, part), {0, 0, 0}, target, controls, kOneOffRestarts);
    controls = reach.controls;
    return reach.distance;
}

// Takes the first joint driven directly by this control, skipping mimics. The handle is written
// only once the axis has proved usable, so on false it is unchanged.
bool modelJointHandle(const Model& model, int control, const std::vector<double>& controls, JointHandle* joint)
{
    const std::vector<ModelJoint>& joints = model.joints();
    std::vector<Frame16> frames = model.linkWorld(controls);
    for (const ModelJoint& j : joints) {
        if (j.control != control || j.mimicOf >= 0 || !j.movable() || j.parentLink < 0 ||
            static_cast<std::size_t>(j.parentLink) >= frames.size())
            continue;
        // The joint's frame at value 0: its parent link's, then its origin.
        const Frame16& p = frames[static_cast<std::size_t>(j.parentLink)];
        Frame16 origin;
        std::copy(std::begin(j.origin), std::end(j.origin), origin.begin());
        Frame16 at{};
        // Column-major product of parent frame and joint origin. It accumulates, so the matrix
        // must start at zero.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    at[static_cast<std::size_t>(4 * c + r)] += p[static_cast<std::size_t>(4 * k + r)] * origin[static_cast<std::size_t>(4 * c + k)];
        // Subtracting two transformed points cancels the translation and leaves the axis rotated
        // and scaled into the world.
        std::array<double, 3> centre = applyFrame(at, {0, 0, 0}), tip = applyFrame(at, {j.axis[0], j.axis[1], j.axis[2]});
        std::array<double, 3> axis{tip[0] - centre[0], tip[1] - centre[1], tip[2] - centre[2]};
        double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        if (!(length > 0) || !std::isfinite(length))
            return false;
        joint->control = control;
        joint->centre = centre;
        joint->slides = j.type == ModelJoint::Type::Prismatic;
        // A slide moves the world by the scaled axis a metre; a turn is about the unit axis.
        if (!joint->slides)
            for (double& a : axis)
                a /= length;
        joint->axis = axis;
        // Turns a change in the control into radians: 30 degrees gives about 0.524. A slide's
        // units pass through unchanged.
        joint->radiansPerUnit = joint->slides ? 1 : kDegree;
        joint->lower = model.controls()[static_cast<std::size_t>(control)].minimum;
        joint->upper = model.controls()[static_cast<std::size_t>(control)].maximum;
        return true;
    }
    return false;
}
