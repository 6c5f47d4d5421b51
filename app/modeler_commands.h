// What the windows ask of the application, and all they know of it: the
// menus, the sliders' list and the file commands reach the application
// through this one interface, which ModelerApplication implements. So the
// application includes the windows' header and never the other way round.
//
//   controlCount / revealControl / concealControl   the Controls list
//   syncSliders()        every slider to its value in the control store
//   endAction()          the end of a user action: an undo step when the
//                        position changed since the last one
//   nameStep(name)       what the next step is called in Edit's rows ("Mirror
//                        Left to Right"); unnamed, it is told by what changed
//   undo() / redo()      false when there was nothing to undo (redo)
//   settingsChanged()    a View style or quality was picked: no step, but
//                        the session keeps it
//   enableAnimation(on)  Animate > Enable
//   recoverLastSession() File > Recover Last Session: false when no finished
//                        run left a session; else its state is one step
//   playing / togglePlay / setKey / deleteKey / previousKey / nextKey
//                        the Animate menu
//   setAutoKey(on)       Animate > Auto Key: while on and there are keys,
//                        every finished edit sets a key at the time
//   animation / positionState / openAnimation   what Save Animation writes;
//                        an animation read from a file, as one step
//   openModel(path, cause)  a URDF file read and shown in place of the model
//                        shown (the sliders rebuilt, no keys, framed, a new
//                        undo history); false with the cause and nothing
//                        changed
//   showBuiltIn()        the built-in figure and tree again, the same way
//   applyPositionState   the camera and every control put back as they were
//   report(line)         what the last command did or refused, in the
//                        control panel's status line
#pragma once

#include <string>

#include "app/undo_history.h"

class Animation;

class ModelerCommands {
public:
    virtual unsigned int controlCount() const = 0;
    virtual void revealControl(int index) = 0;
    virtual void concealControl(int index) = 0;
    virtual void syncSliders() = 0;
    virtual void endAction() = 0;
    virtual void nameStep(const char* name) = 0;
    virtual bool undo() = 0;
    virtual bool redo() = 0;
    virtual void settingsChanged() = 0;
    virtual void enableAnimation(bool on) = 0;
    virtual bool recoverLastSession() = 0;
    virtual bool playing() const = 0;
    virtual void togglePlay() = 0;
    virtual void setKey() = 0;
    virtual void deleteKey() = 0;
    virtual void previousKey() = 0;
    virtual void nextKey() = 0;
    virtual void setAutoKey(bool on) = 0;
    virtual const Animation& animation() const = 0;
    virtual PositionState positionState() const = 0;
    virtual void applyPositionState(const PositionState& state) = 0;
    virtual void openAnimation(const Animation& opened) = 0;
    virtual bool openModel(const std::string& path, std::string* cause) = 0;
    virtual void showBuiltIn() = 0;
    virtual void report(const std::string& line) = 0;

protected:
    ~ModelerCommands() = default;
};
