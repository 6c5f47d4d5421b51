// A keyframe animation: poses at times, and the pose at any time between.
//
//   Key                   a time (seconds), a whole pose, and how the motion
//                         goes on to the next key
//   Animation             keys sorted by time, and a frame rate
//     setKey / putKey / deleteKey / moveKey / setMode   editing, by key index
//     keyAt / keyNear / previousKey / nextKey   finding keys from a time
//     duration / frameCount / frameTime / frameTimes / frameAt   the frames
//     evaluate(time)      the pose at a time
//   interpolationName / parseInterpolation   "linear", "smooth", "step"
//
// Pure and windowless: the windows, the command line, the tests and the
// benchmarks share it. The animation runs from 0 to its last key's time;
// before the first key that key's pose holds. Frame k is at k / fps.
#pragma once

#include <string>
#include <vector>

#include "model/pose.h"

enum class Interpolation { Linear, Smooth, Step };

const char* interpolationName(Interpolation mode);
// False for anything but the three names.
bool parseInterpolation(const std::string& name, Interpolation& mode);

struct Key {
    double time = 0;  // seconds, 0 or more
    Interpolation mode = Interpolation::Linear;  // from this key to the next
    Pose state;
};

class Animation {
public:
    static constexpr double kDefaultFps = 24;
    static constexpr double kMaxFps = 1000;
    // Two times closer than this are the same time (a frame on a key).
    static constexpr double kTimeTolerance = 1e-9;

    bool empty() const { return keyList.empty(); }
    int keyCount() const { return static_cast<int>(keyList.size()); }
    const std::vector<Key>& keys() const { return keyList; }
    const Key& key(int index) const { return keyList[static_cast<std::size_t>(index)]; }

    double fps() const { return rate; }
    // A rate outside (0, kMaxFps] or not finite, or one at which the keys
    // would make more than kMaxAnimationFrames, changes nothing; false then.
    bool setFps(double fps);

    // Stores state at time (negative times become 0, then the time is kept
    // as given, unsnapped). A key within half a frame of time is replaced,
    // keeping its own time; the index of the key set. A new key that would
    // make more than kMaxAnimationFrames is not set: -1.
    int setKey(double time, const Pose& state, Interpolation mode);
    // As above; a replaced key keeps its mode, a new key is linear.
    int setKey(double time, const Pose& state);
    // Adds a key as it is, at its own time (a file's key, an undone delete);
    // only a key at the same time is replaced. The key's index.
    int putKey(const Key& key);
    void deleteKey(int index);
    // Moves a key to time snapped to the nearest frame (0 or more); the key's
    // new index, or -1 with nothing changed when another key is within half
    // a frame of where it would land or the frames would pass the limit.
    int moveKey(int index, double time);
    void setMode(int index, Interpolation mode);
    // Sets one control in every key (the command line's --set).
    void setControlInEveryKey(int control, double value);
    void clear() { keyList.clear(); }

    // The key at time (within kTimeTolerance), or -1.
    int keyAt(double time) const;
    bool isOnKey(double time) const { return keyAt(time) >= 0; }
    // The key within half a frame of time (the nearest), or -1.
    int keyNear(double time) const;
    // The last key before time and the first after it, each more than
    // kTimeTolerance away; -1 when there is none.
    int previousKey(double time) const;
    int nextKey(double time) const;

    // The last key's time; 0 with no key.
    double duration() const;
    // Frames k = 0, 1, ... with k / fps <= duration() + kTimeTolerance; 0
    // with no key.
    long long frameCount() const;
    // The frames from 0 to end at fps, as frameCount counts them (a bound
    // far past the limit when there are more).
    static long long framesUpTo(double end, double fps);
    // The one frame limit: frames to lastTime at fps at most kMaxAnimationFrames.
    static bool withinFrameLimit(double lastTime, double fps);
    // "more than 1000000 frames at 24 per second", for the messages.
    static std::string frameLimitText(double fps);
    double frameTime(long long frame) const { return static_cast<double>(frame) / rate; }
    // Every frame's time, in order: frameTime(k) for k < frameCount().
    std::vector<double> frameTimes() const;
    // The frame nearest time (0 or more).
    long long frameAt(double time) const;

    // The pose at time, per number between the keys around it by the
    // earlier key's mode; "Tree Seed" always steps. At a key's time exactly
    // that key's pose; with no key an empty pose. Costs a binary search and
    // one segment.
    Pose evaluate(double time) const;

private:
    int firstFrom(double time) const;
    int insertSorted(const Key& key);

    std::vector<Key> keyList;
    double rate = kDefaultFps;
};

// The most frames an animation file or a run may hold.
constexpr long long kMaxAnimationFrames = 1000000;
