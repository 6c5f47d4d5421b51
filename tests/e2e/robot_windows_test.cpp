// A robot through the real windows and on the command line: File > Open
// Model, a joint's slider, Save Position File, a robot's position file
// opened while the figure is shown, Recover Last Session after kill -9, a
// .urdf dropped on a window, the model's presets, Import Trajectory; and
// the position, animation and trajectory files of the command line, whose
// joint names hold spaces, quotes, a tab and a newline.
#include <cmath>
#include <algorithm>
#include <csignal>
#include <filesystem>

#include "cli_run.h"
#include "commands/model_files.h"
#include "e2e_support.h"
#include "xdnd_source.h"

namespace e2e {
namespace {

// Its joints: "the \"shoulder\" joint" (control 4, -2 to 2 radians),
// "elbow\ttab,comma\\back" (5, continuous) and "slide\nline" (6, 0 to 0.1 m).
std::string namedFixture() { return std::string(TALVEN_SOURCE_DIR) + "/tests/robot_files/fixtures/named.urdf"; }

class RobotWindows : public ::testing::Test {
protected:
    // The session is not started here: each test starts it itself, and the recovery test does so
    // twice.
    void SetUp() override
    {
        // The robot beside the work files, under a name with a space.
        robot = dirs.file("my robot.urdf");
        std::filesystem::copy_file(namedFixture(), robot);
    }

    void TearDown() override { expectNoReports(s); }

    // Built from the fixture's own folder, so the two starts of the recovery test are given the
    // same folders.
    ModelerSession::Options shared() const { return sharedFolders(dirs); }

    // The session once it holds the model and passes.
    std::optional<SessionState> waitModel(const std::string& model,
                                          const std::function<bool(const SessionState&)>& pass = nullptr)
    {
        // Holds the latest state read, so that after the wait it is either the state that passed
        // or the one to report. An empty model name stands for the built-in figure, and a null
        // pass accepts any pose.
        std::optional<SessionState> last;
        waitUntil([&] {
            last = sessionOf(s);
            return last && last->model == model && (!pass || pass(*last));
        }, 15);
        // The condition is tried again on the state kept, so pass can run many times, and twice on
        // the same state. A pass that stores values must bear that, as those of the preset test
        // do.
        if (last && last->model == model && (!pass || pass(*last)))
            return last;
        std::string controls;
        for (double v : last ? last->pose.controls : std::vector<double>())
            controls += " " + std::to_string(v);
        // The failure is recorded without leaving the function; the empty result then lets the
        // caller's ASSERT_TRUE stop the test.
        ADD_FAILURE() << "the session's model: " << (last ? last->model : std::string("(no session)"))
                      << "; its controls:" << controls;
        return std::nullopt;
    }

    std::string savePosition(const std::string& name)
    {
        // Give each save of a test a new name: the wait ends as soon as the file exists, so a file
        // left by an earlier save would end it at once and its old text could be read.
        const std::string path = s.work(name);
        if (!s.runFileCommand(FileItem::SavePosition, path) || !waitUntil([&] { return fileExists(path); }, 10))
            return "(not saved)";
        return readFile(path);
    }

    // A position file of the robot, beside it, holding these joint values.
    std::string robotPositionText(const std::string& file, double shoulder, double slide) const
    {
        char values[160];
        // 17 significant digits bring a double back unchanged, which lets a test compare the
        // opened values with ==. The elbow is left out on purpose, to show what a control without
        // a line gets. Two numbers of up to 24 characters make about 105 in all, within the 160.
        std::snprintf(values, sizeof values,
                      "control \"the \\\"shoulder\\\" joint\" %.17g\ncontrol \"slide\\nline\" %.17g\n", shoulder, slide);
        // The reference depends on where the file will lie, so the text must be written to the
        // same path that is passed as file.
        return std::string(kModelPositionVersionLine) + "\n" + modelLine(referenceTo(robot, file)) +
               "\ncamera 0.5 2 -6 0 0 0.5 0\n" + values;
    }

    // Which rows of the Edit menu are offered: their text is black, and
    // greyed out when the command does not apply.
    std::vector<bool> editOffered()
    {
        // Stays empty when no picture of the menu is had, so callers check the size before they
        // index it by row.
        std::vector<bool> offered;
        std::optional<Image> menu = s.editMenuImage();
        // A row counts as offered when more than 20 of its pixels have all three channels under
        // 60.
        for (int item = 0; menu && item < EditItem::Rows; ++item)
            offered.push_back(ModelerSession::editMenuRow(*menu, item).count([](const Rgb& p) {
                return p.r < 60 && p.g < 60 && p.b < 60;
            }) > 20);
        return offered;
    }

    // Declared before the session, so it is destroyed after it: the folder outlasts the program
    // that works in it.
    TempDir dirs;
    std::string robot;
    ModelerSession s;
};

TEST_F(RobotWindows, OpenModelThenAJointsSliderThenSavePositionFile)
{
    ASSERT_TRUE(s.start(shared())) << s.failure();
    Image figure = s.settledView();
    // The same rows are read first with the figure, where they are offered. Without this, a
    // misread menu could pass for greyed out rows further down.
    std::vector<bool> figureRows = editOffered();
    ASSERT_EQ(figureRows.size(), static_cast<std::size_t>(EditItem::Rows));
    EXPECT_TRUE(figureRows[EditItem::MirrorLeftToRight] && figureRows[EditItem::NewTreeSeed]);
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenModel, robot));
    // Set by hand once the model has been opened, and cleared again after Built-in Model below.
    s.modelShown = true;
    ASSERT_TRUE(waitModel(robot));
    EXPECT_GT(s.settledView().differences(figure), 0) << "the robot is drawn in place of the figure";
    std::vector<bool> robotRows = editOffered();
    ASSERT_EQ(robotRows.size(), static_cast<std::size_t>(EditItem::Rows));
    EXPECT_FALSE(robotRows[EditItem::MirrorLeftToRight] || robotRows[EditItem::MirrorRightToLeft] ||
                 robotRows[EditItem::NewTreeSeed])
        << "the figure's and the tree's commands are greyed out for a robot";
    // One row still offered shows that the menu as a whole has not gone grey.
    EXPECT_TRUE(robotRows[EditItem::ResetControls]);

    // The Controls list names the joints; the shoulder's slider moves it.
    s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(4));
    // Taken after the control is selected and before its slider is used, so that a difference
    // comes from the joint alone.
    Image before = s.settledView();
    s.x().click(s.panel, kSliderColumn.x + 200, kSliderColumn.y + 30);
    // Seven controls are the four of the placement, 0 to 3, and the robot's three joints, 4 to 6.
    // The size is tested first because the session may still hold another pose while this polls.
    std::optional<SessionState> moved = waitModel(robot, [](const SessionState& st) {
        return st.pose.controls.size() == 7 && st.pose.controls[4] > 0;
    });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->names[4], "the \"shoulder\" joint");
    EXPECT_GT(s.settledView().differences(before), 0) << "the arm turned";

    std::string text = savePosition("moved.pos");
    std::vector<std::string> l = lines(text);
    ASSERT_EQ(l.size(), 10u) << text;
    EXPECT_EQ(l[0], "talven-modeler position 1");
    // The model is named twice, by its path from the position file's folder and by its full path.
    EXPECT_EQ(l[1], "model " + quotedName(referenceTo(robot, s.work("moved.pos")).relative) + " \"" + robot + "\"");
    EXPECT_EQ(l[1].rfind("model \"../", 0), 0u) << "the path from the file's folder";
    EXPECT_EQ(l[7], controlLine("the \"shoulder\" joint", moved->pose.controls[4]));
    EXPECT_EQ(l[9], "control \"slide\\nline\" 0");

    // Opening the model started a new history: one step to undo, no more.
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    ASSERT_TRUE(waitModel(robot, [](const SessionState& st) { return st.pose.controls[4] == 0; }));
    // Had opening the model been a step of its own, this second Undo would take the robot away.
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    // The shoulder is at 0 already, so the wait below could pass before the Undo was handled; the
    // round trip comes first to prevent that.
    ASSERT_TRUE(s.roundTrip());
    ASSERT_TRUE(waitModel(robot, [](const SessionState& st) { return st.pose.controls[4] == 0; }));

    // Built-in Model brings the figure back, with its own file.
    ASSERT_TRUE(s.menu(Menu::File, FileItem::BuiltInModel));
    s.modelShown = false;
    ASSERT_TRUE(waitModel(""));
    EXPECT_EQ(savePosition("figure.pos"), Position().text()) << "the figure as the program starts with it";
    ExitStatus status = s.exitByMenu();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
}

TEST_F(RobotWindows, ARobotsPositionFileOpensItsModelWhileTheFigureIsShownAndRecoverReopensIt)
{
    const std::string pose = s.work("robot pose.pos");
    writeFile(pose, robotPositionText(pose, 45.5, 0.07));

    ASSERT_TRUE(s.start(shared())) << s.failure();
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, pose));
    s.modelShown = true;
    // The program shows the figure at this point and was given no model, so the robot can come
    // only from the file's model line.
    std::optional<SessionState> opened = waitModel(robot, [](const SessionState& st) {
        return st.pose.controls.size() == 7 && st.pose.controls[4] == 45.5 && st.pose.controls[6] == 0.07;
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->pose.controls[5], 0) << "a control the file does not name keeps its start value";
    EXPECT_EQ(opened->pose.camera[2], -6);
    const std::string saved = savePosition("saved.pos");
    std::vector<std::string> l = lines(saved);
    ASSERT_EQ(l.size(), 10u) << saved;
    // Both files lie in the same folder, so the path from there to the robot is the same text.
    EXPECT_EQ(l[1], lines(readFile(pose))[1]);
    EXPECT_EQ(l[2], "camera 0.5 2 -6 0 0 0.5 0");
    EXPECT_EQ(l[7], "control \"the \\\"shoulder\\\" joint\" 45.5");
    // 0.07 was written with 17 digits, as 0.070000000000000007, and is saved in its short form.
    EXPECT_EQ(l[9], "control \"slide\\nline\" 0.07");

    // A trajectory's rows become the keys.
    const std::string csv = s.work("swing.csv");
    // In CSV a quote inside a quoted name is doubled, so this header names the "shoulder" joint,
    // quotes included. The angles are in radians, and the three rows should make three keys.
    writeFile(csv, "time,\"the \"\"shoulder\"\" joint\"\n0,0\n0.5,1\n1,-1\n");
    ASSERT_TRUE(s.runFileCommand(FileItem::ImportTrajectory, csv));
    std::optional<SessionState> keyed =
        waitModel(robot, [](const SessionState& st) { return occurrences(st.animation, "\nkey ") == 3; });
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->pose.controls[4], 0) << "the first row shown: 0 radians";
    // The slide stood at 0.07 from the position file, so 0 shows that the import does not carry
    // the old pose over.
    EXPECT_EQ(keyed->pose.controls[6], 0) << "a joint the trajectory leaves out holds its start value";
    // Saved before the kill, as the text that the recovered session must give back in full.
    const std::string beforeKill = savePosition("before kill.pos");

    // SIGKILL cannot be caught, so the program gets no chance to store anything on its way out;
    // what Recover finds was stored while it ran.
    kill(s.program().id(), SIGKILL);
    // The first program must be gone before the second starts on the same folders.
    ASSERT_TRUE(s.program().waitExit(10).exited);

    // The next run starts with the figure; Recover brings the robot back.
    ASSERT_TRUE(s.start(shared())) << s.failure();
    // The robot must not return by itself; it takes the Recover command.
    EXPECT_EQ(savePosition("fresh.pos"), Position().text());
    ASSERT_TRUE(s.menu(Menu::File, FileItem::RecoverSession));
    s.modelShown = true;
    std::optional<SessionState> recovered = waitModel(robot, [&](const SessionState& st) {
        return st.pose.controls == keyed->pose.controls;
    });
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->animation, keyed->animation) << "the keys come back with the model";
    EXPECT_EQ(savePosition("recovered.pos"), beforeKill) << "the camera and every control as they were";
    ExitStatus status = s.exitByMenu();
    EXPECT_TRUE(status.exited);
}

TEST_F(RobotWindows, AUrdfDroppedOnAWindowOpensWithItsPresetsAndABadOneChangesNothing)
{
    ASSERT_TRUE(s.start(shared())) << s.failure();
    // A dropped list of URIs ends each entry with a carriage return and a line feed. This drop
    // goes to the view and the broken file's to the panel, so both windows are tried.
    ASSERT_TRUE(dropUris(s.displayName(), s.model, 170, 150, fileUri(robot) + "\r\n"));
    s.modelShown = true;
    ASSERT_TRUE(waitModel(robot));

    // Presets: Zero Pose, Center Pose, Random Pose.
    ASSERT_TRUE(s.menu(Menu::Presets, 1));
    ASSERT_TRUE(waitModel(robot, [](const SessionState& st) {
        return st.pose.controls[4] == 0 && st.pose.controls[5] == 0 && std::abs(st.pose.controls[6] - 0.05) < 1e-12;
    }));
    std::vector<double> first, second;
    ASSERT_TRUE(s.menu(Menu::Presets, 2));
    // Each poll overwrites first, so it ends up holding the pose that was accepted. The slide
    // leaving 0.05 tells the random pose from the centred one before it.
    ASSERT_TRUE(waitModel(robot, [&](const SessionState& st) {
        first = st.pose.controls;
        return st.pose.controls[6] != 0.05;
    }));
    ASSERT_TRUE(s.menu(Menu::Presets, 2));
    ASSERT_TRUE(waitModel(robot, [&](const SessionState& st) {
        second = st.pose.controls;
        return second != first;
    })) << "each Random Pose is a new one";
    // The shoulder's 2 radians are 114.592 degrees, rounded up here; the slide must stay within
    // its 0 to 0.1 m.
    EXPECT_GE(second[4], -114.6);
    EXPECT_LE(second[4], 114.6);
    EXPECT_GE(second[6], 0);
    EXPECT_LE(second[6], 0.1);

    // A file that is not URDF: an alert naming it, and the robot stays.
    const std::string broken = s.work("broken.urdf");
    // The joint's child is a link that the file does not declare.
    writeFile(broken, "<robot name=\"x\"><link name=\"a\"/><joint name=\"j\" type=\"fixed\"><parent link=\"a\"/>"
                      "<child link=\"nowhere\"/></joint></robot>\n");
    ASSERT_TRUE(dropUris(s.displayName(), s.panel, 70, 150, fileUri(broken) + "\r\n"));
    ASSERT_TRUE(s.dismissAlert());
    EXPECT_TRUE(s.waitStderr(broken));
    // The robot must keep the second random pose exactly, not just stay loaded.
    ASSERT_TRUE(waitModel(robot, [&](const SessionState& st) { return st.pose.controls == second; }));
    ExitStatus status = s.exitByMenu();
    EXPECT_TRUE(status.exited);
}

class RobotFilesCli : public testing::Test {
protected:
    CliRun run(const std::vector<std::string>& args) { return runCli(args, dir.path()); }
    TempDir dir;
};

TEST_F(RobotFilesCli, APositionFileNeedsNoModelOptionAndEveryFileRoundTrips)
{
    const std::string model = namedFixture();
    // The slide's name goes in with a real line break. Both values are exact in binary (30.25 and
    // 0.0625), so they have a short decimal form.
    CliRun posed = run({"--model", model, "--set", "the \"shoulder\" joint=30.25", "--set", "slide\nline=0.0625", "-o",
                        "robot-pose.pos"});
    ASSERT_EQ(posed.code, 0) << describe(posed);
    std::string pose = readFile(dir.file("robot-pose.pos"));
    EXPECT_NE(pose.find("\ncontrol \"the \\\"shoulder\\\" joint\" 30.25\n"), std::string::npos) << pose;

    CliRun presets = run({"--model", model, "--list-presets"});
    EXPECT_EQ(presets.code, 0) << describe(presets);
    EXPECT_EQ(presets.out, "Zero Pose\nCenter Pose\nRandom Pose\n");

    // The model comes from the position file's own line; the new position file must then match the
    // old one byte for byte.
    CliRun again = run({"robot-pose.pos", "-o", "x.png", "-o", "again.pos"});
    ASSERT_EQ(again.code, 0) << describe(again);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(readFile(dir.file("again.pos")), pose);
    Decoded image = decodePng(readFile(dir.file("x.png")));
    EXPECT_EQ(image.width, 340);

    // A trajectory in radians and metres: its keys as an animation, and the
    // run's frames as a trajectory again, the same rows.
    writeFile(dir.file("swing.csv"), "time,\"the \"\"shoulder\"\" joint\",\"slide\nline\"\n"
                                     "0,0,0\n0.5,0.5,0.05\n1,-0.25,0.1\n");
    // No rate is given, and the second comes out as 25 rows, 1/24 s apart.
    CliRun swing = run({"--model", model, "--trajectory", "swing.csv", "-o", "frames.csv", "-o", "swing.anim"});
    ASSERT_EQ(swing.code, 0) << describe(swing);
    std::string frames = readFile(dir.file("frames.csv"));
    std::vector<std::string> rows = lines(frames);
    ASSERT_EQ(rows.size(), 27u) << frames;  // the header's name holds a line break
    EXPECT_EQ(rows[0], "time,\"the \"\"shoulder\"\" joint\",\"elbow\ttab,comma\\back\",\"slide");
    EXPECT_EQ(rows[1], "line\"");
    EXPECT_EQ(rows[2], "0,0,0,0");
    EXPECT_EQ(rows[14], "0.5,0.5,0,0.05");
    EXPECT_EQ(rows[26], "1,-0.25,0,0.1");

    // With a position file: its camera and its pose for what the trajectory leaves out.
    CliRun fromPose = run({"robot-pose.pos", "--trajectory", "swing.csv", "-o", "posed.csv", "-o", "posed.anim"});
    ASSERT_EQ(fromPose.code, 0) << describe(fromPose);
    EXPECT_EQ(readFile(dir.file("posed.csv")), frames) << "the trajectory sets both joints the file set";
    std::vector<std::string> posedKeys = lines(readFile(dir.file("posed.anim")));
    ASSERT_GT(posedKeys.size(), 5u);
    EXPECT_EQ(posedKeys[4], lines(pose)[2]) << "the first key's camera is the position file's";

    // The 25 written rows go in as a trajectory themselves. Equal text shows that neither the
    // change of units nor the printed digits drift, with the elbow now a column too.
    CliRun back = run({"--model", model, "--trajectory", "frames.csv", "-o", "frames2.csv"});
    ASSERT_EQ(back.code, 0) << describe(back);
    EXPECT_EQ(readFile(dir.file("frames2.csv")), frames);
    // Again no --model: the animation file is enough to find the robot.
    CliRun anim = run({"--animation", "swing.anim", "-o", "swing2.anim"});
    ASSERT_EQ(anim.code, 0) << describe(anim);
    EXPECT_EQ(readFile(dir.file("swing2.anim")), readFile(dir.file("swing.anim")));

    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } refused[] = {
        {{"--trajectory", "swing.csv", "-o", "x.csv"}, 1,
         "talven-modeler: swing.csv: a trajectory moves a loaded model's joints: give --model ROBOT.urdf\n"},
        {{"-o", "x.csv"}, 1, "a trajectory (.csv) holds a loaded model's joints"},
        {{"--model", model, "--trajectory", "swing.csv", "--animation", "swing.anim", "-o", "x.csv"}, 2,
         "--trajectory cannot be given with --animation"},
        {{"--model", model, "--preset", "Lunge", "-o", "x.pos"}, 2, "no preset is named 'Lunge' for "},
    };
    for (const auto& r : refused) {
        CliRun c = run(r.args);
        EXPECT_EQ(c.code, r.code) << describe(c);
        // The text may stand anywhere in the message, so an entry can give just the part that
        // matters.
        EXPECT_NE(c.err.find(r.err), std::string::npos) << describe(c);
        EXPECT_FALSE(fileExists(dir.file("x.csv")));
    }
    // The model line points to a robot that was never written, and no control lines follow the
    // camera.
    writeFile(dir.file("gone.pos"), std::string(kModelPositionVersionLine) + "\n" +
                                        modelLine(referenceTo(dir.file("nowhere.urdf"), dir.file("gone.pos"))) +
                                        "\ncamera 0 0 -20 0 0 0 0\n");
    CliRun gone = run({"gone.pos", "-o", "x.png"});
    EXPECT_EQ(gone.code, 1);
    // The message must name both the position file and the model it asks for.
    EXPECT_NE(gone.err.find("gone.pos: its model nowhere.urdf is not found"), std::string::npos) << describe(gone);
}

}  // namespace
}  // namespace e2e
