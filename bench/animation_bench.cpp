// What the pose at a time costs as an animation grows: a binary search for
// the segment, then one segment's arithmetic, against that arithmetic alone
// (the linear mix of two poses, what --frames does per frame). The times
// asked for are spread over the whole animation in a fixed shuffled order,
// so the search does not run on warm, neighbouring paths only.
#include <random>

#include "bench/harness.h"
#include "model/animation.h"
#include "model/control_table.h"

namespace bench {
namespace {

const int kKeyCounts[] = {2, 10, 100, 1000, 10000, 100000};
constexpr int kTimes = 4096;

Pose randomPose(std::mt19937& random)
{
    std::uniform_real_distribution<double> value(-50, 50);
    Pose p;
    for (float& c : p.camera)
        c = static_cast<float>(value(random));
    p.controls.resize(BoxModelControl::NumControls);
    for (double& c : p.controls)
        c = value(random);
    return p;
}

// Keys a frame or a few apart, as a user sets them, at uneven times.
Animation animationOf(int keys, Interpolation mode)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> gap(1, 12);
    Animation a;
    double time = 0;
    for (int i = 0; i < keys; ++i) {
        a.putKey(Key{time, mode, randomPose(random)});
        time += gap(random) / a.fps();
    }
    return a;
}

std::vector<double> timesOver(double duration)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> at(0, duration);
    std::vector<double> times(kTimes);
    for (double& t : times)
        t = at(random);
    return times;
}

const char* modeName(Interpolation mode)
{
    return interpolationName(mode);
}

std::string caseName(Interpolation mode, int keys)
{
    return std::string("animation/evaluate_") + modeName(mode) + "/" + std::to_string(keys);
}

void evaluate(benchmark::State& state, Interpolation mode, int keys)
{
    Animation a = animationOf(keys, mode);
    std::vector<double> times = timesOver(a.duration());
    std::size_t i = 0;
    for (auto _ : state) {
        Pose p = a.evaluate(times[i]);
        benchmark::DoNotOptimize(p.controls.data());
        i = (i + 1) % times.size();
    }
    state.counters["keys"] = keys;
}

void mixTwo(benchmark::State& state)
{
    std::mt19937 random(3);
    Pose a = randomPose(random), b = randomPose(random);
    std::vector<double> times = timesOver(1);
    std::size_t i = 0;
    for (auto _ : state) {
        Pose p = mixPoses(a, b, times[i]);
        benchmark::DoNotOptimize(p.controls.data());
        i = (i + 1) % times.size();
    }
}

}  // namespace

void registerAnimationBenchmarks()
{
    add("animation_floor/mix_two_poses", mixTwo)->Unit(benchmark::kMicrosecond);
    for (Interpolation mode : {Interpolation::Linear, Interpolation::Smooth})
        for (int keys : kKeyCounts) {
            add(caseName(mode, keys), [mode, keys](benchmark::State& s) { evaluate(s, mode, keys); })
                ->Unit(benchmark::kMicrosecond);
            std::string label = std::string(keys == kKeyCounts[0] ? "" : "  ") + "pose at a time, " +
                                modeName(mode) + ", " + std::to_string(keys) + " keys";
            pair({"Animation", label, caseName(mode, keys), "animation_floor/mix_two_poses",
                  keys == kKeyCounts[0] ? "floor: the linear mix of two poses alone" : ""});
        }
}

std::string animationPlotData()
{
    std::string out = "# evaluate mode keys us\n";
    char line[128];
    for (Interpolation mode : {Interpolation::Linear, Interpolation::Smooth})
        for (int keys : kKeyCounts) {
            const Result* r = result(caseName(mode, keys));
            if (!r || !r->error.empty())
                continue;
            std::snprintf(line, sizeof line, "evaluate %s %d %.4f\n", modeName(mode), keys, r->seconds * 1e6);
            out += line;
        }
    return out;
}

}  // namespace bench
