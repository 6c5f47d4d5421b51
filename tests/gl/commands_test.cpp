// The File commands' cores in a real context: the frame they draw is the
// view's own, in its window or in a framebuffer object with no window, and
// every failure comes back with the alert's message and a cause.
#include "gl_fixture.h"

#include <FL/gl.h>

#include "app/startup.h"
#include "commands/save_image.h"
#include "commands/save_scene.h"
#include "draw/scene_file.h"
#include "model/box_model.h"
#include "model/control_table.h"
#include "support/output_capture.h"
#include "view/offscreen_frame.h"

using namespace BoxModelControl;

class CommandCoreTest : public GlTest {
protected:
    void figureOrTree(bool tree)
    {
        if (tree) {
            setControl(TreeSeed, 3);
            setControl(BranchCount1, 2);
        }
    }
};

// The scene core draws the frame the view draws: same bytes as a draw of the
// view itself with the file open.
TEST_F(CommandCoreTest, TheSceneCoreWritesTheViewsFrame)
{
    for (bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree" : "figure");
        resetControls();
        figureOrTree(tree);
        view()->camera->setAzimuth(2.5f);
        const std::string byView = tempPath("view.ray"), byCore = tempPath("core.ray");
        OutputCapture warnings(stderr);
        ASSERT_TRUE(openSceneFile(byView.c_str()));
        drawFrame();
        ASSERT_TRUE(closeSceneFile());
        CommandResult r = writeSceneFile(byCore.c_str(), *view()->camera, view()->w(), view()->h());
        warnings.take();
        ASSERT_TRUE(r) << r.cause;
        EXPECT_GT(readFile(byCore).size(), 1000u);
        EXPECT_EQ(readFile(byCore), readFile(byView));
    }
}

// With no window to draw in: a framebuffer object of the view's size gets
// the view's pixels, and readFramePixels finds them there. Without its
// flipped rows, 1 to 5 bytes of each of these frames differed.
TEST_F(CommandCoreTest, AFrameInAFramebufferObjectHasTheViewsPixels)
{
    for (int k = 0; k < 4; ++k) {
        const bool tree = k & 1;
        SCOPED_TRACE(testing::Message() << (tree ? "tree" : "figure") << (k < 2 ? ", first camera" : ", turned"));
        resetControls();
        figureOrTree(tree);
        if (k >= 2) {
            view()->camera->setAzimuth(1.5f);
            view()->camera->setElevation(0.5f);
        }
        Frame window = readFrame();
        std::vector<unsigned char> offscreen;
        {
            OffscreenFrame target(window.width, window.height);
            ASSERT_TRUE(target.ready()) << target.error();
            drawModelFrame(*view()->camera, window.width, window.height);
            glFinish();
            offscreen = readFramePixels(window.width, window.height);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        GLint bound = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0) << "the window's framebuffer is bound again";
        ASSERT_EQ(offscreen.size(), window.rgb.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < offscreen.size(); ++i)
            differing += offscreen[i] != window.rgb[i];
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(CommandCoreTest, FailuresComeBackWithTheAlertAndACause)
{
    struct Case {
        const char* what;
        CommandResult result;
        const char* message;
    };
    OutputCapture warnings(stderr);
    const int w = view()->w(), h = view()->h();
    OrbitCamera& camera = *view()->camera;
    drawFrame();
    const Case cases[] = {
        {"scene, no such folder", writeSceneFile("/nonexistent/dir/x.ray", camera, w, h), "Error opening file."},
        {"scene, full device", writeSceneFile("/dev/full", camera, w, h), "Save failed!"},
        {"image, no such folder", saveImageFile("/nonexistent/dir/x.png", w, h, ".png", 95), "Save failed!"},
        {"image, full device", saveImageFile("/dev/full", w, h, ".jpg", 95), "Save failed!"},
        {"image, no pixels", saveImageFile(tempPath("x.png").c_str(), 0, h, ".png", 95), "Save failed!"},
    };
    warnings.take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.result);
        EXPECT_EQ(c.result.message, c.message);
        EXPECT_FALSE(c.result.cause.empty());
    }
    EXPECT_TRUE(listDir(tempDir()).empty());
    EXPECT_EQ(DrawState::current()->sceneFile, nullptr);
}
