// What the control panel and the Timeline tell the user back: the status
// line after a command, the fields after a refused entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Value_Input.H>

#include "app/main_window.h"
#include "app/modeler_application.h"
#include "app/startup.h"
#include "app/timeline_window.h"
#include "commands/position_file.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "view/modeler_view.h"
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

// A refused entry is said, and the field shows the value in force.
TEST_F(PanelFeedback, ARefusedEntryIsSaidAndTheFieldShowsTheValueInForce)
{
    TimelineWindow* t = m->timeline;
    app->showTime(2);
    struct Case {
        Fl_Value_Input* field;
        double typed, inForce;
        const char* said;
    } cases[] = {
        {t->rateInput, 0, 24, "A frame rate of 0 refused: it is more than 0 and at most 1000 frames a second."},
        {t->rateInput, 1001, 24, "A frame rate of 1001 refused: it is more than 0 and at most 1000 frames a second."},
        {t->timeInput, -3, 2, "A time of -3 refused: times run from 0 to a million seconds."},
        {t->frameInput, -1, 48, "Frame -1 refused: frames run from 0 to a million."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        c.field->value(c.typed);
        c.field->do_callback();
        EXPECT_EQ(c.field->value(), c.inForce);
        EXPECT_EQ(status(), c.said);
    }
    EXPECT_EQ(app->animationTime(), 2);
    EXPECT_EQ(app->animation().fps(), 24);
}

// The Timeline resizes both ways, the ruler taking the room; its line
// counts keys and frames in the singular and the plural.
TEST_F(PanelFeedback, TheTimelineResizesBothWaysAndCountsInWords)
{
    TimelineWindow* t = m->timeline;
    for (int w : {TimelineWindow::MinWidth, 900})
        for (int h : {TimelineWindow::MinHeight, 300}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            t->window->size(w, h);
            EXPECT_EQ(t->ruler->w(), w);
            EXPECT_EQ(t->ruler->h(), h - (TimelineWindow::Height - 60));
            EXPECT_EQ(t->playButton->y(), t->ruler->h() + 6) << "the row below the ruler";
            EXPECT_EQ(t->playButton->h(), 24);
        }
    app->setKey();
    app->selectKey(-1);
    EXPECT_STREQ(t->status->label(), "1 key; 1 frame over 0.000 s.");
    app->showTime(1);
    app->setKey();
    app->selectKey(-1);
    EXPECT_STREQ(t->status->label(), "2 keys; 25 frames over 1.000 s.");
}

// A position file that holds what is shown changes nothing, although its
// numbers are rounded (the start-up azimuth is pi as a float).
TEST_F(PanelFeedback, OpeningAPositionFileEqualToWhatIsShownChangesNothing)
{
    app->setKey();
    const PositionState shown = app->positionState();
    const std::string path = dir + "/same.pos";
    ASSERT_TRUE(writePositionFile(path.c_str(), *m->view->camera, *ControlValues::current()));
    m->openPositionFile(path);
    EXPECT_TRUE(app->positionState() == shown);
    EXPECT_FALSE(app->unkeyedChange());
    ASSERT_TRUE(app->undo());
    EXPECT_TRUE(app->animation().empty()) << "the opening was a step";
}

// Edit's first two rows name the step Undo takes back and Redo does again,
// and read "Undo" and "Redo", greyed, when there is none.
TEST_F(PanelFeedback, UndoAndRedoRowsNameTheirStep)
{
    const Fl_Menu_Item* edit = m->menuBar->find_item("Edit");
    ASSERT_TRUE(edit);
    auto rows = [&] {
        const Fl_Menu_Item* undo = edit + 1;  // the submenu's rows follow it
        const Fl_Menu_Item* redo = undo->next();
        return std::string(undo->label()) + (undo->active() ? "" : " (greyed)") + " | " + redo->label() +
               (redo->active() ? "" : " (greyed)");
    };
    EXPECT_EQ(rows(), "Undo (greyed) | Redo (greyed)");
    app->writeControl(0, 2.5);
    app->endAction();
    EXPECT_EQ(rows(), "Undo Change X Position | Redo (greyed)");
    app->setKey();
    EXPECT_EQ(rows(), "Undo Set Key | Redo (greyed)");
    app->dragKey(0, 1);
    app->endKeyDrag();
    EXPECT_EQ(rows(), "Undo Move Key | Redo (greyed)");
    app->showTime(0.5);  // no step: the names stay
    EXPECT_EQ(rows(), "Undo Move Key | Redo (greyed)");
    m->editControls(ControlEdit::MirrorLeftToRight);
    app->writeControl(BoxModelControl::LeftArmAngle, 33);
    m->editControls(ControlEdit::MirrorLeftToRight);
    EXPECT_EQ(rows(), "Undo Mirror Left to Right | Redo (greyed)");
    ASSERT_TRUE(app->undo());
    ASSERT_TRUE(app->undo());
    EXPECT_EQ(rows(), "Undo Set Key | Redo Move Key");
    while (app->undo()) {
    }
    EXPECT_EQ(rows(), "Undo (greyed) | Redo Change X Position");
}

}  // namespace
