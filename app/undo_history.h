// The undo history: what Save Position File and Save Animation would write,
// one state per user action.
//
//   PositionState        the camera's seven numbers and every control value;
//                        two states are the same when every number has the
//                        same bits (so the same position file), NaN included
//   positionStateOf / poseOf   the same numbers as an animation's pose
//   EditState            a position state, the animation's keys and rate,
//                        the time the user was at and the name of the step
//                        that led to it (both kept, not compared)
//   UndoHistory(limit)   at most limit steps; the oldest go first
//   reset(state)         forgets every step; state is the current one
//   record(state)        the end of one user action: a new step when state
//                        differs from the current one, dropping the redo steps
//   replaceCurrent(state)  no step: the time moved (and with it what is
//                        shown), or a double click reset what its first
//                        click moved; a step it makes the same as the one
//                        before is dropped
//   undo() / redo()      the state to restore, or null when there is none
//   undoName / redoName  what Undo and Redo would take back or do again
//                        ("Set Key"), "" when there is nothing
//
// Plain data, no toolkit: the application captures and applies the states.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/animation.h"

struct PositionState {
    // elevation, azimuth, dolly, twist, look-at x, y, z (as OrbitCamera keeps them)
    std::array<float, 7> camera{};
    std::vector<double> controls;

    bool operator==(const PositionState& other) const;
    bool operator!=(const PositionState& other) const { return !(*this == other); }
};

PositionState positionStateOf(const Pose& pose);
Pose poseOf(const PositionState& state);

struct EditState {
    EditState() = default;
    EditState(PositionState position) : position(std::move(position)) {}

    PositionState position;
    // Shared by the steps that did not change it; null holds no key.
    std::shared_ptr<const Animation> animation;
    double time = 0;
    std::string step;

    bool operator==(const EditState& other) const;
    bool operator!=(const EditState& other) const { return !(*this == other); }
};

class UndoHistory {
public:
    static constexpr std::size_t DefaultLimit = 1000;

    explicit UndoHistory(std::size_t limit = DefaultLimit);

    void reset(const EditState& state);
    // True when a step was recorded.
    bool record(EditState state);
    void replaceCurrent(EditState state);
    const EditState* undo();
    const EditState* redo();

    bool canUndo() const { return cursor > 0; }
    bool canRedo() const { return cursor + 1 < states.size(); }
    std::string undoName() const { return canUndo() ? states[cursor].step : std::string(); }
    std::string redoName() const { return canRedo() ? states[cursor + 1].step : std::string(); }
    std::size_t undoSteps() const { return cursor; }
    std::size_t redoSteps() const { return states.size() - cursor - 1; }
    const EditState& current() const { return states[cursor]; }

private:
    std::size_t limit;
    // states[cursor] is the current state; those before it are what undo
    // restores, those after it what redo re-applies.
    std::deque<EditState> states;
    std::size_t cursor = 0;
};
