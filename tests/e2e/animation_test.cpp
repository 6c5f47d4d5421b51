// Keys through the real windows: an animation opened from a file, stepped
// through with Next Key and Previous Key, a key changed with a slider and
// Set Key, saved, undone; the Timeline window's ruler scrubbing, a key's
// marker dragged, and playback running and pausing.
#include <X11/keysym.h>

#include "e2e_support.h"

namespace e2e {
namespace {

// The timeline's layout, in its own pixels: the ruler spans 5 s from x 14
// to 586 while the animation is shorter than 3.6 s; the markers sit in its
// foot; the Play and Loop buttons below it.
constexpr int kRulerLeft = 14, kRulerWidth = 572, kKeyRowY = 51, kScrubY = 20;
constexpr double kRulerSeconds = 5;
constexpr int kPlayX = 38, kLoopX = 102, kButtonY = 78;
constexpr int kRateFieldX = 194, kTimeFieldX = 296, kMarkerY = 30;
// The insides of the frame rate and time fields.
const Rect kRateText{172, 68, 44, 20}, kTimeText{262, 68, 68, 20};
const Rgb kTimeMarker{255, 0, 0}, kChosenKey{255, 200, 0};

int rulerX(double seconds)
{
    return kRulerLeft + static_cast<int>(seconds / kRulerSeconds * kRulerWidth + 0.5);
}

// The columns of a row of the ruler's picture that show colour.
std::vector<int> columnsOf(const Image& ruler, int y, Rgb colour)
{
    std::vector<int> xs;
    for (int x = 0; x < ruler.w(); ++x)
        if (ruler.at(x, y) == colour)
            xs.push_back(x);
    return xs;
}

struct TimedKey {
    const char* time;
    const char* mode;
    Position state;
};

std::string animationText(const std::vector<TimedKey>& keys)
{
    std::string text = "talven-modeler animation 1\nfps 24\n";
    for (const TimedKey& k : keys)
        text += std::string("key ") + k.time + " " + k.mode + "\n" + k.state.text();
    return text;
}

// Three keys that differ in the camera and in controls, with a seed that steps.
std::vector<TimedKey> threeKeys()
{
    Position a, b, c;
    b.camera = {0.5f, 2.0f, -25.0f, 0, 1.0f, 0.5f, -1.0f};
    b.controls[BoxModelControl::XPosition] = 2.5;
    b.controls[BoxModelControl::LeftArmAngle] = 90;
    c.camera = {0.25f, 1.0f, -15.0f, 0, 0, 0, 0};
    c.controls[BoxModelControl::Scale] = 1.5;
    c.controls[BoxModelControl::TreeSeed] = 3;
    return {{"0", "linear", a}, {"1", "smooth", b}, {"2.5", "step", c}};
}

class AnimateTest : public E2eTest {
protected:
    std::string savedAnimation()
    {
        const std::string path = s.work("saved-" + std::to_string(++saves) + ".anim");
        if (!s.runFileCommand(FileItem::SaveAnimation, path) || !waitUntil([&] { return fileExists(path); }, 10))
            return "(not saved)";
        return readFile(path);
    }

    bool open(const std::vector<TimedKey>& keys)
    {
        const std::string path = s.work("opened.anim");
        writeFile(path, animationText(keys));
        return s.runFileCommand(FileItem::OpenAnimation, path);
    }

    // Animate > Timeline from the keyboard; the window, placed under the
    // control panel as a window manager would.
    Window showTimeline()
    {
        chord(s.model, XK_t);
        auto w = s.x().findWindow("Timeline", 10);
        if (!w)
            return 0;
        s.x().moveWindow(*w, 0, kPanelHeight + 40);
        s.settled(*w);
        return *w;
    }
};

TEST_F(AnimateTest, NextAndPreviousKeyLandOnTheKeysOfAnOpenedAnimation)
{
    const std::vector<TimedKey> keys = threeKeys();
    ASSERT_TRUE(open(keys));
    EXPECT_EQ(saved(), keys[0].state.text()) << "the time starts at 0, on the first key";

    // Ctrl+] over the Model window, then over the control panel.
    chord(s.model, XK_bracketright);
    EXPECT_EQ(saved(), keys[1].state.text());
    chord(s.panel, XK_bracketright, false, 150, 300);
    EXPECT_EQ(saved(), keys[2].state.text());
    chord(s.model, XK_bracketright);
    EXPECT_EQ(saved(), keys[2].state.text()) << "past the last key";
    chord(s.model, XK_bracketleft);
    EXPECT_EQ(saved(), keys[1].state.text());
    chord(s.model, XK_bracketleft);
    chord(s.model, XK_bracketleft);
    EXPECT_EQ(saved(), keys[0].state.text()) << "before the first key";
    // Opening the animation is one step; moving between keys none.
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    EXPECT_EQ(saved(), Position().text());
    EXPECT_EQ(savedAnimation().find("key 1 smooth"), std::string::npos) << "Undo left the opened keys";
    expectCleanExit();
}

TEST_F(AnimateTest, AFileThatCannotBeReadChangesNothingAndSaysWhere)
{
    const std::vector<TimedKey> keys = threeKeys();
    ASSERT_TRUE(open(keys));
    chord(s.model, XK_bracketright);
    const std::string before = saved(), animation = savedAnimation();

    std::string text = animationText(keys);
    text.replace(text.find("key 2.5"), 7, "key 0.5");  // times must increase
    const std::string bad = s.work("bad.anim");
    writeFile(bad, text);
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenAnimation, bad));
    ASSERT_TRUE(s.dismissAlert());
    EXPECT_TRUE(s.waitStderr("bad.anim: line 75"));
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(savedAnimation(), animation);
    expectCleanExit();
}

TEST_F(AnimateTest, SetKeyStoresASliderDragThatSaveAnimationWritesAndUndoTakesBack)
{
    const std::vector<TimedKey> keys = threeKeys();
    ASSERT_TRUE(open(keys));
    const std::string opened = savedAnimation();
    chord(s.model, XK_bracketright);

    // A drag that no key takes is dropped when the time moves on.
    ASSERT_TRUE(dragSlider(100, 40));
    const std::string dragged = saved();
    ASSERT_NE(dragged, keys[1].state.text());
    chord(s.model, XK_bracketleft);
    chord(s.model, XK_bracketright);
    EXPECT_EQ(saved(), keys[1].state.text()) << "the unkeyed change stayed after the time moved";

    ASSERT_TRUE(dragSlider(100, 40));
    chord(s.model, XK_k);
    const std::string keyed = saved();
    EXPECT_EQ(lines(keyed)[0], lines(keys[1].state.text())[0]);
    EXPECT_NE(lines(keyed)[1], lines(keys[1].state.text())[1]);
    const std::string written = savedAnimation();
    EXPECT_NE(written.find("key 1 smooth\n" + keyed), std::string::npos) << written;
    EXPECT_NE(written.find("key 0 linear\n" + keys[0].state.text()), std::string::npos);
    EXPECT_NE(written.find("key 2.5 step\n" + keys[2].state.text()), std::string::npos);
    // The key holds: away and back shows it.
    chord(s.model, XK_bracketleft);
    chord(s.model, XK_bracketright);
    EXPECT_EQ(saved(), keyed);

    // Undo takes the key back, then the drag; Redo brings the key again.
    chord(s.model, XK_z);
    EXPECT_EQ(savedAnimation(), opened);
    chord(s.model, XK_z);
    EXPECT_EQ(saved(), keys[1].state.text());
    chord(s.model, XK_y);
    chord(s.model, XK_y);
    EXPECT_EQ(savedAnimation(), written);

    // Delete Key (Ctrl+Shift+K) drops the key at the time: the time then
    // shows the keys around it.
    chord(s.model, XK_k, true);
    const std::string deleted = savedAnimation();
    EXPECT_EQ(deleted.find("key 1 "), std::string::npos) << deleted;
    EXPECT_NE(saved(), keyed);
    chord(s.model, XK_z);
    EXPECT_EQ(savedAnimation(), written);
    expectCleanExit();
}

// No key or rate past the frame limit is made: Set Key at 50000 s is refused
// at 24 per second and taken at 1, and 24 cannot come back then.
TEST_F(AnimateTest, KeysAndRatesStayWithinTheFrameLimit)
{
    Window timeline = showTimeline();
    ASSERT_NE(timeline, 0u);
    typeInField(timeline, kTimeFieldX, kButtonY, "50000");
    chord(s.model, XK_k);
    ASSERT_TRUE(s.dismissAlert(timeline));
    EXPECT_TRUE(s.waitStderr("Cannot set a key at 50000 s: the animation would make more than 1000000 frames at 24 per second.\n"));

    typeInField(timeline, kRateFieldX, kButtonY, "1");
    chord(s.model, XK_k);
    typeInField(timeline, kRateFieldX, kButtonY, "24");
    ASSERT_TRUE(s.dismissAlert(timeline));
    EXPECT_TRUE(s.waitStderr("Cannot set the frame rate to 24: the keys would make more than 1000000 frames at 24 per second.\n"));
    std::string keys = savedAnimation();
    EXPECT_EQ(keys.rfind("talven-modeler animation 1\nfps 1\nkey 50000 linear\n", 0), 0u) << keys.substr(0, 80);
    expectCleanExit();
}

TEST_F(AnimateTest, TheTimelineScrubsMovesKeysAndPlays)
{
    std::vector<TimedKey> keys = threeKeys();
    keys.pop_back();
    keys[1].time = "2";
    ASSERT_TRUE(open(keys));
    const std::string opened = savedAnimation();
    Window timeline = showTimeline();
    ASSERT_NE(timeline, 0u);

    // Held on the ruler, the view follows; let go at 1 s, a state between
    // the keys, and no step.
    Image start = s.settledView();
    bool followed = false;
    s.x().drag(timeline, rulerX(0.2), kScrubY, rulerX(1), kScrubY, 1, [&] { followed = s.waitViewChange(start); });
    EXPECT_TRUE(followed);
    const std::string between = saved();
    EXPECT_NE(between, keys[0].state.text());
    EXPECT_NE(between, keys[1].state.text());
    EXPECT_EQ(savedAnimation(), opened);

    // The second key's marker dragged from 2 s to 3 s: one step.
    s.x().drag(timeline, rulerX(2), kKeyRowY, rulerX(3), kKeyRowY);
    const std::string moved = savedAnimation();
    EXPECT_NE(moved.find("key 3 smooth"), std::string::npos) << moved;
    chord(timeline, XK_z, false, 300, 100);
    EXPECT_EQ(savedAnimation(), opened) << "Ctrl+Z over the timeline did not undo the move";

    // Play with Loop on, and Animate > Enable on as well: the picture keeps
    // changing; paused, it stops.
    ASSERT_TRUE(s.menu(Menu::Animate, 0));
    s.x().click(timeline, kLoopX, kButtonY);
    s.x().click(timeline, kPlayX, kButtonY);
    Image last = s.viewImage();
    int changes = 0;
    for (int i = 0; i < 20; ++i) {
        sleepSeconds(0.1);
        Image now = s.viewImage();
        changes += now != last ? 1 : 0;
        last = now;
    }
    EXPECT_GE(changes, 5) << "the view did not move while playing";
    chord(s.model, XK_p);
    Image paused = s.settledView();
    sleepSeconds(0.5);
    EXPECT_EQ(s.viewImage().differences(paused), 0) << "the view still moves after pausing";
    EXPECT_EQ(savedAnimation(), opened) << "playing changed the keys";
    expectCleanExit();
}

// A refused entry does not stay in its field: after Enter the field shows
// the value in force, and once left it looks as it did before the typing.
TEST_F(AnimateTest, RefusedEntriesRevertToTheValueInForce)
{
    Window timeline = showTimeline();
    ASSERT_NE(timeline, 0u);
    struct Case {
        int x;
        Rect text;
        const char* refused;
    } cases[] = {{kRateFieldX, kRateText, "0"}, {kTimeFieldX, kTimeText, "-3"}};
    const Image start = s.settled(timeline);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        const Image before = start.crop(c.text);
        const Image statusBefore = s.settledPanel().crop(kStatusLine);
        typeInField(timeline, c.x, kButtonY, c.refused, NoSymbol);
        const Image typed = s.settled(timeline).crop(c.text);
        s.x().key(XK_Return);
        EXPECT_NE(s.settled(timeline).crop(c.text), typed) << "the refused value stays after Enter";
        EXPECT_NE(s.settledPanel().crop(kStatusLine), statusBefore) << "the refusal is not said";
        s.x().key(XK_Tab);
        EXPECT_EQ(s.settled(timeline).crop(c.text), before);
    }
    // What is in force is what was: 24 fps at 0 s.
    const std::string written = savedAnimation();
    EXPECT_NE(written.find("fps 24\n"), std::string::npos) << written;
    EXPECT_NE(written.find("key 0 "), std::string::npos) << written;
    expectCleanExit();
}

// The ruler follows the time and the keys wherever they are; the wheel
// zooms around the pointer, Shift+wheel pans, a double click fits again.
TEST_F(AnimateTest, TheRulerShowsTheTimeAndEveryKeyZoomsAndFits)
{
    Window timeline = showTimeline();
    ASSERT_NE(timeline, 0u);
    auto ruler = [&] { return s.settled(timeline).crop(Rect{0, 0, kRulerLeft * 2 + kRulerWidth, 60}); };
    auto timeColumn = [&](const Image& r) {
        std::vector<int> xs = columnsOf(r, kMarkerY, kTimeMarker);
        return xs.empty() ? -1 : xs.back();
    };
    auto keyColumn = [&](const Image& r) {
        std::vector<int> xs = columnsOf(r, kKeyRowY, kChosenKey);
        return xs.empty() ? -1 : (xs.front() + xs.back()) / 2;
    };

    typeInField(timeline, kTimeFieldX, kButtonY, "8");
    EXPECT_GT(timeColumn(ruler()), rulerX(0.5)) << "a time of 8 s is off the ruler";
    typeInField(timeline, kTimeFieldX, kButtonY, "12");
    chord(timeline, XK_k, false, 300, 30);
    typeInField(timeline, kTimeFieldX, kButtonY, "8");
    const Image fitted = ruler();
    const int now = timeColumn(fitted), key = keyColumn(fitted);
    ASSERT_GT(now, kRulerLeft);
    ASSERT_GT(key, now) << "the key at 12 s is off the ruler";
    ASSERT_LE(key, kRulerLeft + kRulerWidth);

    // Zoomed in around the time's marker: it stays, the key moves off.
    for (int i = 0; i < 3; ++i)
        s.x().click(timeline, now, kMarkerY, 4);
    Image zoomed = ruler();
    EXPECT_NEAR(timeColumn(zoomed), now, 2);
    EXPECT_TRUE(keyColumn(zoomed) < 0 || keyColumn(zoomed) > key + 20) << "the wheel did not zoom";
    // Panned: the time moves along the ruler.
    s.x().keyDown(XK_Shift_L);
    s.x().click(timeline, now, kMarkerY, 5);
    s.x().keyUp(XK_Shift_L);
    Image panned = ruler();
    const int after = timeColumn(panned);
    EXPECT_LT(after, now - 20) << "Shift+wheel did not pan";
    ASSERT_GT(after, 0);

    // A double click away from the keys fits again, the time where it was.
    s.x().click(timeline, after + 40, kMarkerY);
    s.x().click(timeline, after + 40, kMarkerY);
    EXPECT_EQ(ruler().differences(fitted), 0);
    expectCleanExit();
}

}  // namespace
}  // namespace e2e
