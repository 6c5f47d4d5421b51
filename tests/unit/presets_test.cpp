// The built-in presets as data and the Edit menu's edits of a whole pose.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

#include "model/control_table.h"
#include "model/pose_edits.h"
#include "model/presets.h"

namespace {

using namespace BoxModelControl;

// Checks the built-in presets against the control table, then the operations that change a whole
// control vector at once: applying a preset, mirroring the arms, building the defaults and drawing
// a new tree seed. A preset stores its values without the leading controls, so its index i belongs
// to control kPresetFirstControl + i, and the table supplies the ranges and defaults to compare
// with. The tests share no state, and the random one uses a fixed engine seed so that a failure
// repeats.
TEST(PresetsTest, SixSpeciesAndFourPosesWithinTheSliders)
{
    int trees = 0, figures = 0;
    std::set<std::string> names;
    for (const Preset& p : builtInPresets()) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(names.insert(p.name).second) << "names are unique";
        (p.kind == Preset::Kind::Tree ? trees : figures)++;
        for (int i = 0; i < kPresetControlCount; ++i) {
            const ControlTableRow& row = controlTable[kPresetFirstControl + i];
            double v = p.values[i];
            EXPECT_GE(v, row.minimum) << row.name;
            EXPECT_LE(v, row.maximum) << row.name;
            // On the slider's own steps, so the slider shows the value exactly.
            double steps = (v - row.minimum) / row.step;
            EXPECT_NEAR(steps, std::round(steps), 1e-9) << row.name;
        }
        // The seed chooses what is drawn: 0 is the figure.
        double seed = p.values[TreeSeed - kPresetFirstControl];
        EXPECT_EQ(seed == 0, p.kind == Preset::Kind::Figure);
        // This compares addresses, so the lookup must hand back the element of the built-in list
        // itself and not an equal copy.
        EXPECT_EQ(findBuiltInPreset(p.name), &p);
    }
    EXPECT_GE(trees, 6);
    EXPECT_GE(figures, 4);
    EXPECT_EQ(findBuiltInPreset("conifer"), nullptr) << "names match exactly";
}

TEST(PresetsTest, ApplyingSetsFourToThirtyThreeOnly)
{
    const Preset& p = builtInPresets().front();
    // The filler -1 marks untouched slots: those before kPresetFirstControl must still hold it
    // after the call.
    std::vector<double> controls(NumControls, -1.0);
    applyPresetValues(p.values, controls);
    for (int i = 0; i < NumControls; ++i)
        EXPECT_EQ(controls[i], i < kPresetFirstControl ? -1.0 : p.values[i - kPresetFirstControl]) << i;

    std::vector<double> few{7, 8};  // grown with the defaults before the preset goes in
    applyPresetValues(p.values, few);
    ASSERT_EQ(few.size(), static_cast<std::size_t>(NumControls));
    EXPECT_EQ(few[0], 7);
    // Index 2 is the first slot the two-element vector lacked, so its value comes from the growth,
    // while TreeSeed shows that the preset was written over the defaults.
    EXPECT_EQ(few[2], controlTable[2].defaultValue);
    EXPECT_EQ(few[TreeSeed], p.values[TreeSeed - kPresetFirstControl]);
}

TEST(PoseEditsTest, MirrorCopiesAngleAndBendUnchangedAndNothingElse)
{
    std::vector<double> pose = defaultControls();
    // Four different numbers make a swap, or an angle written into a bend, show up as a mismatch.
    pose[LeftArmAngle] = 100;
    pose[LeftArmBend] = 15;
    pose[RightArmAngle] = 50;
    pose[RightArmBend] = 90;
    std::vector<double> toRight = pose, toLeft = pose;
    mirrorLeftToRight(toRight);
    mirrorRightToLeft(toLeft);
    for (int i = 0; i < NumControls; ++i) {
        double right = i == RightArmAngle ? 100 : i == RightArmBend ? 15 : pose[i];
        double left = i == LeftArmAngle ? 50 : i == LeftArmBend ? 90 : pose[i];
        EXPECT_EQ(toRight[i], right) << i;
        EXPECT_EQ(toLeft[i], left) << i;
    }
    std::vector<double> short_{1, 2, 3};
    mirrorLeftToRight(short_);  // too few controls: left alone
    EXPECT_EQ(short_, (std::vector<double>{1, 2, 3}));
}

TEST(PoseEditsTest, DefaultControlsAreTheTablesStartUpValues)
{
    std::vector<double> d = defaultControls();
    ASSERT_EQ(d.size(), static_cast<std::size_t>(NumControls));
    for (int i = 0; i < NumControls; ++i)
        EXPECT_EQ(d[i], controlTable[i].defaultValue);
}

TEST(PoseEditsTest, NewTreeSeedIsAWholeSeedInRangeNeverZeroNorTheCurrentOne)
{
    const ControlTableRow& row = controlTable[TreeSeed];
    std::mt19937 engine(1);
    auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    std::set<double> seen;
    // The last three are not seeds in the range at all, a fraction, a negative and a huge number,
    // and must not upset the draw.
    for (double current : {0.0, 1.0, 7.0, static_cast<double>(row.maximum), 7.5, -3.0, 1e9}) {
        for (int i = 0; i < 2000; ++i) {
            double s = newTreeSeed(current, random);
            ASSERT_NE(s, 0);
            ASSERT_NE(s, current);
            ASSERT_EQ(s, std::floor(s));
            ASSERT_GE(s, 1);
            ASSERT_LE(s, row.maximum);
            seen.insert(s);
        }
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(row.maximum)) << "every seed 1..max comes up";
    // The extremes of the generator land on the first and last choices.
    EXPECT_EQ(newTreeSeed(50, [] { return 0u; }), 1);
    // The current seed is passed over: a draw of 0 gives 1 while 50 is current, but 2 when 1 is.
    EXPECT_EQ(newTreeSeed(1, [] { return 0u; }), 2);
    EXPECT_EQ(newTreeSeed(50, [] { return 98u; }), row.maximum);
}

}  // namespace
