// A whole session: every menu command, every View item, Animate on and off,
// then Exit. Nothing but the expected lines may reach stderr, so in the
// sanitizer build any report fails it.
#include <signal.h>

#include "e2e_support.h"

namespace e2e {
namespace {

using SessionTest = E2eTest;

TEST_F(SessionTest, EveryMenuCommandThenExit)
{
    const std::string ray = s.work("session.ray"), image = s.work("session.png"), pos = s.work("session.pos");
    ASSERT_TRUE(s.runFileCommand(FileItem::SaveRaytracer, ray));
    ASSERT_TRUE(s.runFileCommand(FileItem::SaveImage, image, Filter::Png));
    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, pos));
    ASSERT_TRUE(waitUntil([&] { return fileExists(pos); }, 10));
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, pos));
    ASSERT_TRUE(s.runFileCommand(FileItem::ExportModel, s.work("session.glb"), Filter::Glb));
    ASSERT_TRUE(s.runFileCommand(FileItem::ExportModel, s.work("session.obj"), Filter::Obj));
    for (int item : {ViewItem::FlatShaded, ViewItem::Wireframe, ViewItem::Normal, ViewItem::High, ViewItem::Low,
                     ViewItem::Poor, ViewItem::Medium})
        ASSERT_TRUE(s.menu(Menu::View, item)) << "View item " << item;

    // Animate on, the view still follows the mouse; then off again.
    ASSERT_TRUE(s.menu(Menu::Animate, 0));
    EXPECT_TRUE(s.dragInView(170, 150, 200, 150, 1));
    ASSERT_TRUE(s.menu(Menu::Animate, 0));
    EXPECT_TRUE(s.dragInView(200, 150, 170, 150, 1));

    EXPECT_TRUE(fileExists(ray));
    EXPECT_TRUE(fileExists(image));
    EXPECT_TRUE(fileExists(s.work("session.glb")));
    EXPECT_TRUE(fileExists(s.work("session.obj")));
    ExitStatus status = s.exitByMenu();
    ASSERT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(s.stderrText(), "Warning: Ray file may render differently.\n");
}

// SIGTERM (as SIGINT and SIGHUP) is a close request: an open alert is
// answered first, then the windows close and the program ends normally.
TEST_F(SessionTest, ATerminationSignalIsACloseRequest)
{
    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, "/nonexistent/x.pos"));
    ASSERT_TRUE(s.waitStderr("Save failed!"));
    ASSERT_EQ(kill(s.program().id(), SIGTERM), 0);
    EXPECT_FALSE(s.program().waitExit(1).exited) << "closed under the open alert";
    ASSERT_TRUE(s.dismissAlert());
    ExitStatus status = s.program().waitExit(10);
    ASSERT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
}

// With the Timeline window shown as well, a signal still closes every window.
TEST_F(SessionTest, ASignalClosesTheTimelineWindowToo)
{
    chord(s.model, XK_t);
    ASSERT_TRUE(s.x().findWindow("Timeline", 10));
    ASSERT_EQ(kill(s.program().id(), SIGHUP), 0);
    ExitStatus status = s.program().waitExit(10);
    ASSERT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
}

}  // namespace
}  // namespace e2e
