#include "app/undo_history.h"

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

UndoHistory::UndoHistory(std::size_t limit) : limit(limit > 0 ? limit : 1), states(1) {}

void UndoHistory::reset(const PositionState& state)
{
    states.assign(1, state);
    cursor = 0;
}

bool UndoHistory::record(PositionState state)
{
    if (state == states[cursor])
        return false;
    states.erase(states.begin() + static_cast<std::ptrdiff_t>(cursor) + 1, states.end());
    states.push_back(std::move(state));
    ++cursor;
    if (states.size() > limit + 1) {
        states.pop_front();
        --cursor;
    }
    return true;
}

void UndoHistory::replaceCurrent(PositionState state)
{
    states[cursor] = std::move(state);
    if (cursor > 0 && states[cursor] == states[cursor - 1]) {
        states.erase(states.begin() + static_cast<std::ptrdiff_t>(cursor));
        --cursor;
    }
}

const PositionState* UndoHistory::undo()
{
    if (!canUndo())
        return nullptr;
    return &states[--cursor];
}

const PositionState* UndoHistory::redo()
{
    if (!canRedo())
        return nullptr;
    return &states[++cursor];
}
