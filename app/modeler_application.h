// The application singleton: owns the controls and the user interface and
// runs the event loop. The windows reach it as ModelerCommands
// (app/modeler_commands.h).
//
//   current()                        the instance (count -1 until setup)
//   setup(factory, specs, n)         builds the UI, one label + slider each
//   execute()                        shows the windows, runs Fl::run
//   controlCount / readControl / writeControl
//                                    the control values, which live in the
//                                    control store (model/control_values.h);
//                                    a write moves the slider too
//   syncSliders()                    every slider to its value in the store
//   revealControl / concealControl   show or hide a control's label + slider
//   onSliderChanged / onAnimationTick  toolkit callbacks; both redraw the view,
//                                    a slider's after it stored its value
//   positionState / applyPositionState  what a position file holds, taken
//                                    from and put back into the camera and
//                                    controls
//   endAction / undo / redo          the undo history (app/edit_commands.cpp):
//                                    a step at the end of each user action
//   resetControlToStart(i)           a slider's double click: one step with
//                                    the click before it
//   session                          a running program's session on disk
//                                    (app/session_store.h): saved off the UI
//                                    thread after every step and setting
//                                    change and at exit; recoverLastSession
//                                    brings back a finished run's
//   closeOnSignals(fd)               a byte on fd (a signal's) closes the
//                                    windows as a close request would
#pragma once

#include <memory>
#include <vector>

#include "app/control_record.h"
#include "app/modeler_commands.h"
#include "app/undo_history.h"

class ControlSlider;
class Fl_Box;
class Fl_Value_Slider;
class Fl_Widget;
class MainWindow;
class ModelerView;
class SessionStore;
class SessionWriter;

typedef ModelerView* (*ViewFactory)(int x, int y, int w, int h, const char* label);

class ModelerApplication final : public ModelerCommands {
public:
    static ModelerApplication* current();
    // Destroys the instance; the next current() creates a fresh one.
    static void destroy();

    void setup(ViewFactory factory, ControlSpec* specs, int count);
    int execute();

    unsigned int controlCount() const override;
    double readControl(int index) const;
    void writeControl(int index, double value);
    void syncSliders() override;
    void revealControl(int index) override;
    void concealControl(int index) override;

    PositionState positionState() const;
    // Restores the camera and every control, then redraws the view once.
    void applyPositionState(const PositionState& state);
    // The end of a slider drag, a camera drag or an opened file: records a
    // step when the position changed since the last one.
    void endAction() override;
    // False when there was nothing to undo (redo).
    bool undo() override;
    bool redo() override;
    void resetControlToStart(int index);

    void settingsChanged() override;
    void enableAnimation(bool on) override { animationEnabled = on; }
    bool recoverLastSession() override;

    static void onSliderChanged(Fl_Widget* widget, void* data);
    static void onCameraDragEnded(Fl_Widget* widget, void* data);
    static void onAnimationTick(void* data);
    static void onSliderDoubleClicked(ControlSlider* slider);
    void closeOnSignals(int fd);

    MainWindow* mainWindow = nullptr;
    int count = -1;
    Fl_Box** labelBoxes = nullptr;
    Fl_Value_Slider** sliders = nullptr;
    bool animationEnabled = false;
    UndoHistory history;

    ~ModelerApplication();

private:
    ModelerApplication();
    // The state now, to the session writer.
    void keepSession();
    // After a step: no double click amends it any more.
    void stepRecorded();

    std::vector<double> startValues;  // each control's start-up value
    // The control whose slider's release made the last step, or -1.
    int releasedControl = -1;
    std::unique_ptr<SessionStore> sessionStore;
    std::unique_ptr<SessionWriter> sessionWriter;
    bool sessionChanged = false;
};
