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
}

TEST(RobotModelTest, PartsMapToTheControlOfTheirNearestMovingJoint)
{
    Read r = readRobot(fixture("arm.urdf"));
    ASSERT_TRUE(r.robot) << r.cause;
    std::vector<std::string> parts = r.robot->partNames();
    std::vector<std::string> expected{"Plate", "base", "upper_arm", "forearm", "carriage", "finger_link", "tool"};
    EXPECT_EQ(parts, expected) << "the plate, then the links depth first in file order";
    struct {
        const char* part;
        int control;
    } cases[] = {{"base", -1},     {"upper_arm", 4},   {"forearm", 5},  {"carriage", 6},
                 {"finger_link", 4} /* its mimic's master */, {"tool", 6} /* through the fixed mount */,
                 {"Plate", -1},    {"no such part", -1}};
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
    std::vector<Matrix4> world =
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
