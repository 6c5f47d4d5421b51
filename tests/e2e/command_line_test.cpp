// The command line: outputs written with DISPLAY unset compared with what the
// menus write for the same state, sizes, settings, frames between key poses,
// and every usage error and failure with its exit code and its one line.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <regex>
#include <set>

#include "app/output_formats.h"
#include "cli_run.h"
#include "e2e_support.h"
#include "model/presets.h"
#include "support/gltf_validator.h"

namespace e2e {
namespace {

// Byte for byte; for images that differ, how many pixels do.
void expectSameFile(const std::string& menu, const std::string& cli)
{
    // A failed ASSERT leaves this helper but not the test that called it, so a loop over several
    // files goes on to the next one.
    ASSERT_TRUE(fileExists(menu)) << menu;
    ASSERT_TRUE(fileExists(cli)) << cli;
    std::string a = readFile(menu), b = readFile(cli);
    if (a == b)
        return;
    // Finds the first differing byte. When one file is the beginning of the other, this is the
    // shorter length: "abc" against "abcd" gives 3.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    std::string note;
    if (cli.size() > 4 && cli.substr(cli.size() - 4) == ".png") {
        Decoded x = decodePng(a), y = decodePng(b);
        int differ = 0;
        // Counts pixels, not bytes, and stops at the end of the shorter picture. One that could
        // not be decoded has an empty rgb, so the note then says 0 pixels although the files
        // differ.
        for (size_t i = 0; i + 2 < x.rgb.size() && i + 2 < y.rgb.size(); i += 3)
            differ += std::memcmp(&x.rgb[i], &y.rgb[i], 3) != 0;
        note = ", " + std::to_string(differ) + " pixels differ";
    }
    ADD_FAILURE() << menu << " (" << a.size() << " bytes) and " << cli << " (" << b.size()
                  << " bytes) differ from byte " << at << note;
}

// Outputs for one state: name + extension per kind.
const std::vector<std::string> kKinds{".ray", ".png", ".jpg", ".pos", ".glb", ".obj"};

// Gives each kind its own -o, so that one run writes them together: "cli" becomes -o cli.ray, -o
// cli.png and so on. The material file needs no entry, as it comes with the .obj.
std::vector<std::string> outputArgs(const std::string& stem)
{
    std::vector<std::string> args;
    for (const std::string& kind : kKinds) {
        args.push_back("-o");
        args.push_back(stem + kind);
    }
    return args;
}

// Lets a command line be put together as outputs + options + position files. The left side is a
// copy, so the caller's list stays as it was.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A tree grown from seed 7, seen from a moved camera, with a few shape
// controls changed: values a position file holds exactly.
Position seededTree()
{
    Position p;
    // The numbers here and below are whole or have a fraction of quarters or halves, so neither
    // float nor decimal text rounds them. That is what allows text() to be compared byte for byte
    // with a file the program saved.
    p.camera = {0.5f, 2.25f, -15.0f, 0.0f, 0.25f, 0.5f, -0.5f};
    p.controls[BoxModelControl::TreeSeed] = 7;
    p.controls[BoxModelControl::TreeLevelsBase] = 3;
    p.controls[BoxModelControl::BranchAngle1] = 35;
    p.controls[BoxModelControl::Scale] = 1.25;
    return p;
}

// Each test brings the windows and the command line to the same state, saves from both and
// compares the files by stem. The stems share a folder, so they must differ, or the second save
// would overwrite the first and the comparison would prove nothing.
class MenusAndCommandLineTest : public E2eTest {
protected:
    // Save Raytracer File, Save Image (PNG, then JPEG at the dialog's 95) and
    // Save Position File into stem + extension.
    void saveThroughMenus(const std::string& stem)
    {
        // Each file is awaited before the next command is given, so a save that fails is reported
        // under its own name. The ASSERTs end just this helper, which is why the callers wrap it
        // in ASSERT_NO_FATAL_FAILURE.
        auto waitFile = [](const std::string& path) { return waitUntil([&] { return fileExists(path); }, 20); };
        ASSERT_TRUE(s.runFileCommand(FileItem::SaveRaytracer, stem + ".ray"));
        ASSERT_TRUE(waitFile(stem + ".ray"));
        ASSERT_TRUE(s.runFileCommand(FileItem::SaveImage, stem + ".png", Filter::Png));
        ASSERT_TRUE(waitFile(stem + ".png"));
        ASSERT_TRUE(s.runFileCommand(FileItem::SaveImage, stem + ".jpg", Filter::Jpeg));
        // The JPEG is not written until this second window is confirmed. outputArgs gives no
        // --jpeg-quality, so the pictures can match only if the command line's default is the
        // quality shown here.
        auto quality = s.x().findWindow("Enter JPEG quality setting", 10);
        ASSERT_TRUE(quality) << "no quality window";
        s.x().click(*quality, 100, 70);  // Ok, with the 95 it shows
        ASSERT_TRUE(waitFile(stem + ".jpg"));
        ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, stem + ".pos"));
        ASSERT_TRUE(waitFile(stem + ".pos"));
        ASSERT_TRUE(s.runFileCommand(FileItem::ExportModel, stem + ".glb", Filter::Glb));
        ASSERT_TRUE(waitFile(stem + ".glb"));
        ASSERT_TRUE(s.runFileCommand(FileItem::ExportModel, stem + ".obj", Filter::Obj));
        ASSERT_TRUE(waitFile(stem + ".obj"));
    }

    void expectSameOutputs(const std::string& menuStem, const std::string& cliStem)
    {
        for (const std::string& kind : kKinds)
            if (kind != ".obj")
                expectSameFile(menuStem + kind, cliStem + kind);
        // The OBJ names its own .mtl; else the same bytes.
        auto base = [](const std::string& stem) { return stem.substr(stem.rfind('/') + 1); };
        // Both models are read whole, and the one line that depends on the stem is rewritten in
        // the menus' copy. With the stems "menu" and "cli", "mtllib menu.mtl" becomes "mtllib
        // cli.mtl", after which the texts must be equal.
        std::string menuObj = readFile(menuStem + ".obj"), cliObj = readFile(cliStem + ".obj");
        std::string menuLibrary = "\nmtllib " + base(menuStem) + ".mtl\n";
        std::size_t at = menuObj.find(menuLibrary);
        // The line breaks around the name make it match a whole line. Without this check a missing
        // line would pass npos to replace, which throws.
        ASSERT_NE(at, std::string::npos);
        menuObj.replace(at, menuLibrary.size(), "\nmtllib " + base(cliStem) + ".mtl\n");
        // Compared inside EXPECT_TRUE so that a failure prints the two names and not two entire
        // models.
        EXPECT_TRUE(menuObj == cliObj) << menuStem << ".obj and " << cliStem << ".obj differ";
        expectSameFile(menuStem + ".mtl", cliStem + ".mtl");
    }
};

TEST_F(MenusAndCommandLineTest, TheFigureAtStartUp)
{
    ASSERT_NO_FATAL_FAILURE(saveThroughMenus(s.work("menu")));
    expectCleanExit();

    CliRun r = runCli(outputArgs("cli"), s.workPath());
    ASSERT_EQ(r.code, 0) << describe(r);
    EXPECT_EQ(r.out, "");
    // Of the kinds written here it is the .ray that brings this line; tests further down that
    // write other kinds expect stderr to be empty.
    EXPECT_EQ(r.err, "Warning: Ray file may render differently.\n");
    expectSameOutputs(s.work("menu"), s.work("cli"));
}

TEST_F(MenusAndCommandLineTest, ASeededTreeOpenedFromAPositionFileFlatShadedAtLowQuality)
{
    const std::string pose = s.work("tree.pos");
    writeFile(pose, seededTree().text());
    Image before = s.settledView();
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, pose));
    ASSERT_TRUE(s.waitViewChange(before));
    // Another style drawn first changes nothing in the flat picture.
    Image opened = s.settledView();
    ASSERT_TRUE(s.menu(Menu::View, ViewItem::Wireframe));
    ASSERT_TRUE(s.waitViewChange(opened));
    ASSERT_TRUE(s.menu(Menu::View, ViewItem::FlatShaded));
    ASSERT_TRUE(s.menu(Menu::View, ViewItem::Low));
    ASSERT_NO_FATAL_FAILURE(saveThroughMenus(s.work("menu")));
    expectCleanExit();
    EXPECT_EQ(readFile(s.work("menu.pos")), seededTree().text());

    CliRun r = runCli(outputArgs("cli") + std::vector<std::string>{"--style", "flat", "--quality", "low", "tree.pos"},
                   s.workPath());
    ASSERT_EQ(r.code, 0) << describe(r);
    EXPECT_EQ(r.out, "");
    expectSameOutputs(s.work("menu"), s.work("cli"));
    EXPECT_VALID_GLTF(s.work("cli.glb"));
}

TEST_F(MenusAndCommandLineTest, AViewOfAnotherSizeIsWhatSizeWrites)
{
    s.x().resizeWindow(s.model, 400, 250);
    Image view = s.settledView();
    // Checked before saving: had the window not taken this size, the comparison with --size
    // 400x250 would fail for a reason that has nothing to do with the outputs.
    ASSERT_EQ(view.w(), 400);
    ASSERT_EQ(view.h(), 250);
    ASSERT_NO_FATAL_FAILURE(saveThroughMenus(s.work("menu")));
    expectCleanExit();
    // 400 / 250 = 1.6, so the scene takes its ratio from the resized view and not from the size at
    // start-up.
    EXPECT_NE(readFile(s.work("menu.ray")).find("\taspectratio = 1.6\n"), std::string::npos);

    CliRun r = runCli(outputArgs("cli") + std::vector<std::string>{"--size", "400x250"}, s.workPath());
    ASSERT_EQ(r.code, 0) << describe(r);
    expectSameOutputs(s.work("menu"), s.work("cli"));
}

TEST_F(MenusAndCommandLineTest, TheWindowsStartWithThePositionFileOpened)
{
    // The fixture has the windows open already, without a file. That run is ended first, so that
    // start can open them again with one.
    expectCleanExit();
    const std::string pose = s.work("tree.pos");
    writeFile(pose, seededTree().text());
    ModelerSession::Options options;
    options.arguments = {pose};
    ASSERT_TRUE(s.start(options)) << s.failure();
    // The sliders hold the file's values, and the view shows its tree.
    ASSERT_NO_FATAL_FAILURE(saveThroughMenus(s.work("menu")));
    EXPECT_EQ(readFile(s.work("menu.pos")), readFile(pose));
    expectCleanExit();
    // This line comes from saving the .ray, so nothing else on stderr means that reading the
    // position file at start-up had nothing to report.
    EXPECT_EQ(s.stderrText(), "Warning: Ray file may render differently.\n");

    CliRun r = runCli(outputArgs("cli") + std::vector<std::string>{pose}, s.workPath());
    ASSERT_EQ(r.code, 0) << describe(r);
    expectSameOutputs(s.work("menu"), s.work("cli"));

    // A file that cannot be read is what File > Open makes of it: a line on
    // stderr, and the windows at their start-up state.
    options.arguments = {s.work("missing.pos")};
    ASSERT_TRUE(s.start(options)) << s.failure();
    // The windows go on after this line. When outputs are asked for, a missing position file ends
    // the run with code 1 instead, as the table of failures further down expects.
    EXPECT_TRUE(s.waitStderr("Error: couldn't read position file " + s.work("missing.pos") + "\n"));
    expectCleanExit();
}

// Runs the program without windows. The test framework builds a new fixture for each test, so each
// has its own folder. The program is started inside that folder: command lines can use bare names,
// while the test itself reaches the same files through work().
class BatchTest : public ::testing::Test {
protected:
    std::string work(const std::string& name) const { return dir.file(name); }
    CliRun run(const std::vector<std::string>& args, const RunOptions& options = {})
    {
        return runCli(args, dir.path(), options);
    }
    void writePose(const std::string& name, const Position& p) { writeFile(work(name), p.text()); }

    TempDir dir;
};

TEST_F(BatchTest, HelpAndVersionGoToStandardOutput)
{
    CliRun help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    // rfind from position 0 can match nowhere but at the start, so this asks whether the text
    // begins with the usage line and leaves the rest of the help free to change.
    EXPECT_EQ(help.out.rfind("Usage: talven-modeler [POSITION-FILE]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(run({"-h"}).out, help.out);

    CliRun version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("talven-modeler ", 0), 0u);
    // One line break in the whole output, so the version is a single, finished line.
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
    EXPECT_EQ(version.err, "");
}

TEST_F(BatchTest, ADisplayThatIsNotThereChangesNothing)
{
    // The same names in two folders: some files name their companions.
    RunOptions nowhere;
    // A display number on which no server is expected. A run that tried to connect would fail or
    // print something the run without DISPLAY does not.
    nowhere.display = ":7531";
    ASSERT_EQ(mkdir(work("unset").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(work("set").c_str(), 0755), 0);
    CliRun unset = runCli(outputArgs("out"), work("unset"));
    CliRun set = runCli(outputArgs("out"), work("set"), nowhere);
    ASSERT_EQ(unset.code, 0) << describe(unset);
    ASSERT_EQ(set.code, 0) << describe(set);
    EXPECT_EQ(set.err, unset.err);
    // Once the two lists are equal, going through the names of one folder covers both.
    EXPECT_EQ(filesIn(work("set")), filesIn(work("unset")));
    for (const std::string& name : filesIn(work("unset")))
        expectSameFile(work("unset/" + name), work("set/" + name));
}

TEST_F(BatchTest, SizeSetsTheImageAndTheSceneAspectRatio)
{
    CliRun plain = run({"-o", "plain.ray"});
    CliRun sized = run({"--size", "200x100", "-o", "sized.ray", "-o", "sized.png"});
    ASSERT_EQ(plain.code, 0) << describe(plain);
    ASSERT_EQ(sized.code, 0) << describe(sized);
    Decoded png = decodePng(readFile(work("sized.png")));
    EXPECT_EQ(png.width, 200);
    EXPECT_EQ(png.height, 100);

    // Only the aspect line differs: the figure's primitives do not depend on
    // the size. Without --size it is the view's, 340 / 296.
    std::vector<std::string> a = lines(readFile(work("plain.ray"))), b = lines(readFile(work("sized.ray")));
    // Equal line counts are what makes comparing by index meaningful, and they keep b[i] within
    // range.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // 340 / 296 = 1.1486486..., written with six significant digits as 1.14865; 200 / 100 is
        // written as 2.
        if (a[i] == "\taspectratio = 1.14865")
            EXPECT_EQ(b[i], "\taspectratio = 2");
        else
            EXPECT_EQ(a[i], b[i]) << "line " << i;
    }
    // Guards the loop above: if neither file had such a line, two equal files would pass it and
    // the size would never have been tested.
    EXPECT_EQ(occurrences(readFile(work("plain.ray")), "\taspectratio = 1.14865\n"), 1);
}

TEST_F(BatchTest, SetByIndexAndByNameIsOpeningAFileWithThatValue)
{
    Position tree;
    tree.controls[BoxModelControl::TreeSeed] = 7;
    tree.controls[BoxModelControl::Scale] = 1.5;
    writePose("tree.pos", tree);
    writePose("default.pos", Position());

    CliRun byFile = run({"-o", "file.pos", "-o", "file.ray", "tree.pos"});
    // 33 is Tree Seed's index and 3 is Scale's, so this run and the next ask for the same state.
    // In the next, --set=Scale=1.5 uses the joined form: the first '=' ends the option's name and
    // the second separates control and value.
    CliRun byIndex = run({"--set", "33=7", "--set", "3=1.5", "-o", "index.pos", "-o", "index.ray", "default.pos"});
    CliRun byName =
        run({"--set", "Tree Seed=7", "--set=Scale=1.5", "-o", "name.pos", "-o", "name.ray", "default.pos"});
    // A later setting wins, and settings come after the position file.
    CliRun over = run({"--set", "Scale=0.5", "--set", "Scale=1.5", "--set", "Tree Seed=0", "--set", "33=7", "-o",
                       "over.pos", "-o", "over.ray", "tree.pos"});
    // Scale is set to 0.5 and then 1.5, Tree Seed to 0 by name and then 7 by index. The last run
    // can match the file only if the later value wins and both spellings reach the same control.
    for (const CliRun* r : {&byFile, &byIndex, &byName, &over})
        ASSERT_EQ(r->code, 0) << describe(*r);
    // Ties the reference run to known text first; the other three are then compared with its
    // files, the scene included.
    EXPECT_EQ(readFile(work("file.pos")), tree.text());
    for (const char* stem : {"index", "name", "over"})
        for (const char* kind : {".pos", ".ray"})
            expectSameFile(work(std::string("file") + kind), work(std::string(stem) + kind));
}

TEST_F(BatchTest, FramesBetweenThreeKeysStartAndEndOnTheKeys)
{
    // Numbers that halve exactly, so the state between two keys is a file too.
    Position a = seededTree(), b = seededTree(), c = seededTree(), half;
    // The three keys have the seeds 3, 5 and 0, so a frame that takes its seed from the wrong key
    // grows another tree or shows the figure.
    a.controls[BoxModelControl::TreeSeed] = 3;
    b.camera = {1.0f, 2.75f, -12.0f, 0.5f, 0.75f, 0.0f, -1.0f};
    b.controls[BoxModelControl::BranchAngle1] = 45;
    b.controls[BoxModelControl::Scale] = 0.75;
    b.controls[BoxModelControl::TreeSeed] = 5;
    c.camera = {0.25f, 3.0f, -18.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    c.controls[BoxModelControl::TreeSeed] = 0;  // the figure
    half = a;
    // Midpoints computed independently of the program: the camera's third number goes from -15 and
    // -12 to -13.5, and in the next loop BranchAngle1 from 35 and 45 to 40 and Scale from 1.25 and
    // 0.75 to 1.
    for (int i = 0; i < 7; ++i)
        half.camera[i] = (a.camera[i] + b.camera[i]) / 2;
    for (int i = 0; i < BoxModelControl::NumControls; ++i)
        half.controls[i] = (a.controls[i] + b.controls[i]) / 2;
    // The loop has put the average of 3 and 5 here, and seed 4 is a different tree. The seed is
    // not blended, so it goes back to 3.
    half.controls[BoxModelControl::TreeSeed] = a.controls[BoxModelControl::TreeSeed];  // held until b
    writePose("a.pos", a);
    writePose("b.pos", b);
    writePose("c.pos", c);
    writePose("half.pos", half);

    auto outputs = [](const std::string& pattern) {
        return std::vector<std::string>{"-o", pattern + ".pos", "-o", pattern + ".ray", "-o", pattern + ".png"};
    };
    // Without --frames each position file is one frame, numbered from 1: key-1, key-2 and key-3.
    CliRun keys = run(outputs("key-%d") + std::vector<std::string>{"a.pos", "b.pos", "c.pos"});
    CliRun between = run(outputs("half") + std::vector<std::string>{"half.pos"});
    CliRun frames = run(std::vector<std::string>{"--frames", "5"} + outputs("frame-%04d") +
                     std::vector<std::string>{"a.pos", "b.pos", "c.pos"});
    for (const CliRun* r : {&keys, &between, &frames})
        ASSERT_EQ(r->code, 0) << describe(*r);
    EXPECT_EQ(frames.out, "");
    EXPECT_EQ(frames.err, "Warning: Ray file may render differently.\n") << "one warning for the whole run";
    EXPECT_EQ(readFile(work("key-1.pos")), a.text());

    // Five frames over three keys go half a key at a time: frames 1, 3 and 5 fall on the keys and
    // frame 2 halfway between a and b. Frame 4, between b and c, has no file to be compared with,
    // so below it has only to exist.
    const std::pair<const char*, const char*> same[] = {
        {"frame-0001", "key-1"}, {"frame-0002", "half"}, {"frame-0003", "key-2"}, {"frame-0005", "key-3"}};
    for (const auto& [frame, expected] : same)
        for (const char* kind : {".pos", ".ray", ".png"})
            expectSameFile(work(std::string(expected) + kind), work(std::string(frame) + kind));
    EXPECT_TRUE(fileExists(work("frame-0004.png")));
    // Numbering runs from 1 to the count; neither a frame 0 nor one past the end may appear.
    EXPECT_FALSE(fileExists(work("frame-0006.png")));
    EXPECT_FALSE(fileExists(work("frame-0000.png")));
}

// Presets come from the built-in table and from the user's folder, which
// XDG_CONFIG_HOME names; a run that only reads them writes nothing there.
TEST_F(BatchTest, PresetsAreListedAndAppliedAfterThePositionFilesAndBeforeSet)
{
    TempDir config;
    const std::string presets = config.file("talven-modeler/presets");
    RunOptions xdg;
    // Points the program at an empty temporary folder, so that presets of whoever runs the tests
    // can neither show up in the lists nor be changed.
    xdg.environment = {{"XDG_CONFIG_HOME", config.path()}};
    CliRun list = run({"--list-presets"}, xdg);
    EXPECT_EQ(list.code, 0) << describe(list);
    EXPECT_EQ(list.err, "");
    std::vector<std::string> names;
    for (const Preset& p : builtInPresets())
        names.push_back(p.name);
    // Nothing but the built-in names, in the order of their table. The user's presets follow them,
    // as the second listing shows.
    EXPECT_EQ(lines(list.out), names);
    EXPECT_FALSE(fileExists(config.file("talven-modeler")));

    // The user's preset: a position file whose camera and placement do not count.
    Position mine = seededTree();
    // Values unlike those in start.pos, so that a camera or placement taken from the preset by
    // mistake would show in the saved file. BranchAngle2 is one that must come through.
    mine.camera = {1, 1, -5, 0, 9, 9, 9};
    mine.controls[BoxModelControl::XPosition] = 4;
    mine.controls[BoxModelControl::BranchAngle2] = 77;
    ASSERT_EQ(system(("mkdir -p '" + presets + "'").c_str()), 0);
    writeFile(presets + "/My Tree.pos", mine.text());
    list = run({"--list-presets"}, xdg);
    // A user's preset is listed by its file name without the .pos.
    names.push_back("My Tree");
    EXPECT_EQ(lines(list.out), names);

    Position start = seededTree();
    writePose("start.pos", start);
    struct Case {
        std::vector<std::string> args;
        const Preset* builtIn;  // nullptr: the user's preset
    } cases[] = {
        {{"--preset", "Conifer", "-o", "a.pos", "start.pos"}, findBuiltInPreset("Conifer")},
        {{"--preset=Arms Out", "-o", "a.pos", "start.pos"}, findBuiltInPreset("Arms Out")},
        {{"--preset", "My Tree", "-o", "a.pos", "start.pos"}, nullptr},
    };
    for (const Case& c : cases) {
        // The cases write the same a.pos one after another, so the file has to be read before the
        // next run, and the exit code is asserted first so that an older file is not taken for
        // this run's.
        CliRun r = run(c.args, xdg);
        ASSERT_EQ(r.code, 0) << describe(r);
        Position expected = start;  // camera and controls 0-3 from the file
        // A built-in preset stores its values from kPresetFirstControl on, hence the shift: with
        // controls 0 to 3 left to the file, control 33 is values[29]. The user's preset is a whole
        // position and needs no shift.
        for (int i = kPresetFirstControl; i < BoxModelControl::NumControls; ++i)
            expected.controls[i] = c.builtIn ? c.builtIn->values[i - kPresetFirstControl] : mine.controls[i];
        EXPECT_EQ(readFile(work("a.pos")), expected.text()) << c.args[1];
    }
    // --set comes after the preset, whatever the order given.
    CliRun set = run({"--set", "Tree Seed=9", "--preset", "Bush", "-o", "b.pos"}, xdg);
    ASSERT_EQ(set.code, 0) << describe(set);
    // No position file was given, so the camera and the controls below kPresetFirstControl are the
    // defaults.
    Position bush;
    for (int i = kPresetFirstControl; i < BoxModelControl::NumControls; ++i)
        bush.controls[i] = findBuiltInPreset("Bush")->values[i - kPresetFirstControl];
    bush.controls[BoxModelControl::TreeSeed] = 9;
    EXPECT_EQ(readFile(work("b.pos")), bush.text());

    const std::string hint = "Try 'talven-modeler --help' for more information.\n";
    // Names are matched with their case: the table has "Conifer", not "conifer". An unknown name
    // is a usage error, with code 2 and the hint, found before any output is made.
    CliRun unknown = run({"--preset", "conifer", "-o", "c.png"}, xdg);
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err, "talven-modeler: no preset is named 'conifer' (--list-presets lists them)\n" + hint);
    EXPECT_FALSE(fileExists(work("c.png")));

    // Six numbers where the camera line needs seven. The preset's name is known but its file
    // cannot be used, so this counts as a failure, code 1 without the hint, and the file is kept
    // under another name.
    writeFile(presets + "/Broken.pos", "0.2 3.1 -20 0 0 0\n");
    CliRun broken = run({"--preset", "Broken", "-o", "c.png"}, xdg);
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.err, "talven-modeler: " + presets + "/Broken.pos: not a preset (its first line is not seven "
                          "camera numbers); set aside as " + presets + "/Broken.pos.damaged\n");
    EXPECT_EQ(broken.out, "");
    EXPECT_FALSE(fileExists(work("c.png")));
    EXPECT_TRUE(fileExists(presets + "/Broken.pos.damaged"));
}

// Whether any pixel on the picture's edge is not the background.
bool touchesBorder(const Decoded& d)
{
    // Background means black, all three bytes zero. A picture without pixels gives false, so a
    // caller that hopes for false has to check the size first, as the framing test does.
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            if (x != 0 && y != 0 && x != d.width - 1 && y != d.height - 1)
                continue;
            // The cast makes the product a size_t before it can overflow an int. In a picture 340
            // wide, pixel x = 2, y = 1 starts at byte 3 * (340 + 2) = 1026.
            const unsigned char* p = &d.rgb[3 * (static_cast<std::size_t>(y) * d.width + x)];
            if (p[0] || p[1] || p[2])
                return true;
        }
    return false;
}

TEST_F(BatchTest, FrameModelBringsTheWholeTreeIntoEveryFramesPicture)
{
    // Five levels in place of three, so that the tree outgrows the view from the camera given.
    Position tall = seededTree();
    tall.controls[BoxModelControl::TreeLevelsBase] = 5;
    Position low = tall;
    low.camera = {0.9f, 1.0f, -6.0f, 0, 1, 0, 0};
    writePose("tall.pos", tall);
    writePose("low.pos", low);
    CliRun plain = run({"-o", "plain.png", "tall.pos"});
    ASSERT_EQ(plain.code, 0) << describe(plain);
    // Needed for the rest to mean anything: a tree that fits into the plain picture would also
    // pass the check on the framed ones.
    ASSERT_TRUE(touchesBorder(decodePng(readFile(work("plain.png"))))) << "the tree is cut off unframed";

    // Two position files give two frames, f1 from tall and f2 from low. They start with different
    // cameras, so each frame must be fitted by itself.
    CliRun framed = run({"--frame-model", "-o", "f%d.png", "-o", "f%d.pos", "-o", "f%d.ray", "tall.pos", "low.pos"});
    ASSERT_EQ(framed.code, 0) << describe(framed);
    for (int f : {1, 2}) {
        SCOPED_TRACE(f);
        const Position& given = f == 1 ? tall : low;
        Decoded picture = decodePng(readFile(work("f" + std::to_string(f) + ".png")));
        // An undecodable picture would count as one that does not touch its border, so it is ruled
        // out first.
        ASSERT_GT(picture.width, 0);
        EXPECT_FALSE(touchesBorder(picture));
        // Turned as given; moved and dollied, and the scene file sees from there too.
        std::vector<std::string> pos = lines(readFile(work("f" + std::to_string(f) + ".pos")));
        // By place in the line, as the checks below use them: 0 and 1 are the turn, 2 the distance
        // and 4 to 6 the point looked at. Framing keeps the turn and changes the distance.
        float camera[7];
        ASSERT_EQ(std::sscanf(pos[0].c_str(), "%f %f %f %f %f %f %f", &camera[0], &camera[1], &camera[2], &camera[3],
                              &camera[4], &camera[5], &camera[6]),
                  7);
        EXPECT_FLOAT_EQ(camera[0], given.camera[0]);
        EXPECT_FLOAT_EQ(camera[1], given.camera[1]);
        EXPECT_NE(camera[2], given.camera[2]);
        // The heights given were 0.5 for tall and 0 for low, so a value above 1 shows that the
        // point was raised in both frames.
        EXPECT_GT(camera[5], 1) << "the look-at point rises to the tree's middle";
        std::vector<std::string> controls = lines(given.text());
        // The first line is the camera, which framing has changed; from the second line on the
        // file must be what was given.
        EXPECT_EQ(std::vector<std::string>(pos.begin() + 1, pos.end()),
                  std::vector<std::string>(controls.begin() + 1, controls.end()))
            << "the controls as given";
        // The scene file looks at the same point (written with six decimals as well).
        std::string ray = readFile(work("f" + std::to_string(f) + ".ray"));
        float at[3];
        std::size_t lookAt = ray.find("look_at = (");
        ASSERT_NE(lookAt, std::string::npos);
        ASSERT_EQ(std::sscanf(ray.c_str() + lookAt, "look_at = (%f, %f, %f)", &at[0], &at[1], &at[2]), 3);
        // Each file rounds to six decimals, which is off by up to 0.0000005, so the two can be
        // 0.000001 apart before the reading into float adds its own error.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(at[i], camera[4 + i], 2e-6) << i;
    }
}

TEST_F(BatchTest, ProgressShowsOnATerminalOnly)
{
    writePose("a.pos", Position());
    writePose("b.pos", seededTree());
    // The options in order: no file size limit, stderr on a pseudo-terminal, no display.
    CliRun r = run({"--frames", "3", "-o", "f%d.ray", "a.pos", "b.pos"}, RunOptions{-1, true, ""});
    ASSERT_EQ(r.code, 0) << describe(r);
    // One line rewritten after each frame, below the first frame's warning,
    // with the rate so far and the time left; the terminal turns each
    // line's end into "\r\n".
    const std::regex line(
        "Warning: Ray file may render differently\\.\r\n"
        "(\rtalven-modeler: frame [123] of 3, [0-9]+\\.[0-9] frames/s, [0-9]+:[0-5][0-9] left *){3}\r\n");
    // regex_match has to cover stderr from its first byte to its last, so an additional line, a
    // fourth rewrite or a missing line end fails here.
    EXPECT_TRUE(std::regex_match(r.err, line)) << r.err;
    for (const char* frame : {"frame 1 of 3", "frame 2 of 3", "frame 3 of 3, "})
        EXPECT_EQ(occurrences(r.err, frame), 1) << frame;
    EXPECT_NE(r.err.find(" 0:00 left"), std::string::npos) << "none left after the last";
    EXPECT_EQ(r.out, "");

    // A line a later frame prints starts a line of its own: the progress
    // line is ended first, and written anew after it.
    CliRun noisy = run({"--frames", "3", "--set", "Scale=0", "-o", "h%d.glb", "a.pos", "a.pos"},
                       RunOptions{-1, true, ""});
    ASSERT_EQ(noisy.code, 0) << describe(noisy);
    // Scale=0 makes the .glb export print a message in each frame. Its wording is not fixed here:
    // the first line is cut out, with its "\r\n", and expected again for the other frames.
    std::string told = noisy.err.substr(0, noisy.err.find("\r\n") + 2);
    ASSERT_EQ(told.rfind("Export: ", 0), 0u) << noisy.err;
    std::string expected;
    // Builds one pattern for three frames, each the message and then a progress line that is
    // ended. The message's full stops are escaped, since a bare '.' in a pattern stands for any
    // character.
    for (const char* frame : {"1", "2", "3"})
        expected += std::regex_replace(told, std::regex("[.]"), "\\.") + "\rtalven-modeler: frame " + frame +
                    " of 3[^\r\n]*\r\n";
    EXPECT_TRUE(std::regex_match(noisy.err, std::regex(expected))) << noisy.err;

    // Position files bring no warning, so a single byte on stderr would have to be progress.
    CliRun piped = run({"--frames", "3", "-o", "g%d.pos", "a.pos", "b.pos"});
    ASSERT_EQ(piped.code, 0) << describe(piped);
    EXPECT_EQ(piped.err, "");
}

// A FIFO is read as cat reads it: the run waits for a writer, and Ctrl+C
// ends the wait with nothing written.
TEST_F(BatchTest, APositionFileThatIsAFifoWaitsForItsWriter)
{
    ASSERT_EQ(mkfifo(work("pose.pos").c_str(), 0600), 0);
    std::string text = seededTree().text();
    std::string fifo = work("pose.pos");
    std::thread writer([&] {
        // Opens only while the program holds the FIFO open for reading.
        std::this_thread::sleep_for(std::chrono::duration<double>(0.5 * timeScale()));
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 200; ++tries) {
            // With O_NONBLOCK this open fails as long as nobody reads the FIFO, so the loop tries
            // up to 200 times, 20 ms apart, about 4 s. A blocking open would hold the thread, and
            // the join below, for ever if the program never opened it.
            fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (fd >= 0) {
            // Back to blocking, so that the write delivers the whole text and does not stop short
            // when the FIFO is full.
            fcntl(fd, F_SETFL, 0);
            EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            // With the last writer gone the reader meets the end of the file, which is how the
            // program knows that the position is complete.
            close(fd);
        }
    });
    CliRun r = run({"-o", "read.pos", "pose.pos"});
    // Joined before the ASSERT: leaving the test with a thread still joinable would end the whole
    // test process.
    writer.join();
    ASSERT_EQ(r.code, 0) << describe(r);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(work("read.pos")), text);

    // No writer this time, so the program is still waiting when the SIGINT comes after one second,
    // scaled. execCli has put SIGINT back to its default, and the run is reported as ended by it.
    CliRun interrupted = run({"-o", "never.pos", "pose.pos"}, RunOptions{-1, false, "", 1.0 * timeScale()});
    EXPECT_EQ(interrupted.signal, SIGINT) << describe(interrupted);
    EXPECT_EQ(interrupted.err, "");
    EXPECT_FALSE(fileExists(work("never.pos")));
}

TEST_F(BatchTest, UsageErrorsAndFailuresSayOneThingAndLeaveNoHalfFile)
{
    writePose("good.pos", seededTree());
    // The sixth of the seven camera numbers is a word, so the line breaks off after five.
    writeFile(work("bad.pos"), "0.2 3.14 -20 0 0 zero 0\n0 1\n");
    // out1 exists and out2 does not, so writing to out%d/x.pos succeeds for the first frame and
    // fails for the second.
    mkdir(work("out1").c_str(), 0755);
    // Writes to /dev/full fail as on a full disk. filesIn follows the link to a device, which is
    // no regular file, so full.png is missing from the expected lists.
    symlink("/dev/full", work("full.png").c_str());
    const std::string hint = "Try 'talven-modeler --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        // 2 for a command line that cannot be accepted, which comes with the hint, and 1 for a
        // failure met while carrying it out, which does not.
        int code;
        // The whole of stderr, unless lastLineHas is filled; then it is what stands before the
        // last line.
        std::string err;
        std::vector<std::string> left;  // what the run must leave beside the inputs
        long fileSizeLimit = -1;
        // For a file that cannot be written, the last line instead: it names
        // the file and holds the cause; the words around them are the safe
        // save's own.
        std::vector<std::string> lastLineHas = {};
    } cases[] = {
        {{"-o", "x.png", "missing.pos"}, 1, "talven-modeler: cannot open missing.pos: No such file or directory\n", {}},
        {{"-o", "x.png", "bad.pos"},
         1,
         "talven-modeler: bad.pos: the camera line cannot be read (seven numbers expected)\n",
         {}},
        {{"-o", "x%d.ray", "good.pos", "bad.pos"},
         1,
         "talven-modeler: bad.pos: the camera line cannot be read (seven numbers expected)\n",
         {}},
        {{"-o", "scene.txt"},
         2,
         "talven-modeler: cannot tell what to write to 'scene.txt': its name must end in one of " +
             knownExtensions() + "\n" + hint,
         {}},
        {{"-o", "frame.png", "good.pos", "good.pos"},
         2,
         "talven-modeler: output 'frame.png' needs a frame number field such as %04d: several frames are written\n" +
             hint,
         {}},
        {{"--frames", "4", "-o", "f%s.png", "good.pos", "good.pos"},
         2,
         "talven-modeler: output 'f%s.png' has a '%' that is not a frame number field such as %d or %04d (write %% "
         "for a '%')\n" + hint,
         {}},
        {{"--bogus"}, 2, "talven-modeler: unknown option '--bogus'\n" + hint, {}},
        {{"-o", "x.jpg", "--jpeg-quality", "-1"},
         2,
         "talven-modeler: --jpeg-quality needs a whole number from 1 to 100, not '-1'\n" + hint,
         {}},
        {{"-o", "my model.obj"},
         1,
         "talven-modeler: cannot export my model.obj: the name of its material file, 'my model.mtl', holds white "
         "space, which an OBJ cannot name\n",
         {}},
        {{"-o", "x.png", "--set", "Tree Sead=7"},
         2,
         "talven-modeler: no control is named 'Tree Sead' (--help lists them)\n" + hint,
         {}},
        // Written in order: what was complete before the failure stays.
        {{"-o", "kept.pos", "-o", "nowhere/x.ray"},
         1,
         "Warning: Ray file may render differently.\n",
         {"kept.pos"},
         -1,
         {"nowhere/x.ray", "No such file or directory"}},
        {{"-o", "out%d/x.pos", "good.pos", "good.pos"}, 1, "", {"out1/x.pos"}, -1, {"out2/x.pos", "No such file"}},
        // A scene file that outgrows the file size limit: no part of it remains.
        {{"-o", "big.ray", "good.pos"},
         1,
         "Warning: Ray file may render differently.\n",
         {},
         16384,
         {"big.ray", "File too large"}},
        // The encoder's bytes meet a full disk: the cause is told.
        {{"-o", "full.png", "--size", "64x64"}, 1, "", {}, -1, {"full.png", "No space left on device"}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += " " + a;
        CliRun r = run(c.args, RunOptions{c.fileSizeLimit, false, ""});
        EXPECT_EQ(r.code, c.code) << joined << "\n" << describe(r);
        if (c.lastLineHas.empty()) {
            EXPECT_EQ(r.err, c.err) << joined;
        } else {
            ASSERT_EQ(r.err.rfind(c.err, 0), 0u) << joined << "\n" << r.err;
            // What follows the expected beginning must be one line in the program's name. Counting
            // line breaks catches a second message, and the parts are looked for in any order.
            std::string last = r.err.substr(c.err.size());
            EXPECT_EQ(last.rfind("talven-modeler: ", 0), 0u) << last;
            EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << last;
            for (const std::string& part : c.lastLineHas)
                EXPECT_NE(last.find(part), std::string::npos) << joined << "\n" << last;
        }
        EXPECT_EQ(r.out, "") << joined;
        // What may remain, plus the two inputs, sorted because filesIn sorts. A temporary or a
        // part of an output would make the lists differ.
        std::vector<std::string> expected = c.left;
        expected.push_back("bad.pos");
        expected.push_back("good.pos");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(dir.path()), expected) << joined;
        // Takes away what a case is allowed to leave, so that the next one starts from the two
        // inputs again.
        for (const std::string& name : c.left)
            std::remove(work(name).c_str());
    }
}

// A limit met or a file that cannot be replaced mid-save: every file is as
// it was, links included, and the one line gives the cause.
TEST_F(BatchTest, ASaveThatOutgrowsTheFileSizeLimitLeavesEveryFileAsItWas)
{
    // Old files below the limit, so that putting them back is within it.
    ASSERT_EQ(run({"--size", "100x100", "-o", "old.png"}).code, 0);
    writeFile(work("old.obj"), "old model\n");
    writeFile(work("old.mtl"), "old materials\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        long limit;
        std::vector<std::string> links;  // hard links made to the first name first
        bool withMaterials;
    } cases[] = {
        // Written in place: the old bytes are put back.
        {"image in place", {"--size", "3000x3000", "-o", "old.png"}, 20 * 1024, {"old.png", "link.png"}, true},
        // Replaced: the temporary goes.
        {"model replaced", {"--quality", "high", "-o", "old.obj"}, 200 * 1024, {}, true},
        // The .mtl fits, the .obj written in place does not: the .mtl is
        // taken back, or removed when it is new.
        {"model in place", {"-o", "old.obj"}, 16 * 1024, {"old.obj", "link.obj"}, true},
        {"model in place, new materials", {"-o", "old.obj"}, 16 * 1024, {"old.obj", "link.obj"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second hard link is what makes the program write in place: putting a new file under
        // the first name would leave the second with the old bytes.
        if (c.links.size() == 2) {
            ASSERT_EQ(link(work(c.links[0]).c_str(), work(c.links[1]).c_str()), 0);
        }
        if (!c.withMaterials)
            std::remove(work("old.mtl").c_str());
        // Recorded after the links are made and the materials removed, so that it is the state the
        // run itself finds.
        std::vector<std::string> names = filesIn(dir.path());
        std::vector<std::string> bytes;
        for (const std::string& n : names)
            bytes.push_back(readFile(work(n)));

        CliRun r = run(c.args, RunOptions{c.limit, false, ""});
        EXPECT_EQ(r.code, 1) << describe(r);
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        // The names come first: a leftover temporary, a new .mtl or a lost file shows here, before
        // the bytes are compared one by one.
        ASSERT_EQ(filesIn(dir.path()), names);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(readFile(work(names[i])) == bytes[i]) << names[i] << " changed";
        if (c.links.size() == 2) {
            struct stat st;
            ASSERT_EQ(stat(work(c.links[0]).c_str(), &st), 0);
            // Two links mean that the file was restored in place. A new file under the old name
            // would count one, even with the same bytes.
            EXPECT_EQ(st.st_nlink, 2u);
            std::remove(work(c.links[1]).c_str());
        }
        // Puts back what this case took away, as the later cases count on it.
        if (!c.withMaterials)
            writeFile(work("old.mtl"), "old materials\n");
    }
}

// Ctrl+C, kill or a closed terminal during a large export: the run ends by
// that signal, as any program does, with no temporary left and what it was
// writing in place either as it was or whole.
TEST_F(BatchTest, ASignalDuringASaveEndsTheRunByThatSignalWithNothingHalfWritten)
{
    const std::vector<std::string> big = {"--quality", "high", "--set", "Tree Seed=3", "-o", "big.obj"};
    // Size of the save's temporary, known by the start of its name; -1 when there is none or when
    // it vanished between the listing and the stat.
    auto temporarySize = [&]() -> long long {
        for (const std::string& n : filesIn(dir.path()))
            if (n.rfind(".talven-save-", 0) == 0) {
                struct stat st;
                if (stat(work(n).c_str(), &st) == 0)
                    return st.st_size;
            }
        return -1;
    };
    // Starts the export and signals it once `ready` holds; the wait status.
    auto interrupt = [&](int sig, const std::function<bool()>& ready) {
        // Forks here and does not call runCli, which returns only after the program has ended,
        // while this signal has to be timed by what happens during the run.
        pid_t pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execCli(big, dir.path(), RunOptions{});
        }
        bool caught = waitUntil(ready, 60);
        // Sent even when ready never held, so that waitpid is not left waiting for the full
        // export. The child has not been reaped yet, so pid is still its own even if it has ended
        // already.
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(caught) << "the save was not seen under way";
        return status;
    };
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        // 4 MiB in the temporary show that writing has begun and is far from its end: the finished
        // model is expected below to exceed 100 MiB.
        int status = interrupt(sig, [&] { return temporarySize() > 4 * 1024 * 1024; });
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        // The folder was empty before, so an empty list means that neither the outputs nor the
        // temporary remain, and the next signal starts from the same state.
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{}) << "a temporary or a part was left";
    }

    // In place (another link): the model's bytes wait in memory until the
    // commit, and a commit under way ends before the signal does.
    writeFile(work("big.obj"), "old model\n");
    writeFile(work("big.mtl"), "old materials\n");
    ASSERT_EQ(link(work("big.obj").c_str(), work("link.obj").c_str()), 0);
    // There is no temporary to watch when writing in place, so time decides. The delays spread the
    // signal over different stages of the export, and the checks below accept whichever outcome it
    // meets.
    for (int delayMs : {150, 400, 700, 1000}) {
        SCOPED_TRACE(delayMs);
        auto start = std::chrono::steady_clock::now();
        int status = interrupt(SIGTERM, [&] {
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(delayMs);
        });
        std::string obj = readFile(work("big.obj")), mtl = readFile(work("big.mtl"));
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"big.mtl", "big.obj", "link.obj"}));
        bool old = obj == "old model\n" && mtl == "old materials\n";
        // The size and the last line break speak for a model that was not cut off, and newmtl for
        // new materials. A new model with old materials, or the reverse, satisfies neither this
        // nor old.
        bool whole = obj.size() > 100 * 1024 * 1024 && obj.back() == '\n' && mtl.find("newmtl") != std::string::npos;
        EXPECT_TRUE(old || whole) << "model " << obj.size() << " bytes, materials " << mtl.size();
        // An exit with 0 is accepted as well, since the export may finish before the signal
        // reaches it.
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        writeFile(work("big.obj"), "old model\n");  // through the link: both names
        writeFile(work("big.mtl"), "old materials\n");
    }
}

// An animation of keys at 0, 1 and 2 s, linear, at 2 frames per second is
// the five frames --frames 5 spreads over the same files, byte for byte,
// whether the keys come from the files or from an animation file of them.
TEST_F(BatchTest, ALinearAnimationIsFramesBetweenItsKeys)
{
    Position a = seededTree(), b = seededTree(), c = seededTree();
    b.camera = {1.0f, 2.75f, -12.0f, 0.5f, 0.75f, 0.0f, -1.0f};
    b.controls[BoxModelControl::BranchAngle1] = 45.25;
    b.controls[BoxModelControl::TreeSeed] = 5;
    c.camera = {0.25f, 3.1f, -18.0f, 0.0f, 0.0f, 0.1f, 0.0f};
    c.controls[BoxModelControl::Scale] = 0.625;
    writePose("a.pos", a);
    writePose("b.pos", b);
    writePose("c.pos", c);
    const std::vector<std::string> files{"a.pos", "b.pos", "c.pos"};
    auto outputs = [](const std::string& stem) {
        return std::vector<std::string>{"-o", stem + "%d.pos", "-o", stem + "%d.ray", "-o", stem + "%d.png"};
    };
    CliRun frames = run(std::vector<std::string>{"--frames", "5"} + outputs("frames-") + files);
    // Keys from 0 to 2 s at 2 frames per second give 2 * 2 + 1 = 5 frames, at 0, 0.5, 1, 1.5 and 2
    // s. The same run also writes the animation file.
    CliRun keys = run(std::vector<std::string>{"--key-times", "0,1,2", "--fps", "2", "-o", "keys.anim"} +
                      outputs("keys-") + files);
    // Reads the keys.anim of the run before, so the order matters. Times and rate come from that
    // file, which is why neither is given.
    CliRun file = run(std::vector<std::string>{"--animation", "keys.anim"} + outputs("file-"));
    // Resampled at twice the rate, every other frame is the same; --frames
    // over the animation puts three frames on its three keys.
    CliRun fast = run({"--animation", "keys.anim", "--fps", "4", "-o", "fast-%d.pos"});
    CliRun three = run({"--animation", "keys.anim", "--frames", "3", "-o", "three-%d.pos"});
    for (const CliRun* r : {&frames, &keys, &file, &fast, &three})
        ASSERT_EQ(r->code, 0) << describe(*r);
    EXPECT_EQ(keys.err, frames.err);
    for (int f = 1; f <= 5; ++f)
        for (const char* kind : {".pos", ".ray", ".png"}) {
            std::string name = std::to_string(f) + kind;
            expectSameFile(work("frames-" + name), work("keys-" + name));
            expectSameFile(work("frames-" + name), work("file-" + name));
        }
    EXPECT_FALSE(fileExists(work("keys-6.pos")));
    // 3 inputs, 1 animation, 5 frames of 3 kinds from each of three runs (45), 9 frames at 4 per
    // second (2 * 4 + 1) and 3 from the last run: 61 files.
    EXPECT_EQ(filesIn(dir.path()).size(), 3u + 1 + 3 * 15 + 9 + 3);
    // Frame 7 at 4 per second is at 6 / 4 = 1.5 s. At 2 per second that time belongs to frame 7 /
    // 2 + 1 = 4, with the division rounding down.
    for (int f = 1; f <= 9; f += 2)
        expectSameFile(work("frames-" + std::to_string(f / 2 + 1) + ".pos"), work("fast-" + std::to_string(f) + ".pos"));
    // Three frames over two seconds fall at 0, 1 and 2 s, exactly on the keys, so each must be its
    // position file again.
    for (int f = 1; f <= 3; ++f)
        EXPECT_EQ(readFile(work("three-" + std::to_string(f) + ".pos")), readFile(work(files[f - 1])));
}

// What an animation file holds comes back out the same, and --set holds in
// every key written.
TEST_F(BatchTest, AnimationFilesRoundTrip)
{
    Position a = seededTree(), b = Position();
    b.camera[1] = 1.25f;
    writePose("a.pos", a);
    writePose("b.pos", b);
    CliRun first = run({"--key-times", "0.25,1.7", "--interpolation", "smooth", "--fps", "29.97", "-o", "a.anim",
                        "a.pos", "b.pos"});
    CliRun again = run({"--animation", "a.anim", "-o", "b.anim"});
    // With neither times nor a rate given, the keys are one second apart from 0, linear, at 24
    // frames per second, as the text expected below spells out.
    CliRun plain = run({"-o", "plain.anim", "a.pos", "b.pos"});
    // No position file at all: the start-up state becomes a single key at 0, with the setting
    // applied.
    CliRun one = run({"-o", "one.anim", "--set", "Scale=2"});
    CliRun set = run({"--animation", "a.anim", "--set", "Tree Seed=0", "-o", "set.anim"});
    for (const CliRun* r : {&first, &again, &plain, &one, &set})
        ASSERT_EQ(r->code, 0) << describe(*r);
    std::string text = readFile(work("a.anim"));
    EXPECT_EQ(readFile(work("b.anim")), text);
    // The times and the rate come out as they were typed, not as the nearest binary fraction: 1.7
    // and 29.97 without further digits.
    EXPECT_EQ(text, "talven-modeler animation 1\nfps 29.97\nkey 0.25 smooth\n" + a.text() + "key 1.7 smooth\n" + b.text());
    EXPECT_EQ(readFile(work("plain.anim")),
              "talven-modeler animation 1\nfps 24\nkey 0 linear\n" + a.text() + "key 1 linear\n" + b.text());
    Position scaled;
    scaled.controls[BoxModelControl::Scale] = 2;
    EXPECT_EQ(readFile(work("one.anim")), "talven-modeler animation 1\nfps 24\nkey 0 linear\n" + scaled.text());
    Position unseeded = a;
    unseeded.controls[BoxModelControl::TreeSeed] = 0;
    // The first key is a with just its seed changed, so its block has to appear once, whole.
    EXPECT_EQ(occurrences(readFile(work("set.anim")), unseeded.text()), 1);
    // Both keys hold seed 0, Tree Seed being control 33, so the line must appear twice.
    EXPECT_EQ(occurrences(readFile(work("set.anim")), "\n33 0.000000\n"), 2);
}

// A tree's hundreds of objects, named for the 3D suites (which cut names at
// 63 bytes): each by its innermost part and its primitive, all different.
TEST_F(BatchTest, ObjObjectNamesFitTheSuitesAndNeverRepeat)
{
    CliRun r = run({"--preset", "Poplar", "--quality", "poor", "-o", "tree.obj"});
    ASSERT_EQ(r.code, 0) << describe(r);
    std::set<std::string> names;
    std::size_t objects = 0;
    for (const std::string& line : lines(readFile(work("tree.obj"))))
        if (line.compare(0, 2, "o ") == 0) {
            const std::string name = line.substr(2);
            ++objects;
            names.insert(name);
            EXPECT_LE(name.size(), 63u) << name;
            EXPECT_TRUE(std::regex_match(name, std::regex("[^/]+/(sphere|box|cylinder)_[0-9]+"))) << name;
        }
    EXPECT_GT(objects, 100u);
    EXPECT_EQ(names.size(), objects) << "names repeat";
}

TEST_F(BatchTest, AnimationErrorsSayOneThingAndWriteNothing)
{
    writePose("good.pos", seededTree());
    writeFile(work("bad.anim"), "talven-modeler animation 1\nfps 24\nkey 0 wobbly\n");
    const std::string hint = "Try 'talven-modeler --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"--animation", "bad.anim", "-o", "f%d.png"},
         1,
         "talven-modeler: bad.anim: line 3: the mode 'wobbly' is not known (linear, smooth or step)\n"},
        {{"--animation", "none.anim", "-o", "f%d.png"},
         1,
         "talven-modeler: cannot open none.anim: No such file or directory\n"},
        {{"--animation", "bad.anim", "good.pos", "-o", "f%d.png"},
         2,
         "talven-modeler: --animation cannot be given with position files\n" + hint},
        {{"--key-times", "0,1", "good.pos", "-o", "f%d.png"},
         2,
         "talven-modeler: --key-times needs one time per position file (2 times, 1 files)\n" + hint},
        {{"--interpolation", "ease", "good.pos", "-o", "x.anim"},
         2,
         "talven-modeler: --interpolation is linear, smooth or step, not 'ease'\n" + hint},
        {{"good.pos", "-o", "nowhere/x.anim"}, 1, ""},
        // Keys past the frame limit are never made, whatever --frames picks.
        {{"--key-times", "0,50000", "--frames", "3", "-o", "big.anim", "good.pos", "good.pos"},
         2,
         "talven-modeler: the keys make more than 1000000 frames at 24 per second\n" + hint},
        {{"--animation", "big.anim", "--frames", "3", "-o", "r%d.pos"},
         1,
         "talven-modeler: big.anim: line 39: the key's time 50000 makes more than 1000000 frames at 24 per second\n"},
        {{"--fps", "0x10", "--key-times", "0,1", "-o", "f%d.png", "good.pos", "good.pos"},
         2,
         "talven-modeler: --fps needs frames per second above 0 and at most 1000, not '0x10'\n" + hint},
    };
    // A file at 24 per second with a key at 50000 s (written by hand): at
    // --fps 1 it is 50001 frames, which the run takes.
    {
        std::string text = readFile(work("good.pos"));
        writeFile(work("big.anim"), "talven-modeler animation 1\nfps 24\nkey 0 linear\n" + text + "key 50000 linear\n" + text);
        CliRun r = run({"--animation", "big.anim", "--fps", "1", "--frames", "3", "-o", "r%d.pos"});
        EXPECT_EQ(r.code, 0) << describe(r);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"bad.anim", "big.anim", "good.pos", "r1.pos", "r2.pos", "r3.pos"}));
        for (const char* f : {"r1.pos", "r2.pos", "r3.pos"})
            std::remove(work(f).c_str());
    }
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += " " + a;
        CliRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << joined << "\n" << describe(r);
        if (!c.err.empty())
            EXPECT_EQ(r.err, c.err) << joined;
        else
            EXPECT_EQ(r.err, "talven-modeler: cannot create nowhere/x.anim: No such file or directory\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"bad.anim", "big.anim", "good.pos"})) << joined;
    }
}

}  // namespace
}  // namespace e2e
