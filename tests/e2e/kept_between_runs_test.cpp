// What the program keeps between runs, through the real windows: the
// session it recovers (after kill -9 and after Exit, and never another
// running program's), the recent files, and damaged files said once and
// set aside. Every run keeps its files in folders of its own test.
#include <csignal>
#include <cstdio>

#include "e2e_support.h"
#include "model/presets.h"

namespace e2e {
namespace {

class KeptBetweenRuns : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (ModelerSession* run : {&s, &other}) {
            std::string err = run->stderrText();
            for (const char* report : {"Sanitizer", "runtime error:"})
                EXPECT_EQ(err.find(report), std::string::npos) << "the program reported:\n" << err;
            if (HasFailure() && !err.empty())
                std::fprintf(stderr, "program stderr:\n%s\n", err.c_str());
        }
    }

    // The folders both sessions share.
    ModelerSession::Options shared() const
    {
        ModelerSession::Options o;
        o.stateHome = dirs.file("state");
        o.configHome = dirs.file("config");
        return o;
    }

    bool savePosition(ModelerSession& run, const std::string& path)
    {
        return run.runFileCommand(FileItem::SavePosition, path) && waitUntil([&] { return fileExists(path); }, 10);
    }

    static bool holdsPreset(const std::vector<double>& c, int preset)
    {
        const Preset& p = builtInPresets()[static_cast<std::size_t>(preset)];
        for (int i = 0; i < kPresetControlCount; ++i)
            if (c.size() != BoxModelControl::NumControls || c[kPresetFirstControl + i] != p.values[i])
                return false;
        return true;
    }

    TempDir dirs;
    ModelerSession s, other;
};

TEST_F(KeptBetweenRuns, RecoverGivesTheShapedStateAfterKillAndAfterExit)
{
    ASSERT_TRUE(s.start(shared())) << s.failure();
    // Nothing finished yet: nothing to recover.
    ASSERT_TRUE(s.menu(Menu::File, FileItem::RecoverSession));
    ASSERT_TRUE(s.dismissAlert());

    ASSERT_TRUE(s.menu(Menu::Presets, 2));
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
    ASSERT_TRUE(waitUntil([&] {
        std::optional<SessionState> st = sessionOf(s);
        if (st)
            keys = st->animation;
        return st && st->style == DrawMode::Wireframe && holdsPreset(st->pose.controls, 2) && !keys.empty();
    }, 10));
    kill(s.program().id(), SIGKILL);
    ASSERT_TRUE(s.program().waitExit(10).exited);

    // Start-up shows the start-up state; Recover brings the shaped one back.
    ASSERT_TRUE(s.start(shared())) << s.failure();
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
    ASSERT_TRUE(other.menu(Menu::File, FileItem::RecoverSession));
    const std::string theirs = other.work("second.pos");
    ASSERT_TRUE(savePosition(other, theirs));
    EXPECT_EQ(readFile(theirs), readFile(mine));
    EXPECT_EQ(other.exitByMenu().code, 0);
}

TEST_F(KeptBetweenRuns, OpenRecentAfterASaveAndARestartWithAFileGone)
{
    ASSERT_TRUE(s.start(shared())) << s.failure();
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
    EXPECT_EQ(readFile(list), "talven-modeler recent files 1\nposition " + first + "\nposition " + second + "\n");
    std::remove(second.c_str());
    ASSERT_TRUE(s.start(shared())) << s.failure();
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

TEST_F(KeptBetweenRuns, DamagedSessionAndRecentFilesAreSaidOnceAndSetAside)
{
    ModelerSession::Options o = shared();
    const std::string session = o.stateHome + "/talven-modeler/run-1-1.session";
    const std::string list = o.configHome + "/talven-modeler/recent-files";
    std::filesystem::create_directories(o.stateHome + "/talven-modeler");
    std::filesystem::create_directories(o.configHome + "/talven-modeler");
    writeFile(session, "talven-modeler session 1\nchanged yesterday\n");
    writeFile(list, "talven-modeler recent files 1\nposition relative.pos\n");

    ASSERT_TRUE(s.start(o)) << s.failure();
    ASSERT_TRUE(s.waitStderr(list + ": not a recent-files list"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(s.menu(Menu::File, FileItem::RecoverSession));
        ASSERT_TRUE(s.dismissAlert());
    }
    std::string err = s.stderrText();
    EXPECT_EQ(occurrences(err, session + ": not a session"), 1) << err;
    EXPECT_EQ(occurrences(err, list + ": "), 1) << err;
    EXPECT_TRUE(fileExists(session + ".damaged") && !fileExists(session));
    EXPECT_TRUE(fileExists(list + ".damaged") && !fileExists(list));
    // The program works on: a save lists the file anew.
    ASSERT_TRUE(savePosition(s, s.work("saved.pos")));
    EXPECT_TRUE(waitUntil([&] { return fileExists(list); }, 10));
    EXPECT_EQ(s.exitByMenu().code, 0);
}

}  // namespace
}  // namespace e2e
