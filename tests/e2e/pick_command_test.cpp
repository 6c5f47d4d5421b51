// --pick and --reach run as a person runs them, checked against the model
// file the same run writes: its parts' places and its camera.
#include <cmath>
#include <map>

#include "cli_run.h"
#include "e2e_support.h"
#include "model_file.h"

namespace e2e {
namespace {

class PickCommandTest : public ::testing::Test {
protected:
    CliRun run(const std::vector<std::string>& args) { return runCli(args, dir.path()); }
    TempDir dir;
};

TEST_F(PickCommandTest, PicksNameThePartsAtTheirProjectedCentresAndTheirControls)
{
    // The arms held out to the sides and bent so that every part shows.
    const std::vector<std::string> pose{"--size", "400x360", "--set", "Left Arm Angle=90", "--set",
                                        "Right Arm Angle=90", "--set", "Left Arm Bend=30", "--set",
                                        "Right Arm Bend=30"};
    std::vector<std::string> exportArgs = pose;
    exportArgs.insert(exportArgs.end(), {"-o", "pose.glb"});
    CliRun exported = run(exportArgs);
    ASSERT_EQ(exported.code, 0) << describe(exported);
    ModelFile model(dir.file("pose.glb"));

    const std::string torso = "Figure/Upper Body/Torso";
    const std::string leftArm = torso + "/Left Upper Arm", rightArm = torso + "/Right Upper Arm";
    const std::vector<std::pair<std::string, std::string>> expected{
        {torso + "/Head", "Torso Angle"},
        {torso, "Torso Angle"},
        {leftArm, "Left Arm Angle"},
        {leftArm + "/Left Forearm", "Left Arm Bend"},
        {leftArm + "/Left Forearm/Left Hand", "Left Arm Bend"},
        {rightArm + "/Right Forearm/Right Hand", "Right Arm Bend"},
        {"Figure/Legs/Left Leg", "none"},
    };
    std::vector<std::string> args = pose;
    for (const auto& e : expected) {
        ASSERT_TRUE(model.centres.count(e.first)) << e.first << " is not in the file";
        auto p = model.pixel(model.centres[e.first], 400, 360);
        args.push_back("--pick");
        args.push_back(std::to_string(p.first) + "," + std::to_string(p.second));
    }
    args.insert(args.end(), {"--pick", "0,0"});  // above the plate's far edge: off the model
    CliRun picked = run(args);
    ASSERT_EQ(picked.code, 0) << describe(picked);
    EXPECT_EQ(picked.err, "");
    std::vector<std::string> got = lines(picked.out);
    ASSERT_EQ(got.size(), expected.size() + 1) << picked.out;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got[i], expected[i].first + "\t" + expected[i].second);
    EXPECT_EQ(got.back(), "none\tnone");
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"pose.glb"}) << "a pick writes nothing";
}

TEST_F(PickCommandTest, ATreesPartsPickItsPlacement)
{
    CliRun r = run({"--set", "Tree Seed=5", "--pick", "170,120"});
    ASSERT_EQ(r.code, 0) << describe(r);
    EXPECT_EQ(r.out.rfind("Tree/", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\tX Position, Y Position, Z Position, Scale\n"), std::string::npos) << r.out;
}

TEST_F(PickCommandTest, AReachedHandIsWhereTheModelFilePutsIt)
{
    const std::string hand = "Figure/Upper Body/Torso/Left Upper Arm/Left Forearm/Left Hand";
    // Where the hand is with other values of its arm: reachable.
    CliRun other = run({"--set", "Left Arm Angle=70", "--set", "Left Arm Bend=100", "-o", "other.glb"});
    ASSERT_EQ(other.code, 0) << describe(other);
    std::array<double, 3> target;
    {
        ModelFile m(dir.file("other.glb"));
        ASSERT_TRUE(m.frames.count(hand));
        const Mat& f = m.frames[hand];
        target = {f[12], f[13], f[14]};
    }
    char point[128];
    std::snprintf(point, sizeof point, "%.9g,%.9g,%.9g", target[0], target[1], target[2]);
    CliRun reached = run({"--reach", std::string("Left Hand=") + point, "-o", "reached.glb", "-o", "reached.pos"});
    ASSERT_EQ(reached.code, 0) << describe(reached);
    ASSERT_EQ(reached.out.rfind("Left Hand\t", 0), 0u) << reached.out;
    EXPECT_LT(std::stod(reached.out.substr(10)), 1e-6) << reached.out;
    ModelFile m(dir.file("reached.glb"));
    const Mat& f = m.frames[hand];
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(f[12 + i], target[i], 1e-5);
    std::string pos = readFile(dir.file("reached.pos"));
    // The file holds floats: the target is that near.
    EXPECT_NEAR(controlIn(pos, BoxModelControl::LeftArmAngle), 70, 1e-3) << pos;
    EXPECT_NEAR(controlIn(pos, BoxModelControl::LeftArmBend), 100, 1e-3) << pos;

    // Out of reach, level with the shoulder and straight out to the side:
    // the arm straight toward it, the distance what it lacks.
    const Mat& shoulder = m.frames["Figure/Upper Body/Torso/Left Upper Arm"];
    std::array<double, 3> out{shoulder[12] + 3, shoulder[13], shoulder[14]};
    std::snprintf(point, sizeof point, "%.9g,%.9g,%.9g", out[0], out[1], out[2]);
    CliRun far = run({"--reach", std::string("Left Hand=") + point, "-o", "far.pos"});
    ASSERT_EQ(far.code, 0) << describe(far);
    std::string farPos = readFile(dir.file("far.pos"));
    EXPECT_NEAR(controlIn(farPos, BoxModelControl::LeftArmBend), 0, 1e-3) << "the arm is straight\n" << farPos;
    EXPECT_NEAR(controlIn(farPos, BoxModelControl::LeftArmAngle), 90, 1e-3) << farPos;
    EXPECT_NEAR(std::stod(far.out.substr(10)), 3 - 0.6, 1e-3) << far.out;
}

TEST_F(PickCommandTest, BadPicksAndReachesAreUsageErrors)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--pick", "12"}, "--pick needs a pixel X,Y"},
        {{"--pick", "-1,3"}, "--pick needs a pixel X,Y"},
        {{"--size", "100x100", "--pick", "100,5"}, "--pick 100,5 lies outside the 100x100 picture"},
        {{"--pick", "1,1", "--frames", "3", "a.pos", "b.pos"}, "--pick is for a run of one frame"},
        {{"--reach", "Left Hand=1,2"}, "--reach needs PART=X,Y,Z"},
        {{"--reach", "Torso=0,1,0"}, "--reach: 'Torso' does not reach"},
    };
    for (const auto& c : cases) {
        CliRun r = run(c.first);
        EXPECT_EQ(r.code, 2) << describe(r);
        EXPECT_NE(r.err.find(c.second), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

std::string armFile()
{
    return std::string(TALVEN_SOURCE_DIR) + "/tests/robot/fixtures/arm.urdf";
}

// The model file's frame of the part whose path ends with the link's name.
const Mat* linkFrame(ModelFile& m, const std::string& link)
{
    for (auto& f : m.frames)
        if (f.first == link || (f.first.size() > link.size() &&
                                f.first.compare(f.first.size() - link.size() - 1, link.size() + 1, "/" + link) == 0))
            return &f.second;
    return nullptr;
}

TEST_F(PickCommandTest, ARobotsLinkPicksItsJointAndReachesWhereItsJointsCanPutIt)
{
    CliRun other = run({"--model", armFile(), "--set", "shoulder=40", "--set", "elbow=-70", "--set", "slide=0.15",
                        "-o", "other.glb"});
    ASSERT_EQ(other.code, 0) << describe(other);
    ModelFile posed(dir.file("other.glb"));
    const Mat* posedTool = linkFrame(posed, "tool");
    ASSERT_TRUE(posedTool);
    const std::array<double, 3> target = originOf(*posedTool);
    char point[128];
    std::snprintf(point, sizeof point, "%.9g,%.9g,%.9g", target[0], target[1], target[2]);
    CliRun reached = run({"--model", armFile(), "--reach", std::string("tool=") + point, "-o", "reached.glb"});
    ASSERT_EQ(reached.code, 0) << describe(reached);
    ASSERT_EQ(reached.out.rfind("tool\t", 0), 0u) << reached.out;
    EXPECT_LT(std::stod(reached.out.substr(5)), 1e-4) << reached.out;
    ModelFile m(dir.file("reached.glb"));
    const Mat* tool = linkFrame(m, "tool");
    ASSERT_TRUE(tool);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((*tool)[12 + i], target[i], 1e-4);

    // The upper arm's centre picks it and the shoulder turns it.
    const std::string upper = "base/upper_arm";
    ASSERT_TRUE(posed.centres.count(upper));
    auto at = posed.pixel(posed.centres[upper], 340, 296);
    CliRun picked = run({"--model", armFile(), "--set", "shoulder=40", "--set", "elbow=-70", "--set", "slide=0.15",
                         "--pick", std::to_string(at.first) + "," + std::to_string(at.second)});
    ASSERT_EQ(picked.code, 0) << describe(picked);
    EXPECT_EQ(picked.out, upper + "\tshoulder\n");

    CliRun refused = run({"--model", armFile(), "--reach", "base=0,0,0"});
    EXPECT_EQ(refused.code, 2) << describe(refused);
    EXPECT_NE(refused.err.find("--reach: 'base' is no link below a movable joint of the model"), std::string::npos)
        << refused.err;
}

}  // namespace
}  // namespace e2e
