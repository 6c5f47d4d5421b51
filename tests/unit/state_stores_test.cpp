// What the program keeps between runs: the XDG folders, user presets, recent
// files and sessions, against real files in a scratch folder, damaged and
// unwritable ones included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/recent_files.h"
#include "app/session_store.h"
#include "app/state_files.h"
#include "app/user_presets.h"
#include "app/window_places.h"
#include "model/control_table.h"
#include "model/pose_edits.h"
#include "support/file_text.h"
#include "support/output_capture.h"
#include "view/orbit_camera.h"

namespace {

// A folder for one test, made on construction and removed with all its contents on destruction.
// Declare it before the stores that work in it, so that they are destroyed first.
class Scratch {
public:
    Scratch()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/talven-stores-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~Scratch()
    {
        // FTW_DEPTH visits the contents before their folder, since remove() fails on a folder that
        // isn't empty. FTW_PHYS keeps the walk from following symbolic links out of the scratch
        // folder.
        nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    // An empty name gives the folder itself with a slash at its end, which the window places and
    // the HOME test below use.
    std::string path(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
};

void put(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // the next line can read it. An old file is replaced; a missing folder is not created.
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path)
{
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link counts as existing even when its target
    // is gone.
    return lstat(path.c_str(), &st) == 0;
}

// Sets an environment variable, or unsets it for a null value, and puts the earlier state back at
// the end of the scope. Values nested in inner scopes are undone in reverse order, so the outer
// one is in force again.
class EnvironmentValue {
public:
    EnvironmentValue(const char* n, const char* value) : name(n)
    {
        const char* old = std::getenv(n);
        had = old != nullptr;
        // The old text is copied before setenv, which may invalidate the pointer from getenv.
        // `had` is kept apart from the text so that a variable set to nothing isn't restored as
        // unset.
        if (had)
            saved = old;
        value ? setenv(n, value, 1) : unsetenv(n);
    }
    ~EnvironmentValue() { had ? setenv(name, saved.c_str(), 1) : unsetenv(name); }

private:
    const char* name;
    bool had = false;
    std::string saved;
};

TEST(StateFilesTest, XdgFoldersFollowTheEnvironmentAndIgnoreRelativeValues)
{
    EnvironmentValue home("HOME", "/home/someone");
    {
        EnvironmentValue state("XDG_STATE_HOME", "/var/state"), config("XDG_CONFIG_HOME", "/etc/cfg");
        EXPECT_EQ(stateDirectory(), "/var/state/talven-modeler");
        EXPECT_EQ(configDirectory(), "/etc/cfg/talven-modeler");
    }
    // Unset, empty and relative values all fall back to the folders under HOME. The cast gives the
    // list one element type; a bare nullptr among string literals would not compile.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        EnvironmentValue state("XDG_STATE_HOME", ignored), config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(stateDirectory(), "/home/someone/.local/state/talven-modeler");
        EXPECT_EQ(configDirectory(), "/home/someone/.config/talven-modeler");
    }
}

TEST(StateFilesTest, AFolderThatCannotBeHadIsSaidOnceAndNumbersRoundTripExactly)
{
    Scratch s;
    // A plain file stands where a parent folder is needed. That fails for every user, whereas a
    // folder without write permission would not stop root.
    put(s.path("file"), "x");
    {
        OutputCapture err(stderr);
        EXPECT_FALSE(ensureDirectory(s.path("file/sub")));
        EXPECT_FALSE(ensureDirectory(s.path("file/sub")));
        std::string said = err.take();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(s.path("file/sub")), std::string::npos) << said;
    }
    EXPECT_TRUE(ensureDirectory(s.path("a/b/c")));
    struct stat st;
    ASSERT_EQ(stat(s.path("a/b/c").c_str(), &st), 0);
    // The folder is for its owner alone, with no access for the group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    for (double v : {0.1, -20.0, 3.1415927410125732, 1e-310, 123456789.123456789, -0.0}) {
        double back = 1;
        ASSERT_TRUE(parseNumber(formatNumber(v), &back)) << formatNumber(v);
        // The bytes are compared because -0.0 == 0.0 would hide a lost sign. 1e-310 is below the
        // normal range of a double and shows that such small values survive the text.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << formatNumber(v);
    }
    double v = 0;
    // Several of these would get past a bare strtod: it skips the blank in " 1", stops after the
    // digit in "1x" and "0x", and accepts "nan" and "inf".
    for (const char* bad : {"", "nan", "inf", "1e999", "1x", " 1", "0x"})
        EXPECT_FALSE(parseNumber(bad, &v)) << bad;
}

TEST(UserPresetsTest, NamesThatCannotBeSafeFileNamesAreRefused)
{
    // The length limit is tested from both sides, 64 characters passing and 65 not. "Conifer" is
    // well formed but belongs to a built-in preset, which a user's preset may not hide.
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"My Oak", true},         {"tree-2 (tall)", true},  {"ünïcödé", true},
        {std::string(64, 'a'), true},
        {"", false},              {std::string(65, 'a'), false},
        {"a/b", false},           {"..", false},             {".hidden", false},
        {"a\\b", false},          {"tab\there", false},      {"line\nbreak", false},
        {" lead", false},         {"trail ", false},         {"Conifer", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(validPresetName(c.name, &why), c.valid) << c.name;
        // The reason is filled in exactly when the name is refused. `why` is new for each case, so
        // an old reason can't stand in for a missing one.
        EXPECT_EQ(why.empty(), c.valid) << c.name << ": " << why;
    }
}

TEST(UserPresetsTest, SavedListedLoadedAndDeletedAndADamagedOneIsSetAside)
{
    Scratch s;
    UserPresets user(s.path("cfg/presets"));
    EXPECT_TRUE(user.list().empty()) << "no folder yet";
    OrbitCamera camera;
    std::vector<double> controls = defaultControls();
    controls[BoxModelControl::XPosition] = 3;
    controls[BoxModelControl::BranchAngle1] = 33;
    controls[BoxModelControl::TreeSeed] = 12;
    std::string cause;
    ASSERT_TRUE(user.save("Tall one", camera, controls, &cause)) << cause;
    ASSERT_TRUE(user.save("Another", camera, defaultControls(), &cause)) << cause;
    // Joined to the presets folder unchecked, this name would put the file one level up, in cfg.
    // The next line looks for it there.
    EXPECT_FALSE(user.save("../escape", camera, controls, &cause));
    EXPECT_FALSE(exists(s.path("cfg/escape.pos")));
    // The list is sorted by name: "Tall one" was saved first but comes second.
    EXPECT_EQ(user.list(), (std::vector<std::string>{"Another", "Tall one"}));
    EXPECT_EQ(presetNames(user).size(), builtInPresets().size() + 2);
    EXPECT_EQ(presetNames(user).back(), "Tall one");

    // A user preset is a position file: the camera line, then every control.
    EXPECT_EQ(slurp(user.pathOf("Tall one")).rfind("0.200000 3.141593 -20.000000", 0), 0u);
    double values[kPresetControlCount];
    ASSERT_EQ(findPresetValues(user, "Tall one", values, &cause), PresetLookup::Found) << cause;
    // The file holds every control, but `values` holds only the presets' own range, so a control's
    // index is shifted down by kPresetFirstControl.
    EXPECT_EQ(values[BoxModelControl::BranchAngle1 - kPresetFirstControl], 33);
    EXPECT_EQ(values[BoxModelControl::TreeSeed - kPresetFirstControl], 12);
    ASSERT_EQ(findPresetValues(user, "Conifer", values, &cause), PresetLookup::Found);
    EXPECT_EQ(findPresetValues(user, "Nope", values, &cause), PresetLookup::Unknown);
    EXPECT_EQ(cause, "no preset is named 'Nope' (--list-presets lists them)");

    // Damaged: cut short, garbage, an index twice. Each is said once and set aside.
    std::string whole = slurp(user.pathOf("Another"));
    // Each text spoils a good file in one way or is no position file at all. The last swaps the
    // first camera number for 1e39, which parses as a double but is over the float maximum of
    // about 3.4e38.
    const std::string damaged[] = {whole.substr(0, whole.size() / 2), "hello\n", whole + "3 1.0\n",
                                   "0 0 0 0 0 0 0\n" + std::string("40 1\n"),
                                   "1e39" + whole.substr(whole.find(' '))};  // a double, but beyond a float
    for (const std::string& text : damaged) {
        // The file is written anew in each round because the lookup before has renamed it. The
        // .damaged copy is replaced each time and holds the latest text.
        put(user.pathOf("Another"), text);
        OutputCapture err(stderr);
        EXPECT_EQ(findPresetValues(user, "Another", values, &cause), PresetLookup::Damaged) << text;
        std::string said = err.take();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("set aside as " + user.pathOf("Another") + ".damaged"), std::string::npos) << said;
        EXPECT_EQ(slurp(user.pathOf("Another") + ".damaged"), text);
        EXPECT_EQ(user.list(), std::vector<std::string>{"Tall one"});
    }

    EXPECT_TRUE(user.remove("Tall one", &cause)) << cause;
    EXPECT_FALSE(user.remove("Tall one", &cause));
    EXPECT_TRUE(user.list().empty());
}

TEST(RecentFilesTest, ARobotOpenedIsKeptAsAModel)
{
    Scratch s;
    put(s.path("arm.urdf"), "x");
    // The temporary list is gone by the end of this statement, so the entry read below can only
    // have come from the file that add() wrote.
    RecentFiles(s.path("cfg")).add(RecentKind::Model, s.path("arm.urdf"));
    RecentFiles again(s.path("cfg"));
    ASSERT_EQ(again.entries().size(), 1u);
    EXPECT_EQ(again.entries()[0].kind, RecentKind::Model);
    EXPECT_EQ(again.entries()[0].path, s.path("arm.urdf"));
}

TEST(RecentFilesTest, NewestFirstWithoutCopiesAtMostTenAndKeptAcrossRuns)
{
    Scratch s;
    std::string dir = s.path("cfg");
    for (int i = 0; i < 12; ++i)
        put(s.path("f" + std::to_string(i) + ".pos"), "x");
    {
        RecentFiles recent(dir);
        EXPECT_TRUE(recent.entries().empty());
        for (int i = 0; i < 12; ++i)
            recent.add(RecentKind::Position, s.path("f" + std::to_string(i) + ".pos"));
        recent.add(RecentKind::Animation, s.path("f5.pos"));  // again, by another name of the same file
        recent.add(RecentKind::Position, s.path("./f7.pos"));
    }
    RecentFiles again(dir);
    std::vector<std::string> paths;
    for (const RecentFile& e : again.entries())
        paths.push_back(e.path);
    // Twelve files added in turn leave f11 down to f2 when ten are kept. Adding f5 and then f7
    // again moves them to the front without a second entry, and "./f7.pos" is stored in its plain
    // form.
    std::vector<std::string> expected{s.path("f7.pos"), s.path("f5.pos")};
    for (int i : {11, 10, 9, 8, 6, 4, 3, 2})
        expected.push_back(s.path("f" + std::to_string(i) + ".pos"));
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(again.entries()[1].kind, RecentKind::Animation);

    ::remove(s.path("f11.pos").c_str());
    ::remove(s.path("f2.pos").c_str());
    // The missing entries come back in list order, f11 before f2. The shorter list is also saved,
    // as a fresh RecentFiles finds eight entries.
    std::vector<RecentFile> gone = again.dropMissing();
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0].path, s.path("f11.pos"));
    EXPECT_EQ(RecentFiles(dir).entries().size(), 8u);
    again.clear();
    EXPECT_TRUE(RecentFiles(dir).entries().empty());

    // This HOME ends in a slash, and the label must still shorten the folder to "~".
    EnvironmentValue home("HOME", s.path("").c_str());
    EXPECT_EQ(recentLabel(RecentFile{RecentKind::Position, s.path("f1.pos")}), "f1.pos  (~)");
    EXPECT_EQ(recentLabel(RecentFile{RecentKind::Position, "/srv/poses/a b.pos"}), "a b.pos  (/srv/poses)");
    // The list's file has one entry to a line, so a path with a line break can't be kept and
    // becomes empty.
    EXPECT_EQ(recentPath("with\nbreak"), "");
}

TEST(RecentFilesTest, ADamagedListIsSetAsideAndAnUnwritableFolderOnlyCostsTheFile)
{
    Scratch s;
    std::string dir = s.path("cfg");
    ASSERT_TRUE(ensureDirectory(dir));
    // In turn: an empty file, a relative path, an unknown kind, a last line without its line
    // break, and a foreign header. The fourth is refused although it looks whole, since a path cut
    // short looks the same.
    const std::string bad[] = {"", "talven-modeler recent files 1\nposition relative.pos\n",
                               "talven-modeler recent files 1\nsomething /a\n", "talven-modeler recent files 1\nposition /a",
                               "not the header\n"};
    for (const std::string& text : bad) {
        put(dir + "/recent-files", text);
        OutputCapture err(stderr);
        RecentFiles recent(dir);
        EXPECT_TRUE(recent.entries().empty()) << text;
        std::string said = err.take();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE(exists(dir + "/recent-files"));
        EXPECT_EQ(slurp(dir + "/recent-files.damaged"), text);
    }

    put(s.path("file"), "x");
    OutputCapture err(stderr);
    // The folder's parent is a plain file, so nothing can be saved. Both entries still count, and
    // the two adds together give one message, not one each.
    RecentFiles nowhere(s.path("file/cfg"));
    nowhere.add(RecentKind::Position, s.path("file"));
    nowhere.add(RecentKind::Position, s.path("cfg"));
    EXPECT_EQ(nowhere.entries().size(), 2u) << "the list works on in memory";
    std::string said = err.take();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// A session whose numbers are hard to write exactly, such as 1/3 and 1e-20. The damage test
// searches its text for "camera -7 ", "control 33 42" and "animation 20", so changing the
// elevation, the seed or the 20 bytes of animation means changing that test too.
SessionState shapedState()
{
    OrbitCamera camera;
    camera.setDolly(-13.37f);
    camera.setLookAt(0.1f, 1.0f / 3, -2);
    camera.restoreParameters(-7.0f, 1e-20f, -13.37f, 0.5f, camera.getLookAt());  // an elevation setters would fold
    std::vector<double> controls = defaultControls();
    controls[BoxModelControl::LeftArmAngle] = 1.0 / 3;
    controls[BoxModelControl::TreeSeed] = 42;
    SessionState state = SessionState::of(camera, controls, DrawMode::Wireframe, Quality::Poor);
    state.animation = "keys\nwith end\nlines\n";
    return state;
}

void expectSame(const SessionState& a, const SessionState& b)
{
    // The camera is compared by its bytes, so a float that is off by its last bit, or a zero with
    // the wrong sign, counts as a difference.
    EXPECT_EQ(std::memcmp(a.pose.camera, b.pose.camera, sizeof a.pose.camera), 0);
    EXPECT_EQ(a.pose.controls, b.pose.controls);
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.quality, b.quality);
    EXPECT_EQ(a.changedNs, b.changedNs);
    EXPECT_EQ(a.animation, b.animation);
}

// The windows' places read back as written; each damaged line alone is
// ignored; a place off the screen or larger than it comes back inside it.
TEST(WindowPlacesTest, PlacesReadBackDamagedLinesAreIgnoredAndPlacesComeInsideTheScreen)
{
    Scratch dir;
    WindowPlaces places;
    // The model window gets no place, to show that an absent one reads back as absent and not as a
    // row of zeros.
    places.panel = WindowPlace{-20, 30, 395, 346};
    places.timeline = WindowPlace{0, 500, 600, 110};
    std::string cause;
    ASSERT_TRUE(writeWindowPlaces(dir.path(""), places, &cause)) << cause;
    WindowPlaces read = readWindowPlaces(dir.path(""));
    EXPECT_EQ(read.panel, places.panel);
    EXPECT_FALSE(read.model);
    EXPECT_EQ(read.timeline, places.timeline);

    // The panel's line is good and must survive its neighbours. The others have a number too few,
    // a size too small, a number too many, a number that isn't a plain integer, and an unknown
    // window.
    put(dir.path("window-places"), "talven-modeler windows 1\npanel 1 2 300 200\nmodel 1 2 3\ntimeline 1 2 10 10\n"
                                    "model 1 2 300 200 9\nmodel 1e3 2 300 200\nview 1 2 300 200\n");
    {
        OutputCapture err(stderr);
        read = readWindowPlaces(dir.path(""));
        EXPECT_NE(err.take().find("a line that is no window's place is ignored"), std::string::npos);
    }
    EXPECT_EQ(read.panel, (WindowPlace{1, 2, 300, 200}));
    EXPECT_FALSE(read.model);
    EXPECT_FALSE(read.timeline) << "no window is 10 pixels large";
    for (const char* foreign : {"", "talven-modeler windows 2\npanel 1 2 300 200\n", "\x89PNG\r\n"}) {
        put(dir.path("window-places"), foreign);
        OutputCapture err(stderr);
        EXPECT_FALSE(readWindowPlaces(dir.path("")).panel) << foreign;
    }

    const WindowPlace screen{0, 0, 1280, 1024};
    // A window is first cut to the screen's size and then moved inside. At x = 5000 a width of 400
    // gives 1280 - 400 = 880; at y = 900 a height of 300 gives 1024 - 300 = 724.
    struct Case {
        WindowPlace kept, placed;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},
        {{5000, -300, 400, 300}, {880, 0, 400, 300}},
        {{-50, 900, 400, 300}, {0, 724, 400, 300}},
        {{10, 10, 3000, 2000}, {0, 0, 1280, 1024}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(insideArea(c.kept, screen), c.placed) << c.kept.x << "," << c.kept.y;
}

TEST(SessionStoreTest, TheTextReadsBackBitForBitAndAnyDamageIsRefused)
{
    SessionState state = shapedState(), back;
    std::string text = sessionText(state), why;
    ASSERT_TRUE(parseSessionText(text, &back, &why)) << why << "\n" << text;
    expectSame(state, back);
    OrbitCamera camera;
    back.restoreCamera(camera);
    EXPECT_EQ(camera.getElevation(), -7.0f);
    EXPECT_EQ(camera.getAzimuth(), 1e-20f);
    EXPECT_EQ(camera.getLookAt().y, 1.0f / 3);

    // Makes a copy of the good text with one spot changed. `from` must occur in it: otherwise find
    // gives npos and replace throws, so a case can't quietly test undamaged text.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // The counts matter as much as the words: "animation 2000" promises more bytes than follow,
    // and 19 leaves one over. Turning control 5 into a second 6 breaks the numbering.
    const std::string damaged[] = {
        "",
        text.substr(0, text.size() - 1),
        text.substr(0, text.find("control 20")),
        text + "more\n",
        replaced("talven-modeler session 1", "talven-modeler session 2"),
        replaced("style wireframe", "style pretty"),
        replaced("quality poor", "quality"),
        replaced("changed ", "changed -"),
        replaced("camera ", "camera nan "),
        replaced("camera -7 ", "camera -1e39 "),  // a double, but beyond a float
        replaced("control 5 ", "control 6 "),
        replaced("control 33 42", "control 33 42 43"),
        replaced("animation 20", "animation 2000"),
        replaced("animation 20", "animation 19"),
    };
    for (const std::string& t : damaged) {
        // The output starts as a full session, so a parser that filled in some fields before it
        // met the damage would be caught by the comparison below.
        SessionState untouched = state;
        EXPECT_FALSE(parseSessionText(t, &untouched, &why)) << t;
        EXPECT_FALSE(why.empty());
        expectSame(untouched, state);
    }
}

// A run in a child process: its store, one save when `changed`, then it ends
// (as a crash would: no cleanup) or waits to be killed.
pid_t childRun(const std::string& dir, const SessionState* state, bool stayAlive, int ready[2])
{
    pid_t pid = fork();
    if (pid == 0) {
        SessionStore store(dir);
        if (state)
            store.save(*state);
        char c = 'r';
        // The byte is sent after the save, so once the parent has read it the session is on disk
        // and the store is open.
        if (write(ready[1], &c, 1) != 1)
            _exit(3);
        if (stayAlive)
            pause();
        // _exit runs no destructors and doesn't flush stdio buffers copied from the parent, so the
        // store is left as a crash leaves it and the child never goes on into the remaining tests.
        _exit(0);
    }
    char c;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    return pid;
}

TEST(SessionStoreTest, TheNewestFinishedRunIsFoundLiveRunsAndUnchangedRunsAreNot)
{
    Scratch s;
    std::string dir = s.path("state");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    SessionState older = shapedState(), newer = shapedState(), live = shapedState();
    // The shifts fix the order older, newer, live even if the three were stamped at the same
    // moment.
    older.changedNs -= 1000;
    newer.pose.controls[BoxModelControl::TreeSeed] = 43;
    live.changedNs += 1000000;

    SessionStore mine(dir);
    ASSERT_TRUE(mine.usable());
    SessionState found;
    EXPECT_FALSE(mine.findRecoverable(&found));

    int status = 0;
    // The newer session is saved before the older one, so a search that went by the files' times
    // would choose wrongly. Waiting for each child makes sure it has ended before the next begins.
    waitpid(childRun(dir, &newer, false, ready), &status, 0);
    waitpid(childRun(dir, &older, false, ready), &status, 0);
    waitpid(childRun(dir, nullptr, false, ready), &status, 0);  // never changed anything
    pid_t alive = childRun(dir, &live, true, ready);           // newest, but still running
    ASSERT_TRUE(mine.save(shapedState()));                     // this run's own is never a candidate

    std::string path;
    ASSERT_TRUE(mine.findRecoverable(&found, &path));
    expectSame(found, newer);

    // Killed, the live run becomes the one to recover; its file was never overwritten.
    kill(alive, SIGKILL);
    // The child counts as running until it is really gone, so the search has to come after this
    // wait and not straight after the kill.
    waitpid(alive, &status, 0);
    ASSERT_TRUE(mine.findRecoverable(&found, &path));
    expectSame(found, live);

    // A damaged session is said once and set aside; the next newest is found.
    put(path, "talven-modeler session 1\nchanged 5\n");
    {
        OutputCapture err(stderr);
        ASSERT_TRUE(mine.findRecoverable(&found));
        expectSame(found, newer);
        std::string said = err.take();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_TRUE(exists(path + ".damaged"));
    }
    close(ready[0]);
    close(ready[1]);
}

TEST(SessionStoreTest, ANewStoreKeepsTheNewestFinishedSessionsOnly)
{
    Scratch s;
    std::string dir = s.path("state");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    int status = 0;
    SessionState newest;
    for (std::size_t i = 0; i < kKeptSessions + 3; ++i) {
        SessionState state = shapedState();
        // The stamps rise with i, so the last state saved is the newest and the first three are
        // the ones to be dropped.
        state.changedNs = 1000 + static_cast<std::int64_t>(i);
        state.pose.controls[0] = static_cast<double>(i);
        waitpid(childRun(dir, &state, false, ready), &status, 0);
        newest = state;
    }
    waitpid(childRun(dir, nullptr, false, ready), &status, 0);  // a lock file only
    pid_t alive = childRun(dir, nullptr, true, ready);
    put(s.path("state/run-1-1.session"), "damaged");  // left for the finder to report

    // Opening a store does the tidying, so everything it should find has to be in the folder
    // before this line.
    SessionStore store(dir);
    std::size_t sessions = 0, locks = 0;
    for (const auto& name : {std::string(".session"), std::string(".lock")}) {
        // The command is of the form ls <dir> | grep -c '\.session$'. grep -c prints a number even
        // when nothing matches, so the scan below gets a 0 and not an empty output.
        std::string command = "ls " + dir + " | grep -c '\\" + name + "$'";
        FILE* ls = popen(command.c_str(), "r");
        unsigned n = 0;
        ASSERT_EQ(std::fscanf(ls, "%u", &n), 1);
        pclose(ls);
        (name == ".session" ? sessions : locks) = n;
    }
    EXPECT_EQ(sessions, kKeptSessions + 1) << "the newest finished ones and the damaged one";
    // The damaged session was written by hand and has no lock, and the lock of the finished run
    // that saved nothing has been removed. That leaves the kept ones plus two.
    EXPECT_EQ(locks, kKeptSessions + 2) << "theirs, the live run's and this store's";
    SessionState found;
    {
        OutputCapture err(stderr);
        ASSERT_TRUE(store.findRecoverable(&found));
        EXPECT_NE(err.take().find("run-1-1.session: not a session"), std::string::npos);
    }
    expectSame(found, newest);
    // The child waits in pause() and would outlive the test if it weren't killed and reaped here.
    kill(alive, SIGKILL);
    waitpid(alive, &status, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST(SessionStoreTest, TheWriterSavesOffTheCallersThreadTheLastSnapshotWinning)
{
    Scratch s;
    SessionStore store(s.path("state"));
    SessionState last = shapedState();
    {
        SessionWriter writer(store);
        for (int i = 0; i < 200; ++i) {
            SessionState snapshot = shapedState();
            snapshot.pose.controls[0] = i;
            writer.submit(snapshot);
        }
        last.pose.controls[0] = 1234;
        writer.submit(last);
        writer.flush();
        EXPECT_GE(writer.written(), 1u);
        // There were 201 submissions, 200 in the loop and the last one. The writer may skip a
        // snapshot that a later one has replaced, so any count from 1 to 201 is right, as long as
        // the last is what the file holds.
        EXPECT_LE(writer.written(), 201u);
        SessionState read;
        std::string why;
        ASSERT_TRUE(parseSessionText(slurp(store.sessionPath()), &read, &why)) << why;
        expectSame(read, last);
        // What completes a snapshot runs on the writer's thread, before the save.
        std::thread::id caller = std::this_thread::get_id(), finisher;
        writer.submit(last, [&](SessionState& st) {
            finisher = std::this_thread::get_id();
            st.animation = "keys\n";
        });
        // `finisher` is set on the writer's thread through a reference, so it may be read only
        // after flush() has returned.
        writer.flush();
        ASSERT_TRUE(parseSessionText(slurp(store.sessionPath()), &read, &why)) << why;
        EXPECT_EQ(read.animation, "keys\n");
        EXPECT_NE(finisher, caller);
        last.pose.controls[0] = 99;
        writer.submit(last);  // pending at the end: written before the thread ends
    }
    // The writer was destroyed with the block above, so its thread has ended and the file is final
    // without another flush.
    SessionState read;
    std::string why;
    ASSERT_TRUE(parseSessionText(slurp(store.sessionPath()), &read, &why)) << why;
    expectSame(read, last);

    put(s.path("file"), "x");
    // The capture begins before the store is built, so that a message from the constructor is
    // counted too. Building, saving and searching together may say only one line.
    OutputCapture err(stderr);
    SessionStore nowhere(s.path("file/state"));
    EXPECT_FALSE(nowhere.usable());
    EXPECT_FALSE(nowhere.save(last));
    SessionState found;
    EXPECT_FALSE(nowhere.findRecoverable(&found));
    std::string said = err.take();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
