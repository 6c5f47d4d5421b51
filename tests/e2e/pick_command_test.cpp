// --pick and --reach run as a person runs them, checked against the model
// file the same run writes: its parts' places and its camera.
#include <cmath>
#include <map>

#include <tiny_gltf.h>

#include "cli_run.h"
#include "e2e_support.h"

namespace e2e {
namespace {

using Mat = std::array<double, 16>;  // column-major

// Entry (row r, column c) sits at 4 * c + r. The product applies b first and then a, so
// multiply(parent, local) carries a node's own coordinates into its parent's space.
Mat multiply(const Mat& a, const Mat& b)
{
    // The braces zero every entry, which the += below relies on.
    Mat out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                out[4 * c + r] += a[4 * k + r] * b[4 * c + k];
    return out;
}

// A node gives its place either as a full matrix or as separate translation, rotation and scale.
// Absent parts are empty vectors, so each size check leaves the identity in place for them.
Mat localOf(const tinygltf::Node& n)
{
    Mat m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (n.matrix.size() == 16) {
        std::copy(n.matrix.begin(), n.matrix.end(), m.begin());
        return m;
    }
    Mat t = m, r = m, s = m;
    if (n.translation.size() == 3)
        for (int i = 0; i < 3; ++i)
            t[12 + i] = n.translation[i];
    if (n.rotation.size() == 4) {
        double x = n.rotation[0], y = n.rotation[1], z = n.rotation[2], w = n.rotation[3];
        // Each group of four is a column of the rotation for the unit quaternion x, y, z, w. A
        // quarter turn about z (z = w = 0.7071) makes the first column 0, 1, 0: the x axis turns
        // onto y.
        r = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
             2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
             2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1};
    }
    // 5 * i walks the diagonal: entries 0, 5 and 10.
    if (n.scale.size() == 3)
        for (int i = 0; i < 3; ++i)
            s[5 * i] = n.scale[i];
    // Scale acts first, then rotation, then translation, the order glTF prescribes; swapping them
    // would scale or turn the offset as well.
    return multiply(t, multiply(r, s));
}

// Transposing undoes a rotation but not a scale, so the frame passed in must have none. An
// unrotated frame at 0, 0, 5 yields the translation 0, 0, -5.
Mat inverseRigid(const Mat& m)  // a rotation and a translation
{
    Mat out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[4 * c + r] = m[4 * r + c];
    // Reads the transposed rotation from out, so it has to follow the loop above.
    for (int r = 0; r < 3; ++r)
        out[12 + r] = -(out[r] * m[12] + out[4 + r] * m[13] + out[8 + r] * m[14]);
    out[15] = 1;
    return out;
}

// Treats p as a position, so the translation is added; the bottom row is ignored and nothing is
// divided.
std::array<double, 3> transformPoint(const Mat& m, const std::array<double, 3>& p)
{
    std::array<double, 3> out;
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    return out;
}

// A model file as the picking test needs it: per part path, its world frame
// and the centre of its own meshes' vertices; the camera's projection.
struct ModelFile {
    // Keys are node names joined with "/", leaving out the scene's root node. Parts without a mesh
    // directly below them have a frame but no entry in centres.
    std::map<std::string, Mat> frames;
    std::map<std::string, std::array<double, 3>> centres;
    Mat camera{};  // camera to world
    double yfov = 0, aspect = 1;

    explicit ModelFile(const std::string& path)
    {
        tinygltf::TinyGLTF loader;
        tinygltf::Model m;
        std::string err, warn;
        // A constructor cannot use the ASSERT macros, which return from the function. If loading
        // leaves no scene, at(0) below throws instead.
        EXPECT_TRUE(loader.LoadBinaryFromFile(&m, &err, &warn, path)) << err;
        for (int root : m.scenes.at(0).nodes)
            walk(m, root, Mat{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "", true);
    }

    // Goes down the tree depth first, handing each node its parent's world matrix and path. Mesh
    // children are folded into the part that holds them rather than becoming parts themselves.
    void walk(const tinygltf::Model& m, int index, const Mat& parent, const std::string& path, bool root)
    {
        const tinygltf::Node& n = m.nodes[index];
        Mat world = multiply(parent, localOf(n));
        // A camera node only sets the projection fields: it gets no frame and its children are not
        // visited. With several cameras the last one met stays.
        if (n.camera >= 0) {
            camera = world;
            yfov = m.cameras[n.camera].perspective.yfov;
            aspect = m.cameras[n.camera].perspective.aspectRatio;
            return;
        }
        std::string here = root ? "" : path.empty() ? n.name : path + "/" + n.name;
        if (n.mesh < 0 && !root)
            frames[here] = world;
        // A part's own primitives: the meshes among its children.
        std::array<double, 3> sum{0, 0, 0};
        double count = 0;
        for (int child : n.children) {
            const tinygltf::Node& c = m.nodes[child];
            if (c.mesh < 0) {
                walk(m, child, world, here, false);
                continue;
            }
            Mat placed = multiply(world, localOf(c));
            // Uses the bounds stored with the first primitive's positions, so no vertex data is
            // read. The centre is thus the middle of the bounding box, not the mean of the
            // vertices: bounds -1 and 3 give 1.
            const tinygltf::Accessor& a = m.accessors[m.meshes[c.mesh].primitives[0].attributes.at("POSITION")];
            std::array<double, 3> mid{(a.minValues[0] + a.maxValues[0]) / 2, (a.minValues[1] + a.maxValues[1]) / 2,
                                      (a.minValues[2] + a.maxValues[2]) / 2};
            std::array<double, 3> p = transformPoint(placed, mid);
            for (int i = 0; i < 3; ++i)
                sum[i] += p[i];
            ++count;
        }
        // Each mesh weighs the same, whatever its size.
        if (count > 0 && !root)
            centres[here] = {sum[0] / count, sum[1] / count, sum[2] / count};
    }

    // The pixel of a width x height picture a world point lands in.
    std::pair<int, int> pixel(const std::array<double, 3>& world, int width, int height) const
    {
        // A glTF camera looks along its negative z axis, so -p[2] is the depth in front of it. The
        // projection below holds only for points with a positive depth.
        std::array<double, 3> p = transformPoint(inverseRigid(camera), world);
        // Scale from the vertical angle of view: 90 degrees gives f = 1, so a point as high as it
        // is deep lands on the top edge.
        double f = 1 / std::tan(yfov / 2);
        double x = f / aspect * p[0] / -p[2], y = f * p[1] / -p[2];
        // Maps -1..1 to pixels, with y flipped because rows count downwards: at 400x360, x = 0
        // gives column 200 and y = 0.5 gives row 90. floor keeps a point just left of the picture
        // at -1, where a plain cast would give 0.
        return {static_cast<int>(std::floor((x + 1) / 2 * width)), static_cast<int>(std::floor((1 - y) / 2 * height))};
    }
};

// Control `index`'s value in a position file's text.
double controlIn(const std::string& pos, int index)
{
    // The newline and the space delimit the number, so 1 matches neither 11 nor 12. An entry on
    // the very first line would not be found.
    std::string key = "\n" + std::to_string(index) + " ";
    std::size_t at = pos.find(key);
    // NAN fails every EXPECT_NEAR, so a missing control cannot pass as a value.
    return at == std::string::npos ? NAN : std::stod(pos.substr(at + key.size()));
}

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
    // The export and the picks share pose, size included, so the file's camera describes the same
    // picture the picks are made in.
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
    // Starts again from pose, without -o, which lets the last check expect pose.glb alone.
    std::vector<std::string> args = pose;
    for (const auto& e : expected) {
        // Checked first because operator[] would insert a missing part with a zero centre.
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
    // One line per --pick, in the order given, plus the one off the model.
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
    // rfind from position 0 can match only at the start, so this tests a prefix.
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
    // Nine significant digits are enough to restore any float exactly.
    std::snprintf(point, sizeof point, "%.9g,%.9g,%.9g", target[0], target[1], target[2]);
    CliRun reached = run({"--reach", std::string("Left Hand=") + point, "-o", "reached.glb", "-o", "reached.pos"});
    ASSERT_EQ(reached.code, 0) << describe(reached);
    ASSERT_EQ(reached.out.rfind("Left Hand\t", 0), 0u) << reached.out;
    // Skips the ten characters of "Left Hand" and its tab; the number after them is the distance
    // left to the target.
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
    // The target is 3 from the shoulder and the straight arm covers 0.6 of that, leaving 2.4.
    EXPECT_NEAR(std::stod(far.out.substr(10)), 3 - 0.6, 1e-3) << far.out;
}

TEST_F(PickCommandTest, BadPicksAndReachesAreUsageErrors)
{
    // Arguments, then a piece of the expected message. Columns of a 100 wide picture run from 0 to
    // 99, so 100,5 is the first one outside.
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
