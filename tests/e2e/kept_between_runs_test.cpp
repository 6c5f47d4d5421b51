// What the program keeps between runs, through the real windows: the
// session it recovers (after kill -9 and after Exit, and never another
// running program's), the recent files, and damaged files said once and
// set aside. Every run keeps its files in folders of its own test.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "e2e_support.h"
#include "commands/animation_file.h"
#include "commands/position_file.h"
#include "model/animation.h"
#include "model/pose.h"
#include "model/presets.h"

namespace e2e {
namespace {

class KeptBetweenRuns : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (ModelerSession* run : {&s, &other})
            expectNoReports(*run);
    }

    // The folders both sessions share.
    ModelerSession::Options shared() const { return sharedFolders(dirs); }

    // The command returns once the dialog is gone, which can be before the file is there, hence
    // the wait. The path must be new: an existing file would end the wait at once.
    bool savePosition(ModelerSession& run, const std::string& path)
    {
        return run.runFileCommand(FileItem::SavePosition, path) && waitUntil([&] { return fileExists(path); }, 10);
    }

    static bool holdsPreset(const std::vector<double>& c, int preset)
    {
        const Preset& p = builtInPresets()[static_cast<std::size_t>(preset)];
        // The size is tested before the index, so a session with too few controls gives false
        // instead of a read past the end. Values are compared exactly, with no tolerance.
        for (int i = 0; i < kPresetControlCount; ++i)
            if (c.size() != BoxModelControl::NumControls || c[kPresetFirstControl + i] != p.values[i])
                return false;
        return true;
    }

    // A position file of the start-up state with a built-in preset applied.
    static void writePresetPosition(const std::string& path, int preset)
    {
        std::vector<double> c = defaultControlValues();
        const Preset& p = builtInPresets()[static_cast<std::size_t>(preset)];
        for (int i = 0; i < kPresetControlCount; ++i)
            c[static_cast<std::size_t>(kPresetFirstControl + i)] = p.values[i];
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        Pose pose;
        const float camera[7] = {0.2f, 3.141593f, -20, 0, 0, 0, 0};  // the start-up camera
        std::copy(camera, camera + 7, pose.camera);
        pose.controls = c;
        writePositionText(f, pose);
        std::fclose(f);
    }

    // Ctrl and a key over the Model window.
    static void ctrlKey(ModelerSession& run, KeySym key)
    {
        run.x().movePointer(run.model, 5, 5);
        run.x().keyDown(XK_Control_L);
        run.x().key(key);
        run.x().keyUp(XK_Control_L);
    }

    std::string saved(ModelerSession& run, int item, const std::string& name)
    {
        const std::string path = run.work(name);
        if (!run.runFileCommand(item, path) || !waitUntil([&] { return fileExists(path); }, 10))
            return "(not saved)";
        return readFile(path);
    }

    // Declared before the sessions, so it is destroyed after them, when their programs are no
    // longer held.
    TempDir dirs;
    ModelerSession s, other;
};

// Keys made from camera drags (numbers no six decimals hold) and the time at
// the second key: after kill -9, Recover Last Session brings back the keys
// exactly, the time, and at it what the keys show, with the Timeline open.
TEST_F(KeptBetweenRuns, RecoverBringsTheKeysExactlyAndTheTime)
{
    ASSERT_TRUE(s.start(shared())) << s.failure();
    ASSERT_TRUE(s.dragInView(170, 150, 213, 117));
    ctrlKey(s, XK_k);
    ctrlKey(s, XK_t);
    auto timeline = s.x().findWindow("Timeline", 10);
    ASSERT_TRUE(timeline);
    s.x().moveWindow(*timeline, 0, kPanelHeight + 40);
    s.settled(*timeline);
    s.x().click(*timeline, 280, 78);  // the time field
    s.x().key(XK_End);
    for (int i = 0; i < 12; ++i)
        s.x().key(XK_BackSpace);
    s.x().type("1");
    s.x().key(XK_Return);
    ASSERT_TRUE(s.menu(Menu::Presets, 3));  // Bush
    ASSERT_TRUE(s.dragInView(150, 150, 171, 187));
    ctrlKey(s, XK_k);
    const std::string position = saved(s, FileItem::SavePosition, "before.pos");
    const std::string keys = saved(s, FileItem::SaveAnimation, "before.anim");
    ASSERT_NE(keys.find("\nkey 1 linear\n"), std::string::npos) << keys;
    ASSERT_TRUE(waitUntil([&] {
        std::optional<SessionState> st = sessionOf(s);
        return st && st->time == 1 && st->animation.find("\nkey 1 ") != std::string::npos;
    }, 10));
    kill(s.program().id(), SIGKILL);
    ASSERT_TRUE(s.program().waitExit(10).exited);

    ASSERT_TRUE(s.start(shared())) << s.failure();
    ASSERT_TRUE(s.menu(Menu::File, FileItem::RecoverSession));
    auto shown = s.x().findWindow("Timeline", 10);
    ASSERT_TRUE(shown) << "the Timeline did not open with the keys";
    // The time's marker is red, not the orange of an unkeyed change.
    Image ruler = s.settled(*shown).crop(Rect{0, 0, 600, 60});
    EXPECT_GT(ruler.count([](const Rgb& c) { return c == Rgb{255, 0, 0}; }), 0);
    EXPECT_EQ(ruler.count([](const Rgb& c) { return c == Rgb{255, 120, 0}; }), 0);
    EXPECT_EQ(saved(s, FileItem::SavePosition, "after.pos"), position);
    EXPECT_EQ(saved(s, FileItem::SaveAnimation, "after.anim"), keys);
    // What is shown is the key at the time, bit for bit: no unkeyed change.
    std::optional<SessionState> st;
    ASSERT_TRUE(waitUntil([&] { st = sessionOf(s); return st && !st->animation.empty(); }, 10));
    EXPECT_EQ(st->time, 1);
    Animation recovered;
    std::vector<char> text(st->animation.begin(), st->animation.end());
    std::FILE* in = fmemopen(text.data(), text.size(), "r");
    ASSERT_TRUE(readAnimationStream(in, "session", recovered, nullptr, KeyNumbers::Exact));
    std::fclose(in);
    ASSERT_EQ(recovered.keyCount(), 2);
    EXPECT_EQ(std::memcmp(recovered.key(1).state.camera, st->pose.camera, sizeof st->pose.camera), 0);
    EXPECT_EQ(recovered.key(1).state.controls, st->pose.controls);
    // Set Key at the recovered time replaces the second key with itself.
    ctrlKey(s, XK_k);
    EXPECT_EQ(saved(s, FileItem::SaveAnimation, "keyed.anim"), keys);
    EXPECT_EQ(s.exitByMenu().code, 0);
}

// Labels the toolkit's menus would read as one ("C&onifer" and the built-in
// "Conifer", "a&b" and "ab"): each row is its own entry, in the Presets menu,
// in Delete Preset's choice and in Open Recent.
TEST_F(KeptBetweenRuns, EveryPresetAndRecentRowIsItsOwnEntry)
{
    ModelerSession::Options o = shared();
    const std::string presets = o.configHome + "/talven-modeler/presets/";
    std::filesystem::create_directories(presets);
    // The user's presets in the menu's (sorted) order, each with a built-in one's values.
    const std::vector<std::pair<std::string, int>> mine = {{"C&onifer", 4}, {"a&b", 8}, {"ab", 3}, {"b", 7}};
    for (const auto& [name, preset] : mine)
        writePresetPosition(presets + name + ".pos", preset);
    const std::string first = dirs.file("a&b.pos"), second = dirs.file("ab.pos");
    writePresetPosition(first, 2);
    writePresetPosition(second, 5);
    writeFile(o.configHome + "/talven-modeler/recent-files",
              "talven-modeler recent files 1\nposition " + first + "\nposition " + second + "\n");

    ASSERT_TRUE(s.start(o)) << s.failure();
    const int rows = static_cast<int>(builtInPresets().size());
    ASSERT_TRUE(s.menu(Menu::Presets, 0));  // the built-in Conifer
    ASSERT_TRUE(waitSession(s, [](const std::vector<double>& c) { return holdsPreset(c, 0); }));
    for (std::size_t i = 0; i < mine.size(); ++i) {
        ASSERT_TRUE(s.menu(Menu::Presets, rows + static_cast<int>(i)));
        const int want = mine[i].second;
        EXPECT_TRUE(waitSession(s, [&](const std::vector<double>& c) { return holdsPreset(c, want); })) << mine[i].first;
    }
    ASSERT_TRUE(s.recentMenu(0));
    EXPECT_TRUE(waitSession(s, [](const std::vector<double>& c) { return holdsPreset(c, 2); }));
    ASSERT_TRUE(s.recentMenu(1));
    EXPECT_TRUE(waitSession(s, [](const std::vector<double>& c) { return holdsPreset(c, 5); }));

    // Delete Preset, its choice's fourth row: "b" goes, and only it.
    ASSERT_TRUE(s.menu(Menu::Presets, rows + static_cast<int>(mine.size()) + 1));
    auto ask = s.x().findWindow("Delete Preset", 10);
    ASSERT_TRUE(ask);
    std::vector<Window> before = {s.panel, s.model, *ask};
    s.x().click(*ask, 190, 27);
    auto popup = s.x().findNewWindow(before, 10, [&](Window w) { return s.x().overrideRedirect(w); });
    ASSERT_TRUE(popup);
    for (int i = 0; i < 3; ++i)
        s.x().key(XK_Down);
    s.x().key(XK_Return);
    ASSERT_TRUE(s.x().waitUnmapped(*popup, 10));
    s.x().movePointer(*ask, 20, 60);
    s.x().key(XK_Return);
    ASSERT_TRUE(s.x().waitUnmapped(*ask, 10));
    EXPECT_TRUE(waitUntil([&] { return !fileExists(presets + "b.pos"); }, 10));
    for (const char* kept : {"C&onifer.pos", "a&b.pos", "ab.pos"})
        EXPECT_TRUE(fileExists(presets + kept)) << kept;
    EXPECT_EQ(s.exitByMenu().code, 0);
}

// Three runs over one state folder: the first is killed, the second recovers its state, changes it
// and exits, and the third recovers that change.
TEST_F(KeptBetweenRuns, RecoverGivesTheShapedStateAfterKillAndAfterExit)
{
    ASSERT_TRUE(s.start(shared())) << s.failure();
    // Nothing finished yet: nothing to recover.
    ASSERT_TRUE(s.menu(Menu::File, FileItem::RecoverSession));
    ASSERT_TRUE(s.dismissAlert());

    ASSERT_TRUE(s.menu(Menu::Presets, 2));
    // True only if the picture changed during the drag, so the shaped state is more than a menu
    // choice.
    ASSERT_TRUE(s.dragInView(170, 150, 215, 120));
    ASSERT_TRUE(s.menu(Menu::View, ViewItem::Wireframe));
    const std::string shaped = s.work("shaped.pos");
    ASSERT_TRUE(savePosition(s, shaped));
    // A key: the session holds the animation's keys too.
    s.x().movePointer(s.model, 5, 5);
    s.x().keyDown(XK_Control_L);
    s.x().key(XK_k);
    s.x().keyUp(XK_Control_L);
    std::string keys;
    // SIGKILL gives the program no chance to write anything, so the style, preset and keys must
    // all be in the session before the kill. The last poll also leaves in keys the text that
    // recovery has to reproduce.
    ASSERT_TRUE(waitUntil([&] {
        std::optional<SessionState> st = sessionOf(s);
        if (st)
            keys = st->animation;
        return st && st->style == DrawMode::Wireframe && holdsPreset(st->pose.controls, 2) && !keys.empty();
    }, 10));
    kill(s.program().id(), SIGKILL);
    // The old process must be gone before the next start, because a running program's session is
    // not offered for recovery.
    ASSERT_TRUE(s.program().waitExit(10).exited);

    // Start-up shows the start-up state; Recover brings the shaped one back.
    ASSERT_TRUE(s.start(shared())) << s.failure();
    // Saved before Recover is chosen, to show that starting alone brings nothing back.
    const std::string fresh = s.work("fresh.pos");
    ASSERT_TRUE(savePosition(s, fresh));
    EXPECT_EQ(readFile(fresh), Position().text());
    ASSERT_TRUE(s.menu(Menu::File, FileItem::RecoverSession));
    const std::string recovered = s.work("recovered.pos");
    ASSERT_TRUE(savePosition(s, recovered));
    EXPECT_EQ(readFile(recovered), readFile(shaped));
    // The style came back as a setting; the state and the keys are one undo step.
    ASSERT_TRUE(waitUntil([&] {
        auto st = sessionOf(s);
        return st && st->style == DrawMode::Wireframe && st->animation == keys;
    }, 10));
    // A single Undo has to revert both parts: the position file returns to the start-up text and
    // the animation becomes empty.
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    const std::string undone = s.work("undone.pos");
    ASSERT_TRUE(savePosition(s, undone));
    EXPECT_EQ(readFile(undone), Position().text());
    ASSERT_TRUE(waitUntil([&] { auto st = sessionOf(s); return st && st->animation.empty(); }, 10));
    ASSERT_TRUE(s.editMenu(EditItem::Redo));

    // One more change, then a normal Exit: the next run recovers that.
    ASSERT_TRUE(s.editMenu(EditItem::NewTreeSeed));
    const std::string changed = s.work("changed.pos");
    ASSERT_TRUE(savePosition(s, changed));
    // If the new seed left the saved text unchanged, the last comparison could not tell this
    // session from the older shaped one.
    EXPECT_NE(readFile(changed), readFile(shaped));
    ExitStatus status = s.exitByMenu();
    ASSERT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);

    ASSERT_TRUE(s.start(shared())) << s.failure();
    ASSERT_TRUE(s.menu(Menu::File, FileItem::RecoverSession));
    const std::string again = s.work("again.pos");
    ASSERT_TRUE(savePosition(s, again));
    EXPECT_EQ(readFile(again), readFile(changed));
    EXPECT_EQ(s.exitByMenu().code, 0);
}

TEST_F(KeptBetweenRuns, TwoProgramsAtOnceKeepSeparateSessions)
{
    ASSERT_TRUE(s.start(shared())) << s.failure();
    ASSERT_TRUE(other.start(shared())) << other.failure();
    // Different presets make it visible whose session was recovered: 0 belongs to the first
    // program, 4 to the second.
    ASSERT_TRUE(s.menu(Menu::Presets, 0));
    ASSERT_TRUE(other.menu(Menu::Presets, 4));
    ASSERT_TRUE(waitSession(s, [](const std::vector<double>& c) { return holdsPreset(c, 0); }));
    ASSERT_TRUE(waitSession(other, [](const std::vector<double>& c) { return holdsPreset(c, 4); }));
    const std::string mine = s.work("first.pos");
    ASSERT_TRUE(savePosition(s, mine));

    // A running program's session is not one to recover.
    ASSERT_TRUE(other.menu(Menu::File, FileItem::RecoverSession));
    ASSERT_TRUE(other.dismissAlert());
    EXPECT_TRUE(holdsPreset(sessionOf(s)->pose.controls, 0));

    EXPECT_EQ(s.exitByMenu().code, 0);
    // The same command that just gave an alert now succeeds, since the first program has ended.
    // The result must equal first.pos, so the second program gets preset 0 and not its own preset
    // 4 back.
    ASSERT_TRUE(other.menu(Menu::File, FileItem::RecoverSession));
    const std::string theirs = other.work("second.pos");
    ASSERT_TRUE(savePosition(other, theirs));
    EXPECT_EQ(readFile(theirs), readFile(mine));
    EXPECT_EQ(other.exitByMenu().code, 0);
}

// Two programs at once: each one's saves join the one list, newest first,
// and each one's Open Recent then holds both.
TEST_F(KeptBetweenRuns, TwoProgramsMergeTheirRecentFiles)
{
    ASSERT_TRUE(s.start(shared())) << s.failure();
    ASSERT_TRUE(other.start(shared())) << other.failure();
    const std::string first = s.work("c1.pos"), second = other.work("c2.pos");
    ASSERT_TRUE(s.menu(Menu::Presets, 0));
    ASSERT_TRUE(savePosition(s, first));
    ASSERT_TRUE(other.menu(Menu::Presets, 4));
    ASSERT_TRUE(savePosition(other, second));
    const std::string list = s.configDir() + "/recent-files";
    EXPECT_EQ(readFile(list), "talven-modeler recent files 1\nposition " + second + "\nposition " + first + "\n");
    ASSERT_TRUE(other.recentMenu(1));
    EXPECT_TRUE(waitSession(other, [](const std::vector<double>& c) { return holdsPreset(c, 0); }));
    // A's next change merges with B's list too.
    ASSERT_TRUE(s.recentMenu(0));
    EXPECT_EQ(readFile(list), "talven-modeler recent files 1\nposition " + first + "\nposition " + second + "\n");
    EXPECT_EQ(s.exitByMenu().code, 0);
    EXPECT_EQ(other.exitByMenu().code, 0);
}

// An alert shows a user's text literally: a path with an '@' is not cut
// there (the toolkit would draw a symbol), so its alert is as wide as that
// of a path with another character in its place.
TEST_F(KeptBetweenRuns, AnAlertShowsAPathWithAnAtSignWhole)
{
    ModelerSession::Options o = shared();
    std::filesystem::create_directories(o.configHome + "/talven-modeler");
    const std::string at = dirs.file("backup@home-copy.pos"), other = dirs.file("backupWhome-copy.pos");
    writeFile(o.configHome + "/talven-modeler/recent-files",
              "talven-modeler recent files 1\nposition " + at + "\nposition " + other + "\n");
    ASSERT_TRUE(s.start(o)) << s.failure();
    std::vector<int> widths;
    for (const std::string& gone : {at, other}) {
        ASSERT_TRUE(s.recentMenu(0));
        auto alert = s.x().findNewWindow({s.panel, s.model}, 10, [&](Window w) { return !s.x().overrideRedirect(w); });
        ASSERT_TRUE(alert);
        widths.push_back(s.x().geometry(*alert).w);
        s.x().movePointer(*alert, 20, 20);
        s.x().key(XK_Return);
        ASSERT_TRUE(s.x().waitUnmapped(*alert, 10));
        EXPECT_TRUE(s.waitStderr("\"" + gone + "\" is gone; it is taken off Open Recent.\n"));
    }
    EXPECT_NEAR(widths[0], widths[1], 4) << "the alert of the '@' path is cut";
    EXPECT_EQ(s.exitByMenu().code, 0);
}

// A position file given at start-up (a double click in a file manager)
// joins Open Recent as one opened from the menu does.
TEST_F(KeptBetweenRuns, AFileGivenAtStartUpJoinsOpenRecent)
{
    const std::string pose = dirs.file("double-clicked.pos");
    writePresetPosition(pose, 3);
    ModelerSession::Options o = shared();
    o.arguments = {pose};
    ASSERT_TRUE(s.start(o)) << s.failure();
    const std::string list = o.configHome + "/talven-modeler/recent-files";
    EXPECT_TRUE(waitUntil([&] { return readFile(list) == "talven-modeler recent files 1\nposition " + pose + "\n"; }, 10))
        << readFile(list);
    ASSERT_TRUE(s.menu(Menu::Presets, 0));
    ASSERT_TRUE(waitSession(s, [](const std::vector<double>& c) { return holdsPreset(c, 0); }));
    ASSERT_TRUE(s.recentMenu(0));
    EXPECT_TRUE(waitSession(s, [](const std::vector<double>& c) { return holdsPreset(c, 3); }));
    EXPECT_EQ(s.exitByMenu().code, 0);
}

TEST_F(KeptBetweenRuns, OpenRecentAfterASaveAndARestartWithAFileGone)
{
    ASSERT_TRUE(s.start(shared())) << s.failure();
    // The second name has spaces, an ampersand and underscores, characters that FLTK menu labels
    // can treat specially; the path must still come through unchanged.
    const std::string first = s.work("first.pos"), second = s.work("second & _last_.pos");
    ASSERT_TRUE(s.menu(Menu::Presets, 0));
    ASSERT_TRUE(savePosition(s, first));
    ASSERT_TRUE(s.menu(Menu::Presets, 1));
    ASSERT_TRUE(savePosition(s, second));
    // Newest first: row 1 is the first file.
    ASSERT_TRUE(s.recentMenu(1));
    ASSERT_TRUE(waitSession(s, [](const std::vector<double>& c) { return holdsPreset(c, 0); }));
    EXPECT_EQ(s.exitByMenu().code, 0);

    const std::string list = s.configDir() + "/recent-files";
    // Opening an entry moves it to the front: the saves left second, first, and picking row 1
    // turned that into first, second.
    EXPECT_EQ(readFile(list), "talven-modeler recent files 1\nposition " + first + "\nposition " + second + "\n");
    std::remove(second.c_str());
    ASSERT_TRUE(s.start(shared())) << s.failure();
    // Row 1 is the deleted file. Choosing it gives an alert and drops its line from the list,
    // while the other entry stays usable as row 0.
    ASSERT_TRUE(s.recentMenu(1));
    ASSERT_TRUE(s.dismissAlert());
    EXPECT_TRUE(s.waitStderr("second & _last_.pos\" is gone"));
    EXPECT_EQ(readFile(list), "talven-modeler recent files 1\nposition " + first + "\n");
    ASSERT_TRUE(s.recentMenu(0));
    ASSERT_TRUE(waitSession(s, [](const std::vector<double>& c) { return holdsPreset(c, 0); }));
    // An animation saved joins the list, and opens from it.
    const std::string animation = s.work("walk.anim");
    ASSERT_TRUE(s.runFileCommand(FileItem::SaveAnimation, animation));
    ASSERT_TRUE(waitUntil([&] { return fileExists(animation); }, 10));
    EXPECT_EQ(readFile(list), "talven-modeler recent files 1\nanimation " + animation + "\nposition " + first + "\n");
    // Moves the state away from what was saved before the animation is opened from row 0.
    ASSERT_TRUE(s.menu(Menu::Presets, 3));
    ASSERT_TRUE(s.recentMenu(0));
    EXPECT_TRUE(waitUntil([&] { auto st = sessionOf(s); return st && !st->animation.empty(); }, 10));
    // Clear Recent ends the list.
    ASSERT_TRUE(s.recentMenu(2));
    EXPECT_TRUE(waitUntil([&] { return readFile(list) == "talven-modeler recent files 1\n"; }, 10));
    EXPECT_EQ(s.exitByMenu().code, 0);
}

// The windows open where and as large as they were left, inside the
// screen; a kept value that is damaged or no window's is ignored.
TEST_F(KeptBetweenRuns, TheWindowsOpenWhereAndAsLargeAsTheyWereLeft)
{
    ASSERT_TRUE(s.start(shared())) << s.failure();
    const Rect panel{30, 40, 420, 400}, model{500, 60, 360, 300}, timeline{40, 600, 700, 150};
    auto place = [&](Window w, const Rect& r) {
        s.x().moveWindow(w, r.x, r.y);
        s.x().resizeWindow(w, r.w, r.h);
    };
    auto showTimeline = [&]() -> Window {
        s.x().movePointer(s.model, 150, 150);
        s.x().keyDown(XK_Control_L);
        s.x().key(XK_t);
        s.x().keyUp(XK_Control_L);
        std::optional<Window> w = s.x().findWindow("Timeline", 10);
        return w ? *w : 0;
    };
    auto same = [&](Window w, const Rect& r) {
        Rect g = s.x().geometry(w);
        return g.x == r.x && g.y == r.y && g.w == r.w && g.h == r.h;
    };
    place(s.panel, panel);
    place(s.model, model);
    Window shown = showTimeline();
    ASSERT_NE(shown, 0u);
    place(shown, timeline);
    ASSERT_TRUE(s.roundTrip());
    EXPECT_EQ(s.exitByMenu().code, 0);

    ModelerSession::Options asLeft = shared();
    asLeft.placeWindows = false;
    ASSERT_TRUE(s.start(asLeft)) << s.failure();
    EXPECT_TRUE(waitUntil([&] { return same(s.panel, panel) && same(s.model, model); }, 5))
        << "panel at " << s.x().geometry(s.panel).x << "," << s.x().geometry(s.panel).y;
    shown = showTimeline();
    ASSERT_NE(shown, 0u);
    EXPECT_TRUE(waitUntil([&] { return same(shown, timeline); }, 5));
    EXPECT_EQ(s.exitByMenu().code, 0);

    // Off the screen: moved onto it. Damaged: the window opens as at first.
    writeFile(s.stateDir() + "/window-places",
              "talven-modeler windows 1\npanel 5000 -300 420 400\nmodel 10 10 abc 300\nwindow 1 2 3\n");
    ASSERT_TRUE(s.start(asLeft)) << s.failure();
    // By the screen's right edge (1280 by 1024), whole, as large as it was.
    EXPECT_TRUE(waitUntil(
        [&] {
            Rect g = s.x().geometry(s.panel);
            return g.w == 420 && g.h == 400 && g.x > 800 && g.x + g.w <= 1280 && g.y >= 0 && g.y + g.h <= 1024;
        },
        5));
    EXPECT_EQ(s.x().geometry(s.model).w, kViewWidth);
    EXPECT_EQ(s.x().geometry(s.model).h, kViewHeight);
    EXPECT_TRUE(s.waitStderr("window-places: a line that is no window's place is ignored"));
    EXPECT_EQ(s.exitByMenu().code, 0);
}

// A finished run's session whose keys cannot be read (a key past the frame
// limit): its state comes back, and an alert says the keys did not.
TEST_F(KeptBetweenRuns, KeysThatCannotBeRestoredAreSaidInAnAlert)
{
    ModelerSession::Options o = shared();
    std::filesystem::create_directories(o.stateHome + "/talven-modeler");
    const std::string pose = o.stateHome + "/pose.pos";
    writePresetPosition(pose, 3);
    SessionState state;
    state.pose.controls = defaultControlValues();
    const float camera[7] = {0.2f, 3.141593f, -20, 0, 0, 0, 0};
    std::copy(camera, camera + 7, state.pose.camera);
    state.pose.controls[BoxModelControl::TreeSeed] = 9;
    state.changedNs = nowNs();
    state.animation = "talven-modeler animation 1\nfps 24\nkey 50000 linear\n" + readFile(pose);
    writeFile(o.stateHome + "/talven-modeler/run-1-1.session", sessionText(state));

    ASSERT_TRUE(s.start(o)) << s.failure();
    ASSERT_TRUE(s.menu(Menu::File, FileItem::RecoverSession));
    ASSERT_TRUE(s.dismissAlert());
    EXPECT_TRUE(s.waitStderr("Error: the session's keys: line 3: the key's time 50000 makes more than 1000000 "
                             "frames at 24 per second\nThe last session's keys cannot be restored; the rest of it is.\n"));
    EXPECT_TRUE(waitSession(s, [](const std::vector<double>& c) { return c[BoxModelControl::TreeSeed] == 9; }));
    EXPECT_EQ(s.exitByMenu().code, 0);
}

TEST_F(KeptBetweenRuns, DamagedSessionAndRecentFilesAreSaidOnceAndSetAside)
{
    ModelerSession::Options o = shared();
    const std::string session = o.stateHome + "/talven-modeler/run-1-1.session";
    const std::string list = o.configHome + "/talven-modeler/recent-files";
    // The files are planted before any run, so their folders have to be made here.
    std::filesystem::create_directories(o.stateHome + "/talven-modeler");
    std::filesystem::create_directories(o.configHome + "/talven-modeler");
    // Both files start with a proper header and go wrong on the second line, so looking at the
    // header alone would not reveal the damage.
    writeFile(session, "talven-modeler session 1\nchanged yesterday\n");
    writeFile(list, "talven-modeler recent files 1\nposition relative.pos\n");

    ASSERT_TRUE(s.start(o)) << s.failure();
    // The list is reported at start-up, without a menu being opened; the session is reported after
    // Recover is asked for.
    ASSERT_TRUE(s.waitStderr(list + ": not a recent-files list"));
    // Both attempts end in an alert as there is nothing to recover, but the second must not repeat
    // the report on stderr.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(s.menu(Menu::File, FileItem::RecoverSession));
        ASSERT_TRUE(s.dismissAlert());
    }
    std::string err = s.stderrText();
    EXPECT_EQ(occurrences(err, session + ": not a session"), 1) << err;
    // Counts whatever is said about this path, not just the wording awaited above.
    EXPECT_EQ(occurrences(err, list + ": "), 1) << err;
    // The damaged files are renamed rather than deleted, so their content is kept and the original
    // names are free again.
    EXPECT_TRUE(fileExists(session + ".damaged") && !fileExists(session));
    EXPECT_TRUE(fileExists(list + ".damaged") && !fileExists(list));
    // The program works on: a save lists the file anew.
    ASSERT_TRUE(savePosition(s, s.work("saved.pos")));
    EXPECT_TRUE(waitUntil([&] { return fileExists(list); }, 10));
    EXPECT_EQ(s.exitByMenu().code, 0);
}

}  // namespace
}  // namespace e2e
