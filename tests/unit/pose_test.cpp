/*
 * Checks blending between key poses and the passage of a pose through an orbit camera. The keys
 * are spread evenly over the frames, so with three keys frame f of n lies at f * 2 / (n - 1) along
 * the key list. A whole number there must give that key itself, a fraction a blend of its two
 * neighbours.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/pose.h"
#include "model/control_table.h"
#include "view/orbit_camera.h"

namespace {

using BoxModelControl::TreeSeed;

// Camera numbers and controls all from one base value, so keys differ everywhere.
Pose key(double base, double seed)
{
    Pose p;
    for (int i = 0; i < 7; ++i)
        p.camera[i] = static_cast<float>(base + 0.1 * i);
    p.controls.assign(BoxModelControl::NumControls, 0.0);
    for (int i = 0; i < BoxModelControl::NumControls; ++i)
        p.controls[i] = base * 3 + 0.7 * i;
    // Written after the loop, over the value it gave this slot: key(1, 5) has controls 3.0, 3.7
    // and so on, but 5 at TreeSeed.
    p.controls[TreeSeed] = seed;
    return p;
}

// Compares with no tolerance, so a key that picked up rounding from blend arithmetic fails.
void expectSame(const Pose& got, const Pose& want, const char* what)
{
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(got.camera[i], want.camera[i]) << what << " camera " << i;
    EXPECT_EQ(got.controls, want.controls) << what;
}

TEST(PoseTest, FramesOnKeysAreTheKeysExactly)
{
    std::vector<Pose> keys{key(0.3, 1), key(1.7, 5), key(-2.9, 9)};
    expectSame(poseBetween(keys, 0, 5), keys[0], "first");
    int onKey = -1;
    expectSame(poseBetween(keys, 2, 5, &onKey), keys[1], "middle");
    EXPECT_EQ(onKey, 1);
    // onKey still holds 1 here, so -1 shows that the call also writes it between keys: frame 3 of
    // 5 lies at 1.5.
    poseBetween(keys, 3, 5, &onKey);
    EXPECT_EQ(onKey, -1);
    expectSame(poseBetween(keys, 4, 5), keys[2], "last");
    // Fewer frames than keys: the ends are still the first and last keys.
    expectSame(poseBetween(keys, 0, 2), keys[0], "first of two");
    expectSame(poseBetween(keys, 1, 2), keys[2], "last of two");
}

TEST(PoseTest, BetweenKeysEveryNumberIsLinearButTheSeedIsHeld)
{
    std::vector<Pose> keys{key(0, 1), key(1, 5), key(3, 9)};
    // Frame 2 of 4 lies at 2 * 2 / 3 = 4/3, so it starts from key 1 with t = 1/3.
    struct Case {
        int frame, frames;
        int from;
        double t;
    } cases[] = {
        {1, 5, 0, 0.5}, {3, 5, 1, 0.5},
        {1, 4, 0, 2.0 / 3}, {2, 4, 1, 1.0 / 3},
        {1, 7, 0, 1.0 / 3}, {5, 7, 1, 2.0 / 3},
    };
    for (const Case& c : cases) {
        Pose p = poseBetween(keys, c.frame, c.frames);
        const Pose& a = keys[c.from];
        const Pose& b = keys[c.from + 1];
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(p.camera[i], a.camera[i] + (b.camera[i] - a.camera[i]) * c.t, 1e-6)
                << c.frame << "/" << c.frames << " camera " << i;
        for (int i = 0; i < BoxModelControl::NumControls; ++i) {
            // Halfway between seeds 1 and 5 the seed is still 1, not 3.
            double want = i == TreeSeed ? a.controls[i] : a.controls[i] + (b.controls[i] - a.controls[i]) * c.t;
            EXPECT_NEAR(p.controls[i], want, 1e-12) << c.frame << "/" << c.frames << " control " << i;
        }
    }
}

TEST(PoseTest, CameraRoundTripsThroughTheReadersSetters)
{
    OrbitCamera camera;
    Pose p = key(0.5, 0);
    p.applyCamera(camera);
    Pose back = Pose::of(camera, p.controls);
    expectSame(back, p, "round trip");
}

}  // namespace
