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
//                                    a slider's after it stored its value;
//                                    onPlaybackTick shows the frame due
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
//   animation / animationTime / selectedKey / playing / looping
//                                    the keys and where the user is in them
//   showTime / setKey / deleteKey / previousKey / nextKey / selectKey /
//   dragKey / endKeyDrag / setKeyMode / setFrameRate / togglePlay / setLooping
//   openAnimation / unkeyedChange    the Animate menu and the timeline
//                                    (app/animate_commands.cpp): with no key
//                                    nothing differs from a program without
//                                    them; with keys the time shows the
//                                    animation's state, and a change by
//                                    hand stays until Set Key stores it or
//                                    the time moves on
//   report(line)                     the status line says it (one line)
//   closeOnSignals(fd)               a byte on fd (a signal's) closes the
//                                    windows as a close request would
//   frameWhenShown()                 a model opened at start-up: framed (as
//                                    View > Frame Model) once the view can
//                                    draw, the undo history starting there
//   startNewHistory()                the undo history starts over at what is
//                                    shown (a model opened)
//   openModel / showBuiltIn          another model shown: the Controls list
//                                    and sliders built anew for its table
//   loadOptions                      where a model's package:// paths are
//                                    looked for (the command line's)
#pragma once

#include <memory>
#include <vector>

#include "app/control_record.h"
#include "app/modeler_commands.h"
#include "app/undo_history.h"
#include "model/animation.h"
#include "model/model.h"

class ControlSlider;
class Fl_Box;
class Fl_Value_Slider;
class Fl_Widget;
class MainWindow;
class ModelerView;
class SessionStore;
class SessionWriter;
class ViewPosing;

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

    PositionState positionState() const override;
    // Restores the camera and every control, then redraws the view once.
    void applyPositionState(const PositionState& state) override;
    // The end of a slider drag, a camera drag or an opened file: records a
    // step when the position changed since the last one.
    void endAction() override;
    void nameStep(const char* name) override { pendingStep = name; }
    // False when there was nothing to undo (redo).
    bool undo() override;
    bool redo() override;
    void resetControlToStart(int index);

    void settingsChanged() override;
    void enableAnimation(bool on) override { animationEnabled = on; }
    bool recoverLastSession() override;

    const Animation& animation() const override { return *keys; }
    double animationTime() const { return time; }
    int selectedKey() const { return selected; }
    bool playing() const override { return isPlaying; }
    bool looping() const { return loops; }
    // What the view shows differs from the animation at the time: a change
    // by hand that no key holds yet.
    bool unkeyedChange() const;

    // Moves the time (0 or more, kept as given) and, with keys, shows the
    // animation's state there: drafts while held, the full frame once not.
    // Not an undo step; a change by hand is dropped.
    void showTime(double seconds, bool held = false);
    // The key stores what is shown at the time; Delete Key drops the key
    // within half a frame of the time, or else the selected one.
    void setKey() override;
    void deleteKey() override;
    void previousKey() override;
    void nextKey() override;
    void setAutoKey(bool on) override { autoKey = on; }
    bool autoKeying() const { return autoKey; }
    void selectKey(int index);
    // A drag of key index's marker to seconds (snapped to frames): the
    // animation changes at once, one undo step at endKeyDrag.
    void dragKey(int index, double seconds);
    void endKeyDrag();
    void setKeyMode(Interpolation mode);
    void setFrameRate(double fps);
    void togglePlay() override;
    void setLooping(bool on);
    // An animation read from a file replaces the keys: an undo step.
    void openAnimation(const Animation& opened) override;
    bool openModel(const std::string& path, std::string* cause) override;
    void showBuiltIn() override;
    void report(const std::string& line) override;

    static void onSliderChanged(Fl_Widget* widget, void* data);
    static void onCameraDragEnded(Fl_Widget* widget, void* data);
    static void onAnimationTick(void* data);
    static void onPlaybackTick(void* data);
    static void onSliderDoubleClicked(ControlSlider* slider);
    void closeOnSignals(int fd);
    void frameWhenShown();
    void startNewHistory();

    MainWindow* mainWindow = nullptr;
    int count = -1;
    Fl_Box** labelBoxes = nullptr;
    Fl_Value_Slider** sliders = nullptr;
    bool animationEnabled = false;
    UndoHistory history;
    ModelLoadOptions loadOptions;

    ~ModelerApplication();

private:
    ModelerApplication();
    EditState editState() const;
    void applyEditState(const EditState& state);
    // Shows the animation at the time (with keys), then the timeline.
    void showAnimation(bool held);
    // Records the change of keys as a step.
    void replaceAnimation(std::shared_ptr<const Animation> changed);
    void goToKey(int index);  // selected, and the time at it
    void showPlaying();
    void play();
    void pause();
    void refreshTimeline();
    // The Controls list and one label and slider per control of the shown
    // model, replacing any there were.
    void buildControls();
    // After another model is shown: no keys, a robot framed (the figure with
    // the start-up camera), a new history.
    void modelShown();

    std::shared_ptr<const Animation> keys = std::make_shared<Animation>();
    double time = 0;
    int selected = -1;
    bool isPlaying = false, loops = false;
    bool autoKey = false;
    // Where a playback started: the time, and when on the steady clock.
    double playFrom = 0, playStartedAt = 0;
    // The keys as a marker drag found them; whether the drag met the frame limit.
    std::shared_ptr<const Animation> beforeDrag;
    bool dragMetLimit = false;

    // The state now, to the session writer.
    void keepSession();
    // After a step: no double click amends it any more.
    void stepRecorded();

    // Edit > Undo and Redo, greyed or naming their step.
    void showUndoState();
    // The name of the step from before to after, told by what changed.
    std::string stepName(const EditState& before, const EditState& after) const;
    std::string pendingStep;  // nameStep's, for the next endAction
    std::string controlName(int index) const;

    std::vector<double> startValues;  // each control's start-up value
    // The control whose slider's release made the last step, or -1.
    int releasedControl = -1;
    std::unique_ptr<SessionStore> sessionStore;
    std::unique_ptr<SessionWriter> sessionWriter;
    bool sessionChanged = false;
    std::unique_ptr<ViewPosing> posing;  // the view's click, drags, hover and wheel
};
