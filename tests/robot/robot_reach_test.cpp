// Reaching with a loaded robot's links and turning its joints: the chain of
// a link as the general solver takes it, checked against the model's own
// forward kinematics.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "model/model_reach.h"
#include "robot_test_support.h"

using namespace robot_test;

namespace {

// The matrices are column-major, so entries 12 to 14 are the translation, which is the link's
// origin in the world.
std::array<double, 3> originOf(const Model& model, int link, const std::vector<double>& controls)
{
    const std::array<double, 16> m = model.linkWorld(controls)[static_cast<std::size_t>(link)];
    return {m[12], m[13], m[14]};
}

// Controls that posed does not name keep their start values.
struct ReachCase {
    std::string file, link;
    std::vector<std::pair<std::string, double>> posed;  // controls by name that put the target
};

TEST(RobotReachTest, ALinkReachesWhereOtherValuesOfItsChainPutItWithinTheLimits)
{
    // Each target is taken from a pose of the same chain, so a solution is known to exist and a
    // miss is the solver's.
    const std::vector<ReachCase> cases{
        {fixture("arm.urdf"), "tool", {{"shoulder", 40}, {"elbow", -70}, {"slide", 0.15}}},
        {fixture("arm.urdf"), "forearm", {{"shoulder", -60}, {"elbow", 120}}},
        {dartData("urdf/wam/wam.urdf"), "/wam7",
         {{"/j1", 30}, {"/j2", 40}, {"/j3", -20}, {"/j4", 90}, {"/j5", 10}, {"/j6", -30}, {"/j7", 15}}},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.file + " " + c.link);
        Read r = readRobot(c.file);
        ASSERT_TRUE(r.robot) << r.cause;
        const Model& model = *r.robot;
        std::vector<double> start;
        for (const ModelControl& row : model.controls())
            start.push_back(row.start);
        std::vector<double> posed = start;
        for (const auto& p : c.posed) {
            bool named = false;
            for (std::size_t i = 0; i < model.controls().size(); ++i)
                if (model.controls()[i].name == p.first) {
                    posed[i] = p.second;
                    named = true;
                }
            // A name that matched nothing would leave its control at the start value, and the
            // target would no longer be the one the case describes.
            ASSERT_TRUE(named) << p.first;
        }
        // The link is looked up by its path under "world"; a negative result means no such link.
        int link = linkOfPart(model, "world/" + c.link);
        ASSERT_GE(link, 0);
        std::array<double, 3> target = originOf(model, link, posed);
        // The point {0, 0, 0} in the link's own frame is what has to reach the target, matching
        // originOf.
        LinkReach reach = reachLink(model, link, {0, 0, 0}, target, start, 8);
        EXPECT_LT(reach.distance, 1e-4);
        // The position is worked out again by the model's own kinematics, so the distance the
        // solver reports is not the only evidence.
        std::array<double, 3> got = originOf(model, link, reach.controls);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], target[i], 1e-4);
        for (std::size_t i = 0; i < reach.controls.size(); ++i) {
            // The limits are compared with no tolerance: a value that rounding carries past a
            // limit fails.
            EXPECT_GE(reach.controls[i], model.controls()[i].minimum) << model.controls()[i].name;
            EXPECT_LE(reach.controls[i], model.controls()[i].maximum) << model.controls()[i].name;
        }
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(reach.controls[i], start[i]) << "the placement is no joint";
        // Out of reach: nearer than at the start, still within the limits.
        std::array<double, 3> far{target[0] * 50 + 20, target[1] * 50, target[2] * 50};
        LinkReach out = reachLink(model, link, {0, 0, 0}, far, start);
        std::array<double, 3> at = originOf(model, link, start);
        // The distance at the start values is the bound: from 30 away the solver may end at 30 or
        // nearer, never farther.
        EXPECT_LE(out.distance, std::hypot(far[0] - at[0], far[1] - at[1], far[2] - at[2]));
        for (std::size_t i = 0; i < out.controls.size(); ++i) {
            EXPECT_GE(out.controls[i], model.controls()[i].minimum);
            EXPECT_LE(out.controls[i], model.controls()[i].maximum);
        }
    }
}

TEST(RobotReachTest, AJointHandleTurnsAboutTheJointTheDrawPlacesOrSlidesAlongIt)
{
    Read r = readRobot(fixture("arm.urdf"));
    ASSERT_TRUE(r.robot) << r.cause;
    const Model& model = *r.robot;
    std::vector<double> controls;
    for (const ModelControl& row : model.controls())
        controls.push_back(row.start);
    // With the shoulder turned, the elbow's centre and axis are no longer where the start pose has
    // them, so a handle that ignored the current controls would fail.
    controls[4] = 30;  // shoulder
    const int forearm = linkOfPart(model, "forearm"), carriage = linkOfPart(model, "carriage");
    // The elbow turns the forearm about the handle's axis through its centre
    // as the model's own kinematics turn it.
    JointHandle elbow;
    ASSERT_TRUE(modelJointHandle(model, 5, controls, &elbow));
    EXPECT_FALSE(elbow.slides);
    std::array<double, 3> probe = {0.1, 0.05, 0.2};  // a point of the forearm
    // The probe is given in world coordinates. In the forearm's own frame it stays fixed while the
    // elbow turns, so it can be carried to the new pose.
    std::array<double, 3> a = pointInLink(model, forearm, controls, probe);
    std::vector<double> turned = controls;
    turned[5] += 25;
    const std::array<double, 16> f = model.linkWorld(turned)[static_cast<std::size_t>(forearm)];
    std::array<double, 3> moved;
    // The turned link matrix, column-major, takes the point back to the world.
    for (int i = 0; i < 3; ++i)
        moved[i] = f[i] * a[0] + f[4 + i] * a[1] + f[8 + i] * a[2] + f[12 + i];
    // The handle says how many radians one control unit makes; for 25 degrees that is about 0.436.
    // The probe is moved to the centre, turned, then moved back, since the turn is about the
    // origin.
    RigidFrame turn = RigidFrame::turned(elbow.axis, 25 * elbow.radiansPerUnit);
    std::array<double, 3> arm = turn.apply({probe[0] - elbow.centre[0], probe[1] - elbow.centre[1], probe[2] - elbow.centre[2]});
    EXPECT_NEAR(arm[0] + elbow.centre[0], moved[0], 1e-5);
    EXPECT_NEAR(arm[1] + elbow.centre[1], moved[1], 1e-5);
    EXPECT_NEAR(arm[2] + elbow.centre[2], moved[2], 1e-5);

    JointHandle slide;
    ASSERT_TRUE(modelJointHandle(model, 6, controls, &slide));
    EXPECT_TRUE(slide.slides);
    std::array<double, 3> before = originOf(model, carriage, controls);
    turned = controls;
    // From the start value 0.05 this gives 0.15, inside the slide's range. The carriage must then
    // move 0.1 along the handle's axis.
    turned[6] += 0.1;
    std::array<double, 3> after = originOf(model, carriage, turned);
    EXPECT_NEAR(after[0] - before[0], 0.1 * slide.axis[0], 1e-6);
    EXPECT_NEAR(after[1] - before[1], 0.1 * slide.axis[1], 1e-6);
    EXPECT_NEAR(after[2] - before[2], 0.1 * slide.axis[2], 1e-6);
}

}  // namespace
