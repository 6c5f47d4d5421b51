/*
 * Keeps the history as one deque of whole states with a cursor on the current one, and compares
 * states bit by bit to tell whether an action changed anything. Recording cuts off what lies after
 * the cursor, appends and trims the front, while undo and redo only move the cursor. The deque
 * always holds at least one state, so the cursor has something to point at.
 */
#include "app/undo_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

bool PositionState::operator==(const PositionState& other) const
{
    // Bits, not values: NaN equals itself and -0 differs from 0, exactly as
    // the position file text would.
    return std::memcmp(camera.data(), other.camera.data(), sizeof(float) * camera.size()) == 0 &&
           controls.size() == other.controls.size() &&
           (controls.empty() ||
            std::memcmp(controls.data(), other.controls.data(), sizeof(double) * controls.size()) == 0);
}

PositionState positionStateOf(const Pose& pose)
{
    PositionState s;
    std::copy(pose.camera, pose.camera + 7, s.camera.begin());
    s.controls = pose.controls;
    return s;
}

Pose poseOf(const PositionState& state)
{
    Pose p;
    std::copy(state.camera.begin(), state.camera.end(), p.camera);
    p.controls = state.controls;
    return p;
}

namespace {

bool sameBits(const double* a, const double* b, std::size_t n)
{
    // An empty vector's data() may be null, which memcmp must not be given even for zero bytes.
    return n == 0 || std::memcmp(a, b, sizeof(double) * n) == 0;
}

// Keys, modes and rate by bits, as Save Animation would write them.
bool sameAnimation(const Animation* a, const Animation* b)
{
    // Steps that left the animation alone share one pointer, so their keys are not walked; two
    // nulls end here too.
    if (a == b)
        return true;
    // Null counts as no keys, so it equals an animation without keys, whatever that one's rate.
    const int keys = a ? a->keyCount() : 0;
    if (keys != (b ? b->keyCount() : 0))
        return false;
    if (keys == 0)
        return true;
    double rates[2] = {a->fps(), b->fps()};
    if (!sameBits(rates, rates + 1, 1))
        return false;
    for (int i = 0; i < keys; ++i) {
        const Key& x = a->key(i);
        const Key& y = b->key(i);
        if (!sameBits(&x.time, &y.time, 1) || x.mode != y.mode ||
            std::memcmp(x.state.camera, y.state.camera, sizeof x.state.camera) != 0 ||
            x.state.controls.size() != y.state.controls.size() ||
            !sameBits(x.state.controls.data(), y.state.controls.data(), x.state.controls.size()))
            return false;
    }
    return true;
}

}  // namespace

bool EditState::operator==(const EditState& other) const
{
    return position == other.position && sameAnimation(animation.get(), other.animation.get());
}

// A limit of 0 becomes 1.
UndoHistory::UndoHistory(std::size_t limit) : limit(limit > 0 ? limit : 1), states(1) {}

void UndoHistory::reset(const EditState& state)
{
    states.assign(1, state);
    cursor = 0;
}

bool UndoHistory::record(EditState state)
{
    // Time and step name are not compared; an unchanged state also leaves the redo steps in place.
    if (state == states[cursor])
        return false;
    states.erase(states.begin() + static_cast<std::ptrdiff_t>(cursor) + 1, states.end());
    states.push_back(std::move(state));
    ++cursor;
    // limit steps need limit + 1 states: with limit 2 a fourth state drops the oldest, and the
    // cursor goes from 3 to 2.
    if (states.size() > limit + 1) {
        states.pop_front();
        --cursor;
    }
    return true;
}

void UndoHistory::replaceCurrent(EditState state)
{
    // After the erase the cursor is on the earlier state, which is then overwritten below, so the
    // new time is kept.
    if (cursor > 0 && state == states[cursor - 1]) {
        states.erase(states.begin() + static_cast<std::ptrdiff_t>(cursor));
        --cursor;
    }
    if (state.step.empty())
        state.step = states[cursor].step;  // the time moved: still the same step
    states[cursor] = std::move(state);
}

const EditState* UndoHistory::undo()
{
    if (!canUndo())
        return nullptr;
    // Points into the deque: use it before the next change to the history.
    return &states[--cursor];
}

const EditState* UndoHistory::redo()
{
    if (!canRedo())
        return nullptr;
    return &states[++cursor];
}
