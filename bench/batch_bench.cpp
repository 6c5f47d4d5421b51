// Batch runs: exec to exit of the program writing a figure's scene file and
// image with no display, against a process that only makes the same
// headless context and reads one cleared frame; and the cost of each further
// frame of a run.
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "bench/harness.h"

namespace bench {
namespace {

void timeRuns(benchmark::State& state, const std::vector<std::string>& argv, int frames)
{
    for (auto _ : state) {
        double seconds = runToExit(argv);
        if (seconds < 0) {
            state.SkipWithError((argv[0] + " failed").c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["frames"] = frames;
}

const std::vector<std::string> figureOutputs{TALVEN_MODELER_PATH, "-o", "batch.ray", "-o", "batch.png"};

// Two key files for a run of many frames, written once.
std::vector<std::string> animationRun(int frames)
{
    const std::string a = scratchDir() + "/batch-a.pos", b = scratchDir() + "/batch-b.pos";
    std::FILE* f = std::fopen(a.c_str(), "w");
    if (f) {
        std::fputs("0.2 3.141593 -20 0 0 0 0\n", f);
        std::fclose(f);
    }
    f = std::fopen(b.c_str(), "w");
    if (f) {
        std::fputs("0.6 2.0 -15 0 0.5 0 0\n4 10\n", f);
        std::fclose(f);
    }
    return {TALVEN_MODELER_PATH, "--frames", std::to_string(frames), "-o", "batch-%03d.ray", "-o", "batch-%03d.png",
            a, b};
}

}  // namespace

void registerBatchBenchmarks()
{
    const int frames = 50;
    auto* one = add("batch/figure_ray_png", [](benchmark::State& s) { timeRuns(s, figureOutputs, 1); }, true);
    auto* many = add("batch/figure_ray_png_50_frames",
                     [frames](benchmark::State& s) { timeRuns(s, animationRun(frames), frames); }, true);
    auto* floor = add("batch_floor/minimal-egl",
                      [](benchmark::State& s) { timeRuns(s, {TALVEN_MINIMAL_EGL_PATH}, 1); }, true);
    for (auto* b : {one, many, floor})
        if (!smoke)
            b->Iterations(10);
    pair({"Batch", "exec to exit: figure .ray + .png", "batch/figure_ray_png", "batch_floor/minimal-egl",
          "no display; floor: the same EGL context made, one frame cleared and read"});
    pair({"Batch", "  50 frames between two key files", "batch/figure_ray_png_50_frames", "batch/figure_ray_png",
          "against one frame: (ratio - 1) x one run is what 49 more frames cost"});
}

}  // namespace bench
