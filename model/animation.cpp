/*
 * Keeps poses in a list sorted by time and computes the pose at a moment between them. The lookups
 * are binary searches over that order, so new keys go in through one sorted insert, and an insert,
 * move or delete can shift the indexes a caller holds. The frame rate is shared state: half a
 * frame decides which key counts as near, moves snap to frames, and the frame limit depends on it.
 * Evaluation finds the segment around a time, then holds, mixes or curves by the mode of its
 * earlier key.
 */
#include "model/animation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/model.h"

namespace {

// The PCHIP slope at an inner key from the secants on its left (d0, over h0
// seconds) and right (d1, over h1): their weighted harmonic mean, or 0 where
// they differ in sign or one is flat, so that the curve never overshoots.
double innerSlope(double d0, double d1, double h0, double h1)
{
    // A zero secant must leave here, since the formula below divides by both.
    if (d0 == 0 || d1 == 0 || (d0 < 0) != (d1 < 0))
        return 0;
    // The shorter side weighs more: with h0 = 1, h1 = 3, d0 = 1 and d1 = 2 the weights are 7 and
    // 5, and the slope is 12 / 9.5, about 1.26, nearer to d0.
    double w1 = 2 * h1 + h0, w2 = h1 + 2 * h0;
    return (w1 + w2) / (w1 / d0 + w2 / d1);
}

// The cubic Hermite segment from y0 to y1 over h seconds, at s in (0, 1),
// with slopes m0 and m1; held to the range of its ends, which the slopes
// keep it in up to rounding.
double hermite(double y0, double y1, double m0, double m1, double h, double s)
{
    double s2 = s * s, s3 = s2 * s;
    double v = (2 * s3 - 3 * s2 + 1) * y0 + (s3 - 2 * s2 + s) * h * m0 + (3 * s2 - 2 * s3) * y1 + (s3 - s2) * h * m1;
    return std::min(std::max(v, std::min(y0, y1)), std::max(y0, y1));
}

}  // namespace

const char* interpolationName(Interpolation mode)
{
    switch (mode) {
    case Interpolation::Smooth:
        return "smooth";
    case Interpolation::Step:
        return "step";
    case Interpolation::Linear:
        break;
    }
    return "linear";
}

bool parseInterpolation(const std::string& name, Interpolation& mode)
{
    for (Interpolation m : {Interpolation::Linear, Interpolation::Smooth, Interpolation::Step})
        if (name == interpolationName(m)) {
            mode = m;
            return true;
        }
    return false;
}

bool Animation::setFps(double fps)
{
    // The rate must be known to be positive before the limit test, which divides by it. Key times
    // stay as they are when the rate changes.
    if (!std::isfinite(fps) || fps <= 0 || fps > kMaxFps || !withinFrameLimit(duration(), fps))
        return false;
    rate = fps;
    return true;
}

int Animation::setKey(double time, const Pose& state, Interpolation mode)
{
    // Done before the search, which needs an ordered number; NaN and infinities become 0 too.
    if (!std::isfinite(time) || time < 0)
        time = 0;
    int near = keyNear(time);
    if (near >= 0) {
        Key& k = keyList[static_cast<std::size_t>(near)];
        k.state = state;
        k.mode = mode;
        return near;
    }
    // Replacing a key above needs no such test, as it keeps its time. The later of the two ends
    // counts, because a key set before the last one does not lengthen the animation.
    if (!withinFrameLimit(std::max(time, duration()), rate))
        return -1;
    return insertSorted(Key{time, mode, state});
}

int Animation::setKey(double time, const Pose& state)
{
    // Clamped as the other overload does it, so that the mode is taken from the very key that will
    // be replaced.
    int near = keyNear(time < 0 ? 0 : time);
    return setKey(time, state, near >= 0 ? key(near).mode : Interpolation::Linear);
}

int Animation::putKey(const Key& k)
{
    // Matches within the time tolerance, not half a frame, so keys closer than a frame survive a
    // round trip. The frame limit is not tested here.
    int same = keyAt(k.time);
    if (same >= 0) {
        keyList[static_cast<std::size_t>(same)] = k;
        return same;
    }
    return insertSorted(k);
}

void Animation::deleteKey(int index)
{
    if (index >= 0 && index < keyCount())
        keyList.erase(keyList.begin() + index);
}

int Animation::moveKey(int index, double time)
{
    if (index < 0 || index >= keyCount())
        return -1;
    double snapped = frameTime(frameAt(time));
    if (snapped > duration() && !withinFrameLimit(snapped, rate))
        return -1;
    // The moving key is left out, or a move of less than half a frame would be blocked by itself.
    for (int i = 0; i < keyCount(); ++i)
        if (i != index && std::fabs(key(i).time - snapped) < 0.5 / rate)
            return -1;
    // Copied before the erase destroys it, and after every refusal, so -1 leaves the list
    // untouched. With keys at 0, 1 and 2, moving the first to 3 returns index 2.
    Key moved = keyList[static_cast<std::size_t>(index)];
    moved.time = snapped;
    keyList.erase(keyList.begin() + index);
    return insertSorted(moved);
}

void Animation::setMode(int index, Interpolation mode)
{
    if (index >= 0 && index < keyCount())
        keyList[static_cast<std::size_t>(index)].mode = mode;
}

void Animation::setControlInEveryKey(int control, double value)
{
    for (Key& k : keyList)
        if (control >= 0 && static_cast<std::size_t>(control) < k.state.controls.size())
            k.state.controls[static_cast<std::size_t>(control)] = value;
}

int Animation::insertSorted(const Key& k)
{
    auto at = std::upper_bound(keyList.begin(), keyList.end(), k.time,
                               [](double t, const Key& key) { return t < key.time; });
    // The insert may reallocate, so the index is taken from the iterator it returns.
    at = keyList.insert(at, k);
    return static_cast<int>(at - keyList.begin());
}

// The first key at least time - tolerance.
int Animation::firstFrom(double time) const
{
    // Gives keyCount() when every key is earlier, so callers check the index before using it.
    auto at = std::lower_bound(keyList.begin(), keyList.end(), time - kTimeTolerance,
                               [](const Key& k, double t) { return k.time < t; });
    return static_cast<int>(at - keyList.begin());
}

int Animation::keyAt(double time) const
{
    int i = firstFrom(time);
    return i < keyCount() && std::fabs(key(i).time - time) < kTimeTolerance ? i : -1;
}

int Animation::keyNear(double time) const
{
    int after = firstFrom(time);
    int best = -1;
    // The strict comparison below means a key exactly half a frame away is not near, and a tie
    // goes to the earlier key. At 24 fps the reach is about 0.0208 s.
    double bestDistance = 0.5 / rate;
    for (int i : {after - 1, after}) {
        if (i < 0 || i >= keyCount())
            continue;
        double d = std::fabs(key(i).time - time);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int Animation::previousKey(double time) const
{
    return firstFrom(time) - 1;
}


int Animation::nextKey(double time) const
{
    auto at = std::upper_bound(keyList.begin(), keyList.end(), time + kTimeTolerance,
                               [](double t, const Key& k) { return t < k.time; });
    return at == keyList.end() ? -1 : static_cast<int>(at - keyList.begin());
}

double Animation::duration() const
{
    return keyList.empty() ? 0 : keyList.back().time;
}

std::vector<double> Animation::frameTimes() const
{
    std::vector<double> times(static_cast<std::size_t>(frameCount()));
    for (std::size_t k = 0; k < times.size(); ++k)
        times[k] = frameTime(static_cast<long long>(k));
    return times;
}

long long Animation::frameCount() const
{
    // Without keys there are no frames, whereas one key at 0 makes one frame; framesUpTo(0, rate)
    // cannot tell these apart.
    return keyList.empty() ? 0 : framesUpTo(duration(), rate);
}

long long Animation::framesUpTo(double end, double fps)
{
    end += kTimeTolerance;
    // Far past the limit the count is only ever compared with it.
    if (!(end * fps < 1e15))
        return static_cast<long long>(1e15);
    // The last k with k / fps <= end, tested as frameTime computes it.
    long long last = static_cast<long long>(std::floor(end * fps));
    // The product and the quotient can round differently, so the estimate is stepped until it
    // agrees with the division. For 1 s at 24 fps last is 24, and counting frame 0 gives 25.
    while (static_cast<double>(last + 1) / fps <= end)
        ++last;
    while (last > 0 && static_cast<double>(last) / fps > end)
        --last;
    return last + 1;
}

bool Animation::withinFrameLimit(double lastTime, double fps)
{
    return framesUpTo(lastTime, fps) <= kMaxAnimationFrames;
}

std::string Animation::frameLimitText(double fps)
{
    char rateText[32];
    // Writes the shortest form, "24" and not "24.000000", and no terminating zero, hence the
    // string built up to r.ptr.
    auto r = std::to_chars(rateText, rateText + sizeof rateText, fps);
    return "more than " + std::to_string(kMaxAnimationFrames) + " frames at " + std::string(rateText, r.ptr) +
           " per second";
}

long long Animation::frameAt(double time) const
{
    if (!(time > 0))
        return 0;
    double frame = std::round(time * rate);
    // Capped before the cast, since converting a double beyond long long's range is undefined.
    return frame > 4e18 ? static_cast<long long>(4e18) : static_cast<long long>(frame);
}

Pose Animation::evaluate(double time) const
{
    if (keyList.empty())
        return Pose();
    // Tested first so that a key's pose comes back unblended. Past this point the time is at least
    // the tolerance away from its neighbours, so h below cannot be zero.
    int on = keyAt(time);
    if (on >= 0)
        return key(on).state;
    if (time <= keyList.front().time)
        return keyList.front().state;
    if (time >= keyList.back().time)
        return keyList.back().state;

    std::size_t k = static_cast<std::size_t>(previousKey(time));  // time is past it: a segment starts here
    const Key& a = keyList[k];
    const Key& b = keyList[k + 1];
    double h = b.time - a.time;
    double s = (time - a.time) / h;
    switch (a.mode) {
    case Interpolation::Step:
        return a.state;
    case Interpolation::Linear:
        return mixPoses(a.state, b.state, s);
    case Interpolation::Smooth:
        break;
    }

    // Neighbours whose segments are smooth give the ends their slopes;
    // elsewhere an end's slope is 0.
    const Key* before = k > 0 && keyList[k - 1].mode == Interpolation::Smooth ? &keyList[k - 1] : nullptr;
    // A key's mode governs the segment after it, so the following segment is judged by b's own
    // mode and the preceding one by the mode of the key before a.
    const Key* after =
        k + 2 < keyList.size() && b.mode == Interpolation::Smooth ? &keyList[k + 2] : nullptr;
    double h0 = before ? a.time - before->time : 0, h2 = after ? after->time - b.time : 0;
    // Both segments meeting at a key derive its slope from the same secants, so the motion keeps
    // its speed there. A lone smooth segment has zero slopes and eases in and out: from 0 to 1, a
    // quarter of the way gives 0.156.
    auto value = [&](double y0, double y1, double yBefore, double yAfter) {
        double d = (y1 - y0) / h;
        double m0 = before ? innerSlope((y0 - yBefore) / h0, d, h0, h) : 0;
        double m1 = after ? innerSlope(d, (yAfter - y1) / h2, h, h2) : 0;
        return hermite(y0, y1, m0, m1, h, s);
    };
    Pose p;
    for (int i = 0; i < 7; ++i)
        p.camera[i] = static_cast<float>(value(a.state.camera[i], b.state.camera[i],
                                               before ? before->state.camera[i] : 0,
                                               after ? after->state.camera[i] : 0));
    // The count comes from the earlier key, and the other keys are read at the same indexes, so
    // they must hold at least as many controls.
    p.controls.resize(a.state.controls.size());
    for (std::size_t i = 0; i < p.controls.size(); ++i)
        p.controls[i] = heldBetweenKeys(i)
                            ? a.state.controls[i]
                            : value(a.state.controls[i], b.state.controls[i],
                                    before ? before->state.controls[i] : 0, after ? after->state.controls[i] : 0);
    return p;
}
