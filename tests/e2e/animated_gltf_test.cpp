// The command line's animated glTF file (--animation or key times, and a .glb
// name with no frame number field): three.js plays it, and at a frame's time
// every primitive and the camera stand where that frame's own file puts them;
// an animation whose model changes more than its parts' places is refused.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <set>

#include <tiny_gltf.h>

#include "e2e_support.h"
#include "support/gltf_validator.h"
#include "support/three_client.h"

extern char** environ;

namespace e2e {
namespace {

using namespace BoxModelControl;

struct ModelerRun {
    int code = -1;
    std::string out, err;
};

// The program with no display, in work, its output streams kept in logs.
ModelerRun runModeler(const std::vector<std::string>& args, const TempDir& work, const TempDir& logs)
{
    std::vector<std::string> env{"LIBGL_ALWAYS_SOFTWARE=1", "MESA_SHADER_CACHE_DISABLE=true"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.push_back(*e);
    std::vector<char*> argv{const_cast<char*>(TALVEN_MODELER_BINARY)}, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const std::string out = logs.file("out"), err = logs.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, work.path().c_str());
    pid_t pid;
    ModelerRun r;
    if (posix_spawn(&pid, TALVEN_MODELER_BINARY, &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

std::string describe(const ModelerRun& r)
{
    return "exit " + std::to_string(r.code) + ", stderr:\n" + r.err;
}

std::string animationFile(double fps, const std::vector<std::pair<double, Position>>& keys, const char* mode)
{
    char line[64];
    std::snprintf(line, sizeof line, "fps %g\n", fps);
    std::string text = std::string("talven-modeler animation 1\n") + line;
    for (const auto& [time, pose] : keys) {
        std::snprintf(line, sizeof line, "key %g %s\n", time, mode);
        text += line + pose.text();
    }
    return text;
}

// A figure posed at three keys, the camera moving with it.
std::vector<std::pair<double, Position>> figureKeys()
{
    Position a, b, c;
    b.controls[TorsoAngle] = 40;
    b.controls[LeftArmAngle] = 80;
    b.controls[LeftArmBend] = 60;
    b.controls[XPosition] = 1;
    b.camera = {0.5f, 2.0f, -14.0f, 0, 0.5f, 0.25f, 0};
    c.controls[RightArmAngle] = -30;
    c.controls[RightArmBend] = 100;
    c.controls[Scale] = 1.5;
    c.controls[ZPosition] = -0.75;
    c.camera = {-0.3f, 4.0f, -25.0f, 0, 0, 1, 0};
    return {{0, a}, {0.5, b}, {1.5, c}};
}

class AnimatedGltfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!nodeInstalled())
            GTEST_SKIP() << "node is not installed: no glTF client to play the file";
        ASSERT_EQ(threeClientMissing(), "");
    }

    ModelerRun run(const std::vector<std::string>& args) { return runModeler(args, work, logs); }
    std::string path(const std::string& name) const { return work.file(name); }

    TempDir work, logs;
};

TEST_F(AnimatedGltfTest, AtAFramesTimeThePlayerShowsThatFramesOwnFile)
{
    const struct {
        const char* what;
        std::vector<std::string> args;  // besides the outputs
        const char* name;               // the animation's
        bool stepped;
    } cases[] = {
        {"linear keys", {"--animation", "walk.anim"}, "walk", false},
        {"stepped keys", {"--animation", "moves/hops.anim"}, "hops", true},
        {"position files as keys", {"--key-times", "0,0.5,1.5", "--fps", "4", "a.pos", "b.pos", "c.pos"}, "Animation",
         false},
    };
    std::vector<std::pair<double, Position>> keys = figureKeys();
    writeFile(path("walk.anim"), animationFile(4, keys, "linear"));
    ASSERT_EQ(mkdir(path("moves").c_str(), 0755), 0);
    writeFile(path("moves/hops.anim"), animationFile(4, keys, "step"));
    for (int k = 0; k < 3; ++k)
        writeFile(path(std::string(1, static_cast<char>('a' + k)) + ".pos"), keys[static_cast<std::size_t>(k)].second.text());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        for (const char* o : {"-o", "played.glb", "-o", "frame%d.glb"})
            args.push_back(o);
        ModelerRun r = run(args);
        ASSERT_EQ(r.code, 0) << describe(r);
        EXPECT_EQ(r.out, "");
        EXPECT_VALID_GLTF(path("played.glb"));

        tinygltf::TinyGLTF loader;
        tinygltf::Model m;
        std::string err, warn;
        ASSERT_TRUE(loader.LoadBinaryFromFile(&m, &err, &warn, path("played.glb"))) << err;
        ASSERT_EQ(m.animations.size(), 1u);
        const tinygltf::Animation& a = m.animations[0];
        EXPECT_EQ(a.name, c.name);
        std::set<std::string> moved;  // "node path"
        for (const tinygltf::AnimationChannel& channel : a.channels) {
            moved.insert(m.nodes.at(static_cast<std::size_t>(channel.target_node)).name + " " + channel.target_path);
            EXPECT_EQ(a.samplers.at(static_cast<std::size_t>(channel.sampler)).interpolation,
                      c.stepped ? "STEP" : "LINEAR");
        }
        // What the keys move, and nothing else: the joints, the placement, the camera.
        EXPECT_EQ(moved, (std::set<std::string>{"Figure translation", "Figure scale", "Upper Body rotation",
                                                "Left Upper Arm rotation", "Left Forearm rotation",
                                                "Right Upper Arm rotation", "Right Forearm rotation",
                                                "Camera translation", "Camera rotation"}));

        // Frames at 4 per second: the keys are frames 1, 3 and 7; 2 and 5 lie between them.
        for (int frame : {1, 2, 3, 5, 7}) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            ThreeWorld played = threeWorld(path("played.glb"), (frame - 1) / 4.0);
            ThreeWorld still = threeWorld(path("frame" + std::to_string(frame) + ".glb"));
            ASSERT_EQ(played.status, 0) << played.report;
            ASSERT_EQ(still.status, 0) << still.report;
            ASSERT_EQ(played.objects.size(), still.objects.size());
            std::size_t misplaced = 0;
            for (const auto& [name, world] : still.objects) {
                auto found = played.objects.find(name);
                ASSERT_NE(found, played.objects.end()) << name;
                for (std::size_t k = 0; k < 16; ++k)
                    if (!(std::fabs(found->second[k] - world[k]) <= 1e-5 * (1 + std::fabs(world[k]))))
                        ++misplaced;
            }
            EXPECT_EQ(misplaced, 0u) << "world matrix entries where the played file and the frame's own differ";
        }
    }
}

// The first frame whose model differs in more than its parts' places is
// named on one line; the run fails and the animated file is not written.
TEST_F(AnimatedGltfTest, AnimationsThatChangeTheModelItselfAreRefused)
{
    Position tree;
    tree.controls[TreeSeed] = 7;
    tree.controls[TreeLevelsBase] = 2;
    const struct {
        int control;
        double from, to;
        const char* mode;
        int frame;
        const char* why;
    } cases[] = {
        {TreeSeed, 0, 5, "linear", 5, "the model's structure differs"},  // the seed steps at the key
        {BranchLength1, 2, 3, "linear", 2, "a primitive's size differs"},
        {BranchColorR1, 50, 80, "smooth", 2, "a colour differs"},
        {TreeLevelsBase, 2, 4, "step", 5, "the model's structure differs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Position a = c.control == TreeSeed ? Position() : tree, b = a;
        a.controls[static_cast<std::size_t>(c.control)] = c.from;
        b.controls[static_cast<std::size_t>(c.control)] = c.to;
        writeFile(path("change.anim"), animationFile(4, {{0, a}, {1, b}}, c.mode));
        ModelerRun r = run({"--animation", "change.anim", "-o", "change.glb"});
        EXPECT_EQ(r.code, 1) << describe(r);
        std::string start = "talven-modeler: change.glb: frame " + std::to_string(c.frame) + ": " + c.why;
        EXPECT_EQ(r.err.compare(0, start.size(), start), 0) << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_FALSE(fileExists(path("change.glb")));
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(work.path()))
            files += entry.path().filename() != "change.anim";
        EXPECT_EQ(files, 0u) << "a file was left behind";
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// File > Export Model with keys on the timeline: a glTF file asks whether
// to include the animation, and "Animated" writes the command line's
// animated file for the same animation at the view's size.
class AnimatedExportTest : public E2eTest {
protected:
    enum class Answer { Animated, Static, Cancel };

    // Export Model as glTF under name in the work directory, and the answer
    // to its question.
    bool exportAs(const std::string& name, Answer answer)
    {
        if (!s.runFileCommand(FileItem::ExportModel, s.work(name), Filter::Glb))
            return false;
        auto question = s.x().findNewWindow({s.panel, s.model}, 10, [&](Window w) { return !s.x().overrideRedirect(w); });
        if (!question)
            return false;
        Rect r = s.x().geometry(*question);
        s.x().movePointer(*question, r.w / 2, r.h / 2);
        switch (answer) {
        case Answer::Animated: s.x().key(XK_Return); break;
        case Answer::Cancel: s.x().key(XK_Escape); break;
        case Answer::Static: s.x().click(*question, r.w - 238, r.h - 24); break;  // left of Animated and Cancel
        }
        return s.x().waitUnmapped(*question, 10);
    }

    bool written(const std::string& name)
    {
        return waitUntil([&] { return fileExists(s.work(name)); }, 20);
    }

    // The command line at the view's size, in a directory of its own.
    ModelerRun run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--size", std::to_string(kViewWidth) + "x" + std::to_string(kViewHeight)});
        return runModeler(args, cli, logs);
    }

    // The work directory's files but the program's stderr log, sorted.
    std::vector<std::string> writtenFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(s.workPath()))
            if (entry.path().filename().string().rfind("stderr-", 0) != 0)
                files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }

    TempDir cli, logs;
};

TEST_F(AnimatedExportTest, AnimatedIsTheCommandLinesFileAndStaticTheShownFrame)
{
    const std::string walk = animationFile(4, figureKeys(), "linear");
    writeFile(s.work("walk.anim"), walk);
    writeFile(cli.file("walk.anim"), walk);
    ModelerRun r = run({"--animation", "walk.anim", "-o", "walk.glb", "-o", "frame%d.glb"});
    ASSERT_EQ(r.code, 0) << describe(r);

    ASSERT_TRUE(s.runFileCommand(FileItem::OpenAnimation, s.work("walk.anim")));
    chord(s.model, XK_bracketright);  // the second key, at 0.5 s: frame 3 at 4 per second
    const std::string shown = saved();
    const Image view = s.settledView();

    ASSERT_TRUE(exportAs("walk.glb", Answer::Animated));
    ASSERT_TRUE(written("walk.glb"));
    EXPECT_EQ(readFile(s.work("walk.glb")), readFile(cli.file("walk.glb"))) << "not the command line's file";
    EXPECT_EQ(saved(), shown) << "the export left another state behind";
    EXPECT_TRUE(waitUntil([&] { return s.viewImage() == view; }, 10)) << "the view shows another frame";

    ASSERT_TRUE(exportAs("still.glb", Answer::Static));
    ASSERT_TRUE(written("still.glb"));
    EXPECT_EQ(readFile(s.work("still.glb")), readFile(cli.file("frame3.glb"))) << "not the shown frame's file";

    ASSERT_TRUE(exportAs("none.glb", Answer::Cancel));
    // OBJ has no animation to ask about.
    ASSERT_TRUE(s.runFileCommand(FileItem::ExportModel, s.work("shape.obj"), Filter::Obj));
    ASSERT_TRUE(written("shape.obj"));
    EXPECT_FALSE(fileExists(s.work("none.glb")));

    // The animation is named after the .anim file saved last.
    ASSERT_TRUE(s.runFileCommand(FileItem::SaveAnimation, s.work("hop.anim")));
    ASSERT_TRUE(written("hop.anim"));
    ASSERT_TRUE(exportAs("hop.glb", Answer::Animated));
    ASSERT_TRUE(written("hop.glb"));
    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&m, &err, &warn, s.work("hop.glb"))) << err;
    ASSERT_EQ(m.animations.size(), 1u);
    EXPECT_EQ(m.animations[0].name, "hop");

    std::vector<std::string> files = writtenFiles();
    EXPECT_EQ(files, (std::vector<std::string>{"hop.anim", "hop.glb", "saved-1.pos", "saved-2.pos", "shape.mtl",
                                               "shape.obj", "still.glb", "walk.anim", "walk.glb"}));
    expectCleanExit();
}

// An animation whose model changes more than its parts' places: the alert
// names the first frame that differs, nothing is written and nothing shown changes.
TEST_F(AnimatedExportTest, ARefusedAnimationWritesNothing)
{
    Position a, b;
    b.controls[TreeSeed] = 5;  // the seed steps at the second key, frame 5
    writeFile(s.work("change.anim"), animationFile(4, {{0, a}, {1, b}}, "linear"));
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenAnimation, s.work("change.anim")));
    const std::string shown = saved();

    ASSERT_TRUE(exportAs("change.glb", Answer::Animated));
    // The frames up to the refused one are drawn first: slow in the sanitizer
    // build, where the dialogs' windows may still be mapped when the alert
    // comes, so the alert is looked for until it is answered.
    EXPECT_TRUE(s.waitStderr("Save failed!\nframe 5: the model's structure differs", 120)) << s.stderrText();
    ASSERT_TRUE(waitUntil([&] { return s.dismissAlert(); }, 60));
    EXPECT_EQ(s.stderrText().find("frame number field"), std::string::npos) << "the command line's advice";
    EXPECT_EQ(saved(), shown);
    std::vector<std::string> files = writtenFiles();
    EXPECT_EQ(files, (std::vector<std::string>{"change.anim", "saved-1.pos", "saved-2.pos"}));
    expectCleanExit();
}

}  // namespace
}  // namespace e2e
