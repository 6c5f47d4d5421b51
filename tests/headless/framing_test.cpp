// The tree species and Frame Model drawn with no display: each species
// grows inside the primitive budget, and the framed view holds all of the
// model, plate included, with the margin kept and the camera not turned.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/startup.h"
#include "commands/save_image.h"
#include "draw/draw_state.h"
#include "model/box_model.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "model/presets.h"
#include "model/tree.h"
#include "view/frame.h"
#include "view/framing.h"
#include "view/headless_context.h"

namespace {

constexpr int kWidth = 340, kHeight = 296;

class FramingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        context = HeadlessContext::create(kWidth, kHeight, &error);
        ASSERT_TRUE(context) << error;
        setLastingGlState();
        startModel();
        selectMode(DrawMode::Normal);
        selectQuality(Quality::Medium);
    }

    void apply(const Preset& p)
    {
        std::vector<double> controls = ControlValues::current()->values();
        applyPresetValues(p.values, controls);
        ControlValues::current()->assign(controls);
    }

    // Whether any pixel of the outermost rows and columns is not the background.
    bool modelTouchesBorder(OrbitCamera& camera)
    {
        drawModelFrame(camera, kWidth, kHeight);
        std::vector<unsigned char> rgb = readFramePixels(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (x != 0 && y != 0 && x != kWidth - 1 && y != kHeight - 1)
                    continue;
                const unsigned char* p = &rgb[3 * (static_cast<std::size_t>(y) * kWidth + x)];
                if (p[0] || p[1] || p[2])
                    return true;
            }
        return false;
    }

    std::unique_ptr<HeadlessContext> context;
};

TEST_F(FramingTest, EachSpeciesGrowsInsideTheBudgetAndFitsTheFramedView)
{
    const double aspect = frameAspect(kWidth, kHeight);
    for (const Preset& p : builtInPresets()) {
        SCOPED_TRACE(p.name);
        apply(p);
        OrbitCamera camera = startUpCamera();
        drawModelFrame(camera, kWidth, kHeight);
        if (p.kind == Preset::Kind::Tree) {
            EXPECT_FALSE(treeLastDrawWasCut()) << treeLastPrimitiveCount() << " primitives";
            EXPECT_GT(treeLastPrimitiveCount(), 50u) << "a tree, not a stump";
        }

        frameModel(camera, kWidth, kHeight);
        std::vector<Vector3> points = collectModelPoints(camera, kWidth, kHeight);
        ASSERT_FALSE(points.empty());
        double widest = 0;
        for (const Vector3& point : points) {
            Vector3 v = viewPosition(camera, aspect, point);
            ASSERT_LE(std::fabs(v.x), 1 - kFrameMargin + 1e-4) << point.x << " " << point.y << " " << point.z;
            ASSERT_LE(std::fabs(v.y), 1 - kFrameMargin + 1e-4) << point.x << " " << point.y << " " << point.z;
            ASSERT_GT(v.z, kViewNear);
            widest = std::max(widest, static_cast<double>(std::max(std::fabs(v.x), std::fabs(v.y))));
        }
        // As near as the margin lets it be: the drawn vertices lie on the
        // shapes' surfaces, a little inside the curve that is fitted.
        EXPECT_NEAR(widest, 1 - kFrameMargin, 5e-3);
        EXPECT_FALSE(modelTouchesBorder(camera));
    }
}

TEST_F(FramingTest, FramingTurnsNothingAndBringsACutOffTreeIntoView)
{
    // The start-up tree, seeded and taller: five or more trunk levels of 1.5.
    ControlValues::current()->setValue(BoxModelControl::TreeSeed, 5);
    ControlValues::current()->setValue(BoxModelControl::TreeLevelsBase, 5);
    OrbitCamera camera = startUpCamera();
    ASSERT_TRUE(modelTouchesBorder(camera)) << "the start-up view cuts the tree off";

    // A turned camera, the eye on the dolly's other side too: only the
    // look-at point and the dolly's size change.
    for (float dolly : {-20.0f, 6.0f}) {
        OrbitCamera turned;
        turned.restoreParameters(0.7f, 2.1f, dolly, 0.25f, Vector3(3, -1, 2));
        OrbitCamera framed = turned;
        frameModel(framed, kWidth, kHeight);
        EXPECT_EQ(framed.getElevation(), turned.getElevation());
        EXPECT_EQ(framed.getAzimuth(), turned.getAzimuth());
        EXPECT_EQ(framed.getTwist(), turned.getTwist());
        EXPECT_EQ(framed.getDolly() > 0, dolly > 0);
        EXPECT_FALSE(modelTouchesBorder(framed));
        // Framing a framed view moves nothing further.
        OrbitCamera twice = framed;
        frameModel(twice, kWidth, kHeight);
        EXPECT_NEAR(twice.getDolly(), framed.getDolly(), 1e-3);
        EXPECT_NEAR((twice.getLookAt() - framed.getLookAt()).length(), 0, 1e-3);
    }

    frameModel(camera, kWidth, kHeight);
    EXPECT_FALSE(modelTouchesBorder(camera));
    OrbitCamera reset = startUpCamera(), fresh;
    EXPECT_EQ(reset.getDolly(), fresh.getDolly());
    EXPECT_EQ(reset.getElevation(), fresh.getElevation());
    EXPECT_EQ(reset.getAzimuth(), fresh.getAzimuth());
}

TEST(FramedCameraTest, NothingToFrameOrNoDirectionLeaveTheCameraAsItIs)
{
    OrbitCamera camera;
    EXPECT_EQ(framedCamera(camera, {}, 1.0).getDolly(), camera.getDolly());
    PrimitiveRecord sphere{
        PrimitiveRecord::Sphere, {1, 1, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}, {}, {}, 20, -1};
    OrbitCamera onPoint;
    onPoint.setDolly(0);
    EXPECT_EQ(framedCamera(onPoint, {sphere}, 1.0).getLookAt().x, 0);
    PrimitiveRecord lost = sphere;
    lost.modelview[12] = std::nan("");
    EXPECT_EQ(framedCamera(camera, {lost}, 1.0).getDolly(), camera.getDolly());

    // One unit sphere at x = 5, seen from the start-up side: centred on it,
    // its outline touching the margin above and below (a square frame).
    OrbitCamera framed = framedCamera(camera, {sphere, lost}, 1.0);
    framed.recompute();
    EXPECT_NEAR(framed.getLookAt().x, 5, 1e-5);
    double distance = (framed.getEyePosition() - Vector3(5, 0, 0)).length();
    double tangent = std::tan(15 * M_PI / 180) * (1 - kFrameMargin);
    EXPECT_NEAR(1 / distance, std::sin(std::atan(tangent)), 1e-5);
}

}  // namespace
