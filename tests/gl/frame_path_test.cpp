// The still frame against the reference path (today's exact call sequence):
// the pixels must be the same wherever the faster path leaves things out.
#include "gl_fixture.h"

#include <cstdlib>
#include <functional>

#include <FL/gl.h>

#include "model/control_table.h"
#include "view/frame.h"

using namespace BoxModelControl;

namespace {

struct Difference {
    int count = 0;    // pixels with a channel more than 2 levels off
    int largest = 0;  // levels
};

Difference compare(const Frame& a, const Frame& b)
{
    Difference d;
    for (std::size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
        d.largest = std::max(d.largest, worst);
        d.count += worst > 2;
    }
    return d;
}

enum class Scene { Figure, Seed1, Seed2, Seed3, Budget };

struct PathCase {
    Scene scene;
    const char* name;
};

class FramePathTest : public GlTest, public testing::WithParamInterface<PathCase> {
protected:
    void applyScene(Scene scene)
    {
        switch (scene) {
        case Scene::Figure: break;
        case Scene::Seed1: setControl(TreeSeed, 1); break;
        case Scene::Seed2: setControl(TreeSeed, 2); break;
        case Scene::Seed3: setControl(TreeSeed, 3); break;
        case Scene::Budget:
            setControl(TreeSeed, 1);
            for (int i : {BranchCount1, BranchCount2, BranchLevelsBase1, BranchLevelsBase2})
                setControl(i, 8);
            for (int i : {BranchRate1, BranchRate2})
                setControl(i, 100);
            break;
        }
    }

    Frame frameOn(bool reference)
    {
        DrawState::current()->reference = reference;
        Frame f = readFrame();
        DrawState::current()->reference = false;
        return f;
    }
};

using FramePathSceneTest = GlTest;

// The frame of `draw` in place of the model's, on each path.
Frame drawnFrame(ModelerView* view, bool reference, const std::function<void()>& draw)
{
    DrawState::current()->reference = reference;
    view->make_current();
    prepareFrame(*view->camera, view->w(), view->h());
    draw();
    glFinish();
    DrawState::current()->reference = false;
    Frame f;
    f.width = view->w();
    f.height = view->h();
    f.rgb.assign(static_cast<std::size_t>(f.width) * f.height * 3, 0);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, f.width, f.height, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
    glPopClientAttrib();
    return f;
}

int drawnPixels(const Frame& f)
{
    int n = 0;
    for (std::size_t i = 0; i + 2 < f.rgb.size(); i += 3)
        n += f.rgb[i] + f.rgb[i + 1] + f.rgb[i + 2] > 0;
    return n;
}

}  // namespace

// Every quality and style, from the default camera and from one close in:
// in the tree's crown for the trees, at the chest for the figure, so that
// primitives cross the near plane and the edges of the view.
TEST_P(FramePathTest, StillFrameKeepsTheReferencePixels)
{
    applyScene(GetParam().scene);
    struct Camera {
        const char* name;
        float dolly, elevation, azimuth, lookY;
    };
    const Camera cameras[] = {{"default", -20, 0.2f, 3.1415927f, 0}, {"close in", -1.6f, 0.35f, 2.6f, 2.2f}};
    const DrawMode modes[] = {DrawMode::Normal, DrawMode::FlatShaded, DrawMode::Wireframe};
    const Quality qualities[] = {Quality::High, Quality::Medium, Quality::Low, Quality::Poor};
    for (const Camera& c : cameras)
        for (DrawMode mode : modes)
            for (Quality q : qualities) {
                SCOPED_TRACE(testing::Message() << c.name << " camera, mode " << static_cast<int>(mode)
                                                << ", quality " << static_cast<int>(q));
                OrbitCamera& camera = *view()->camera;
                camera = OrbitCamera();
                camera.setDolly(c.dolly);
                camera.setElevation(c.elevation);
                camera.setAzimuth(c.azimuth);
                camera.setLookAt(0, GetParam().scene == Scene::Figure ? 0.9f : c.lookY, 0);
                selectMode(mode);
                selectQuality(q);
                Frame reference = frameOn(true), still = frameOn(false);
                Difference d = compare(reference, still);
                // Where a thin branch's front and back faces meet (its outline,
                // a cone's tip) they are closer than the depth buffer resolves,
                // and the reference shows the dark back face at a pixel or two;
                // with back faces culled the lit front face shows there. A
                // missing cap or a wrong winding changes far more.
                EXPECT_LE(d.count, 3) << "largest difference " << d.largest;
            }
}

INSTANTIATE_TEST_SUITE_P(Scenes, FramePathTest,
                         testing::Values(PathCase{Scene::Figure, "figure"}, PathCase{Scene::Seed1, "seed1"},
                                         PathCase{Scene::Seed2, "seed2"}, PathCase{Scene::Seed3, "seed3"},
                                         PathCase{Scene::Budget, "budget"}),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// A cylinder's bottom cap seen end-on from below, drawn after a joint sphere
// that covers it or not: the still frame leaves out only the covered cap,
// and every picture is the reference's.
TEST_F(FramePathSceneTest, OnlyACapInsideItsJointSphereIsLeftOut)
{
    struct Case {
        const char* name;
        double sphereRadius, capRadius, shift;  // shift: the sphere's frame moved along x
        float dolly;
    };
    const Case cases[] = {
        {"covered: same radius", 0.5, 0.5, 0, -6},
        {"covered: smaller cap", 0.5, 0.3, 0, -6},
        {"cap wider than the sphere", 0.3, 0.5, 0, -6},
        {"sphere in another frame", 0.5, 0.5, 0.2, -6},
        {"no sphere", 0, 0.5, 0, -6},
        {"near plane through the sphere", 0.5, 0.5, 0, -1.2f},
    };
    for (Quality q : {Quality::Medium, Quality::Poor})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", quality " << static_cast<int>(q));
            selectQuality(q);
            OrbitCamera& camera = *view()->camera;
            camera = OrbitCamera();
            camera.setElevation(-1.5707964f);  // below, looking up the cylinder's axis (+y)
            camera.setDolly(c.dolly);
            auto scene = [&] {
                setAmbientRgb(0.1f, 0.1f, 0.1f);
                setDiffuseRgb(1, 0.5f, 0.2f);
                glRotated(-90, 1, 0, 0);  // the cylinder along +y, its bottom cap facing the eye
                glPushMatrix();
                glTranslated(c.shift, 0, 0);
                if (c.sphereRadius > 0)
                    renderSphere(c.sphereRadius);
                glPopMatrix();
                renderCylinder(1, c.capRadius, 0.1);
            };
            Frame reference = drawnFrame(view(), true, scene), still = drawnFrame(view(), false, scene);
            EXPECT_GT(drawnPixels(reference), 100) << "the scene shows";
            EXPECT_EQ(compare(reference, still).count, 0) << "largest difference " << compare(reference, still).largest;
        }
}

// A negative Scale mirrors the model and turns every primitive's winding:
// culling must then keep the faces that face the eye.
TEST_F(FramePathSceneTest, AMirroredPlacementKeepsTheReferencePixels)
{
    for (double seed : {0.0, 1.0})
        for (double scale : {-1.0, -0.5}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", scale " << scale);
            setControl(TreeSeed, seed);
            setControl(Scale, scale);
            DrawState::current()->reference = true;
            Frame reference = readFrame();
            DrawState::current()->reference = false;
            Frame still = readFrame();
            EXPECT_GT(drawnPixels(still), 1000);
            EXPECT_LE(compare(reference, still).count, 3);
        }
}

// A draft tessellates by projected size: it may move outlines by about half
// a pixel, but must show the same shapes, lit and facing the same way, in
// every style and with a mirroring placement.
TEST_F(FramePathSceneTest, ADraftShowsTheSameShapes)
{
    struct Case {
        double seed, scale;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 1}, Case{1, -1}})
        for (DrawMode mode : {DrawMode::Normal, DrawMode::FlatShaded, DrawMode::Wireframe})
            for (Quality q : {Quality::High, Quality::Poor}) {
                SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", scale " << c.scale << ", mode "
                                                << static_cast<int>(mode) << ", quality " << static_cast<int>(q));
                setControl(TreeSeed, c.seed);
                setControl(Scale, c.scale);
                selectMode(mode);
                selectQuality(q);
                Frame still = readFrame();
                DrawState::current()->draft = true;
                Frame draft = readFrame();
                DrawState::current()->draft = false;
                int shown = drawnPixels(still), uncovered = 0, far = 0;  // covered in one only; off by > 96 levels
                for (std::size_t i = 0; i + 2 < still.rgb.size(); i += 3) {
                    const unsigned char *a = &still.rgb[i], *b = &draft.rgb[i];
                    uncovered += (a[0] + a[1] + a[2] > 0) != (b[0] + b[1] + b[2] > 0);
                    far += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 96;
                }
                // Outlines move by a fraction of a pixel; shading moves more
                // where the facets are fewer, flat shading most of all; in
                // Wireframe the lines themselves are other lines.
                ASSERT_GT(shown, 1000);
                if (mode == DrawMode::Wireframe) {
                    EXPECT_LT(uncovered * 3, shown);
                } else {
                    EXPECT_LT(uncovered * 50, shown);
                    EXPECT_LT(far * (mode == DrawMode::Normal ? 15 : 5), shown);
                }
            }
}
