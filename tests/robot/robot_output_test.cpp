// What a loaded robot writes, in a headless context: a glTF file with one
// node per link, an empty frame's too (valid, and placed by three.js where
// our kinematics put each link), an animated one, the scene file's mesh nests, an OBJ in world
// space standing on the plate; and the draw itself: meshes uploaded once,
// collision shapes on the draw state's switch.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "commands/export_model.h"
#include "commands/save_scene.h"
#include "draw/draw_mesh.h"
#include "draw/draw_state.h"
#include "draw/model_mesh.h"
#include "draw/primitives.h"
#include "model/box_model.h"
#include "model/control_values.h"
#include "robot_test_support.h"
#include "support/file_text.h"
#include "support/output_capture.h"
#include "support/three_client.h"
#include "view/frame.h"
#include "view/framing.h"
#include "view/headless_context.h"
#include "view/part_picking.h"
#include "view/orbit_camera.h"

using namespace robot_test;

namespace {

// Each test gets its own 200 by 160 headless context and temporary folder, but the shown model,
// the control values and the draw state are shared by the whole process. A test therefore shows
// its model first, then assigns a pose, then draws or exports. TearDown puts back the model and
// the collision switch.
class RobotOutputTest : public testing::Test {
protected:
    // The lasting GL state is set only once a context exists. A failed ASSERT returns from SetUp
    // at once, so no GL call is made without one.
    void SetUp() override
    {
        std::string error;
        context = HeadlessContext::create(200, 160, &error);
        ASSERT_TRUE(context) << error;
        setLastingGlState();
    }
    // gtest runs this before the members are destroyed, so the context is still held here. A
    // collision switch left on would change what the next test draws.
    void TearDown() override
    {
        DrawState::current()->collision = false;
        showBuiltInModel();
    }

    // The result is null when the file is refused. ASSERT cannot be used in a function that
    // returns a value, so the failure is only recorded here and each caller asserts on the
    // pointer.
    std::shared_ptr<const RobotModel> show(const std::string& path)
    {
        Read r = readRobot(path);
        EXPECT_TRUE(r.robot) << r.cause;
        if (r.robot)
            showModel(r.robot);
        return r.robot;
    }

    // Each link's world matrix as three.js places it equals the kinematics'.
    void expectPlacedLinks(const ThreeWorld& world, const RobotModel& robot, const std::vector<double>& controls)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on to its next statement.
        ASSERT_EQ(world.status, 0) << world.report;
        std::vector<Frame4> expected = robot.linkWorld(controls);
        std::vector<std::string> names = robot.linkNames();
        std::size_t found = 0;
        for (std::size_t l = 0; l < names.size(); ++l) {
            auto o = world.objects.find(names[l]);
            // A link that three.js does not report is passed over here, so it shows up once, as a
            // short count in the last check, and not as sixteen failed entries.
            if (o == world.objects.end())
                continue;
            ++found;
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(o->second[static_cast<std::size_t>(i)], expected[l][static_cast<std::size_t>(i)], 1e-5)
                    << names[l] << " entry " << i;
        }
        EXPECT_EQ(found, names.size()) << "one node per link, named by the link";
    }

    std::unique_ptr<HeadlessContext> context;
    TempFolder temp;
};

TEST_F(RobotOutputTest, APosedRobotsGltfIsValidAndThreeJsPlacesEachLinkWhereTheKinematicsDo)
{
    auto robot = show(fixture("arm.urdf"));
    ASSERT_TRUE(robot);
    // In table order: X, Y and Z position, scale, shoulder and elbow in degrees, slide in metres.
    // The scale of 1.5 makes the comparison cover scaled link matrices as well as moved and turned
    // ones.
    std::vector<double> controls{0.5, 0, -1, 1.5, 40, -70, 0.15};
    ControlValues::current()->assign(controls);
    OrbitCamera camera;
    std::string path = temp.file("posed.glb");
    // The export is given no pose: it takes the current control values, so they must be assigned
    // before this call.
    ASSERT_TRUE(exportModel(path.c_str(), ModelFormat::GltfBinary, camera, 200, 160));
    EXPECT_VALID_GLTF(path);
    // GTEST_SKIP ends the test, so it stands after the validity check, which needs no three.js
    // client.
    if (!threeClientMissing().empty())
        GTEST_SKIP() << threeClientMissing();
    expectPlacedLinks(threeWorld(path), *robot, controls);
}

TEST_F(RobotOutputTest, AnAnimatedRobotGltfMovesItsLinksAsTheKinematicsDo)
{
    auto robot = show(fixture("arm.urdf"));
    ASSERT_TRUE(robot);
    // One pose per frame. The slide runs from its lower limit, 0.05, to its upper limit, 0.2.
    std::vector<std::vector<double>> frames{{0, 0, 0, 1, 0, 0, 0.05}, {0, 0, 0, 1, 60, 90, 0.1}, {0, 0, 0, 1, -30, 170, 0.2}};
    AnimatedGltf animated;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // addFrame takes the pose from the current control values, so each frame's values are
        // assigned first. The frames lie at 0, 0.5 and 1 second.
        ControlValues::current()->assign(frames[f]);
        OrbitCamera camera;
        std::string cause;
        ASSERT_TRUE(animated.addFrame(camera, 200, 160, 0.5 * static_cast<double>(f), static_cast<int>(f) + 1, &cause))
            << cause;
    }
    std::string path = temp.file("moving.glb");
    ASSERT_TRUE(animated.write(path.c_str(), "Arm", false));
    EXPECT_VALID_GLTF(path);
    if (!threeClientMissing().empty())
        GTEST_SKIP() << threeClientMissing();
    // Time 0.5 is 0.5 * 1, so it must show the second pose; time 1.0 must show the third.
    expectPlacedLinks(threeWorld(path, 0.5), *robot, frames[1]);
    expectPlacedLinks(threeWorld(path, 1.0), *robot, frames[2]);
}

TEST_F(RobotOutputTest, TheSceneFileHoldsEachMeshAsOneTrimeshNestAndTheObjStandsOnThePlate)
{
    auto robot = show(dartData("urdf/KR5/KR5 sixx R650.urdf"));
    ASSERT_TRUE(robot);
    std::size_t meshes = 0, points = 0;
    for (const RobotLink& l : robot->description().links)
        for (const RobotShape& s : l.visuals)
            if (s.mesh) {
                ++meshes;
                // Only the first mesh's point count is kept, because only the first nest in the
                // scene file is measured below. This relies on the file holding the meshes in link
                // order.
                if (!points)
                    points = s.mesh->triangles().vertexCount();
            }
    ASSERT_GT(meshes, 5u);
    OrbitCamera camera;
    std::string ray = temp.file("kr5.ray");
    {
        // The capture has its own block, so stderr is given back before the later checks run.
        OutputCapture warning(stderr);
        ASSERT_TRUE(writeSceneFile(ray.c_str(), camera, 200, 160));
    }
    std::string text = slurp(ray);
    EXPECT_EQ(count(text, "trimesh {"), meshes);
    EXPECT_EQ(count(text, "box {"), 1u) << "the plate";
    // The first nest: its points, its normals, then its triangles and material.
    std::size_t start = text.find("trimesh {"), end = text.find("})\n\n", start);
    std::string nest = text.substr(start, end - start);
    std::size_t normals = nest.find("normals = ("), faces = nest.find("faces = ("), material = nest.find("material={");
    ASSERT_TRUE(normals != std::string::npos && faces > normals && material > faces) << nest.substr(0, 200);
    // One parenthesis opens the list of points and one opens each point, so a mesh of 3 points
    // would give 4.
    EXPECT_EQ(count(nest.substr(0, normals), "("), points + 1);

    // The OBJ is in the world: the robot's lowest point on the plate's top.
    std::string obj = temp.file("kr5.obj");
    ASSERT_TRUE(exportModel(obj.c_str(), ModelFormat::Obj, camera, 200, 160));
    std::istringstream in(slurp(obj));
    std::string line;
    bool plate = false;
    // Starting at infinity makes the last check fail if no robot vertex is read at all.
    double lowest = INFINITY;
    while (std::getline(in, line)) {
        // An "o" line names the object that the following vertices belong to, so the flag holds
        // until the next such line. The plate's own vertices lie lower and must not count.
        if (line.rfind("o ", 0) == 0)
            plate = line.find("Plate") != std::string::npos;
        double x, y, z;
        // Normal lines, "vn ...", do not match: after the "v" the scan wants a number and meets
        // "n". The height is y, the second coordinate.
        if (!plate && std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3)
            lowest = std::min(lowest, y);
    }
    EXPECT_NEAR(lowest, 0.01, 1e-5);
}

TEST_F(RobotOutputTest, MeshesAreUploadedOncePerLoadAndCollisionShapesShowOnTheSwitch)
{
    auto robot = show(dartData("urdf/KR5/KR5 sixx R650.urdf"));
    ASSERT_TRUE(robot);
    OrbitCamera camera;
    for (int frame = 0; frame < 3; ++frame) {
        // The pose changes between frames (0, 10, 20), so a mesh uploaded again for a new pose
        // would be counted.
        ControlValues::current()->setValue(5, 10.0 * frame);
        drawModelFrame(camera, 200, 160);
    }
    for (const RobotLink& l : robot->description().links)
        for (const RobotShape& s : l.visuals)
            if (s.mesh) {
                // Exactly one: 0 would mean the mesh was never drawn, 3 that every frame uploaded
                // it.
                EXPECT_EQ(s.mesh->uploads(), 1u) << s.mesh->name();
            }

    auto arm = show(fixture("arm.urdf"));
    // Draws one frame under the collector and gives the first argument of each box in it. The base
    // is 0.4 as a visual and 0.5 as a collision shape, which tells the two sets apart.
    auto sizes = [&] {
        std::vector<double> boxes;
        ModelMeshes m = collectModel([&] { drawModelFrame(camera, 200, 160); });
        for (const ModelMesh& mesh : m.meshes)
            if (mesh.kind == PrimitiveRecord::Box)
                boxes.push_back(mesh.args[0]);
        return boxes;
    };
    std::vector<double> visual = sizes();
    DrawState::current()->collision = true;
    std::vector<double> collision = sizes();
    EXPECT_NE(std::find(visual.begin(), visual.end(), 0.4), visual.end()) << "the base's visual box";
    EXPECT_NE(std::find(collision.begin(), collision.end(), 0.5), collision.end()) << "the base's collision box";
    // The switch replaces the visual shapes; it does not add the collision shapes to them.
    EXPECT_EQ(std::find(collision.begin(), collision.end(), 0.4), collision.end());
}

// A robot is far smaller than the plate: framed with it, the KR5 arm was a
// few pixels in the middle of the view. Framed alone it fills the frame on
// its tighter side, standing on the plate.
TEST_F(RobotOutputTest, AFramedRobotFillsTheViewWithoutThePlate)
{
    ASSERT_TRUE(show(dartData("urdf/KR5/KR5 sixx R650.urdf")));
    const int w = 200, h = 160;
    // Gives the larger of the shares of the picture's width and height that the robot's pixels
    // span. Only the framing differs between the two calls.
    auto extent = [&](bool withPlate) {
        OrbitCamera camera = startUpCamera();
        frameModel(camera, w, h, withPlate);
        PartPicture picture = drawPartPicture(camera, w, h, [] { shownModel().drawScene(); });
        int plate = picture.find("Plate");
        // The bounds start inside out, so the first robot pixel sets all four. With no robot pixel
        // the result would be -1, which fails the 0.6 check below.
        int left = w, right = -1, top = h, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int part = picture.partAt(x, y);
                if (part < 0 || part == plate)
                    continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        // Both ends are counted: columns 50 to 149 make 100 pixels, or 0.5 of the width.
        return std::max((right - left + 1) / double(w), (bottom - top + 1) / double(h));
    };
    EXPECT_LT(extent(true), 0.2) << "with the plate the arm is small";
    EXPECT_GT(extent(false), 0.6);
}

}  // namespace
