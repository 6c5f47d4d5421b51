// The still frame against the reference path (today's exact call sequence):
// the pixels must be the same wherever the faster path leaves things out.
#include "gl_fixture.h"

#include <cstdlib>

#include "model/control_table.h"

using namespace BoxModelControl;

namespace {

struct Difference {
    int count = 0;    // pixels with a channel more than 2 levels off
    int slight = 0;   // pixels off by 1 or 2 levels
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
        d.slight += worst > 0 && worst <= 2;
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
                Frame reference = frameOn(true), still = frameOn(false), again = frameOn(true);
                Difference d = compare(reference, still);
                Difference r = compare(reference, again);
                for (int y = 0; y < still.height; ++y) for (int x = 0; x < still.width; ++x) { const unsigned char* a = reference.at(x,y); const unsigned char* b = still.at(x,y);
                    for (int k=0;k<3;++k) if (std::abs(a[k]-b[k])>2) { std::printf("  at %d,%d of %dx%d: %d %d %d vs %d %d %d\n", x,y,still.width,still.height,a[0],a[1],a[2],b[0],b[1],b[2]); break; } }
                if (r.count || r.slight) std::printf("REFERENCE UNSTABLE %d %d\n", r.count, r.slight);
                std::printf("%s %s %d %d: %d > 2, %d slight, largest %d\n", GetParam().name, c.name,
                            static_cast<int>(mode), static_cast<int>(q), d.count, d.slight, d.largest);
                EXPECT_EQ(d.count, 0) << "largest difference " << d.largest;
            }
}

INSTANTIATE_TEST_SUITE_P(Scenes, FramePathTest,
                         testing::Values(PathCase{Scene::Figure, "figure"}, PathCase{Scene::Seed1, "seed1"},
                                         PathCase{Scene::Seed2, "seed2"}, PathCase{Scene::Seed3, "seed3"},
                                         PathCase{Scene::Budget, "budget"}),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });
