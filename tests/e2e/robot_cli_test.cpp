// A robot on the command line, as a person runs it: --model, --set by a
// joint's name, --list-controls, and the lines a bad file gets; and in the
// windows, opened with --model.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cli_run.h"
#include "modeler_session.h"
#include "x_driver.h"

namespace e2e {
namespace {

// Built from the source folder's path because the runs here work in a temporary folder, where a
// bare name such as rest.png is looked up.
std::string arm()
{
    return std::string(TALVEN_SOURCE_DIR) + "/tests/robot/fixtures/arm.urdf";
}

// The distinct colours of a picture, each channel cut to its top 3 bits.
std::set<int> coloursOf(const Decoded& image)
{
    // A pixel packs into one number from 0 to 511, 3 bits a channel: (255, 0, 64) gives 7, 0 and
    // 2, so 448 + 0 + 2 = 450. Shades that share their top bits count once.
    std::set<int> colours;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        colours.insert((image.rgb[i] >> 5) << 6 | (image.rgb[i + 1] >> 5) << 3 | (image.rgb[i + 2] >> 5));
    return colours;
}

class RobotCliTest : public testing::Test {
protected:
    // The runs of a test share one folder, so a later run can take a file an earlier one wrote by
    // its bare name. Each test has its own fixture object and with it its own folder.
    CliRun run(const std::vector<std::string>& args) { return runCli(args, dir.path()); }
    TempDir dir;
};

TEST_F(RobotCliTest, AModelIsDrawnWithNoDisplayAndItsJointsAreSetByName)
{
    CliRun first = run({"--model", arm(), "-o", "rest.png", "--size", "200x200"});
    ASSERT_EQ(first.code, 0) << describe(first);
    EXPECT_EQ(first.err, "");
    CliRun posed = run({"--model", arm(), "--set", "shoulder=90", "--set", "elbow=-60", "-o", "posed.png",
                        "--size", "200x200"});
    ASSERT_EQ(posed.code, 0) << describe(posed);
    // All three pictures have the same size, so unequal bytes below mean a different drawing and
    // not different dimensions.
    CliRun figure = run({"-o", "figure.png", "--size", "200x200"});
    ASSERT_EQ(figure.code, 0) << describe(figure);

    Decoded rest = decodePng(readFile(dir.file("rest.png"))), moved = decodePng(readFile(dir.file("posed.png")));
    ASSERT_EQ(rest.width, 200);
    EXPECT_NE(rest.rgb, moved.rgb) << "the joints set by name move the arm";
    EXPECT_NE(rest.rgb, decodePng(readFile(dir.file("figure.png"))).rgb);
    // The base's blue (0.1, 0.2, 0.9) and the arm's red are lit somewhere.
    bool blue = false, red = false;
    for (std::size_t i = 0; i + 2 < rest.rgb.size(); i += 3) {
        int r = rest.rgb[i], g = rest.rgb[i + 1], b = rest.rgb[i + 2];
        // Light scales the channels, so the test goes by their ratios: the base's colour lit to
        // (20, 40, 180) passes, as 180 is over 120, over 3 * 20 and over 2 * 40. Darker pixels
        // decide nothing.
        blue = blue || (b > 120 && b > 3 * r && b > 2 * g);
        red = red || (r > 120 && r > 3 * g && r > 3 * b);
    }
    EXPECT_TRUE(blue && red) << coloursOf(rest).size() << " colours";
}

TEST_F(RobotCliTest, ARobotsFramesAndVideoAreTheSameWhateverJobsDraw)
{
    CliRun a = run({"--model", arm(), "--set", "shoulder=40", "-o", "a.pos"});
    CliRun b = run({"--model", arm(), "--set", "shoulder=-40", "--set", "slide=0.2", "--set", "elbow=120", "-o", "b.pos"});
    ASSERT_EQ(a.code, 0) << describe(a);
    ASSERT_EQ(b.code, 0) << describe(b);
    std::vector<std::string> args{"--model", arm(), "a.pos", "b.pos", "--frames", "5", "-o", "f-%d.png", "-o", "run.gif"};
    std::vector<std::string> one = args, three = args;
    one.insert(one.end(), {"-j", "1"});
    three.insert(three.end(), {"-j", "3", "-o", "g-%d.png"});
    CliRun single = run(one);
    ASSERT_EQ(single.code, 0) << describe(single);
    // Read now, because the next run keeps the first run's outputs in its arguments and writes
    // f-1.png to f-5.png and run.gif again; reading later would compare that run with itself.
    std::vector<std::string> firstRun;
    for (int f = 1; f <= 5; ++f)
        firstRun.push_back(readFile(dir.file("f-" + std::to_string(f) + ".png")));
    std::string gif = readFile(dir.file("run.gif"));
    CliRun shared = run(three);
    ASSERT_EQ(shared.code, 0) << describe(shared);
    for (int f = 1; f <= 5; ++f)
        EXPECT_EQ(readFile(dir.file("g-" + std::to_string(f) + ".png")), firstRun[static_cast<std::size_t>(f - 1)]) << f;
    EXPECT_EQ(readFile(dir.file("run.gif")), gif);
    // Five equal frames would pass the comparisons above whatever the jobs did, so the two ends
    // must differ.
    EXPECT_NE(firstRun[0], firstRun[4]) << "the arm moves from one file to the other";
}

// A trajectory with no position file starts framed once: framing each frame
// made the camera follow the moving joints, so the video shook.
TEST_F(RobotCliTest, ATrajectorysFramesKeepTheOneCameraItStartsFramedWith)
{
    writeFile(dir.file("swing.csv"), "time,shoulder,elbow\n0,0,0\n0.5,1.2,-1.5\n1,-0.8,2.0\n");
    // One second at 4 frames a second, both ends included, gives five files: 0, 0.25, 0.5, 0.75
    // and 1 s.
    CliRun r = run({"--model", arm(), "--trajectory", "swing.csv", "--fps", "4", "-o", "t-%d.pos", "-j", "2"});
    ASSERT_EQ(r.code, 0) << describe(r);
    std::set<std::string> cameras;
    for (int f = 1; f <= 5; ++f) {
        std::string text = readFile(dir.file("t-" + std::to_string(f) + ".pos"));
        // The leading line break ties the match to a line's start. The search for the line's end
        // begins one further on, or it would find this same break and cut out an empty text.
        std::size_t at = text.find("\ncamera ");
        ASSERT_NE(at, std::string::npos) << f;
        cameras.insert(text.substr(at, text.find('\n', at + 1) - at));
    }
    EXPECT_EQ(cameras.size(), 1u);
    CliRun still = run({"--model", arm(), "-o", "still.pos"});
    ASSERT_EQ(still.code, 0) << describe(still);
    EXPECT_NE(readFile(dir.file("still.pos")).find(*cameras.begin()), std::string::npos)
        << "the camera the model opens framed with";
}

TEST_F(RobotCliTest, ListControlsGivesEachControlOnOneTabSeparatedLine)
{
    CliRun robot = run({"--model", arm(), "--list-controls"});
    ASSERT_EQ(robot.code, 0) << describe(robot);
    // The columns are number, name, lowest, highest, start and unit. URDF gives a turning joint's
    // limits in radians and they are listed in degrees: -1.5 * 57.2958 = -85.9437 and 2 * 57.2958
    // = 114.592. The slide's range leaves out 0, and it starts at 0.05.
    EXPECT_EQ(robot.out,
              "0\tX Position\t-5\t5\t0\tscene units\n"
              "1\tY Position\t0\t5\t0\tscene units\n"
              "2\tZ Position\t-5\t5\t0\tscene units\n"
              "3\tScale\t0.25\t2\t1\ta factor (1 is the model's own size)\n"
              "4\tshoulder\t-85.9437\t114.592\t0\tdegrees\n"
              "5\telbow\t-180\t180\t0\tdegrees\n"
              "6\tslide\t0.05\t0.2\t0.05\tmetres\n");
    CliRun builtIn = run({"--list-controls"});
    ASSERT_EQ(builtIn.code, 0);
    EXPECT_EQ(std::count(builtIn.out.begin(), builtIn.out.end(), '\n'), 34);
    // The inner search finds the end of the first line, the outer one the end of the second, and
    // the last + 1 keeps that line break.
    EXPECT_EQ(builtIn.out.substr(0, builtIn.out.find('\n', builtIn.out.find("\n") + 1) + 1),
              "0\tX Position\t-5\t5\t0\tscene units\n1\tY Position\t0\t5\t0.5\tscene units\n");
}

TEST_F(RobotCliTest, ABadModelOrAnUnknownJointGetsOneLineAndWritesNothing)
{
    writeFile(dir.file("broken.urdf"), "<robot name=\"x\"><link name=\"a\"/><joint name=\"j\" type=\"fixed\">"
                                       "<parent link=\"a\"/><child link=\"nowhere\"/></joint></robot>");
    // Status 1 goes with a model file that cannot be used, status 2 with a command line that names
    // an unknown control.
    struct {
        std::vector<std::string> args;
        int code;
        std::string line;
    } cases[] = {
        {{"--model", "broken.urdf", "-o", "x.png"}, 1, "talven-modeler: broken.urdf: "},
        {{"--model", "missing.urdf", "-o", "x.png"}, 1, "talven-modeler: missing.urdf: No such file or directory\n"},
        {{"--model", arm(), "--set", "wrist=3", "-o", "x.png"}, 2,
         "talven-modeler: no control is named 'wrist' (--list-controls lists them)\n"},
        {{"--set", "shoulder=3", "-o", "x.png"}, 2, "talven-modeler: no control is named 'shoulder' (--help lists them)\n"},
    };
    for (const auto& c : cases) {
        CliRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << describe(r);
        // A backward search from position 0 can match only at the very start, so this is a prefix
        // test; the broken file's entry leaves the rest of its message open.
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.code == 2 ? 2 : 1) << r.err;
        EXPECT_FALSE(fileExists(dir.file("x.png")));
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The windows with --model: the robot's sliders, framed and standing on the
// plate as the command line draws it, pixel for pixel.
TEST(RobotWindowsTest, AModelGivenOnTheCommandLineOpensFramedAsTheCommandLineDrawsIt)
{
    TempDir dir;
    CliRun cli = runCli({"--model", arm(), "-o", "cli.png"}, dir.path());
    ASSERT_EQ(cli.code, 0) << describe(cli);
    Decoded expected = decodePng(readFile(dir.file("cli.png")));
    // The pixel loop below covers just the part both pictures share, so the width is settled
    // first.
    ASSERT_EQ(expected.width, kViewWidth);

    ModelerSession s;
    ModelerSession::Options options;
    options.arguments = {"--model", arm()};
    ASSERT_TRUE(s.start(options)) << s.failure();
    Image view;
    // -1 stands for "not compared yet", which lets the loop run at least once; 0 ends it.
    int differing = -1;
    // Framing waits for the view's first frame: look until it settles on the picture.
    for (int attempt = 0; attempt < 50 && differing != 0; ++attempt) {
        view = s.settledView();
        differing = 0;
        for (int y = 0; y < view.h() && y < expected.height; ++y)
            for (int x = 0; x < view.w() && x < expected.width; ++x) {
                const Rgb& p = view.at(x, y);
                // Three bytes a pixel, row after row: in a picture 340 wide, x = 5 on row 2 begins
                // at 3 * (2 * 340 + 5) = 2055.
                const unsigned char* q = &expected.rgb[3 * (static_cast<std::size_t>(y) * expected.width + x)];
                // Adds 1 for a pixel, however many of its channels differ.
                differing += p.r != q[0] || p.g != q[1] || p.b != q[2];
            }
    }
    EXPECT_EQ(differing, 0);
    if (differing)
        view.savePng(dir.file("view.png"));
    EXPECT_EQ(s.stderrText(), "");
}

}  // namespace
}  // namespace e2e
