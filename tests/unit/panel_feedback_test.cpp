// What the control panel and the Timeline tell the user back: the status
// line after a command, the fields after a refused entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <FL/Fl_Box.H>

#include "app/main_window.h"
#include "app/modeler_application.h"
#include "app/startup.h"
#include "support/output_capture.h"

namespace {

class PanelFeedback : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs DISPLAY (the test command provides one)";
        ModelerApplication::destroy();
        app = ModelerApplication::current();
        startModeler();
        m = app->mainWindow;
        char name[] = "/tmp/talven-panel-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir = name;
    }
    void TearDown() override
    {
        ModelerApplication::destroy();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string status() const { return m->statusLine->label() ? m->statusLine->label() : ""; }

    ModelerApplication* app = nullptr;
    MainWindow* m = nullptr;
    std::string dir;
};

TEST_F(PanelFeedback, TheStatusLineSaysWhatACommandDidInOneLine)
{
    EXPECT_EQ(status(), "");
    const std::string pose = dir + "/walk.pos";
    std::FILE* f = std::fopen(pose.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("0.2 3.14159 -20 0 0 0 0\n", f);
    std::fclose(f);
    m->openPositionFile(pose);
    EXPECT_EQ(status(), "Opened walk.pos");
    {
        OutputCapture err(stderr);
        m->openPositionFile(dir + "/missing.pos");
    }
    EXPECT_EQ(status(), "Couldn't read missing.pos");
    // One line, and an '@' shown as itself.
    app->report("a@b\nc");
    EXPECT_EQ(status(), "a@@b c");
}

}  // namespace
