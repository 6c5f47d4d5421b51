#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "app/undo_history.h"

namespace {

// State n: the camera of a fresh view with control 0 set to n.
PositionState state(double n)
{
    PositionState s;
    s.camera = {0.2f, 3.1415927f, -20.0f, 0, 0, 0, 0};
    s.controls.assign(34, 0.0);
    s.controls[0] = n;
    return s;
}

// Runs actions from state 0 ("3" records state 3, "u" undoes, "r" redoes)
// and returns control 0 of the current state after each of them.
std::string run(UndoHistory& h, const std::string& actions)
{
    h.reset(state(0));
    std::istringstream in(actions);
    std::string trace, a;
    while (in >> a) {
        if (a == "u")
            h.undo();
        else if (a == "r")
            h.redo();
        else
            h.record(state(std::stod(a)));
        trace += (trace.empty() ? "" : " ") + std::to_string(static_cast<int>(h.current().position.controls[0]));
    }
    return trace;
}

TEST(UndoHistory, ActionSequencesLeaveTheseStates)
{
    struct Case {
        const char* actions;
        const char* trace;  // the current state after each action
        std::size_t undoSteps, redoSteps;
    } cases[] = {
        {"", "", 0, 0},
        {"1 2 3", "1 2 3", 3, 0},
        {"1 2 3 u u u", "1 2 3 2 1 0", 0, 3},
        {"1 2 3 u u u u", "1 2 3 2 1 0 0", 0, 3},  // nothing left to undo
        {"1 2 3 u u u r r r", "1 2 3 2 1 0 1 2 3", 3, 0},
        {"1 2 3 u u u r r r r", "1 2 3 2 1 0 1 2 3 3", 3, 0},  // nothing left to redo
        {"1 2 3 u 4", "1 2 3 2 4", 3, 0},                // a new action drops redo
        {"1 2 3 u 4 r", "1 2 3 2 4 4", 3, 0},
        {"1 2 3 u 4 u u", "1 2 3 2 4 2 1", 1, 2},
        {"1 1 1", "1 1 1", 1, 0},                      // no change, no step
        {"1 2 u 1", "1 2 1 1", 1, 1},                  // ... and redo stays
        {"1 2 u 2", "1 2 1 2", 2, 0},                  // the redo state again is a new step
        {"u r", "0 0", 0, 0},
        {"0", "0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("actions \"") + c.actions + "\"");
        UndoHistory h;
        std::string trace = run(h, c.actions);
        EXPECT_EQ(trace, c.trace);
        EXPECT_EQ(h.undoSteps(), c.undoSteps);
        EXPECT_EQ(h.redoSteps(), c.redoSteps);
        EXPECT_EQ(h.canUndo(), c.undoSteps > 0);
        EXPECT_EQ(h.canRedo(), c.redoSteps > 0);
    }
}

TEST(UndoHistory, UndoAndRedoHandBackWholeStates)
{
    UndoHistory h;
    PositionState start = state(0), moved = state(0);
    moved.camera[1] = 2.5f;  // a camera step
    h.reset(start);
    EXPECT_EQ(h.undo(), nullptr);
    EXPECT_EQ(h.redo(), nullptr);
    ASSERT_TRUE(h.record(moved));
    EXPECT_FALSE(h.record(moved));
    const EditState* back = h.undo();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, start);
    const EditState* again = h.redo();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(*again, moved);
}

TEST(UndoHistory, ElevenHundredStepsKeepTheNewestThousand)
{
    UndoHistory h;
    ASSERT_EQ(UndoHistory::DefaultLimit, 1000u);
    h.reset(state(0));
    for (int i = 1; i <= 1100; ++i)
        ASSERT_TRUE(h.record(state(i)));
    EXPECT_EQ(h.undoSteps(), 1000u);
    for (int i = 1099; i >= 100; --i) {
        const EditState* s = h.undo();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->position.controls[0], i);
    }
    EXPECT_EQ(h.undo(), nullptr) << "state 100 is the oldest kept";
    EXPECT_EQ(h.redoSteps(), 1000u);

    // Recording after undoing half of them drops their redo steps; the
    // history stays within its limit however long it goes on.
    for (int i = 0; i < 500; ++i)
        h.redo();
    ASSERT_TRUE(h.record(state(5000)));
    EXPECT_EQ(h.undoSteps(), 501u);
    EXPECT_EQ(h.redoSteps(), 0u);
    for (int i = 1; i <= 3000; ++i)
        h.record(state(5000 + i));
    EXPECT_EQ(h.undoSteps() + h.redoSteps(), 1000u);

    UndoHistory small(3);
    small.reset(state(0));
    for (int i = 1; i <= 5; ++i)
        small.record(state(i));
    EXPECT_EQ(small.undoSteps(), 3u);
}

TEST(PositionState, SameWhenEveryNumberHasTheSameBits)
{
    PositionState a = state(1), b = state(1);
    EXPECT_EQ(a, b);
    b.camera[6] = 1e-9f;  // not the same state, though "%f" would print both as 0
    EXPECT_NE(a, b);

    b = a;
    b.controls[33] = -0.0;  // prints "-0.000000"
    EXPECT_NE(a, b);

    // A NaN, should one ever get in, must not turn every later click into a step.
    a.camera[4] = b.camera[4] = std::nanf("");
    b.controls[33] = 0.0;
    EXPECT_EQ(a, b);

    b.controls.pop_back();
    EXPECT_NE(a, b);
}

}  // namespace

// With keys a step holds them too: a change of a key alone is a step, the
// same keys in another copy are not; moving the time replaces the current
// step, and drops it when that makes it the step before.
TEST(UndoHistory, KeysAreStepsAndTheTimeIsNot)
{
    auto keyed = [](double n, double at) {
        EditState s(state(0));
        auto a = std::make_shared<Animation>();
        Pose p = poseOf(state(n));
        a->setKey(0, p);
        a->setKey(at, p);
        s.animation = a;
        return s;
    };
    UndoHistory h;
    h.reset(state(0));
    EXPECT_FALSE(h.record(EditState(state(0)))) << "no keys and an empty animation are the same";
    ASSERT_TRUE(h.record(keyed(1, 2)));
    EXPECT_FALSE(h.record(keyed(1, 2))) << "the same keys, copied";
    ASSERT_TRUE(h.record(keyed(1, 3))) << "a key moved";
    ASSERT_TRUE(h.record(keyed(2, 3))) << "a key's pose changed";

    EditState later = keyed(2, 3);
    later.time = 1.5;
    h.replaceCurrent(later);
    EXPECT_EQ(h.undoSteps(), 3u);
    EXPECT_EQ(h.current().time, 1.5);
    // A change by hand (a step), then the time moves on: the change is dropped.
    EditState dragged = later;
    dragged.position.controls[0] = 9;
    ASSERT_TRUE(h.record(dragged));
    later.time = 2;
    h.replaceCurrent(later);
    EXPECT_EQ(h.undoSteps(), 3u);
    EXPECT_FALSE(h.canRedo());
    EXPECT_EQ(h.current().time, 2);
    const EditState* back = h.undo();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, keyed(1, 3));
}
