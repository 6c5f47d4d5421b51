// The reach solvers: the general damped least squares on a table of
// chains, and the figure's arm in closed form.
#include <gtest/gtest.h>

#include <cmath>

#include "model/chain_solver.h"
#include "model/control_table.h"
#include "model/figure_reach.h"
#include "model/pose_edits.h"

namespace {

// The joint's kind stays at its ChainJoint default here. prismatic() below reuses this function
// and changes nothing but the kind, so whatever is added here applies to sliders too.
ChainJoint revolute(double x, double y, double z, std::array<double, 3> axis, double lower, double upper)
{
    ChainJoint j;
    j.origin = RigidFrame::moved(x, y, z);
    j.axis = axis;
    j.lower = lower;
    j.upper = upper;
    return j;
}

ChainJoint prismatic(std::array<double, 3> axis, double lower, double upper)
{
    ChainJoint j = revolute(0, 0, 0, axis, lower, upper);
    j.kind = ChainJoint::Prismatic;
    return j;
}

struct ChainCase {
    const char* name;
    Chain chain;
    // One value per joint, in radians for hinges and lengths for sliders. Since `posed` lies
    // within the limits, its tip is a target the chain can surely reach.
    std::vector<double> start, posed;  // the target is the tip at `posed`
};

std::vector<ChainCase> chainCases()
{
    const std::array<double, 3> x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    std::vector<ChainCase> cases;
    {
        Chain c;
        c.joints = {revolute(0, 0, 0, z, -M_PI, M_PI), revolute(1, 0, 0, z, -M_PI, M_PI)};
        c.tip = {1, 0, 0};
        cases.push_back({"planar two links", c, {0.1, 0.1}, {0.7, -1.2}});
    }
    {
        Chain c;
        // Three joints serve a target in the plane, so many postures reach the same point. The
        // tests therefore compare the tip's distance and not the joint values.
        c.joints = {revolute(0, 0, 0, z, -1.5, 1.5), revolute(0.6, 0, 0, z, -1.5, 1.5),
                    revolute(0.5, 0, 0, z, -1.5, 1.5)};
        c.tip = {0.4, 0, 0};
        cases.push_back({"planar three links, redundant", c, {0, 0, 0}, {0.3, 1.1, -0.9}});
    }
    {
        Chain c;
        // The base is both moved and tilted, so a solver that left it out of its frames would miss
        // this target while still passing the planar cases.
        c.base = RigidFrame::moved(0.2, -0.1, 0.5).then(RigidFrame::turned(x, 0.3));
        c.joints = {revolute(0, 0, 0.3, z, -2.9, 2.9), revolute(0, 0, 0, y, -2.0, 2.0),
                    revolute(0, 0, 0.4, z, -2.9, 2.9), revolute(0, 0, 0, y, -2.0, 2.0),
                    revolute(0, 0, 0.4, z, -2.9, 2.9), revolute(0, 0, 0, y, -2.0, 2.0),
                    revolute(0, 0, 0.1, z, -3.0, 3.0)};
        c.tip = {0, 0.05, 0.1};
        cases.push_back({"seven joints in space", c, {0, 0.2, 0, 0.2, 0, 0.2, 0}, {0.5, 0.8, -0.4, 1.1, 0.3, -0.6, 1.0}});
    }
    {
        Chain c;
        // The hinge sits on the slider with no offset between them. At {0.8, 1.0} the tip is at x
        // = 0.8 + 0.5 cos 1 = 1.07 and y = 0.5 sin 1 = 0.42.
        c.joints = {prismatic(x, 0, 1), revolute(0, 0, 0, z, -M_PI / 2, M_PI / 2)};
        c.tip = {0.5, 0, 0};
        cases.push_back({"a slider and a hinge", c, {0.5, 0}, {0.8, 1.0}});
    }
    {
        // The target needs the elbow pressed against its limit.
        Chain c;
        // The target's distance from the first joint fixes the elbow at 1.0 or its mirror image
        // -1.0. The lower limit of 0 rules out the mirror, which leaves one solution, exactly on
        // the upper limit.
        c.joints = {revolute(0, 0, 0, z, -M_PI, M_PI), revolute(1, 0, 0, z, 0, 1.0)};
        c.tip = {1, 0, 0};
        cases.push_back({"a joint at its limit", c, {0, 0.5}, {-0.4, 1.0}});
    }
    return cases;
}

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

void expectWithinLimits(const Chain& chain, const std::vector<double>& q)
{
    // This ends only the helper, before a short chain could be indexed past its end; the calling
    // test runs on. A NaN value fails both comparisons below.
    ASSERT_EQ(q.size(), chain.joints.size());
    for (std::size_t i = 0; i < q.size(); ++i) {
        EXPECT_GE(q[i], chain.joints[i].lower) << "joint " << i;
        EXPECT_LE(q[i], chain.joints[i].upper) << "joint " << i;
    }
}

TEST(ChainSolverTest, ReachableTargetsAreReachedWithinTheLimits)
{
    for (const ChainCase& c : chainCases()) {
        SCOPED_TRACE(c.name);
        std::array<double, 3> target = chainTip(c.chain, c.posed);
        ReachSolution s = solveReach(c.chain, c.start, target);
        expectWithinLimits(c.chain, s.values);
        EXPECT_LT(s.distance, 1e-4) << s.iterations << " iterations";
        // The distance is worked out again from the returned values, so the solver cannot pass by
        // reporting a small number that its posture doesn't give.
        EXPECT_NEAR(distance(chainTip(c.chain, s.values), target), s.distance, 1e-12);
        // The same input gives the same bits.
        ReachSolution again = solveReach(c.chain, c.start, target);
        EXPECT_EQ(again.values, s.values);
    }
}

TEST(ChainSolverTest, OutOfReachItGoesAsNearAsItCanAndStaysWithinTheLimits)
{
    for (const ChainCase& c : chainCases()) {
        SCOPED_TRACE(c.name);
        // The scaling is about the world's origin. The two-link tip lies 2 cos 0.6 = 1.65 out, so
        // its far target is at 33, against a reach of 2.
        std::array<double, 3> far = chainTip(c.chain, c.posed);
        for (double& v : far)
            v *= 20;
        double before = distance(chainTip(c.chain, c.start), far);
        ReachSolution s = solveReach(c.chain, c.start, far);
        expectWithinLimits(c.chain, s.values);
        EXPECT_LE(s.distance, before);
        EXPECT_GT(s.distance, 0);
    }
    // A start outside the limits, or not a number, is taken into them first.
    ChainCase c = chainCases()[4];
    // Index 4 is the limited elbow, so new chains belong after it in chainCases(). 7 is beyond the
    // limit of 1.0, and NAN needs its own handling because a clamp by comparisons lets it through.
    ReachSolution s = solveReach(c.chain, {NAN, 7}, chainTip(c.chain, c.posed));
    expectWithinLimits(c.chain, s.values);
    EXPECT_LT(s.distance, 1e-4);
}

TEST(FigureReachTest, TheArmReachesWhereItsOwnValuesPutTheHandAndStraightensOutOfReach)
{
    using namespace BoxModelControl;
    std::vector<double> controls = defaultControls();
    controls[TorsoAngle] = 10;
    controls[XPosition] = 1.5;
    controls[Scale] = 1.25;
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        const double poses[][2] = {{35, 0}, {70, 100}, {120, 120}, {90, 45}};
        for (const auto& p : poses) {
            FigureArm arm = figureArm(left, controls);
            std::array<double, 3> target = arm.point(p[0], p[1], kForearmLength);
            FigureReach r = reachFigureArm(left, controls, kForearmLength, target);
            // The angles themselves must come back, not just the hand's place, so the solver has
            // to choose the same side for the elbow as the pose did.
            EXPECT_NEAR(r.angle, p[0], 1e-9);
            EXPECT_NEAR(r.bend, p[1], 1e-9);
            EXPECT_LT(r.distance, 1e-12);
        }
        // Level with the shoulder, three times the arm's length out along
        // the arm at 80 degrees: straight toward it.
        FigureArm arm = figureArm(left, controls);
        // The third argument runs along the forearm from the elbow. With no bend the two parts are
        // in line, so minus the upper arm's length lands on the shoulder.
        std::array<double, 3> shoulder = arm.point(80, 0, -kUpperArmLength);
        std::array<double, 3> out = arm.point(80, 0, kForearmLength);
        std::array<double, 3> far;
        for (int i = 0; i < 3; ++i)
            far[i] = shoulder[i] + 3 * (out[i] - shoulder[i]);
        FigureReach r = reachFigureArm(left, controls, kForearmLength, far);
        EXPECT_NEAR(r.angle, 80, 1e-9);
        EXPECT_NEAR(r.bend, 0, 1e-9);
        // The target is three arm lengths away and the straight arm covers one, which leaves two.
        // The figure's scale of 1.25 turns them into world units.
        EXPECT_NEAR(r.distance, 2 * (kUpperArmLength + kForearmLength) * 1.25, 1e-9);
        // Behind the back: the angle stops at its range's nearest end.
        std::array<double, 3> behind = arm.point(-20, 0, kForearmLength);
        r = reachFigureArm(left, controls, kForearmLength, behind);
        // The comparison is exact: the angle must be the table's own minimum, not a value that
        // rounding brought near it.
        EXPECT_EQ(r.angle, controlTable[arm.angleControl].minimum);
        EXPECT_GT(r.distance, 0.1);
    }
}

}  // namespace
