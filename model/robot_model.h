// A robot read from a URDF file (model/urdf_reader.h) behind the model
// interface (model/model.h).
//
//   RobotShape          one visual or collision shape of a link: box,
//                       cylinder, sphere or mesh at its origin, with colour
//   RobotLink           a link: its name, the joint above it, its shapes
//   RobotDescription    links, joints (file order), the control table and
//                       the drawing order (the links depth first, root first)
//   RobotModel          the model: draws the plate, then each link as a part
//                       named by the link at its forward-kinematics frame
//   jointValues(controls)   per joint its value in its own units (radians,
//                       metres): its control's, a mimic's from its master,
//                       0 for the others
//   linkTransforms(values)  per link its frame in the URDF's world, root at
//                       the identity, in one pass down the drawing order (no
//                       recursion: a chain of any depth)
//   placementMatrix(controls)  the URDF world to the program's: the placement
//                       controls, the lift onto the plate, and (x, y, z) ->
//                       (x, z, -y)
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/model.h"

class DrawMesh;

using Matrix4 = std::array<double, 16>;  // column-major

struct RobotShape {
    enum class Kind { Box, Cylinder, Sphere, Mesh } kind = Kind::Box;
    double size[3] = {0, 0, 0};  // box: x, y, z; cylinder: length, radius; sphere: radius; mesh: scale
    std::shared_ptr<const DrawMesh> mesh;  // a mesh that was read; null draws nothing
    Matrix4 origin{};                       // in the link's frame
    float rgba[4] = {0.7f, 0.7f, 0.7f, 1};
};

struct RobotLink {
    std::string name;
    int parentJoint = -1;  // -1 for the root
    std::vector<RobotShape> visuals, collisions;
};

struct RobotDescription {
    std::string path;
    std::vector<RobotLink> links;
    std::vector<ModelJoint> joints;   // in the file's order
    std::vector<ModelControl> controls;
    std::vector<int> drawOrder;       // link indices, depth first, root first
    std::vector<int> depth;           // per drawOrder entry: the link's depth, root 0
    double lowest = 0;                // the lowest point's URDF z at the start pose
};

constexpr int kPlacementControls = 4;  // X, Y, Z Position and Scale come first

class RobotModel final : public Model {
public:
    explicit RobotModel(RobotDescription description);

    const std::vector<ModelControl>& controls() const override { return robot.controls; }
    void drawScene() const override;
    std::vector<std::string> partNames() const override;
    int controlOfPart(const std::string& part) const override;
    const std::string& path() const override { return robot.path; }
    const std::vector<ModelJoint>& joints() const override { return robot.joints; }
    std::vector<std::string> linkNames() const override;
    std::vector<Matrix4> linkWorld(const std::vector<double>& controls) const override;

    const RobotDescription& description() const { return robot; }

private:
    RobotDescription robot;
};

std::vector<double> jointValues(const RobotDescription& robot, const std::vector<double>& controls);
std::vector<Matrix4> linkTransforms(const RobotDescription& robot, const std::vector<double>& values);
Matrix4 placementMatrix(const RobotDescription& robot, const std::vector<double>& controls);

Matrix4 identityMatrix();
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
// The joint's motion for a value in its own units: a turn about the axis or
// a slide along it.
Matrix4 jointMotion(const ModelJoint& joint, double value);
