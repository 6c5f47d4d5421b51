#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Value_Slider.H>

#include "app/main_window.h"
#include "app/modeler_application.h"
#include "app/startup.h"
#include "model/control_table.h"
#include "support/output_capture.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

TEST(ModelerApplication, ExecuteBeforeSetupReportsAndReturnsMinusOne)
{
    ModelerApplication::destroy();  // a fresh, never set up instance
    OutputCapture stderrText(stderr);
    int result = ModelerApplication::current()->execute();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(stderrText.take(),
              "ERROR: ModelerApplication must be initialized before Run()!\n");
}

// A robot's joints may be named anything: each is one line in the list and
// one label, shown literally (no formatting code, no symbol, no second line).
TEST(ModelerApplication, ARobotsOddJointNamesShowLiterally)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs DISPLAY (the test command provides one)";
    ModelerApplication::destroy();
    ModelerApplication* app = ModelerApplication::current();
    startModeler();
    char dir[] = "/tmp/talven-names.XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string urdf = std::string(dir) + "/odd.urdf";
    std::FILE* f = std::fopen(urdf.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("<robot name=\"odd\"><link name=\"a\"/><link name=\"b\"/><link name=\"c\"/>"
               "<joint name=\"@C big\" type=\"revolute\"><parent link=\"a\"/><child link=\"b\"/>"
               "<axis xyz=\"0 0 1\"/><limit lower=\"-1\" upper=\"1\" effort=\"1\" velocity=\"1\"/></joint>"
               "<joint name=\"tab&#9;and&#10;line\" type=\"continuous\"><parent link=\"b\"/><child link=\"c\"/>"
               "<axis xyz=\"0 1 0\"/></joint></robot>",
               f);
    std::fclose(f);
    std::string cause;
    ASSERT_TRUE(app->openModel(urdf, &cause)) << cause;
    Fl_Browser* list = app->mainWindow->controlList;
    ASSERT_EQ(list->size(), 6);
    EXPECT_STREQ(list->text(5), "@.@C big");
    EXPECT_STREQ(list->text(6), "tab\\tand\\nline");
    EXPECT_STREQ(app->labelBoxes[4]->label(), "@@C big");
    EXPECT_STREQ(app->labelBoxes[5]->label(), "tab\\tand\\nline");
    std::remove(urdf.c_str());
    rmdir(dir);
    ModelerApplication::destroy();
}

// After setup: the list holds every name in table order with nothing
// selected, every label and slider is hidden, and the model's view fills the
// "Model" window. The windows are created, never shown.
TEST(ModelerApplication, SetupBuildsTheControlsAndTheModelView)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs DISPLAY (the test command provides one)";
    ModelerApplication::destroy();
    ModelerApplication* app = ModelerApplication::current();
    startModeler();
    MainWindow* m = app->mainWindow;

    ASSERT_EQ(app->controlCount(), 34u);
    ASSERT_EQ(m->controlList->size(), 34);
    for (int i = 0; i < 34; ++i) {
        EXPECT_STREQ(m->controlList->text(i + 1), controlTable[i].name);
        EXPECT_FALSE(m->controlList->selected(i + 1));
        EXPECT_FALSE(app->labelBoxes[i]->visible());
        EXPECT_FALSE(app->sliders[i]->visible());
        EXPECT_EQ(app->readControl(i), controlTable[i].defaultValue);
        EXPECT_EQ(app->sliders[i]->minimum(), controlTable[i].minimum);
        EXPECT_EQ(app->sliders[i]->maximum(), controlTable[i].maximum);
    }
    EXPECT_EQ(m->view->w(), 340);
    EXPECT_EQ(m->view->h(), 296);
    EXPECT_EQ(m->modelWindow->resizable(), m->view);
    EXPECT_EQ(m->modelWindow->children(), 1);

    // Out-of-bounds values are stored as given, neither clamped nor rounded.
    app->writeControl(BoxModelControl::BranchRate1, 500.3);
    EXPECT_EQ(app->readControl(BoxModelControl::BranchRate1), 500.3);

    app->revealControl(5);
    EXPECT_TRUE(app->labelBoxes[5]->visible() && app->sliders[5]->visible());
    app->concealControl(5);
    EXPECT_FALSE(app->labelBoxes[5]->visible() || app->sliders[5]->visible());
    ModelerApplication::destroy();
}

// Undo puts back exactly what the camera and the controls held before each
// step, including values a drag never makes (an elevation the setter left
// negative, a control beyond its slider's range).
TEST(ModelerApplication, UndoRestoresTheStateBeforeEachStepBitForBit)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs DISPLAY (the test command provides one)";
    ModelerApplication::destroy();
    ModelerApplication* app = ModelerApplication::current();
    startModeler();
    OrbitCamera& camera = *app->mainWindow->view->camera;
    const PositionState start = app->positionState();
    EXPECT_FALSE(app->undo());

    camera.setElevation(-7.0f);  // stays negative: -7 + 2 pi
    camera.setLookAt(1, 2, 3);
    app->writeControl(BoxModelControl::TreeSeed, 12345.678);
    app->endAction();
    const PositionState first = app->positionState();
    ASSERT_LT(first.camera[0], 0);

    app->writeControl(BoxModelControl::Scale, 1.75);
    camera.setDolly(-30);
    app->endAction();
    app->endAction();  // nothing changed: no step
    const PositionState second = app->positionState();

    ASSERT_TRUE(app->undo());
    EXPECT_EQ(app->positionState(), first);
    EXPECT_EQ(camera.getElevation(), first.camera[0]);
    ASSERT_TRUE(app->undo());
    EXPECT_EQ(app->positionState(), start);
    EXPECT_FALSE(app->undo());
    ASSERT_TRUE(app->redo());
    ASSERT_TRUE(app->redo());
    EXPECT_EQ(app->positionState(), second);
    EXPECT_EQ(app->readControl(BoxModelControl::Scale), 1.75);
    EXPECT_FALSE(app->redo());
    ModelerApplication::destroy();
}

// Menu commands find their items in the menu itself, whatever row they sit
// in: Animate > Enable turns the animation on and off, and the Edit items
// are offered only while there is something to undo or redo.
TEST(MainWindow, MenuItemsAreFoundByWhatTheyAre)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs DISPLAY (the test command provides one)";
    ModelerApplication::destroy();
    ModelerApplication* app = ModelerApplication::current();
    startModeler();
    Fl_Menu_Bar* bar = app->mainWindow->menuBar;
    const Fl_Menu_Item* enable = bar->find_item("Animate/Enable");
    const Fl_Menu_Item* undo = bar->find_item("Edit/Undo");
    const Fl_Menu_Item* redo = bar->find_item("Edit/Redo");
    ASSERT_TRUE(enable && undo && redo);

    EXPECT_FALSE(app->animationEnabled);
    bar->picked(enable);
    EXPECT_TRUE(app->animationEnabled);
    bar->picked(enable);
    EXPECT_FALSE(app->animationEnabled);

    EXPECT_FALSE(undo->active() || redo->active());
    app->writeControl(0, 2.5);
    app->endAction();
    EXPECT_TRUE(undo->active());
    EXPECT_FALSE(redo->active());
    bar->picked(undo);
    EXPECT_EQ(app->readControl(0), 0.0);
    EXPECT_FALSE(undo->active());
    EXPECT_TRUE(redo->active());
    ModelerApplication::destroy();
}

// The File and Animate menus' rows, in order, with their shortcuts (a
// divider after Save Animation, Export Video and Enable).
TEST(MainWindow, FileAndAnimateMenusHoldTheirRowsInOrder)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs DISPLAY (the test command provides one)";
    ModelerApplication::destroy();
    ModelerApplication* app = ModelerApplication::current();
    startModeler();
    auto rowsOf = [&](const char* menu) {
        std::vector<std::pair<std::string, int>> rows;
        const Fl_Menu_Item* m = app->mainWindow->menuBar->find_item(menu);
        for (const Fl_Menu_Item* i = m ? m + 1 : nullptr; i && i->label(); i = i->next())
            if (i->visible())
                rows.emplace_back(std::string(i->label()) + (i->flags & FL_MENU_DIVIDER ? " --" : ""), i->shortcut());
        return rows;
    };
    const std::vector<std::pair<std::string, int>> file = {
        {"Save Raytracer File", FL_CTRL + 'r'}, {"Save Image --", FL_CTRL + 'i'},
        {"Open Position File", FL_CTRL + 'o'},  {"Open Recent", 0},
        {"Open Model", FL_CTRL + 'm'},          {"Built-in Model", 0},
        {"Save Position File", FL_CTRL + 's'},  {"Open Animation", FL_CTRL + FL_SHIFT + 'o'},
        {"Import Trajectory", 0},
        {"Save Animation", FL_CTRL + FL_SHIFT + 's'}, {"Recover Last Session --", 0},
        {"Export Model", FL_CTRL + 'e'},        {"Export Video --", FL_CTRL + FL_SHIFT + 'e'},
        {"Exit", FL_CTRL + 'q'},
    };
    const std::vector<std::pair<std::string, int>> animate = {
        {"Enable --", 0},
        {"Timeline", FL_CTRL + 't'},
        {"Play", FL_CTRL + 'p'},
        {"Set Key", FL_CTRL + 'k'},
        {"Delete Key", FL_CTRL + FL_SHIFT + 'k'},
        {"Previous Key", FL_CTRL + '['},
        {"Next Key", FL_CTRL + ']'},
        {"Auto Key", 0},
    };
    EXPECT_EQ(rowsOf("File"), file);
    EXPECT_EQ(rowsOf("Animate"), animate);
    ModelerApplication::destroy();
}

// The editing rules with keys, on the application itself: a change by hand
// shows until Set Key keeps it or the time drops it; Set Key replaces a key
// within half a frame and moves the time onto it; Undo puts back the keys
// and the time of the step; Delete Key takes the key at the time first.
TEST(ModelerApplication, KeysFollowTheEditingRules)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs DISPLAY (the test command provides one)";
    ModelerApplication::destroy();
    ModelerApplication* app = ModelerApplication::current();
    startModeler();
    using BoxModelControl::XPosition;

    app->showTime(1);  // no key: nothing but the time changes
    EXPECT_FALSE(app->unkeyedChange());
    EXPECT_FALSE(app->undo()) << "moving the time was a step";
    app->writeControl(XPosition, 1);
    app->endAction();
    app->setKey();
    ASSERT_EQ(app->animation().keyCount(), 1);
    EXPECT_EQ(app->animation().key(0).time, 1);

    app->showTime(3);
    app->writeControl(XPosition, 3);
    app->endAction();
    EXPECT_TRUE(app->unkeyedChange());
    app->showTime(2);
    EXPECT_FALSE(app->unkeyedChange());
    EXPECT_EQ(app->readControl(XPosition), 1) << "a single key holds everywhere";

    app->showTime(3);
    app->writeControl(XPosition, 3);
    app->setKey();
    // 1/60 s from the key at 3 s, less than half a frame at 24 fps: replaced.
    app->showTime(3 + 1.0 / 60);
    app->writeControl(XPosition, 4);
    app->setKey();
    ASSERT_EQ(app->animation().keyCount(), 2);
    EXPECT_EQ(app->animationTime(), 3);
    EXPECT_EQ(app->animation().key(1).state.controls[XPosition], 4);
    app->showTime(2);
    EXPECT_EQ(app->readControl(XPosition), 2.5) << "linear halfway between 1 and 4";

    ASSERT_TRUE(app->undo());  // the replacement, back at 3 s + 1/60 as it was
    EXPECT_EQ(app->animation().key(1).state.controls[XPosition], 3);
    EXPECT_EQ(app->animationTime(), 3 + 1.0 / 60);
    EXPECT_EQ(app->readControl(XPosition), 3);

    app->previousKey();
    EXPECT_EQ(app->animationTime(), 3) << "the key at 3 s is before 3 s + 1/60";
    app->previousKey();
    EXPECT_EQ(app->animationTime(), 1);
    app->selectKey(1);
    app->deleteKey();  // the key at the time, not the selected one
    ASSERT_EQ(app->animation().keyCount(), 1);
    EXPECT_EQ(app->animation().key(0).time, 3);
    app->showTime(0.5);
    app->deleteKey();  // no key here: the selected one, which was dropped; none then
    EXPECT_EQ(app->animation().keyCount(), 1);
    app->selectKey(0);
    app->deleteKey();
    EXPECT_TRUE(app->animation().empty());
    EXPECT_EQ(app->readControl(XPosition), 3) << "with no key left, what was shown stays";
    ModelerApplication::destroy();
}
