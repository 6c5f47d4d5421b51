/*
 * Checks how the figure is built and posed by recording one frame's primitives and inspecting
 * their sizes, colours and modelview matrices, so no pixel is read. A test sets controls, calls
 * recordFrame and then picks out parts by their place in the draw order, so it first asserts the
 * record count, before any index is used. Positions and directions are taken in world space from
 * points in a primitive's own frame. Where a control must leave the plate alone, its record is
 * compared byte for byte with one from an earlier frame.
 */
#include "gl_fixture.h"

#include <cmath>
#include <cstring>

#include "model/control_table.h"

using namespace BoxModelControl;

namespace {

// The tolerance is absolute and applies to each axis separately. The checks don't stop the test,
// so one wrong axis still lets the other two report.
void expectVec(const Vec3& v, double x, double y, double z, double tolerance, const char* what)
{
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}

// Angle in degrees between a direction and world "up".
double tiltFromVertical(const Vec3& d) { return std::acos(std::fabs(d.y)) * 180 / M_PI; }

// Compares raw bytes, so the match is exact: a last-bit rounding difference in the matrix, or 0
// against -0, makes two records differ.
bool sameRecord(const PrimitiveRecord& a, const PrimitiveRecord& b)
{
    return a.kind == b.kind && std::memcmp(a.args, b.args, sizeof a.args) == 0 &&
           std::memcmp(a.modelview, b.modelview, sizeof a.modelview) == 0 &&
           std::memcmp(a.ambient, b.ambient, sizeof a.ambient) == 0 &&
           std::memcmp(a.diffuse, b.diffuse, sizeof a.diffuse) == 0;
}

// Indices of the figure's primitives in a frame's records.
enum {
    // The values must follow the draw order. Both arms list shoulder, upper arm, elbow, forearm,
    // hand in the same sequence, because the arm test reaches a joint as the index before or after
    // a limb.
    Plate = 0, LegR = 1, FootR = 2, LegL = 3, FootL = 4, Hip = 5, Torso = 6,
    LeftShoulder = 7, LeftUpperArm = 8, LeftElbow = 9, LeftForearm = 10, LeftHand = 11,
    RightShoulder = 12, RightUpperArm = 13, RightElbow = 14, RightForearm = 15, RightHand = 16,
    Head = 17, FigureRecords = 18
};

}  // namespace

using FigureTest = GlTest;

TEST_F(FigureTest, DrawsThePlateThenSeventeenPrimitivesInCompositionOrder)
{
    using K = PrimitiveRecord::Kind;
    // The sizes in the order of the record's args: a cylinder has its length, then the radius at
    // its start and at its end; a sphere repeats its radius three times.
    struct Expected {
        K kind;
        double a, b, c;
    };
    // The radii run on from part to part: the upper arm starts at the shoulder's 0.05 and ends at
    // the elbow's 0.08, where the forearm begins.
    const Expected arm[5] = {{K::Sphere, 0.05, 0.05, 0.05},
                             {K::Cylinder, 0.25, 0.05, 0.08},
                             {K::Sphere, 0.08, 0.08, 0.08},
                             {K::Cylinder, 0.35, 0.08, 0.08},
                             {K::Sphere, 0.12, 0.12, 0.12}};
    // Sizes are compared exactly, so the plate's height must be the float 0.01f widened to double;
    // a plain 0.01 is a different number. These 7 entries, two arms of 5 and the head make 18.
    std::vector<Expected> expected = {
        {K::Box, 5, 0.01f, 5},
        {K::Cylinder, 0.5, 0.125, 0.0625}, {K::Cylinder, 0.1, 0.0625, 0.1},
        {K::Cylinder, 0.5, 0.125, 0.0625}, {K::Cylinder, 0.1, 0.0625, 0.1},
        {K::Sphere, 0.25, 0.25, 0.25},     {K::Cylinder, 0.75, 0.125, 0.25},
    };
    expected.insert(expected.end(), arm, arm + 5);
    expected.insert(expected.end(), arm, arm + 5);
    expected.push_back({K::Sphere, 0.4, 0.4, 0.4});

    std::vector<PrimitiveRecord> r = recordFrame();
    ASSERT_EQ(r.size(), expected.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].kind, expected[i].kind);
        EXPECT_EQ(r[i].args[0], expected[i].a);
        EXPECT_EQ(r[i].args[1], expected[i].b);
        EXPECT_EQ(r[i].args[2], expected[i].c);
        // White for the plate, (0, 1, 0.5) for the other parts.
        const float diffuse[3] = {i == Plate ? 1.0f : 0.0f, 1.0f, i == Plate ? 1.0f : 0.5f};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r[i].ambient[k], 0.1f);
            EXPECT_EQ(r[i].diffuse[k], diffuse[k]);
        }
    }
}

TEST_F(FigureTest, HipAndFeetFollowScaleWhileThePlateStays)
{
    setControl(Scale, 1);
    const std::vector<PrimitiveRecord> defaults = recordFrame();
    ASSERT_EQ(defaults.size(), static_cast<std::size_t>(FigureRecords));
    // The plate is 5 by 5 and centred on the origin in x and z, with its underside at y = 0.
    expectVec(worldPoint(defaults[Plate], 0, 0, 0), -2.5, 0, -2.5, 1e-6, "plate corner");
    expectVec(worldPoint(defaults[Plate], 5, 0.01f, 5), 2.5, 0.01f, 2.5, 1e-7, "opposite plate corner");

    // The hip stays at 0.5 and the legs, 0.5 long, grow downwards from it, so the feet end at 0.5
    // - 0.5 * scale: scale 2 gives -0.5, below the plate, and 0.25 gives 0.375.
    const std::pair<double, double> cases[] = {{1, 0}, {2, -0.5}, {0.25, 0.375}};  // scale, feet end height
    for (auto [scale, feetEnd] : cases) {
        SCOPED_TRACE(testing::Message() << "Scale " << scale);
        setControl(Scale, scale);
        std::vector<PrimitiveRecord> r = recordFrame();
        ASSERT_EQ(r.size(), static_cast<std::size_t>(FigureRecords));
        expectVec(worldPoint(r[Hip], 0, 0, 0), 0, 0.5, 0, 1e-6, "hip");
        for (int leg : {LegR, LegL}) {
            Vec3 top = worldPoint(r[leg], 0, 0, 0);
            EXPECT_NEAR(top.y, 0.5, 1e-6) << "legs hang from the hip";
            // The absolute value lets one check serve both legs, which hang on either side of x =
            // 0.
            EXPECT_NEAR(std::fabs(top.x), 0.12 * scale, 1e-6);
        }
        for (int foot : {FootR, FootL})
            EXPECT_NEAR(worldPoint(r[foot], 0, 0, 0.1).y, feetEnd, 1e-6) << "where the feet end";
        EXPECT_TRUE(sameRecord(r[Plate], defaults[Plate])) << "the plate must not scale";
    }
}

TEST_F(FigureTest, TorsoLeansByItsAngleAndTheLegsStayUpright)
{
    for (double angle : {0.0, 5.0, 10.0}) {
        SCOPED_TRACE(testing::Message() << "Torso Angle " << angle);
        setControl(TorsoAngle, angle);
        std::vector<PrimitiveRecord> r = recordFrame();
        ASSERT_EQ(r.size(), static_cast<std::size_t>(FigureRecords));
        Vec3 axis = worldDirection(r[Torso], 0, 0, 1);
        // The tilt check below ignores sign, so an upside-down torso would pass it; this line
        // fixes the direction.
        EXPECT_LT(axis.y, 0) << "the torso runs down to the hip";
        // acos is steep near 1: a rounding error of 1e-16 in y already reads as nearly 1e-6
        // degrees, hence a wider tolerance than for positions.
        EXPECT_NEAR(tiltFromVertical(axis), angle, 1e-5);
        // 0.75 is the torso's length, so this is its lower end, which must stay at hip height
        // however far it leans.
        EXPECT_NEAR(worldPoint(r[Torso], 0, 0, 0.75).y, 0.5, 1e-6) << "the torso ends at the hip";
        for (int part : {LegR, FootR, LegL, FootL})
            EXPECT_NEAR(tiltFromVertical(worldDirection(r[part], 0, 0, 1)), 0, 1e-5) << "part " << part;
        EXPECT_GT(worldPoint(r[Head], 0, 0, 0).y, 1.0) << "the head is above the torso";
    }
}

TEST_F(FigureTest, ArmAnglesAndBendsPoseTheArms)
{
    // With the torso upright, body (x, y, z) is world (x, -z, y); an arm at
    // angle a bent by b has its upper arm along (±sin a, 0, cos a) and its
    // forearm along (±cos b sin a, sin b, cos b cos a) in the body frame.
    setControl(TorsoAngle, 0);
    // Covers an arm held straight out, one raised above the horizontal (120) and a forearm folded
    // back past a right angle. For {60, 120} the left forearm points along (-0.433, 0.25, 0.866).
    const std::pair<double, double> poses[] = {{90, 0}, {35, 65}, {120, 30}, {90, 90}, {60, 120}};
    for (auto [a, b] : poses) {
        SCOPED_TRACE(testing::Message() << "angle " << a << ", bend " << b);
        setControl(LeftArmAngle, a);
        setControl(LeftArmBend, b);
        setControl(RightArmAngle, a);
        setControl(RightArmBend, b);
        std::vector<PrimitiveRecord> r = recordFrame();
        ASSERT_EQ(r.size(), static_cast<std::size_t>(FigureRecords));
        const double ra = a * M_PI / 180, rb = b * M_PI / 180;
        // Side 1 is the left arm, towards +x; -1 mirrors only the x components.
        for (double side : {1.0, -1.0}) {
            int upper = side > 0 ? LeftUpperArm : RightUpperArm, fore = side > 0 ? LeftForearm : RightForearm;
            expectVec(worldDirection(r[upper], 0, 0, 1), side * std::sin(ra), -std::cos(ra), 0, 1e-6, "upper arm");
            expectVec(worldDirection(r[fore], 0, 0, 1), side * std::cos(rb) * std::sin(ra), -std::cos(rb) * std::cos(ra),
                      std::sin(rb), 1e-6, "forearm");
            Vec3 shoulder = worldPoint(r[upper - 1], 0, 0, 0);
            // The shoulder sits 0.1 below the torso's top, at y = 1.15, and 0.125 out, the torso's
            // radius at its upper end.
            expectVec(shoulder, side * 0.125, 0.5 + 0.75 - 0.1, 0, 1e-6, "shoulder");
            Vec3 hand = worldPoint(r[fore + 1], 0, 0, 0);
            Vec3 elbow = worldPoint(r[upper + 1], 0, 0, 0);
            // The upper arm has no z component, so x and y give its full length; the forearm bends
            // towards +z and needs all three.
            EXPECT_NEAR(std::hypot(elbow.x - shoulder.x, elbow.y - shoulder.y), 0.25, 1e-6);
            EXPECT_NEAR(std::hypot(hand.x - elbow.x, hand.y - elbow.y, hand.z - elbow.z), 0.35, 1e-6);
        }
        if (a == 90 && b == 0) {
            EXPECT_NEAR(worldPoint(r[LeftHand], 0, 0, 0).y, worldPoint(r[LeftShoulder], 0, 0, 0).y, 1e-6);
            // The hand should be at 0.125 + 0.25 + 0.35 = 0.725.
            EXPECT_GT(worldPoint(r[LeftHand], 0, 0, 0).x, 0.5) << "held out along +x";
            EXPECT_LT(worldPoint(r[RightHand], 0, 0, 0).x, -0.5) << "held out along -x";
        }
    }
}

TEST_F(FigureTest, PlacementMovesTheFigureButNotThePlate)
{
    const std::vector<PrimitiveRecord> defaults = recordFrame();
    struct Case {
        int control;
        double value;
        Vec3 shift;
    };
    // Shifts are measured from the default frame, not from zero: the hip is at 0.5 by default, so
    // a YPosition of 2.5 raises the figure by 2.
    const Case cases[] = {{XPosition, 1.5, {1.5, 0, 0}}, {YPosition, 2.5, {0, 2, 0}}, {ZPosition, -4, {0, 0, -4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(controlTable[c.control].name);
        setControl(c.control, c.value);
        std::vector<PrimitiveRecord> r = recordFrame();
        ASSERT_EQ(r.size(), defaults.size());
        EXPECT_TRUE(sameRecord(r[Plate], defaults[Plate]));
        // Starts at 1 to skip the plate, record 0, which must not move.
        for (std::size_t i = 1; i < r.size(); ++i) {
            Vec3 now = worldPoint(r[i], 0, 0, 0), before = worldPoint(defaults[i], 0, 0, 0);
            expectVec(now, before.x + c.shift.x, before.y + c.shift.y, before.z + c.shift.z, 1e-6, "moved part");
        }
        // Restores the control so that the next case moves the figure along one axis only.
        setControl(c.control, controlTable[c.control].defaultValue);
    }
}
