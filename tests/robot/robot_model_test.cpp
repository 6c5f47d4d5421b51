// A robot read from a URDF file: its control table, the joints that have no
// control, what a part maps to, and where it stands.
#include <gtest/gtest.h>

#include <cmath>

#include "model/urdf_reader.h"
#include "robot_test_support.h"

using namespace robot_test;

namespace {

const ModelJoint& jointNamed(const RobotModel& robot, const std::string& name)
{
    for (const ModelJoint& j : robot.joints())
        if (j.name == name)
            return j;
    throw std::runtime_error("no joint " + name);
}

TEST(RobotModelTest, MovingJointsAreControlsInFileOrderAfterThePlacement)
{
    Read r = readRobot(fixture("arm.urdf"));
    ASSERT_TRUE(r.robot) << r.cause;
    const std::vector<ModelControl>& c = r.robot->controls();
    ASSERT_EQ(c.size(), 7u);
    const char* placement[] = {"X Position", "Y Position", "Z Position", "Scale"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c[static_cast<std::size_t>(i)].name, placement[i]);
    EXPECT_EQ(c[3].start, 1);
    EXPECT_EQ(c[1].start, 0) << "the lift onto the plate stands it there, not Y Position";

    struct Row {
        const char* name;
        double minimum, maximum, start;
        const char* unit;
    } rows[] = {
        {"shoulder", -1.5 * 180 / M_PI, 2 * 180 / M_PI, 0, "degrees"},
        {"elbow", -180, 180, 0, "degrees"},      // continuous
        {"slide", 0.05, 0.2, 0.05, "metres"},    // 0 clamped into its range
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const ModelControl& got = c[4 + i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(got.name, rows[i].name);
        EXPECT_NEAR(got.minimum, rows[i].minimum, 1e-9);
        EXPECT_NEAR(got.maximum, rows[i].maximum, 1e-9);
        EXPECT_NEAR(got.start, rows[i].start, 1e-12);
        EXPECT_EQ(got.unit, rows[i].unit);
    }
    // The tooltip: type, axis (made unit), limits, parent and child links.
    EXPECT_EQ(c[5].tooltip, "Continuous joint, axis (0, 1, 0), limits -180 to 180 degrees.\n"
                            "Parent link: upper_arm. Child link: forearm.");
    EXPECT_NE(c[6].tooltip.find("Prismatic joint"), std::string::npos) << c[6].tooltip;

    // The mimic and the fixed joint have none; the mimic follows its master.
    EXPECT_EQ(jointNamed(*r.robot, "finger").control, -1);
    EXPECT_EQ(jointNamed(*r.robot, "tool_mount").control, -1);
    EXPECT_EQ(r.robot->joints()[static_cast<std::size_t>(jointNamed(*r.robot, "finger").mimicOf)].name, "shoulder");
    // Joints in file order: shoulder, elbow, slide, finger, tool_mount.
    std::vector<double> values = jointValues(r.robot->description(), {0, 0, 0, 1, 30, 0, 0.1});
    EXPECT_NEAR(values[3], -0.5 * (30 * M_PI / 180) + 0.1, 1e-12) << "finger = -0.5 shoulder + 0.1, in radians";
    EXPECT_NEAR(values[2], 0.1, 1e-12) << "a prismatic joint's value is in metres";
    EXPECT_TRUE(r.notes.empty()) << r.notes.front();

    // For IK: each joint's world frame, then its motion, is its child link's.
    std::vector<double> pose{1, 0.5, -2, 1.5, 30, -45, 0.1};
    std::vector<Frame4> links = r.robot->linkWorld(pose), joints = r.robot->jointWorld(pose);
    ASSERT_EQ(joints.size(), r.robot->joints().size());
    values = jointValues(r.robot->description(), pose);
    for (std::size_t j = 0; j < joints.size(); ++j) {
        const ModelJoint& joint = r.robot->joints()[j];
        Frame4 moved = multiply(joints[j], jointMotion(joint, values[j]));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(moved[static_cast<std::size_t>(i)], links[static_cast<std::size_t>(joint.childLink)][static_cast<std::size_t>(i)], 1e-12)
                << joint.name;
    }
}

TEST(RobotModelTest, PartsMapToTheControlOfTheirNearestMovingJoint)
{
    Read r = readRobot(fixture("arm.urdf"));
    ASSERT_TRUE(r.robot) << r.cause;
    std::vector<std::string> parts = r.robot->partNames();
    std::vector<std::string> expected{"Plate", "base", "upper_arm", "forearm", "carriage", "finger_link", "tool", "tcp"};
    EXPECT_EQ(parts, expected) << "the plate, then the links depth first in file order";
    struct {
        const char* part;
        int control;
    } cases[] = {{"base", -1},     {"upper_arm", 4},   {"forearm", 5},  {"carriage", 6},
                 {"finger_link", 4} /* its mimic's master */, {"tool", 6} /* through the fixed mount */,
                 {"Plate", -1},    {"no such part", -1},
                 // By the path the glTF export and the picking pass name it.
                 {"base/upper_arm/forearm", 5}, {"base/upper_arm/forearm/carriage/tool", 6}, {"x/forearm/", -1},
                 {"tcp", 6} /* a frame with nothing drawn */};
    for (const auto& k : cases)
        EXPECT_EQ(r.robot->controlOfPart(k.part), k.control) << k.part;
}

TEST(RobotModelTest, FloatingAndPlanarJointsAreHeldAtTheirOriginWithOneLineEach)
{
    Read r = readRobot(fixture("floating.urdf"));
    ASSERT_TRUE(r.robot) << r.cause;
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[0], fixture("floating.urdf") + ": joint \"float\" is floating: it is held at its origin");
    EXPECT_NE(r.notes[1].find("\"stage\" is planar"), std::string::npos) << r.notes[1];
    ASSERT_EQ(r.robot->controls().size(), 5u);
    EXPECT_NEAR(r.robot->controls()[4].start, 0.2 * 180 / M_PI, 1e-9) << "start 0 clamped up to the lower limit";
    // Held: the knob sits at the sum of the origins (0.1, 0, 0.32).
    std::vector<Frame4> world =
        linkTransforms(r.robot->description(), jointValues(r.robot->description(), {0, 0, 0, 1, 20}));
    std::vector<std::string> links = r.robot->linkNames();
    for (std::size_t i = 0; i < links.size(); ++i)
        if (links[i] == "knob_link") {
            EXPECT_NEAR(world[i][12], 0.1, 1e-12);
            EXPECT_NEAR(world[i][14], 0.32, 1e-12);
        }
    // Its lowest point, the ground box's bottom, is what the lift takes to the plate.
    EXPECT_NEAR(r.robot->description().lowest, -0.01, 1e-12);
}

}  // namespace

namespace {

// The URDF's frame (z up) lands in the program's (y up) as (x, y, z) ->
// (x, z, -y), lifted so the lowest point at the start pose is on the plate.
TEST(RobotModelTest, TheUrdfFrameMapsToTheProgramsWithItsLowestPointOnThePlate)
{
    Read r = readRobot(fixture("arm.urdf"));
    ASSERT_TRUE(r.robot) << r.cause;
    EXPECT_NEAR(r.robot->description().lowest, 0, 1e-12) << "the base box's bottom is at z = 0";
    std::vector<double> pose{0, 0, 0, 1, 50, 30, 0.12};
    std::vector<Frame4> urdf = linkTransforms(r.robot->description(), jointValues(r.robot->description(), pose));
    std::vector<Frame4> world = r.robot->linkWorld(pose);
    const double plateTop = static_cast<double>(0.01f);
    for (std::size_t l = 0; l < urdf.size(); ++l) {
        EXPECT_NEAR(world[l][12], urdf[l][12], 1e-12);
        EXPECT_NEAR(world[l][13], urdf[l][14] + plateTop, 1e-12);
        EXPECT_NEAR(world[l][14], -urdf[l][13], 1e-12);
        for (int c = 0; c < 3; ++c) {  // each axis maps the same way
            EXPECT_NEAR(world[l][4 * c], urdf[l][4 * c], 1e-12);
            EXPECT_NEAR(world[l][4 * c + 1], urdf[l][4 * c + 2], 1e-12);
            EXPECT_NEAR(world[l][4 * c + 2], -urdf[l][4 * c + 1], 1e-12);
        }
    }
    // Placement: moved by X/Y/Z Position, scaled about the plate's top.
    std::vector<double> placed = pose;
    placed[0] = 1;
    placed[1] = 2;
    placed[3] = 2;
    std::vector<Frame4> moved = r.robot->linkWorld(placed);
    EXPECT_NEAR(moved.back()[12], 1 + 2 * world.back()[12], 1e-12);
    EXPECT_NEAR(moved.back()[13], 2 + plateTop + 2 * (world.back()[13] - plateTop), 1e-12);
}

}  // namespace
