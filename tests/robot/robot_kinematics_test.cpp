// Forward kinematics against KDL's, an independent implementation: every
// link's frame at a table of poses, for real robots and the small fixtures
// (a mimic with an offset, a prismatic and a continuous joint, held ones).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include <kdl/treefksolverpos_recursive.hpp>
#include <kdl_parser/kdl_parser.hpp>

#include "robot_test_support.h"

using namespace robot_test;

namespace {

// KDL's frame of each segment at joint values given by joint name.
std::map<std::string, KDL::Frame> kdlFrames(const KDL::Tree& tree, const std::map<std::string, double>& values)
{
    KDL::JntArray q(tree.getNrOfJoints());
    for (const auto& s : tree.getSegments()) {
        const KDL::TreeElement& e = s.second;
        auto v = values.find(e.segment.getJoint().getName());
        if (e.segment.getJoint().getType() != KDL::Joint::None && v != values.end())
            q(e.q_nr) = v->second;
    }
    KDL::TreeFkSolverPos_recursive solver(tree);
    std::map<std::string, KDL::Frame> frames;
    for (const auto& s : tree.getSegments()) {
        KDL::Frame f;
        if (solver.JntToCart(q, f, s.first) >= 0)
            frames[s.first] = f;
    }
    return frames;
}

void expectSameKinematics(const std::string& path)
{
    SCOPED_TRACE(path);
    Read r = readRobot(path);
    ASSERT_TRUE(r.robot) << r.cause;
    KDL::Tree tree;
    ASSERT_TRUE(kdl_parser::treeFromFile(path, tree));
    const RobotDescription& robot = r.robot->description();
    const std::vector<ModelControl>& controls = r.robot->controls();

    // Zero, both ends of every range, and random poses within the limits.
    std::mt19937 random(27);
    std::vector<std::vector<double>> poses;
    for (int p = 0; p < 6; ++p) {
        std::vector<double> pose;
        for (const ModelControl& c : controls) {
            double t = p == 0 ? -1 : p == 1 ? 0 : p == 2 ? 1 : std::uniform_real_distribution<double>(0, 1)(random);
            pose.push_back(t < 0 ? std::min(std::max(0.0, c.minimum), c.maximum)
                                 : c.minimum + t * (c.maximum - c.minimum));
        }
        poses.push_back(pose);
    }
    for (std::size_t p = 0; p < poses.size(); ++p) {
        SCOPED_TRACE("pose " + std::to_string(p));
        std::vector<double> values = jointValues(robot, poses[p]);
        std::map<std::string, double> byName;
        for (std::size_t j = 0; j < robot.joints.size(); ++j)
            byName[robot.joints[j].name] = values[j];
        std::map<std::string, KDL::Frame> expected = kdlFrames(tree, byName);
        std::vector<Frame4> world = linkTransforms(robot, values);
        std::size_t compared = 0;
        for (std::size_t l = 0; l < robot.links.size(); ++l) {
            auto k = expected.find(robot.links[l].name);
            if (k == expected.end())
                continue;  // KDL leaves out a root link that has no inertia
            const KDL::Frame& f = k->second;
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col)
                    EXPECT_NEAR(world[l][4 * col + row], f.M(row, col), 1e-9) << robot.links[l].name;
                EXPECT_NEAR(world[l][12 + row], f.p(row), 1e-9) << robot.links[l].name;
            }
            ++compared;
        }
        EXPECT_GE(compared + 1, robot.links.size());
    }
}

TEST(RobotKinematicsTest, EveryLinksFrameAgreesWithKdlAtATableOfPoses)
{
    for (const std::string& path : {dartData("urdf/KR5/KR5 sixx R650.urdf"), dartData("urdf/drchubo/drchubo.urdf"),
                                    fixture("arm.urdf"), fixture("floating.urdf")})
        expectSameKinematics(path);
}

}  // namespace
