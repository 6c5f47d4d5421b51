// The picking pass in a context with no window: it covers exactly the
// pixels the frame draws, names parts as the model export does, and leaves
// the next frame as it would have been.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "app/startup.h"
#include "commands/save_image.h"
#include "draw/model_mesh.h"
#include "model/box_model.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "model/part_controls.h"
#include "view/frame.h"
#include "view/framing.h"
#include "view/headless_context.h"
#include "view/orbit_camera.h"

namespace {

constexpr int kWidth = 200, kHeight = 160;

// Draws a frame, runs the picking pass, then draws the same frame again. Equal bytes before and
// after show that the pass left no GL state behind that alters drawing, and the first frame then
// serves as the reference for the pass's coverage.
TEST(PartPickingTest, ThePictureCoversTheFramesPixelsAndRestoresEveryState)
{
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
    std::string error;
    auto context = HeadlessContext::create(kWidth, kHeight, &error);
    ASSERT_TRUE(context) << error;
    setLastingGlState();
    startModel();
    // Seed 0 gives the figure and seed 5 a tree, both in the same context.
    for (double seed : {0.0, 5.0}) {
        SCOPED_TRACE(seed ? "tree" : "figure");
        ControlValues::current()->setValue(BoxModelControl::TreeSeed, seed);
        OrbitCamera camera = startUpCamera();
        drawModelFrame(camera, kWidth, kHeight);
        std::vector<unsigned char> before = readFramePixels(kWidth, kHeight);

        PartPicture picture = pickModel(camera, kWidth, kHeight);
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.parts.size(), static_cast<std::size_t>(kWidth * kHeight));

        drawModelFrame(camera, kWidth, kHeight);
        EXPECT_EQ(readFramePixels(kWidth, kHeight), before) << "the pass changed the next frame";

        // The frame's background is the clear colour, black; its rows come bottom first.
        int differ = 0;
        std::set<int> shown;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The picture's rows count from the top, so y is flipped: y = 0 reads frame row
                // 159, which starts at byte 3 * 159 * 200 = 95400.
                const unsigned char* p = &before[3 * ((kHeight - 1 - y) * kWidth + x)];
                bool drawn = p[0] || p[1] || p[2];
                int part = picture.partAt(x, y);
                // Adds 1 on a mismatch in either direction: a drawn pixel with no part, or a part
                // where the frame is black. A negative part means background.
                differ += drawn != (part >= 0);
                if (part >= 0)
                    shown.insert(part);
            }
        EXPECT_EQ(differ, 0) << "pixels where the pass and the frame disagree";

        // The names are the model file's paths, for every part that shows.
        ModelMeshes meshes = collectModel([] { drawBoxModelScene(); });
        std::vector<std::string> paths = meshes.partPaths();
        for (int part : shown)
            EXPECT_NE(std::find(paths.begin(), paths.end(), picture.names[static_cast<std::size_t>(part)]), paths.end())
                << picture.names[static_cast<std::size_t>(part)];
        // The loop over shown would pass on an empty set, so a least number of visible parts is
        // required too.
        EXPECT_GT(shown.size(), seed ? 10u : 8u);
    }
    // Back to the figure: the next test looks up one of its parts and sets no seed itself.
    ControlValues::current()->setValue(BoxModelControl::TreeSeed, 0);
}

// A round trip for the head's pixels: pixel and depth to a world point, then that point back to a
// pixel.
TEST(PartPickingTest, AGrabbedPointIsOnItsPartAndProjectsBackToItsPixel)
{
    std::string error;
    auto context = HeadlessContext::create(kWidth, kHeight, &error);
    ASSERT_TRUE(context) << error;
    setLastingGlState();
    startModel();
    OrbitCamera camera = startUpCamera();
    PartPicture picture = pickModel(camera, kWidth, kHeight);
    int head = picture.find("Figure/Upper Body/Torso/Head");
    ASSERT_GE(head, 0);
    int found = 0;
    // Every second row and column is enough: 8000 of the 32000 pixels are looked at.
    for (int y = 0; y < kHeight; y += 2)
        for (int x = 0; x < kWidth; x += 2) {
            if (picture.partAt(x, y) != head)
                continue;
            Vector3 world;
            // The depth array is indexed by the same top-first y as partAt, with no flip as for
            // the frame's bytes.
            ASSERT_TRUE(partPoint(picture, x, y, picture.depth[static_cast<std::size_t>(y * kWidth + x)], &world));
            double px, py, pz;
            ASSERT_TRUE(projectPoint(picture, world, &px, &py, &pz));
            EXPECT_NEAR(px, x, 1e-2);
            EXPECT_NEAR(py, y, 1e-2);
            // On the head's sphere of radius 0.4 (the figure at scale 1).
            const std::vector<double>& f = picture.frames[static_cast<std::size_t>(head)];
            // Elements 12 to 14 of a column-major 4x4 matrix are its translation, here the centre
            // of the head's sphere.
            Vector3 centre(static_cast<float>(f[12]), static_cast<float>(f[13]), static_cast<float>(f[14]));
            // The drawn sphere is made of flat facets that dip inside the true surface, so the
            // distance may differ from 0.4 by up to 0.02.
            EXPECT_NEAR((world - centre).length(), 0.4, 0.02);
            ++found;
        }
    // Without this the test would pass when no sampled pixel showed the head.
    EXPECT_GT(found, 5);
}

}  // namespace
