// Meshes read through assimp land where the URDF puts them: a part kept as
// both Collada and STL gives the same place and size (the file's own units
// and axes), and package:// resolves through each of its routes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "draw/draw_mesh.h"
#include "model/urdf_reader.h"
#include "robot_test_support.h"

using namespace robot_test;

namespace {

struct Bounds {
    double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    double size() const
    {
        double s = 0;
        for (int i = 0; i < 3; ++i)
            s = std::fmax(s, high[i] - low[i]);
        return s;
    }
};

// The mesh's points placed by m (column-major), scaled by scale.
Bounds boundsOf(const TriangleMesh& mesh, const Matrix4& m, const double scale[3])
{
    Bounds b;
    const std::vector<float>& p = mesh.positions;
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
        double v[3] = {p[i] * scale[0], p[i + 1] * scale[1], p[i + 2] * scale[2]};
        for (int r = 0; r < 3; ++r) {
            double w = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r];
            b.low[r] = std::fmin(b.low[r], w);
            b.high[r] = std::fmax(b.high[r], w);
        }
    }
    return b;
}

void expectSamePlace(const Bounds& a, const Bounds& b, double tolerance, const std::string& what)
{
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(a.low[r], b.low[r], tolerance) << what << " axis " << r;
        EXPECT_NEAR(a.high[r], b.high[r], tolerance) << what << " axis " << r;
    }
}

TEST(RobotMeshTest, AtlasColladaVisualsAndStlCollisionsLandInTheSamePlace)
{
    Read r = readRobot(dartData("sdf/atlas/atlas_v3_no_head.urdf"));
    ASSERT_TRUE(r.robot) << r.cause;
    EXPECT_TRUE(r.notes.empty()) << r.notes.front();
    int compared = 0;
    for (const RobotLink& link : r.robot->description().links) {
        if (link.visuals.size() != 1 || link.collisions.size() != 1 || !link.visuals[0].mesh ||
            !link.collisions[0].mesh)
            continue;
        const RobotShape &dae = link.visuals[0], &stl = link.collisions[0];
        Bounds a = boundsOf(dae.mesh->triangles(), dae.origin, dae.size);
        Bounds b = boundsOf(stl.mesh->triangles(), stl.origin, stl.size);
        ASSERT_GT(a.size(), 0.01) << link.name;
        // The twins are exports of one part: the same box within 2% of its size.
        expectSamePlace(a, b, 0.02 * a.size(), link.name + " (" + dae.mesh->name() + ", " + stl.mesh->name() + ")");
        ++compared;
    }
    EXPECT_GE(compared, 25);
}

TEST(RobotMeshTest, AYUpColladaFileAgreesWithItsStlTwin)
{
    // The WAM's parts are Collada with Y_UP beside STL exports of the same parts.
    const std::string folder = dartData("urdf/wam/meshes/wam/");
    const double one[3] = {1, 1, 1};
    for (const char* part : {"wam1", "wam3", "wam_base"}) {
        TriangleMesh dae, stl;
        std::string cause;
        ASSERT_TRUE(readMeshFile(folder + part + ".dae", &dae, &cause)) << cause;
        ASSERT_TRUE(readMeshFile(folder + part + ".STL", &stl, &cause)) << cause;
        Bounds a = boundsOf(dae, identityMatrix(), one), b = boundsOf(stl, identityMatrix(), one);
        expectSamePlace(a, b, 0.02 * a.size(), part);
    }
}

}  // namespace

namespace {

std::size_t meshesRead(const RobotModel& robot)
{
    std::size_t n = 0;
    for (const RobotLink& l : robot.description().links)
        for (const RobotShape& s : l.visuals)
            n += s.mesh ? 1 : 0;
    return n;
}

class PackageRouteTest : public testing::Test {
protected:
    void TearDown() override { unsetenv("ROS_PACKAGE_PATH"); }
    TempFolder temp;
};

TEST_F(PackageRouteTest, EachRouteFindsThePackageAndAnUnresolvedMeshIsOneLine)
{
    const std::string wam = dartData("urdf/wam");
    // A folder up from the URDF holding a package.xml that names the package.
    Read hubo = readRobot(dartData("urdf/drchubo/drchubo.urdf"));
    ASSERT_TRUE(hubo.robot) << hubo.cause;
    EXPECT_TRUE(hubo.notes.empty()) << hubo.notes.front();
    EXPECT_EQ(meshesRead(*hubo.robot), 52u);

    // Unresolved: one line per mesh, naming it; the model opens without them.
    Read lost = readRobot(wam + "/wam.urdf");
    ASSERT_TRUE(lost.robot) << lost.cause;
    EXPECT_EQ(meshesRead(*lost.robot), 0u);
    ASSERT_FALSE(lost.notes.empty());
    EXPECT_EQ(lost.notes[0], wam + "/wam.urdf: mesh \"package://herb_description/meshes/wam/wam1.dae\" names package "
                                   "\"herb_description\", which is not found (give --package-path "
                                   "herb_description=DIR); its link is drawn without it");

    // --package-path NAME=DIR.
    ModelLoadOptions given;
    given.packagePaths = {{"other", "/nowhere"}, {"herb_description", wam}};
    Read byOption = readRobot(wam + "/wam.urdf", given);
    ASSERT_TRUE(byOption.robot) << byOption.cause;
    EXPECT_TRUE(byOption.notes.empty()) << byOption.notes.front();
    std::size_t all = meshesRead(*byOption.robot);
    EXPECT_GE(all, 8u);

    // A folder up from the URDF named as the package (links stand for copies).
    ASSERT_EQ(mkdir(temp.file("herb_description").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temp.file("herb_description/robots").c_str(), 0700), 0);
    ASSERT_EQ(symlink((wam + "/meshes").c_str(), temp.file("herb_description/meshes").c_str()), 0);
    ASSERT_EQ(symlink((wam + "/wam.urdf").c_str(), temp.file("herb_description/robots/wam.urdf").c_str()), 0);
    Read byFolder = readRobot(temp.file("herb_description/robots/wam.urdf"));
    ASSERT_TRUE(byFolder.robot) << byFolder.cause;
    EXPECT_TRUE(byFolder.notes.empty()) << byFolder.notes.front();
    EXPECT_EQ(meshesRead(*byFolder.robot), all);

    // ROS_PACKAGE_PATH: a folder holding the package's folder.
    setenv("ROS_PACKAGE_PATH", ("/nowhere:" + temp.path()).c_str(), 1);
    Read byEnvironment = readRobot(wam + "/wam.urdf");
    ASSERT_TRUE(byEnvironment.robot) << byEnvironment.cause;
    EXPECT_TRUE(byEnvironment.notes.empty()) << byEnvironment.notes.front();
    EXPECT_EQ(meshesRead(*byEnvironment.robot), all);
}

TEST_F(PackageRouteTest, FileUrisAndRelativePathsResolveFromTheUrdfsFolder)
{
    std::string stl = dartData("urdf/KR5/meshes/base_link.STL");
    const char* shape = "<link name=\"%s\"><visual><geometry><mesh filename=\"%s\"/></geometry></visual></link>";
    char a[512], b[512], c[512];
    std::snprintf(a, sizeof a, shape, "absolute", ("file://" + stl).c_str());
    ASSERT_EQ(symlink(stl.c_str(), temp.file("near.stl").c_str()), 0);
    std::snprintf(b, sizeof b, shape, "relative", "near.stl");
    ASSERT_EQ(mkfifo(temp.file("fifo.stl").c_str(), 0600), 0);
    std::snprintf(c, sizeof c, shape, "fifo", "file://fifo.stl");
    std::string urdf = std::string("<robot name=\"r\">") + a + b + c +
                       "<joint name=\"j1\" type=\"fixed\"><parent link=\"absolute\"/><child link=\"relative\"/></joint>"
                       "<joint name=\"j2\" type=\"fixed\"><parent link=\"absolute\"/><child link=\"fifo\"/></joint></robot>";
    Read r = readRobot(temp.write("robot.urdf", urdf));
    ASSERT_TRUE(r.robot) << r.cause;
    EXPECT_EQ(meshesRead(*r.robot), 2u);
    // A FIFO is never opened for reading as a mesh: one line, and the model opens.
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], temp.file("robot.urdf") +
                              ": mesh \"file://fifo.stl\" cannot be read (it is not a regular file); its link is "
                              "drawn without it");
}

}  // namespace
