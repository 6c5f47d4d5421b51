// The Edit menu's commands and the points where a user action ends.
#include "app/modeler_application.h"

#include <cstring>

#include <FL/Fl_Box.H>

#include "app/main_window.h"
#include "model/control_values.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

// Turns each finished user action into one step of the undo history and puts recorded states back
// on screen. endAction captures the state, names it and offers it to the history; undo and redo
// first end whatever action is still open, then apply the state the history returns. Steps that
// are recorded, replaced or restored all finish in stepRecorded.
PositionState ModelerApplication::positionState() const
{
    PositionState s;
    const OrbitCamera& c = *mainWindow->view->camera;
    Vector3 at = c.getLookAt();
    // The order is a contract with applyPositionState, which reads these seven back by index: 0 to
    // 3 for the angles, dolly and twist, 4 to 6 for the look-at point.
    s.camera = {c.getElevation(), c.getAzimuth(), c.getDolly(), c.getTwist(), at.x, at.y, at.z};
    s.controls = ControlValues::current()->values();
    return s;
}

void ModelerApplication::applyPositionState(const PositionState& s)
{
    mainWindow->view->camera->restoreParameters(s.camera[0], s.camera[1], s.camera[2], s.camera[3],
                                                Vector3(s.camera[4], s.camera[5], s.camera[6]));
    ControlValues::current()->assign(s.controls);
    syncSliders();
    mainWindow->view->redraw();
}

void ModelerApplication::showUndoState()
{
    mainWindow->showUndoState(history.canUndo(), history.canRedo(), history.undoName(), history.redoName());
}

std::string ModelerApplication::controlName(int index) const
{
    const char* name = index >= 0 && index < count ? labelBoxes[index]->label() : nullptr;
    return name ? name : "Controls";
}

std::string ModelerApplication::stepName(const EditState& before, const EditState& after) const
{
    // Stands in for a missing animation, so that null compares as one with no keys.
    const Animation none;
    const Animation& was = before.animation ? *before.animation : none;
    const Animation& is = after.animation ? *after.animation : none;
    if (!(before == after) && before.position == after.position) {
        // The keys alone changed.
        if (is.keyCount() > was.keyCount())
            return "Set Key";
        if (is.keyCount() < was.keyCount())
            return "Delete Key";
        if (is.fps() != was.fps())
            return "Set Frame Rate";
        return "Change Keys";
    }
    const std::vector<double>& from = before.position.controls;
    const std::vector<double>& to = after.position.controls;
    int changed = -1, changes = 0;
    for (std::size_t i = 0; i < from.size() && i < to.size(); ++i)
        if (std::memcmp(&from[i], &to[i], sizeof from[i]) != 0) {  // by bits, as the states compare
            changed = static_cast<int>(i);
            ++changes;
        }
    // The loop stops at the shorter list, so equal sizes are checked too: 3 controls against 5
    // with the same first three fall through to "Change Controls".
    if (changes == 0 && from.size() == to.size())
        return "Move Camera";
    if (changes == 1)
        return "Change " + controlName(changed);
    return "Change Controls";
}

void ModelerApplication::stepRecorded()
{
    showUndoState();
    // A later reset of that control now makes its own step instead of replacing this one.
    releasedControl = -1;
    keepSession();
}

EditState ModelerApplication::editState() const
{
    EditState s(positionState());
    s.animation = keys;
    s.time = time;
    return s;
}

void ModelerApplication::applyEditState(const EditState& s)
{
    keys = s.animation ? s.animation : std::make_shared<Animation>();
    time = s.time;
    // With key 4 selected, going back to a state of 4 keys (0 to 3) clears the selection.
    if (selected >= keys->keyCount())
        selected = -1;
    applyPositionState(s.position);
    showUndoState();
    refreshTimeline();
}

void ModelerApplication::endAction()
{
    EditState s = editState();
    // The name is worked out before record, while current() is still the state before this action.
    s.step = pendingStep.empty() ? stepName(history.current(), s) : pendingStep;
    // Cleared even if nothing gets recorded, so the name cannot stick to a later action.
    pendingStep.clear();
    if (history.record(std::move(s)))
        stepRecorded();
    refreshTimeline();  // an unkeyed change shows there
}

void ModelerApplication::resetControlToStart(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= startValues.size())
        return;
    const bool amend = releasedControl == index;
    writeControl(index, startValues[static_cast<std::size_t>(index)]);
    mainWindow->view->redraw();
    if (!amend) {
        nameStep(("Reset " + controlName(index)).c_str());
        endAction();
        return;
    }
    // The first click of the two moved the value and made a step: the
    // reset takes its place, so that one Undo takes both back.
    EditState s = editState();
    s.step = "Reset " + controlName(index);
    // If the first click moved 0.2 to 0.5 and the start value is 0, the 0.5 entry becomes 0, and
    // Undo returns to 0.2.
    history.replaceCurrent(std::move(s));
    stepRecorded();
}

bool ModelerApplication::undo()
{
    // A change that no release has ended yet (a key pressed mid-drag) is a
    // step of its own, undone first.
    if (isPlaying)
        togglePlay();
    endAction();
    const EditState* s = history.undo();
    if (!s)
        return false;
    applyEditState(*s);
    // Also forgets the released control, so a reset after an undo cannot overwrite the restored
    // step.
    stepRecorded();
    return true;
}

bool ModelerApplication::redo()
{
    if (isPlaying)
        togglePlay();
    endAction();
    const EditState* s = history.redo();
    if (!s)
        return false;
    applyEditState(*s);
    stepRecorded();
    return true;
}

void ModelerApplication::onCameraDragEnded(Fl_Widget*, void*)
{
    current()->endAction();
}
