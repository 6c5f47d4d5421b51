// The model and the File commands' cores with no window and no display:
// the control store alone holds the values, and every core writes its file
// from a headless context.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <GL/gl.h>

#include "app/startup.h"
#include "commands/position_file.h"
#include "commands/save_image.h"
#include "commands/save_scene.h"
#include "draw/primitives.h"
#include "model/control_table.h"
#include "model/box_model.h"
#include "model/control_values.h"
#include "support/file_text.h"
#include "support/output_capture.h"
#include "view/frame.h"
#include "view/headless_context.h"
#include "view/orbit_camera.h"

namespace {

// One context and one set of control values serve both passes, so the tree pass also shows that
// the cores work again after a figure has been drawn, and its files overwrite the figure's.
TEST(BatchFrameTest, TheCoresWriteEveryFileFromTheStoreWithNoWindow)
{
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "these tests must run with DISPLAY unset";
    std::string error;
    auto context = HeadlessContext::create(340, 296, &error);
    ASSERT_TRUE(context) << error;
    setLastingGlState();
    startModel();
    ControlValues& values = *ControlValues::current();

    // mkdtemp replaces the six X's in place, so the pattern has to be a writable array, and dir is
    // copied from it only afterwards.
    char pattern[] = "/tmp/talven-batch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    for (bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree" : "figure");
        values.setValue(BoxModelControl::TreeSeed, tree ? 5 : 0);
        OrbitCamera camera;
        camera.setAzimuth(2.0f);

        const std::string ray = dir + "/scene.ray", png = dir + "/frame.png", pos = dir + "/pose.pos";
        std::vector<PrimitiveRecord> drawn;
        OutputCapture warning(stderr);
        // Recording covers the scene file's draw alone. Left on, the frame drawn below would add
        // its primitives to drawn, and the comparison with the file's transform count would fail.
        setPrimitiveRecorder(&drawn);
        CommandResult scene = writeSceneFile(ray.c_str(), camera, 340, 296);
        setPrimitiveRecorder(nullptr);
        drawModelFrame(camera, 340, 296);  // a scene file's draw writes primitives instead of drawing them
        CommandResult image = saveImageFile(png.c_str(), 340, 296, ".png", 95);
        warning.take();
        ASSERT_TRUE(scene) << scene.cause;
        ASSERT_TRUE(image) << image.cause;
        ASSERT_TRUE(writePositionFile(pos.c_str(), camera, values));

        const std::string text = slurp(ray);
        EXPECT_EQ(count(text, "camera {"), 1u);
        EXPECT_EQ(count(text, "point_light {"), 2u);
        // Keeps the equality below from passing on an empty draw, where both counts would be 0.
        EXPECT_GT(drawn.size(), tree ? 100u : 10u);
        EXPECT_EQ(count(text, "transform("), drawn.size()) << "every primitive drawn is in the file";
        // A PNG file starts with the byte 0x89 and then the letters PNG, hence the offset of 1.
        EXPECT_EQ(slurp(png).substr(1, 3), "PNG");
        EXPECT_EQ(count(slurp(pos), "\n"), 1u + BoxModelControl::NumControls);

        std::vector<unsigned char> pixels = readFramePixels(340, 296);
        // Counts colour bytes, not pixels: 340 x 296 x 3 is 301920 bytes, so more than 3019 of
        // them must be brighter than 16.
        std::size_t lit = 0;
        for (unsigned char c : pixels)
            lit += c > 16;
        EXPECT_GT(lit, pixels.size() / 100) << "the frame shows the model";
    }
    std::string cleanup = "rm -rf '" + dir + "'";
    (void)!std::system(cleanup.c_str());
}

}  // namespace
