/*
 * Turns control values into a drawn robot by forward kinematics. jointValues gives each joint its
 * value, linkTransforms chains the joints into one frame per link, and placementMatrix carries the
 * result onto the plate. drawScene and linkWorld both go through these three steps, so the drawn
 * frames and the reported ones agree. Matrices are column-major and act on column vectors, so in
 * multiply(a, b) the motion b happens first. Indices held in the description are used without a
 * range check, and a parent must come before its children in drawOrder.
 */
#include "model/robot_model.h"

#include <cmath>

#include <FL/gl.h>

#include "draw/draw_mesh.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "model/box_model.h"
#include "model/control_values.h"

namespace {

constexpr double kDegree = M_PI / 180;

Matrix4 translation(double x, double y, double z)
{
    Matrix4 m = identityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// The colour every shape of a collision view takes: URDF collisions carry none.
const float kCollisionColour[3] = {0.9f, 0.55f, 0.15f};

// The shape's origin is multiplied onto the link frame that drawScene has loaded. The push and pop
// keep that offset, and a mesh's scale, from reaching the link's next shape.
void drawShape(const RobotShape& s, const float* colour)
{
    setAmbientRgb(0.1f, 0.1f, 0.1f);
    setDiffuseRgb(colour[0], colour[1], colour[2]);
    glPushMatrix();
    glMultMatrixd(s.origin.data());
    switch (s.kind) {
    case RobotShape::Kind::Box:
        glTranslated(-s.size[0] / 2, -s.size[1] / 2, -s.size[2] / 2);  // the URDF's box is centred
        renderBox(s.size[0], s.size[1], s.size[2]);
        break;
    case RobotShape::Kind::Cylinder:
        glTranslated(0, 0, -s.size[0] / 2);  // centred along its z axis
        renderCylinder(s.size[0], s.size[1], s.size[1]);
        break;
    case RobotShape::Kind::Sphere:
        renderSphere(s.size[0]);
        break;
    case RobotShape::Kind::Mesh:
        if (s.mesh) {
            glScaled(s.size[0], s.size[1], s.size[2]);
            renderMesh(*s.mesh);
        }
        break;
    }
    glPopMatrix();
}

}  // namespace

Matrix4 identityMatrix()
{
    return Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The product is built in a matrix of its own, so the result may be assigned to one of the
// arguments, as in m = multiply(m, scale).
Matrix4 multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + r] * b[4 * c + k];
            m[4 * c + r] = sum;
        }
    return m;
}

// The axis must have length 1, or the turn would also stretch the link; the reader normalises it.
// With axis (0, 0, 1) and value pi/2, c is 0 and s and t are 1, so the first column becomes (0, 1,
// 0): x turns onto y.
Matrix4 jointMotion(const ModelJoint& j, double value)
{
    const double* u = j.axis;
    if (j.type == ModelJoint::Type::Prismatic)
        return translation(u[0] * value, u[1] * value, u[2] * value);
    // A joint that neither turns nor slides keeps its child at the joint's origin, whatever the
    // value.
    if (j.type != ModelJoint::Type::Revolute && j.type != ModelJoint::Type::Continuous)
        return identityMatrix();
    // Rodrigues' rotation about the unit axis.
    double c = std::cos(value), s = std::sin(value), t = 1 - c;
    double x = u[0], y = u[1], z = u[2];
    return Matrix4{t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,
                   t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,
                   t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,
                   0,                 0,                 0,                 1};
}

std::vector<double> jointValues(const RobotDescription& robot, const std::vector<double>& controls)
{
    const std::vector<ModelJoint>& joints = robot.joints;
    std::vector<double> values(joints.size(), 0.0);
    for (std::size_t i = 0; i < joints.size(); ++i) {
        const ModelJoint& j = joints[i];
        // A joint without a control, or one whose control lies past the end of a short vector,
        // keeps the value 0.
        if (j.control < 0 || static_cast<std::size_t>(j.control) >= controls.size())
            continue;
        double v = controls[static_cast<std::size_t>(j.control)];
        values[i] = j.type == ModelJoint::Type::Prismatic ? v : v * kDegree;
    }
    // A mimic follows its master, which may follow another: the reader
    // refused cycles, so each walk up ends at a joint with a value.
    std::vector<bool> known(joints.size());
    for (std::size_t i = 0; i < joints.size(); ++i)
        known[i] = joints[i].mimicOf < 0;
    // Holds the mimics from joint i up to the first known joint. It is worked through backwards,
    // so each master has its value before its follower needs it: with a master at 0.5, multiplier
    // 2 and offset 0.1 give 1.1.
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < joints.size(); ++i) {
        chain.clear();
        for (std::size_t k = i; !known[k]; k = static_cast<std::size_t>(joints[k].mimicOf))
            chain.push_back(k);
        for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
            const ModelJoint& j = joints[*k];
            values[*k] = j.multiplier * values[static_cast<std::size_t>(j.mimicOf)] + j.offset;
            known[*k] = true;
        }
    }
    return values;
}

// A link's frame is its parent's frame, then the joint's fixed origin, then the joint's motion.
// The parent's entry must be final by then, which the drawing order ensures. A link without a
// joint above it stays at the identity.
std::vector<Matrix4> linkTransforms(const RobotDescription& robot, const std::vector<double>& values)
{
    std::vector<Matrix4> world(robot.links.size(), identityMatrix());
    for (int link : robot.drawOrder) {
        int joint = robot.links[static_cast<std::size_t>(link)].parentJoint;
        if (joint < 0)
            continue;
        const ModelJoint& j = robot.joints[static_cast<std::size_t>(joint)];
        Matrix4 origin;
        std::copy(std::begin(j.origin), std::end(j.origin), origin.begin());
        world[static_cast<std::size_t>(link)] =
            multiply(world[static_cast<std::size_t>(j.parentLink)],
                     multiply(origin, jointMotion(j, values[static_cast<std::size_t>(joint)])));
    }
    return world;
}

Matrix4 placementMatrix(const RobotDescription& robot, const std::vector<double>& c)
{
    auto at = [&](int i) { return static_cast<std::size_t>(i) < c.size() ? c[static_cast<std::size_t>(i)] : 0.0; };
    // A missing scale falls back to 1, not 0, which would shrink the robot to a point.
    double s = c.size() > 3 ? c[3] : 1.0;
    // The plate's top: the built-in plate is 0.01 high, as a float.
    const double plateTop = static_cast<double>(0.01f);
    Matrix4 m = translation(at(0), at(1) + plateTop, at(2));
    Matrix4 scale = identityMatrix();
    scale[0] = scale[5] = scale[10] = s;
    m = multiply(m, scale);
    // (x, y, z) -> (x, z, -y): the URDF's z up becomes the program's y up.
    Matrix4 up{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    m = multiply(m, up);
    // Applied first of all, in URDF units, so that the lowest point sits at height 0 before
    // scaling. With lowest -0.2, scale 2 and Y 1, that point goes to 0, stays 0 when scaled, and
    // ends at 1 plus the plate's top.
    return multiply(m, translation(0, 0, -robot.lowest));
}

RobotModel::RobotModel(RobotDescription description) : robot(std::move(description)) {}

void RobotModel::drawScene() const
{
    PrimitiveFrame frame;
    drawPlate();
    const std::vector<double>& controls = ControlValues::current()->values();
    std::vector<Matrix4> world = linkTransforms(robot, jointValues(robot, controls));
    Matrix4 place = placementMatrix(robot, controls);

    const bool collision = DrawState::current()->collision;
    glPushMatrix();
    Matrix4 base;
    // The view's matrix is read once and multiplied in here, because the glLoadMatrixd for each
    // link replaces the current matrix outright.
    glGetDoublev(GL_MODELVIEW_MATRIX, base.data());
    base = multiply(base, place);
    // One part per link, nested as the links are: the open parts are the
    // link's ancestors, kept on a stack of their own (no recursion, and no
    // GL matrix stack, whose depth is small).
    std::vector<std::unique_ptr<PartScope>> open;
    for (std::size_t k = 0; k < robot.drawOrder.size(); ++k) {
        const RobotLink& link = robot.links[static_cast<std::size_t>(robot.drawOrder[k])];
        // Closes parts until only the link's ancestors are open. For depths 0, 1, 2, 1 the fourth
        // link closes the third and the second, and opens under the root.
        while (open.size() > static_cast<std::size_t>(robot.depth[k]))
            open.pop_back();
        open.push_back(std::make_unique<PartScope>(link.name.c_str()));
        Matrix4 m = multiply(base, world[static_cast<std::size_t>(robot.drawOrder[k])]);
        glLoadMatrixd(m.data());
        // Called while the current matrix is the link's own frame, before a shape adds its offset.
        open.back()->placeHere();
        for (const RobotShape& s : collision ? link.collisions : link.visuals)
            drawShape(s, collision ? kCollisionColour : s.rgba);
    }
    while (!open.empty())
        open.pop_back();  // innermost first: each hands its parent back
    glPopMatrix();
}

std::vector<std::string> RobotModel::partNames() const
{
    std::vector<std::string> names{"Plate"};
    for (int link : robot.drawOrder)
        names.push_back(robot.links[static_cast<std::size_t>(link)].name);
    return names;
}

std::vector<std::string> RobotModel::linkNames() const
{
    std::vector<std::string> names;
    for (const RobotLink& l : robot.links)
        names.push_back(l.name);
    return names;
}

// Gives the control that moves a part, or -1 for the plate, an unknown name, or a link with no
// controlled joint above it. A link fixed to a turning one gets the turning joint's control.
int RobotModel::controlOfPart(const std::string& part) const
{
    for (const RobotLink& l : robot.links) {
        if (l.name != part)
            continue;
        // The joint above the link, or the nearest one further up that moves;
        // a mimic is turned by its master's control. The tree has no cycle.
        for (int j = l.parentJoint; j >= 0;) {
            const ModelJoint& joint = robot.joints[static_cast<std::size_t>(j)];
            int k = j;
            // The step count bounds the walk from mimic to master by the number of joints.
            for (std::size_t steps = 0; robot.joints[static_cast<std::size_t>(k)].mimicOf >= 0 && steps < robot.joints.size(); ++steps)
                k = robot.joints[static_cast<std::size_t>(k)].mimicOf;
            if (robot.joints[static_cast<std::size_t>(k)].control >= 0)
                return robot.joints[static_cast<std::size_t>(k)].control;
            j = robot.links[static_cast<std::size_t>(joint.parentLink)].parentJoint;
        }
        return -1;
    }
    return -1;
}

std::vector<Matrix4> RobotModel::linkWorld(const std::vector<double>& controls) const
{
    std::vector<Matrix4> world = linkTransforms(robot, jointValues(robot, controls));
    Matrix4 place = placementMatrix(robot, controls);
    for (Matrix4& m : world)
        m = multiply(place, m);
    return world;
}
