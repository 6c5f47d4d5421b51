// The still frame against the reference path (today's exact call sequence):
// the pixels must be the same wherever the faster path leaves things out.
#include "gl_fixture.h"

#include <cstdlib>

#include "model/control_table.h"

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
