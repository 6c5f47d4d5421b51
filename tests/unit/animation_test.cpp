/*
 * Checks keyframe animation by building whole poses from one number, storing them as keys and
 * comparing what evaluation returns between, on and beyond those keys. The local helpers turn
 * short tables of time, mode and value into an Animation, so an expected result can be worked out
 * by hand. Later tests edit the keys and check the returned indexes, where -1 means no key or a
 * refused change. Many of those steps build on the keys left by the step before, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/animation.h"
#include "model/control_table.h"

namespace {

using BoxModelControl::TreeSeed;
using BoxModelControl::XPosition;
const Interpolation L = Interpolation::Linear, S = Interpolation::Smooth, T = Interpolation::Step;

// A pose whose camera and controls all follow one value, the seed apart.
Pose pose(double v, double seed = 0)
{
    Pose p;
    // Element 0 is v itself, so camera[0] can be compared directly with the interpolated value.
    for (int i = 0; i < 7; ++i)
        p.camera[i] = static_cast<float>(v + i);
    p.controls.assign(BoxModelControl::NumControls, 0.0);
    // Each control gets its own multiple: pose(2) holds 2, 4, 6 and so on, so controls mixed up
    // with each other would show.
    for (int i = 0; i < BoxModelControl::NumControls; ++i)
        p.controls[i] = v * (i + 1);
    // This must come after the loop, which has just written a multiple of v into the seed's place.
    p.controls[TreeSeed] = seed;
    return p;
}

// The mode belongs to the segment that starts at this key and runs to the next one; the last key's
// mode has no segment to shape.
struct K {
    double time;
    Interpolation mode;
    double value;
};

Animation animation(const std::vector<K>& keys)
{
    Animation a;
    // The value also serves as the seed, so a test can tell from the seed alone which key it came
    // from.
    for (const K& k : keys)
        a.putKey(Key{k.time, k.mode, pose(k.value, k.value)});
    return a;
}

bool sameBits(const Pose& a, const Pose& b)
{
    // Comparing bytes is stricter than ==: 0.0 and -0.0 differ here. The sizes are compared before
    // the controls' bytes, so the second memcmp never reads past the shorter vector.
    return std::memcmp(a.camera, b.camera, sizeof a.camera) == 0 && a.controls.size() == b.controls.size() &&
           std::memcmp(a.controls.data(), b.controls.data(), a.controls.size() * sizeof(double)) == 0;
}

}  // namespace

// The value of control X (the pose's own value) at times between keys.
TEST(AnimationTest, InterpolationTable)
{
    // The inner slope of (0,0) (1,10) (3,20): w1 = 5, w2 = 4, 9 / (5/10 + 4/5).
    const double m = 9 / 1.3;
    // Expected values are worked by hand. Linear at 1.25 s is halfway from 0.5 to 2, so 10 + 30/2
    // = 25. A smooth segment is a cubic with a slope at each end; at its middle it gives the mean
    // of the two values plus length * (start slope - end slope) / 8. That is 5 - m/8 for the first
    // uneven segment and 15 + 2m/8 for the second, as the outer ends have slope zero.
    struct Case {
        const char* name;
        std::vector<K> keys;
        double time, want;
    } cases[] = {
        {"linear, two keys", {{0, L, 0}, {1, L, 10}}, 0.25, 2.5},
        {"linear, uneven times", {{0, L, 0}, {0.5, L, 10}, {2, L, 40}}, 1.25, 25},
        {"before the first key", {{1, L, 4}, {2, L, 8}}, 0.5, 4},
        {"after the last key", {{0, L, 4}, {2, L, 8}}, 3, 8},
        {"single key", {{0.5, S, 3}}, 7, 3},
        {"step holds", {{0, T, 1}, {1, L, 7}}, 0.999, 1},
        {"step reaches the next key", {{0, T, 1}, {1, L, 7}}, 1, 7},
        {"smooth, two keys: zero end slopes", {{0, S, 0}, {1, S, 10}}, 0.25, 10 * (3 * 0.0625 - 2 * 0.015625)},
        {"smooth, uneven, first segment", {{0, S, 0}, {1, S, 10}, {3, S, 20}}, 0.5, 5 - 0.125 * m},
        {"smooth, uneven, second segment", {{0, S, 0}, {1, S, 10}, {3, S, 20}}, 2, 15 + 0.125 * 2 * m},
        {"smooth, local extreme: flat at the peak", {{0, S, 0}, {1, S, 10}, {2, S, 0}}, 0.5, 5},
        {"smooth, flat segment stays flat", {{0, S, 5}, {1, S, 5}, {2, S, 10}}, 0.5, 5},
        {"smooth next to a linear segment: zero slope there", {{0, S, 0}, {1, L, 10}, {2, L, 30}}, 0.5, 5},
        {"linear after a smooth one", {{0, S, 0}, {1, L, 10}, {2, L, 30}}, 1.5, 20},
        {"many keys, the segment found", {{0, L, 0}, {1, L, 1}, {2, L, 2}, {3, L, 3}, {4, L, 4}, {5, L, 50}}, 4.5, 27},
    };
    for (const Case& c : cases) {
        Pose p = animation(c.keys).evaluate(c.time);
        EXPECT_NEAR(p.controls[XPosition], c.want, 1e-12) << c.name;
        // The camera is stored as float, so it needs a much wider tolerance than the double
        // controls.
        EXPECT_NEAR(p.camera[0], c.want, 1e-5) << c.name << ": the camera follows the same curve";
    }
}

TEST(AnimationTest, TreeSeedStepsWhateverTheMode)
{
    for (Interpolation mode : {L, S, T}) {
        Animation a = animation({{0, mode, 3}, {1, mode, 9}, {2, mode, 4}});
        // Blending would give 6 here, halfway from 3 to 9; the seed stays at 3 until the next key
        // is reached.
        EXPECT_EQ(a.evaluate(0.5).controls[TreeSeed], 3) << interpolationName(mode);
        EXPECT_EQ(a.evaluate(1.999).controls[TreeSeed], 9) << interpolationName(mode);
        EXPECT_EQ(a.evaluate(1).controls[TreeSeed], 9) << interpolationName(mode);
    }
}

TEST(AnimationTest, OnAKeyIsThatKeyBitForBit)
{
    Animation a;
    // 0.1 has no exact binary form, so a key rebuilt by arithmetic instead of copied is likely to
    // differ in its last bits.
    Pose odd = pose(0.1);
    odd.camera[2] = -19.99999f;
    a.putKey(Key{0, S, pose(1.0 / 3)});
    a.putKey(Key{0.7, S, odd});
    a.putKey(Key{1.9, L, pose(-2.5)});
    for (Interpolation mode : {L, S, T}) {
        // Keys 0 and 1 start the segments on both sides of 0.7 s, so the key is tested as an end
        // and as a start in every mode.
        a.setMode(0, mode);
        a.setMode(1, mode);
        EXPECT_TRUE(sameBits(a.evaluate(0.7), odd));
        EXPECT_TRUE(sameBits(a.evaluate(0.7 + 5e-10), odd)) << "within the tolerance";
        EXPECT_EQ(sameBits(a.evaluate(0.7 + 1e-6), odd), mode == T) << "beyond it only a step holds the key";
        EXPECT_TRUE(sameBits(a.evaluate(0), a.key(0).state));
    }
}

// Linear segments are the arithmetic of frames spread between position files.
TEST(AnimationTest, LinearIsWhatFramesBetweenKeysAre)
{
    // The seeds 1, 5 and 9 are unrelated to the values, so the comparison also covers how both
    // sides treat the seed.
    std::vector<Pose> poses{pose(0.3, 1), pose(1.7, 5), pose(-2.9, 9)};
    Animation a;
    for (int i = 0; i < 3; ++i)
        a.putKey(Key{static_cast<double>(i), L, poses[i]});
    // At 2 frames per second the keys at 0, 1 and 2 s give frames at 0, 0.5, 1, 1.5 and 2 s: five,
    // with every other one on a key.
    ASSERT_TRUE(a.setFps(2));
    ASSERT_EQ(a.frameCount(), 5);
    for (int f = 0; f < 5; ++f)
        EXPECT_TRUE(sameBits(a.evaluate(a.frameTime(f)), poseBetween(poses, f, 5))) << "frame " << f;
}

// Shape-preserving: through every key, never beyond the keys around it,
// monotone where the keys are, and with no kink at an inner smooth key.
TEST(AnimationTest, SmoothStaysInRangeAndHasAContinuousSlope)
{
    // The keys are chosen to provoke overshoot: uneven gaps, a steep rise followed by a nearly
    // flat one, and turns at 8.5 and -4.
    Animation a = animation({{0, S, 0}, {0.3, S, 1}, {1, S, 8}, {1.2, S, 8.5}, {3, S, -4}, {3.5, S, 2}});
    for (int k = 0; k + 1 < a.keyCount(); ++k) {
        double y0 = a.key(k).state.controls[XPosition], y1 = a.key(k + 1).state.controls[XPosition];
        double lo = std::min(y0, y1), hi = std::max(y0, y1), previous = y0;
        // Only the 99 inner points are sampled. Since previous starts at y0, the first sample is
        // also checked against the key.
        for (int i = 1; i < 100; ++i) {
            double t = a.key(k).time + (a.key(k + 1).time - a.key(k).time) * i / 100;
            double v = a.evaluate(t).controls[XPosition];
            EXPECT_GE(v, lo) << "segment " << k << " at " << t;
            EXPECT_LE(v, hi) << "segment " << k << " at " << t;
            EXPECT_TRUE(y1 >= y0 ? v >= previous : v <= previous) << "monotone, segment " << k << " at " << t;
            previous = v;
        }
    }
    for (int k = 1; k + 1 < a.keyCount(); ++k) {
        // The step must be larger than the tolerance within which a time counts as the key itself;
        // otherwise both differences would be zero and agree for nothing.
        double t = a.key(k).time, h = 1e-6, y = a.key(k).state.controls[XPosition];
        double left = (y - a.evaluate(t - h).controls[XPosition]) / h;
        double right = (a.evaluate(t + h).controls[XPosition] - y) / h;
        // The allowed difference grows with the slope, because the error of a finite difference
        // does too.
        EXPECT_NEAR(left, right, 1e-3 * (1 + std::fabs(left))) << "key " << k;
    }
}

TEST(AnimationTest, EditingKeys)
{
    Animation a;  // 24 frames per second: half a frame is 1/48 s
    EXPECT_EQ(a.setKey(1, pose(1)), 0);
    EXPECT_EQ(a.key(0).mode, L);
    // The new key sorts in front, so the key at 1 s moves from index 0 to index 1.
    EXPECT_EQ(a.setKey(0, pose(0), S), 0);
    // 0.02 s is just under 1/48 = 0.0208 s, while the 0.03 s used below is over it.
    EXPECT_EQ(a.setKey(1.02, pose(2)), 1) << "within half a frame: replaced";
    EXPECT_EQ(a.keyCount(), 2);
    EXPECT_EQ(a.key(1).time, 1) << "the replaced key keeps its time";
    EXPECT_EQ(a.key(1).state.controls[XPosition], 2);
    EXPECT_EQ(a.setKey(1.03, pose(3)), 2) << "beyond half a frame: a new key";
    a.deleteKey(2);
    a.setMode(1, T);
    EXPECT_EQ(a.setKey(1, pose(4)), 1);
    EXPECT_EQ(a.key(1).mode, T) << "a replaced key keeps its mode";
    EXPECT_EQ(a.setKey(-3, pose(5), L), 0) << "a negative time is 0";
    EXPECT_EQ(a.key(0).state.controls[XPosition], 5);

    // Moves snap to frames and never land on another key.
    EXPECT_EQ(a.moveKey(1, 2.51), 1);
    // 2.51 s * 24 = 60.24, which snaps to frame 60, at 2.5 s.
    EXPECT_DOUBLE_EQ(a.key(1).time, 2.5);
    // 0.01 s snaps to frame 0, where key 0 already sits, so the move is refused and the key stays
    // put.
    EXPECT_EQ(a.moveKey(1, 0.01), -1);
    EXPECT_DOUBLE_EQ(a.key(1).time, 2.5);
    // The earlier key at 1 s has moved to 2.5 s, so this inserts a new one between the two that
    // are left.
    EXPECT_EQ(a.setKey(1, pose(6)), 1);
    EXPECT_EQ(a.moveKey(0, 3), 2) << "a move reorders";
    EXPECT_EQ(a.key(2).state.controls[XPosition], 5);

    a.setControlInEveryKey(XPosition, 0.25);
    for (const Key& k : a.keys())
        EXPECT_EQ(k.state.controls[XPosition], 0.25);
}

TEST(AnimationTest, FindingKeysAndFrames)
{
    Animation a = animation({{0, L, 0}, {1, L, 1}, {2.5, L, 2}});
    EXPECT_EQ(a.keyAt(1), 1);
    EXPECT_EQ(a.keyAt(1 - 5e-10), 1);
    EXPECT_EQ(a.keyAt(1.01), -1);
    EXPECT_EQ(a.keyNear(1.01), 1);
    EXPECT_EQ(a.keyNear(1.03), -1);
    // The search is strict on both sides, so stepping from a key always leaves it.
    EXPECT_EQ(a.previousKey(1), 0) << "a key at the time itself is neither before nor after";
    EXPECT_EQ(a.nextKey(1), 2);
    EXPECT_EQ(a.previousKey(0), -1);
    EXPECT_EQ(a.nextKey(2.5), -1);
    EXPECT_EQ(a.previousKey(9), 2);
    EXPECT_EQ(a.nextKey(-1), 0);

    EXPECT_EQ(a.duration(), 2.5);
    // 2.5 s * 24 = 60 is the number of the last frame; counting frame 0 makes 61.
    EXPECT_EQ(a.frameCount(), 61);
    EXPECT_EQ(a.frameAt(1.01), 24);
    EXPECT_EQ(a.frameAt(-4), 0);
    // Products such as 1/3 * 3 or 0.3 * 10 must not lose their last frame to rounding. A last key
    // at 1 - 1e-10 s still counts as being on frame 1, which gives two frames.
    struct Case {
        double last, fps;
        long long frames;
    } cases[] = {{0, 24, 1}, {1.0 / 3, 3, 2}, {0.1, 10, 2}, {0.3, 10, 4}, {2, 2, 5}, {1 - 1e-10, 1, 2}};
    for (const Case& c : cases) {
        Animation b = animation({{0, L, 0}, {c.last, L, 1}});
        ASSERT_TRUE(b.setFps(c.fps));
        EXPECT_EQ(b.frameCount(), c.frames) << c.last << " s at " << c.fps;
    }
    // No keys means no frames, whereas a single key at 0 s would give one.
    EXPECT_EQ(Animation().frameCount(), 0);
    EXPECT_FALSE(a.setFps(0));
    EXPECT_FALSE(a.setFps(NAN));
    EXPECT_FALSE(a.setFps(1001));
    // The refused rates, NaN among them, leave the earlier rate in place.
    EXPECT_EQ(a.fps(), 24);

    Interpolation mode = L;
    EXPECT_TRUE(parseInterpolation("smooth", mode));
    EXPECT_EQ(mode, S);
    EXPECT_FALSE(parseInterpolation("Smooth", mode));
    EXPECT_STREQ(interpolationName(T), "step");
}

// One frame limit wherever keys and rates are made: a key, a move or a rate
// that would pass it changes nothing; the count is always the true one.
TEST(AnimationTest, TheFrameLimitHoldsForKeysMovesAndRates)
{
    // 41666.625 s at 24 per second is frame 999999: a million frames exactly.
    const double last = 41666.625;
    EXPECT_TRUE(Animation::withinFrameLimit(last, 24));
    EXPECT_FALSE(Animation::withinFrameLimit(last + 1.0 / 24, 24));
    // 50000 * 24 + 1; the count is not capped at the limit.
    EXPECT_EQ(Animation::framesUpTo(50000, 24), 1200001) << "the true count, far past the limit";
    EXPECT_EQ(Animation::frameLimitText(29.97), "more than 1000000 frames at 29.97 per second");

    Animation a = animation({{0, L, 0}, {1, L, 1}});
    EXPECT_EQ(a.setKey(50000, pose(2)), -1);
    EXPECT_EQ(a.keyCount(), 2);
    EXPECT_EQ(a.setKey(last, pose(2)), 2);
    EXPECT_EQ(a.frameCount(), kMaxAnimationFrames);
    // At 25 per second the last key would fall near frame 1041666. At 12 it falls near 500000, so
    // that rate is accepted.
    EXPECT_FALSE(a.setFps(25)) << "the keys would pass the limit";
    EXPECT_EQ(a.fps(), 24);
    EXPECT_TRUE(a.setFps(12));
    EXPECT_EQ(a.moveKey(2, 90000), -1);
    EXPECT_EQ(a.key(2).time, last);
    // 50000 s was refused for a key at 24 per second; at 12 it is frame 600000 and fits. The key
    // passes the one at 41666.625 s and so becomes index 2.
    EXPECT_EQ(a.moveKey(1, 50000), 2) << "a move within the limit is taken, past the last key";
}
