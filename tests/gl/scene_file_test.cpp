/*
 * Checks the text of the ray-tracer scene files that drawing writes, mostly by comparing it byte
 * for byte with text built here. The helpers rebuild the camera, light and primitive blocks from a
 * camera and a list of recorded primitives, and exportView runs a real export with the recorder
 * on, so the file can be held against what was drawn. Other tests call openSceneFile, the render
 * functions and closeSceneFile themselves, in that order, to look at reopening, bad paths and
 * failed writes. The open file is state shared through DrawState, so each test that opens one also
 * closes it.
 */
#include "gl_fixture.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <fstream>

#include <FL/gl.h>

#include "commands/save_scene.h"
#include "draw/scene_file.h"
#include "model/control_table.h"
#include "model/tree.h"
#include "support/output_capture.h"

using namespace BoxModelControl;

namespace {

// Six-decimal fixed point, independent of any locale.
std::string f(double v)
{
    // Fixed notation of the largest double takes 309 digits before the point; with a sign, the
    // point and six decimals that is 317 characters, so the conversion fits and its error code
    // needs no check.
    char text[400];
    auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6).ptr;
    return std::string(text, end);
}

std::string triple(double a, double b, double c) { return "(" + f(a) + ", " + f(b) + ", " + f(c) + ")"; }

const std::string header = "KEP-raytracer 1.0\n\n";

const std::string lightBlocks =
    "point_light {\n\tposition = (4.000000, 2.000000, -4.000000);\n\tcolor = (1.000000, 1.000000, 1.000000);\n"
    "\tconstant_attenuation_coeff = 1.000000;\n\tlinear_attenuation_coeff = 0.000000;\n"
    "\tquadratic_attenuation_coeff = 0.000000; }\n"
    "point_light {\n\tposition = (-2.000000, 1.000000, 5.000000);\n\tcolor = (1.000000, 1.000000, 1.000000);\n"
    "\tconstant_attenuation_coeff = 1.000000;\n\tlinear_attenuation_coeff = 0.000000;\n"
    "\tquadratic_attenuation_coeff = 0.000000; }\n";

// The view's start size, 340 by 296, as "%g" writes it.
const std::string viewAspect = "1.14865";

// The aspect ratio comes in as text because it is written in "%g" form, not with six decimals like
// the other numbers, and no semicolon follows it.
std::string cameraBlock(const OrbitCamera& camera, const std::string& aspect = viewAspect)
{
    // Works on a copy: recompute brings the eye up to date with setters called since the last
    // draw, while the caller's camera keeps its dirty state for the export under test.
    OrbitCamera c = camera;
    c.recompute();
    Vector3 e = c.getEyePosition(), l = c.getLookAt();
    return "camera {\n\tposition = " + triple(e.x, e.y, e.z) + ";\n\tlook_at = " + triple(l.x, l.y, l.z) +
           ";\n\taspectratio = " + aspect + "\n\tfov = 30; }\n\n";
}

// The nest a recorded primitive must have written.
std::string nest(const PrimitiveRecord& r)
{
    // OpenGL stores the matrix by columns and the file lists it by rows, so each row picks every
    // fourth element. A translation by 1.5 in x sits in m[12] and comes out as the last number of
    // the first row.
    const double* m = r.modelview;
    std::string text = "transform(\n";
    for (int row = 0; row < 4; ++row)
        text += "\t(" + f(m[row]) + ", " + f(m[4 + row]) + ", " + f(m[8 + row]) + ", " + f(m[12 + row]) + "),\n";
    std::string args = f(r.args[0]) + "," + f(r.args[1]) + "," + f(r.args[2]);
    std::string material = "material={\n\tdiffuse = " + triple(r.diffuse[0], r.diffuse[1], r.diffuse[2]) +
                           ";\n\tambient = " + triple(r.ambient[0], r.ambient[1], r.ambient[2]) +
                           ";\n\tspecular = (1.000000, 1.000000, 1.000000);\n\tshininess = 0.500000; }\n";
    // The closing brackets match what each kind opened: a sphere closes scale and transform, a box
    // also closes translate, and a cone, which has no scale, closes transform alone. The 0.5
    // offsets of the box are literal text, not six-decimal numbers.
    switch (r.kind) {
    case PrimitiveRecord::Sphere: return text + "scale(" + args + ",sphere {\n" + material + "}))\n\n";
    case PrimitiveRecord::Box: return text + "scale(" + args + ",translate(0.5,0.5,0.5,box {\n" + material + "})))\n\n";
    case PrimitiveRecord::Cylinder:
        return text + "cone { height=" + f(r.args[0]) + "; bottom_radius=" + f(r.args[1]) + "; top_radius=" +
               f(r.args[2]) + "; capped = true; \n" + material + "})\n\n";
    case PrimitiveRecord::Mesh: break;  // the built-in model draws none
    }
    return text;
}

// The order is fixed: header, camera, lights, then one nest per record in drawing order. It uses
// the default aspect ratio, so it fits only exports made at the view's start size.
std::string expectedExport(const OrbitCamera& camera, const std::vector<PrimitiveRecord>& records)
{
    std::string text = header + cameraBlock(camera) + lightBlocks;
    for (const PrimitiveRecord& r : records)
        text += nest(r);
    return text;
}

// Expected on stderr each time a file is opened, even when the opening fails; comparing the whole
// capture also shows that it is printed just once.
const char* const warning = "Warning: Ray file may render differently.\n";

// Looks at every colour channel and allows values up to 8 for rounding. A frame without pixels
// also counts as black.
bool allBlack(const Frame& frame)
{
    for (unsigned char c : frame.rgb)
        if (c > 8)
            return false;
    return true;
}

}  // namespace

class SceneFileTest : public GlTest {
protected:
    // File > Save Raytracer File's core on the view's state, with the draw recorded.
    std::string exportView(const std::string& path, std::vector<PrimitiveRecord>* records = nullptr)
    {
        std::vector<PrimitiveRecord> own;
        setPrimitiveRecorder(&own);
        OutputCapture stderrText(stderr);
        CommandResult saved = writeSceneFile(path.c_str(), *view()->camera, view()->w(), view()->h());
        EXPECT_EQ(stderrText.take(), warning);
        // The recorder holds the address of a local vector, so it must be cleared before this
        // function returns. The checks around it are EXPECTs, which do not leave the function
        // early.
        setPrimitiveRecorder(nullptr);
        EXPECT_TRUE(saved) << saved.cause;
        EXPECT_EQ(DrawState::current()->sceneFile, nullptr);
        if (records)
            *records = own;
        return readFile(path);
    }
};

// No camera or lights are written here, since only writeSceneFile's export is expected to add
// them; the file is the header and one nest. The float 0.1f is slightly more than 0.1, but the
// difference vanishes at six decimals.
TEST_F(SceneFileTest, WorkedExampleByteForByte)
{
    const std::string path = tempPath("example.ray");
    ASSERT_TRUE(openSceneFile(path.c_str()));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(1.5, -2, 0.25);
    setDiffuseRgb(0, 1, 0.5f);
    setAmbientRgb(0.1f, 0.1f, 0.1f);
    renderSphere(0.25);
    ASSERT_TRUE(closeSceneFile());
    EXPECT_EQ(readFile(path), header +
                                  "transform(\n"
                                  "\t(1.000000, 0.000000, 0.000000, 1.500000),\n"
                                  "\t(0.000000, 1.000000, 0.000000, -2.000000),\n"
                                  "\t(0.000000, 0.000000, 1.000000, 0.250000),\n"
                                  "\t(0.000000, 0.000000, 0.000000, 1.000000),\n"
                                  "scale(0.250000,0.250000,0.250000,sphere {\n"
                                  "material={\n"
                                  "\tdiffuse = (0.000000, 1.000000, 0.500000);\n"
                                  "\tambient = (0.100000, 0.100000, 0.100000);\n"
                                  "\tspecular = (1.000000, 1.000000, 1.000000);\n"
                                  "\tshininess = 0.500000; }\n"
                                  "}))\n"
                                  "\n");
}

// No colour is set, so the material is the one the draw state starts with. The cylinder's
// arguments are height, bottom radius and top radius, and a top radius of 0 gives a pointed cone.
TEST_F(SceneFileTest, BoxAndConeNestsAtIdentityWithTheDefaultMaterial)
{
    const std::string identity = "transform(\n\t(1.000000, 0.000000, 0.000000, 0.000000),\n"
                                 "\t(0.000000, 1.000000, 0.000000, 0.000000),\n"
                                 "\t(0.000000, 0.000000, 1.000000, 0.000000),\n"
                                 "\t(0.000000, 0.000000, 0.000000, 1.000000),\n";
    const std::string defaultMaterial = "material={\n\tdiffuse = (0.500000, 0.500000, 0.500000);\n"
                                        "\tambient = (0.000000, 0.000000, 0.000000);\n"
                                        "\tspecular = (1.000000, 1.000000, 1.000000);\n\tshininess = 0.500000; }\n";
    const std::string path = tempPath("nests.ray");
    ASSERT_TRUE(openSceneFile(path.c_str()));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    renderBox(5, 0.01, 5);
    renderCylinder(1, 0.5, 0);
    ASSERT_TRUE(closeSceneFile());
    EXPECT_EQ(readFile(path), header + identity + "scale(5.000000,0.010000,5.000000,translate(0.5,0.5,0.5,box {\n" +
                                  defaultMaterial + "})))\n\n" + identity +
                                  "cone { height=1.000000; bottom_radius=0.500000; top_radius=0.000000; capped = true; \n" +
                                  defaultMaterial + "})\n\n");
}

TEST_F(SceneFileTest, DefaultSceneExportsCameraLightsAndEighteenNestsInDrawingOrder)
{
    const OrbitCamera before = *view()->camera;
    view()->camera->setDolly(-12);
    view()->camera->setElevation(0.5);
    view()->camera->setLookAt(0.5, 1, 0);
    // The export has to start from a camera with pending changes; otherwise the test could not
    // tell whether it brings the eye position up to date before writing.
    ASSERT_TRUE(view()->camera->isDirty());

    std::vector<PrimitiveRecord> records;
    std::string text = exportView(tempPath("scene.ray"), &records);
    ASSERT_EQ(records.size(), 18u);
    EXPECT_EQ(text, expectedExport(*view()->camera, records));
    EXPECT_NE(cameraBlock(before), cameraBlock(*view()->camera)) << "the setters moved the eye";

    // The blank lines, spelled out: none after a light block.
    EXPECT_NE(text.find("quadratic_attenuation_coeff = 0.000000; }\npoint_light {"), std::string::npos);
    EXPECT_NE(text.find("quadratic_attenuation_coeff = 0.000000; }\ntransform("), std::string::npos);
    // Three newlines in a row would mean two blank lines together, which no block may produce.
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
}

TEST_F(SceneFileTest, TheCameraBlockCarriesTheFramesAspectRatio)
{
    // These sizes tie the constant viewAspect to the real view: 340 / 296 is 1.148648..., which
    // "%g" rounds to 1.14865.
    ASSERT_EQ(view()->w(), 340);
    ASSERT_EQ(view()->h(), 296);
    struct Case {
        int width, height;
        const char* aspect;
    } cases[] = {{340, 296, "1.14865"}, {200, 100, "2"}, {300, 300, "1"}, {1, 3, "0.333333"}, {640, 0, "1"}};
    // The size is passed as an argument and the view itself is not resized. A height of 0 must
    // give 1 instead of a division by zero.
    for (const Case& c : cases) {
        const std::string path = tempPath("aspect.ray");
        ASSERT_TRUE(writeSceneFile(path.c_str(), *view()->camera, c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_NE(readFile(path).find(cameraBlock(*view()->camera, c.aspect)), std::string::npos)
            << c.width << "x" << c.height << "\n" << readFile(path).substr(0, 200);
    }
}

TEST_F(SceneFileTest, StyleAndQualityDoNotChangeTheText)
{
    const std::string reference = exportView(tempPath("reference.ray"));
    const std::pair<DrawMode, Quality> settings[] = {
        {DrawMode::Wireframe, Quality::Poor}, {DrawMode::FlatShaded, Quality::High}, {DrawMode::Normal, Quality::Low}};
    // Line or filled drawing and the fineness of the shapes concern only the screen, so each pair
    // must give the text of the default settings.
    for (auto [mode, quality] : settings) {
        selectMode(mode);
        selectQuality(quality);
        EXPECT_EQ(exportView(tempPath("styled.ray")), reference)
            << "mode " << static_cast<int>(mode) << ", quality " << static_cast<int>(quality);
    }
}

TEST_F(SceneFileTest, ASeededTreeExportsEveryPrimitive)
{
    setControl(TreeSeed, 1);
    std::vector<PrimitiveRecord> records;
    std::string text = exportView(tempPath("tree.ray"), &records);
    // The extra one is the ground plate. The count belongs to the last tree drawn, so it is read
    // after the export.
    EXPECT_EQ(records.size(), 1 + treeLastPrimitiveCount());
    EXPECT_GT(records.size(), 100u);
    EXPECT_EQ(text, expectedExport(*view()->camera, records));
}

TEST_F(SceneFileTest, OpeningAgainClosesTheFirstFile)
{
    const std::string first = tempPath("first.ray"), second = tempPath("second.ray");
    ASSERT_TRUE(openSceneFile(first.c_str()));
    glLoadIdentity();
    renderSphere(1);
    ASSERT_TRUE(openSceneFile(second.c_str()));
    // Nothing has closed the first file explicitly; its text can only be complete here if the
    // second open finished it.
    const std::string firstText = readFile(first);
    EXPECT_EQ(firstText.rfind(header, 0), 0u);
    EXPECT_NE(firstText.find("sphere {"), std::string::npos) << "the first file is complete";
    renderBox(1, 1, 1);
    ASSERT_TRUE(closeSceneFile());
    const std::string secondText = readFile(second);
    EXPECT_EQ(secondText.find("sphere"), std::string::npos);
    EXPECT_NE(secondText.find("box {"), std::string::npos);
    EXPECT_EQ(readFile(first), firstText) << "the first file is no longer written";
}

TEST_F(SceneFileTest, WithoutAFileADrawWritesNothing)
{
    tempDir();
    OutputCapture stdoutText(stdout);
    OutputCapture stderrText(stderr);
    drawFrame();
    EXPECT_EQ(stderrText.take(), "");
    EXPECT_EQ(stdoutText.take(), "");
    EXPECT_FALSE(closeSceneFile()) << "nothing was open";
    EXPECT_TRUE(listDir(tempDir()).empty());
}

TEST_F(SceneFileTest, WhileAFileIsOpenNoPrimitiveDrawsButTheStyleIsApplied)
{
    // Shows that the scene is visible to begin with, so that the black frame below can be put down
    // to the open file.
    ASSERT_FALSE(allBlack(readFrame()));
    ASSERT_TRUE(openSceneFile(tempPath("open.ray").c_str()));
    EXPECT_TRUE(allBlack(readFrame()));

    selectMode(DrawMode::Wireframe);
    // Sets the opposite of what Wireframe needs, so GL_LINE can only be found afterwards if
    // renderSphere applied the style itself. The query returns two values, front and back, hence
    // the array.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    renderSphere(1);
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    ASSERT_TRUE(closeSceneFile());
    EXPECT_FALSE(allBlack(readFrame())) << "drawing again once closed";
}

// The reference is written before the locale changes. The probe then proves that printf really
// writes a comma, without which equal texts would show nothing.
TEST_F(SceneFileTest, NumbersStayInTheCLocale)
{
    const std::string reference = exportView(tempPath("c.ray"));
    const char* found = useDecimalCommaLocale(tempPath("locales"));
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed and none could be built";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5") << "the locale " << found << " is in effect";

    std::string text = exportView(tempPath("comma.ray"));
    // Restored before the comparison, so that the decimal comma does not reach later tests.
    restoreCLocale();
    EXPECT_EQ(text, reference);
}

TEST_F(SceneFileTest, APathThatCannotBeOpenedLeavesNoFileOpen)
{
    const std::string dir = tempDir();
    // Four ways to fail: no path, a place where files cannot be created, a missing directory, and
    // a path that is itself a directory. The cast gives the list one element type, which a bare
    // nullptr would prevent.
    for (const char* path : {static_cast<const char*>(nullptr), "/proc/x.ray", "/nonexistent/dir/x.ray", dir.c_str()}) {
        SCOPED_TRACE(path ? path : "no path");
        OutputCapture stderrText(stderr);
        EXPECT_FALSE(openSceneFile(path));
        EXPECT_EQ(stderrText.take(), warning);
        EXPECT_EQ(DrawState::current()->sceneFile, nullptr);
        EXPECT_FALSE(allBlack(readFrame())) << "later draws are normal";
        EXPECT_FALSE(closeSceneFile());
    }
    EXPECT_TRUE(listDir(dir).empty());
}

// On Linux /dev/full opens normally but every write to it fails with "no space left". The error
// therefore has to be reported by the close at the latest, and the file must be let go even so.
TEST_F(SceneFileTest, AFullDeviceFailsTheClose)
{
    ASSERT_TRUE(openSceneFile("/dev/full"));
    drawFrame();
    EXPECT_FALSE(closeSceneFile());
    EXPECT_FALSE(sceneFileError().empty());
    EXPECT_EQ(DrawState::current()->sceneFile, nullptr);
}

TEST_F(SceneFileTest, AFailedWriteKeepsThePreviousFile)
{
    const std::string path = tempPath("kept.ray");
    const std::string good = exportView(path);
    ASSERT_GT(good.size(), 4096u);
    setControl(TreeSeed, 2);  // something else to write
    // Declared outside the block because the limit holds for the whole process: it has to be
    // lifted before the checks run, as their own output may go to a file.
    bool opened, closed;
    {
        FileSizeLimit limit(2048);
        opened = openSceneFile(path.c_str());
        drawFrame();
        closed = closeSceneFile();
    }
    EXPECT_TRUE(opened);
    EXPECT_FALSE(closed);
    // The old text must survive whole, so the new scene may not be written straight over it; seed
    // 2 makes the two texts differ.
    EXPECT_EQ(readFile(path), good);
    EXPECT_EQ(listDir(tempDir()), std::vector<std::string>{"kept.ray"}) << "no temporary file left behind";
}

using SceneFileDeathTest = SceneFileTest;

TEST_F(SceneFileDeathTest, BlockWritersWithoutAFileEndTheProcess)
{
    // The threadsafe style runs the test program anew for each child instead of continuing from a
    // fork of a process that already holds a GL context.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Unlike closeSceneFile, which just returns false when nothing is open, the block writers
    // exit. The pattern is anchored at both ends, so the message must be all that the child prints
    // on stderr.
    EXPECT_EXIT(writeTransform(), testing::ExitedWithCode(255), "^No \\.ray file opened for writing, bailing out\\.\n$");
    EXPECT_EXIT(writeMaterial(), testing::ExitedWithCode(255), "^No \\.ray file opened for writing, bailing out\\.\n$");
}
