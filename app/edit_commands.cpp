// The Edit menu's commands and the points where a user action ends.
#include "app/modeler_application.h"

#include "app/main_window.h"
#include "model/control_values.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

PositionState ModelerApplication::positionState() const
{
    PositionState s;
    const OrbitCamera& c = *mainWindow->view->camera;
    Vector3 at = c.getLookAt();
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

void ModelerApplication::stepRecorded()
{
    mainWindow->showUndoState(history.canUndo(), history.canRedo());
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
    if (selected >= keys->keyCount())
        selected = -1;
    applyPositionState(s.position);
    mainWindow->showUndoState(history.canUndo(), history.canRedo());
    refreshTimeline();
}

void ModelerApplication::endAction()
{
    // Auto Key: the edit and its key are one step.
    if (autoKey && !isPlaying && unkeyedChange()) {
        auto changed = std::make_shared<Animation>(*keys);
        int at = changed->setKey(time, poseOf(positionState()));
        if (at >= 0) {
            selected = at;
            time = changed->key(at).time;
            keys = changed;
        }
    }
    if (history.record(editState()))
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
        endAction();
        return;
    }
    // The first click of the two moved the value and made a step: the
    // reset takes its place, so that one Undo takes both back.
    history.replaceCurrent(editState());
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
