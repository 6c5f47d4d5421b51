// Posing in the view through the real windows: a click selects the part's
// control, a Ctrl drag turns its joint, a Shift drag reaches with the arm,
// Auto Key keys what is finished, and the wheel dollies. Where the parts are
// on the screen comes from the model file the command line writes for the
// same state.
#include <cmath>

#include "cli_run.h"
#include "e2e_support.h"
#include "model_file.h"

namespace e2e {
namespace {

using namespace BoxModelControl;

const std::string kTorso = "Figure/Upper Body/Torso";
const std::string kUpperArm = kTorso + "/Left Upper Arm";
const std::string kForearm = kUpperArm + "/Left Forearm";
const std::string kHand = kForearm + "/Left Hand";

class PosingTest : public E2eTest {
protected:
    // The start-up pose seen from nearer, so that the arms are a few
    // pixels wide; with arms out, held straight out to the sides.
    static Position nearer(bool armsOut = false)
    {
        Position p;
        p.camera[2] = -7;
        p.camera[5] = 1;  // the look-at point up at the shoulders
        if (armsOut) {
            p.controls[LeftArmAngle] = p.controls[RightArmAngle] = 90;
            p.controls[LeftArmBend] = p.controls[RightArmBend] = 0;
        }
        return p;
    }

    void open(const Position& p)
    {
        writeFile(s.work("open.pos"), p.text());
        Image before = s.settledView();
        ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, s.work("open.pos")));
        s.waitViewChange(before, 5);
        s.settledView();
    }

    // The model file the command line writes for a position file's text, at the view's size.
    ModelFile modelOf(const std::string& position)
    {
        const std::string name = "model-" + std::to_string(++models);
        writeFile(cli.file(name + ".pos"), position);
        CliRun r = runCli({"-o", name + ".glb", name + ".pos"}, cli.path());
        EXPECT_EQ(r.code, 0) << describe(r);
        return ModelFile(cli.file(name + ".glb"));
    }

    std::array<double, 2> shown(ModelFile& m, const std::string& part, bool origin = false)
    {
        EXPECT_TRUE(m.centres.count(part)) << part;
        return m.project(origin ? originOf(m.frames[part]) : m.centres[part], kViewWidth, kViewHeight);
    }

    void dragWith(KeySym modifier, int x0, int y0, int x1, int y1, const std::function<void()>& beforeRelease = nullptr)
    {
        s.x().movePointer(s.model, x0, y0);
        s.x().keyDown(modifier);
        s.x().drag(s.model, x0, y0, x1, y1, 1, beforeRelease);
        s.x().keyUp(modifier);
        s.roundTrip();
    }

    TempDir cli;
    int models = 0;
};

TEST_F(PosingTest, AClickOnAPartSelectsItsControlAsAClickOnItsNameDoes)
{
    Position p = nearer(true);
    open(p);
    ModelFile m = modelOf(p.text());
    // The upper arm out of the torso, near its elbow; the others at their meshes' centres.
    std::array<double, 2> shoulder = shown(m, kUpperArm, true), elbow = shown(m, kForearm, true);
    const std::array<double, 2> upperArm{shoulder[0] + 0.75 * (elbow[0] - shoulder[0]),
                                         shoulder[1] + 0.75 * (elbow[1] - shoulder[1])};
    const std::vector<std::pair<std::string, int>> parts{{kForearm, LeftArmBend}, {kUpperArm, LeftArmAngle},
                                                         {kTorso + "/Head", TorsoAngle}};
    for (const auto& part : parts) {
        SCOPED_TRACE(part.first);
        s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(part.second));
        Image byName = s.settledPanel();
        s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(XPosition));
        Image other = s.settledPanel();
        ASSERT_NE(other, byName);
        std::array<double, 2> at = part.first == kUpperArm ? upperArm : shown(m, part.first);
        s.x().click(s.model, static_cast<int>(at[0]), static_cast<int>(at[1]));
        s.roundTrip();
        EXPECT_EQ(s.settledPanel(), byName);
    }
    // The background and a leg select nothing; no click moved the camera.
    Image before = s.settledPanel();
    s.x().click(s.model, 3, 3);
    std::array<double, 2> leg = shown(m, "Figure/Legs/Left Leg");
    s.x().click(s.model, static_cast<int>(leg[0]), static_cast<int>(leg[1]));
    s.roundTrip();
    EXPECT_EQ(s.settledPanel(), before);
    EXPECT_EQ(saved(), p.text());
    expectCleanExit();
}

TEST_F(PosingTest, ACtrlDragTurnsOnlyItsJointTheWayThePointerWentInOneStep)
{
    // At the start-up angle the elbow's turn carries the forearm up the screen.
    Position p = nearer();
    open(p);
    ModelFile m = modelOf(p.text());
    std::array<double, 2> fore = shown(m, kForearm);
    const int x = static_cast<int>(fore[0]), y = static_cast<int>(fore[1]);
    dragWith(XK_Control_L, x, y, x, y - 30);
    std::string after = saved();
    ASSERT_NE(after, p.text());
    EXPECT_EQ(lines(after)[0], lines(p.text())[0]) << "the camera moved";
    for (int i = 0; i < NumControls; ++i)
        if (i != LeftArmBend) {
            EXPECT_NEAR(controlIn(after, i), p.controls[i], 1e-6) << controlTable[i].name;
        }
    double bend = controlIn(after, LeftArmBend);
    EXPECT_GE(bend, controlTable[LeftArmBend].minimum);
    EXPECT_LE(bend, controlTable[LeftArmBend].maximum);
    ModelFile turned = modelOf(after);
    EXPECT_LT(shown(turned, kForearm)[1], fore[1] - 5) << "the forearm did not go up";

    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    EXPECT_EQ(saved(), p.text()) << "more than one step";

    // Escape while the button is held puts the value back; no step is made.
    dragWith(XK_Control_L, x, y, x, y - 30, [&] {
        sleepSeconds(0.3);
        s.x().key(XK_Escape);
    });
    EXPECT_EQ(saved(), p.text());
    expectCleanExit();
}

TEST_F(PosingTest, AShiftDragReachesWithTheArmOrStraightensItTowardThePointer)
{
    Position p = nearer(true);
    open(p);
    ModelFile m = modelOf(p.text());
    std::array<double, 2> hand = shown(m, kHand, true);
    // Where the hand is with other values of its arm: a point it can reach.
    Position other = nearer(true);
    other.controls[LeftArmAngle] = 70;
    other.controls[LeftArmBend] = 100;
    ModelFile o = modelOf(other.text());
    std::array<double, 2> target = shown(o, kHand, true);
    const int x0 = static_cast<int>(hand[0]), y0 = static_cast<int>(hand[1]);
    const int x1 = static_cast<int>(std::lround(target[0] - hand[0])) + x0;
    const int y1 = static_cast<int>(std::lround(target[1] - hand[1])) + y0;
    dragWith(XK_Shift_L, x0, y0, x1, y1);
    std::string after = saved();
    for (int i = 0; i < NumControls; ++i)
        if (i != LeftArmAngle && i != LeftArmBend) {
            EXPECT_NEAR(controlIn(after, i), p.controls[i], 1e-6) << controlTable[i].name;
        }
    ModelFile reached = modelOf(after);
    std::array<double, 2> now = shown(reached, kHand, true);
    // The grabbed point keeps its place under the pointer.
    EXPECT_NEAR(now[0], hand[0] + (x1 - x0), 2);
    EXPECT_NEAR(now[1], hand[1] + (y1 - y0), 2);

    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    EXPECT_EQ(saved(), p.text()) << "more than one step";

    // Far out, turned from the arm's line: the arm straight toward the pointer.
    std::array<double, 2> shoulder = shown(m, kUpperArm, true);
    double dx = hand[0] - shoulder[0], dy = hand[1] - shoulder[1];
    double turn = 0.4, c = std::cos(turn), sn = std::sin(turn);
    double far = 110 / std::hypot(dx, dy);
    const int x2 = static_cast<int>(shoulder[0] + far * (c * dx - sn * dy));
    const int y2 = static_cast<int>(shoulder[1] + far * (sn * dx + c * dy));
    ASSERT_TRUE(x2 > 0 && x2 < kViewWidth && y2 > 0 && y2 < kViewHeight) << x2 << "," << y2;
    dragWith(XK_Shift_L, x0, y0, x2, y2);
    std::string straight = saved();
    ModelFile s2 = modelOf(straight);
    // Shoulder, elbow and hand on the line to the pointer, as it shows.
    const double px = x2 + 0.5 + (hand[0] - x0), py = y2 + 0.5 + (hand[1] - y0);
    const double lx = px - shoulder[0], ly = py - shoulder[1], length = std::hypot(lx, ly);
    for (const std::string& part : {kForearm, kHand}) {
        std::array<double, 2> at = shown(s2, part, true);
        double off = std::fabs((at[0] - shoulder[0]) * ly - (at[1] - shoulder[1]) * lx) / length;
        EXPECT_LT(off, 2) << part << " is off the line to the pointer\n" << straight;
    }
    expectCleanExit();
}

TEST_F(PosingTest, AutoKeyKeysAFinishedDragAndASliderEdit)
{
    Position p = nearer();
    open(p);
    ASSERT_TRUE(s.menu(Menu::Animate, 3));  // Set Key
    ASSERT_TRUE(s.menu(Menu::Animate, 7));  // Auto Key
    ModelFile m = modelOf(p.text());
    std::array<double, 2> fore = shown(m, kForearm);
    const int x = static_cast<int>(fore[0]), y = static_cast<int>(fore[1]);
    dragWith(XK_Control_L, x, y, x, y - 30);
    std::string dragged = saved();
    ASSERT_NE(controlIn(dragged, LeftArmBend), p.controls[LeftArmBend]);

    auto keyText = [&](const std::string& name) {
        const std::string path = s.work(name);
        EXPECT_TRUE(s.runFileCommand(FileItem::SaveAnimation, path));
        EXPECT_TRUE(waitUntil([&] { return fileExists(path); }, 10));
        std::string text = readFile(path);
        std::size_t at = text.find("key 0 ");
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find("key ", at + 1), std::string::npos) << "one key only\n" << text;
        return at == std::string::npos ? std::string() : text.substr(text.find('\n', at));
    };
    std::string key = keyText("dragged.anim");
    EXPECT_DOUBLE_EQ(controlIn(key, LeftArmBend), controlIn(dragged, LeftArmBend));

    ASSERT_TRUE(dragSlider(100, 170));
    std::string slid = saved();
    ASSERT_NE(controlIn(slid, XPosition), p.controls[XPosition]);
    key = keyText("slid.anim");
    EXPECT_DOUBLE_EQ(controlIn(key, XPosition), controlIn(slid, XPosition));
    expectCleanExit();
}

TEST_F(PosingTest, TheWheelDolliesTheCameraOnlyOneStepABurst)
{
    Position p = nearer(true);
    open(p);
    for (int i = 0; i < 3; ++i)
        s.x().click(s.model, 170, 150, 4);  // a notch up
    s.roundTrip();
    sleepSeconds(0.8);  // the burst is over
    // Only the dolly moves, a step a notch (to the file's six decimals).
    auto dollyOnly = [&](const std::string& text, double dolly) {
        std::vector<std::string> got = lines(text), start = lines(p.text());
        float camera[7];
        ASSERT_EQ(std::sscanf(got[0].c_str(), "%f %f %f %f %f %f %f", &camera[0], &camera[1], &camera[2], &camera[3],
                              &camera[4], &camera[5], &camera[6]), 7);
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(camera[i], i == 2 ? dolly : p.camera[i], 1e-5) << "camera number " << i;
        got.erase(got.begin());
        start.erase(start.begin());
        EXPECT_EQ(got, start) << "a control changed";
    };
    dollyOnly(saved(), p.camera[2] + 3 * 0.8);
    s.x().click(s.model, 170, 150, 5);  // and one down
    s.roundTrip();
    sleepSeconds(0.8);
    dollyOnly(saved(), p.camera[2] + 2 * 0.8);
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    EXPECT_EQ(saved(), p.text()) << "not a step a burst";
    expectCleanExit();
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A robot in the windows: the Ctrl drag turns the joint above the link
// grabbed, and holding Ctrl over a link tints it and names its joint.
class RobotPosingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string arm = std::string(TALVEN_SOURCE_DIR) + "/tests/robot/fixtures/arm.urdf";
        // The camera near the arm; the controls at their start values.
        writeFile(s.work("arm.pos"), "0.300000 3.141593 -3.000000 0.000000 0.000000 0.300000 0.000000\n"
                                     "0 0.000000\n1 0.000000\n2 0.000000\n3 1.000000\n4 40.000000\n"
                                     "5 -70.000000\n6 0.050000\n");
        ModelerSession::Options options;
        options.arguments = {"--model", arm, s.work("arm.pos")};
        ASSERT_TRUE(s.start(options)) << s.failure();
        s.settledView();
        writeFile(cli.file("arm.pos"), readFile(s.work("arm.pos")));
        CliRun r = runCli({"--model", arm, "-o", "arm.glb", "arm.pos"}, cli.path());
        ASSERT_EQ(r.code, 0) << describe(r);
    }

    std::string saved()
    {
        const std::string path = s.work("saved-" + std::to_string(++saves) + ".pos");
        if (!s.runFileCommand(FileItem::SavePosition, path) || !waitUntil([&] { return fileExists(path); }, 10))
            return "(not saved)";
        return readFile(path);
    }

    ModelerSession s;
    TempDir cli;
    int saves = 0;
};

TEST_F(RobotPosingTest, ACtrlDragTurnsTheLinksJointAndHoverNamesIt)
{
    const std::string start = saved();
    ModelFile m(cli.file("arm.glb"));
    ASSERT_TRUE(m.centres.count("base/upper_arm"));
    std::array<double, 2> at = m.project(m.centres["base/upper_arm"], kViewWidth, kViewHeight);
    const int x = static_cast<int>(at[0]), y = static_cast<int>(at[1]);

    // Ctrl pressed over the link: the view tints it (and names its joint in
    // a corner) with no move; let go, the plain view is back.
    s.x().movePointer(s.model, x, y);
    Image plain = s.settledView();
    s.x().keyDown(XK_Control_L);
    EXPECT_TRUE(s.waitViewChange(plain)) << "no highlight";
    Image tinted = s.settledView();
    s.x().keyUp(XK_Control_L);
    EXPECT_TRUE(waitUntil([&] { return s.viewImage() == plain; }, 10)) << "the highlight stayed";
    // Only pixels of the link and of the corner's name changed.
    EXPECT_GT(tinted.differences(plain), 20);
    EXPECT_LT(tinted.differences(plain), kViewWidth * kViewHeight / 4);

    s.x().movePointer(s.model, x, y);
    s.x().keyDown(XK_Control_L);
    s.x().drag(s.model, x, y, x + 25, y + 10);
    s.x().keyUp(XK_Control_L);
    std::string after = saved();
    std::vector<std::string> a = lines(start), b = lines(after);
    ASSERT_EQ(a.size(), b.size());
    // A robot's file: the version, model and camera lines, then control
    // i - 3 by name: the shoulder is control 4.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i != 7) {
            EXPECT_EQ(a[i], b[i]) << "line " << i;
        }
    }
    EXPECT_NE(a[7], b[7]) << "the shoulder did not turn";
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    EXPECT_EQ(saved(), start);

    // A Shift drag of the carriage: its chain follows the pointer, the
    // placement stays.
    ASSERT_TRUE(m.centres.count("base/upper_arm/forearm/carriage"));
    std::array<double, 2> from = m.project(m.centres["base/upper_arm/forearm/carriage"], kViewWidth, kViewHeight);
    const int cx = static_cast<int>(from[0]), cy = static_cast<int>(from[1]);
    s.x().movePointer(s.model, cx, cy);
    s.x().keyDown(XK_Shift_L);
    s.x().drag(s.model, cx, cy, cx - 15, cy - 10);
    s.x().keyUp(XK_Shift_L);
    std::string reached = saved();
    writeFile(cli.file("reached.pos"), reached);
    CliRun r = runCli({"--model", std::string(TALVEN_SOURCE_DIR) + "/tests/robot/fixtures/arm.urdf", "-o",
                       "reached.glb", "reached.pos"}, cli.path());
    ASSERT_EQ(r.code, 0) << describe(r);
    ModelFile after2(cli.file("reached.glb"));
    std::array<double, 2> to = after2.project(after2.centres["base/upper_arm/forearm/carriage"], kViewWidth, kViewHeight);
    EXPECT_NEAR(to[0] - from[0], -15, 2) << reached;
    EXPECT_NEAR(to[1] - from[1], -10, 2) << reached;
    std::vector<std::string> c = lines(reached);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(c[i], a[i]) << "the camera or the placement moved";
    ExitStatus status = s.exitByMenu();
    EXPECT_EQ(status.code, 0);
}

}  // namespace
}  // namespace e2e
