#include <gtest/gtest.h>

#include <cstdlib>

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
