// The commands that change the state as a whole, through the real windows:
// each preset applied and undone, the user's own presets, mirror, reset,
// a new seed, a slider's double click, framing, and a file dropped from a
// file manager (an XDND drop). The program's session on disk tells the
// controls after each step.
#include <cmath>

#include "e2e_support.h"
#include "commands/animation_file.h"
#include "model/animation.h"
#include "model/presets.h"
#include "xdnd_source.h"

namespace e2e {
namespace {

using StateMenus = E2eTest;

std::vector<double> withPreset(const Preset& p)
{
    std::vector<double> c = defaultControlValues();
    for (int i = 0; i < kPresetControlCount; ++i)
        c[static_cast<std::size_t>(kPresetFirstControl + i)] = p.values[i];
    return c;
}

bool same(const std::vector<double>& a, const std::vector<double>& b) { return a == b; }

// Ctrl and a key, with the pointer over a window.
void ctrlKey(ModelerSession& s, Window w, KeySym sym)
{
    s.x().movePointer(w, 5, 5);
    s.x().keyDown(XK_Control_L);
    s.x().key(sym);
    s.x().keyUp(XK_Control_L);
}

// Whether any pixel on the picture's border is not the black background.
bool touchesBorder(const Image& view)
{
    auto model = [&](int x, int y) { return view.at(x, y) != Rgb{}; };
    for (int x = 0; x < view.w(); ++x)
        if (model(x, 0) || model(x, view.h() - 1))
            return true;
    for (int y = 0; y < view.h(); ++y)
        if (model(0, y) || model(view.w() - 1, y))
            return true;
    return false;
}

TEST_F(StateMenus, EachPresetAppliedAndUndone)
{
    const std::vector<double> start = defaultControlValues();
    const std::vector<Preset>& presets = builtInPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(presets[i].name);
        ASSERT_TRUE(s.menu(Menu::Presets, static_cast<int>(i)));
        const std::vector<double> want = withPreset(presets[i]);
        EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, want); }));
        ASSERT_TRUE(s.editMenu(EditItem::Undo));
        EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, start); }));
    }
    expectCleanExit();
}

TEST_F(StateMenus, SavePresetThenApplyAndDeleteIt)
{
    const Preset& waving = *findBuiltInPreset("Waving");
    const int rows = static_cast<int>(builtInPresets().size());
    ASSERT_TRUE(s.menu(Menu::Presets, rows - 2));  // Waving
    ASSERT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, withPreset(waving)); }));

    // Save Preset...: a name refused, then a good one.
    for (const char* name : {"Conifer", "My pose"}) {
        ASSERT_TRUE(s.menu(Menu::Presets, rows));
        auto ask = s.x().findNewWindow({s.panel, s.model}, 10, [&](Window w) { return !s.x().overrideRedirect(w); });
        ASSERT_TRUE(ask);
        s.x().movePointer(*ask, 20, 20);
        s.x().type(name);
        s.x().key(XK_Return);
        ASSERT_TRUE(s.x().waitUnmapped(*ask, 10));
        if (std::string(name) == "Conifer") {
            ASSERT_TRUE(s.dismissAlert());
        }
    }
    EXPECT_TRUE(s.waitStderr("Cannot save the preset: a built-in preset has that name."));
    const std::string file = s.configDir() + "/presets/My pose.pos";
    ASSERT_TRUE(waitUntil([&] { return fileExists(file); }, 10));

    ASSERT_TRUE(s.editMenu(EditItem::ResetControls));
    ASSERT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, defaultControlValues()); }));
    ASSERT_TRUE(s.menu(Menu::Presets, rows));  // the user's own, below the built-in ones
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, withPreset(waving)); }));

    // Delete Preset: the choice offers it, Delete removes it.
    ASSERT_TRUE(s.menu(Menu::Presets, rows + 2));
    auto ask = s.x().findWindow("Delete Preset", 10);
    ASSERT_TRUE(ask);
    s.x().movePointer(*ask, 20, 20);
    s.x().key(XK_Return);
    ASSERT_TRUE(s.x().waitUnmapped(*ask, 10));
    EXPECT_TRUE(waitUntil([&] { return !fileExists(file); }, 10));
    expectCleanExit();
}

TEST_F(StateMenus, MirrorResetNewSeedAndDoubleClickReset)
{
    const std::vector<Preset>& presets = builtInPresets();
    const int waving = static_cast<int>(presets.size()) - 2;
    ASSERT_STREQ(presets[static_cast<std::size_t>(waving)].name, "Waving");
    ASSERT_TRUE(s.menu(Menu::Presets, waving));
    const std::vector<double> posed = withPreset(presets[static_cast<std::size_t>(waving)]);
    ASSERT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, posed); }));

    using namespace BoxModelControl;
    std::vector<double> leftToRight = posed, rightToLeft = posed;
    leftToRight[RightArmAngle] = posed[LeftArmAngle];
    leftToRight[RightArmBend] = posed[LeftArmBend];
    rightToLeft[LeftArmAngle] = posed[RightArmAngle];
    rightToLeft[LeftArmBend] = posed[RightArmBend];
    ASSERT_NE(leftToRight, rightToLeft);
    ASSERT_TRUE(s.editMenu(EditItem::MirrorLeftToRight));
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, leftToRight); }));
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    ASSERT_TRUE(s.editMenu(EditItem::MirrorRightToLeft));
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, rightToLeft); }));

    ASSERT_TRUE(s.editMenu(EditItem::NewTreeSeed));
    double seed = 0;
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) {
        seed = c[TreeSeed];
        return seed != 0 && seed >= 1 && seed <= 100 && seed == std::floor(seed);
    }));
    ASSERT_TRUE(s.editMenu(EditItem::ResetControls));
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, defaultControlValues()); }));
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return c[TreeSeed] == seed; }));

    // A double click on the Left Arm Angle slider: back to 35, and the two
    // clicks and the reset are one step.
    for (int undo = 0; undo < 2; ++undo)
        ASSERT_TRUE(s.editMenu(EditItem::Undo));  // the seed, then the mirror: the pose as it came
    ASSERT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, posed); }));
    s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(LeftArmAngle));
    s.settledPanel();
    const int sliderY = kSliderColumn.y + 20 + 10, sliderX = kSliderColumn.x + 180;
    s.x().click(s.panel, sliderX, sliderY);
    s.x().click(s.panel, sliderX, sliderY);
    std::vector<double> reset = posed;
    reset[LeftArmAngle] = 35;
    ASSERT_NE(reset, posed);
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, reset); }));
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return same(c, posed); }));
    expectCleanExit();
}

// A slider held still under the pointer shows its tooltip.
TEST_F(StateMenus, ASliderShowsItsTooltip)
{
    s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(BoxModelControl::LeftArmAngle));
    s.settledPanel();
    std::vector<Window> before = s.x().topLevels();
    s.x().movePointer(s.panel, kSliderColumn.x + 100, kSliderColumn.y + 30);
    auto tip = s.x().findNewWindow(before, 10, [&](Window w) { return s.x().overrideRedirect(w); });
    ASSERT_TRUE(tip);
    // Three lines of text: taller than a single line's window.
    EXPECT_GT(s.x().geometry(*tip).h, 30);
    expectCleanExit();
}

TEST_F(StateMenus, FrameModelBringsACutTreeWhollyIntoView)
{
    // The start-up camera cuts this tree's top off.
    const std::vector<Preset>& presets = builtInPresets();
    int bare = 0;
    while (std::string(presets[static_cast<std::size_t>(bare)].name) != "Bare Winter Tree")
        ++bare;
    Image before = s.settledView();
    ASSERT_TRUE(s.menu(Menu::Presets, bare));
    ASSERT_TRUE(s.waitViewChange(before));
    Image start = s.settledView();
    ASSERT_TRUE(touchesBorder(start)) << "the tree should reach past the view";
    ctrlKey(s, s.model, XK_f);
    ASSERT_TRUE(s.waitViewChange(start));
    Image framed = s.settledView();
    EXPECT_FALSE(touchesBorder(framed));
    EXPECT_GT(framed.count([](const Rgb& p) { return p != Rgb{}; }), 2000);
    if (HasFailure())
        framed.savePng(s.work("framed.png"));
    // An undo step; Reset Camera is another and shows the start-up camera.
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    ASSERT_TRUE(s.waitViewChange(framed));
    EXPECT_EQ(s.settledView().differences(start), 0);
    ASSERT_TRUE(s.editMenu(EditItem::Redo));
    ASSERT_TRUE(s.waitViewChange(start));
    // With the focus in the Controls list, which takes Home itself.
    s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(0));
    s.x().movePointer(s.panel, kSliderColumn.x + 100, kSliderColumn.y + 150);
    s.x().keyDown(XK_Control_L);
    s.x().key(XK_Home);
    s.x().keyUp(XK_Control_L);
    ASSERT_TRUE(s.waitViewChange(framed));
    EXPECT_EQ(s.settledView().differences(start), 0);
    expectCleanExit();
}

TEST_F(StateMenus, AFileDroppedAnywhereOnTheWindowsOpensAsTheMenuWould)
{
    Position tree, figure;
    tree.controls[BoxModelControl::TreeSeed] = 7;
    tree.controls[BoxModelControl::BranchAngle1] = 45;
    tree.camera = {0.5f, 2, -25, 0, 0, 1, 0};
    figure.controls[BoxModelControl::LeftArmAngle] = 90;
    const std::string treeFile = s.work("my tree #1.pos"), figureFile = s.work("figure.pos");
    writeFile(treeFile, tree.text());
    writeFile(figureFile, figure.text());

    ASSERT_TRUE(dropUris(s.displayName(), s.model, 170, 150, fileUri(treeFile) + "\r\n"));
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return c[BoxModelControl::BranchAngle1] == 45; }));
    const std::string saved = s.work("saved.pos");
    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, saved));
    ASSERT_TRUE(waitUntil([&] { return fileExists(saved); }, 10));
    EXPECT_EQ(readFile(saved), tree.text());

    // On the sliders' pane, over a slider shown there.
    s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(0));
    ASSERT_TRUE(dropUris(s.displayName(), s.panel, kSliderColumn.x + 100, kSliderColumn.y + 30,
                         "# a comment line\r\n" + fileUri(figureFile) + "\r\n"));
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return c[BoxModelControl::LeftArmAngle] == 90; }));
    // Each drop one undo step.
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return c[BoxModelControl::BranchAngle1] == 45; }));

    // An animation opens as File > Open Animation would.
    Animation walk;
    Pose pose;
    pose.controls = defaultControlValues();
    walk.setKey(0, pose);
    pose.controls[BoxModelControl::LeftArmAngle] = 120;
    walk.setKey(1, pose);
    const std::string walkFile = s.work("walk.anim");
    ASSERT_TRUE(writeAnimationFile(walkFile.c_str(), walk));
    // On the Timeline's frame rate field, which takes no drop of its own.
    ASSERT_TRUE(s.menu(Menu::Animate, 1));
    std::optional<Window> timeline = s.x().findWindow("Timeline", 10);
    ASSERT_TRUE(timeline);
    ASSERT_TRUE(dropUris(s.displayName(), *timeline, 190, 78, fileUri(walkFile) + "\r\n"));
    EXPECT_TRUE(waitUntil([&] {
        auto st = sessionOf(s);
        return st && st->animation.find("\nkey 1 linear\n") != std::string::npos;
    }, 10));

    // On the Controls list, as before.
    ASSERT_TRUE(dropUris(s.displayName(), s.panel, 70, 150, fileUri(treeFile) + "\r\n"));
    EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return c[BoxModelControl::BranchAngle1] == 45; }));

    // Anything else is refused with a message.
    const std::string other = s.work("notes.txt");
    writeFile(other, "hello\n");
    ASSERT_TRUE(dropUris(s.displayName(), s.model, 170, 150, fileUri(other) + "\r\n"));
    ASSERT_TRUE(s.dismissAlert(*timeline));
    EXPECT_TRUE(s.waitStderr("notes.txt\": only a position file (.pos), an animation (.anim) or a robot (.urdf) opens by dropping it here."));
    expectCleanExit();
}

}  // namespace
}  // namespace e2e
