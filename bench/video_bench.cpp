// Runs of many frames from the command line, exec to exit with DISPLAY
// unset: 48 frames of the default tree at High into PNG files with -j 1, 2,
// 4, 8 and every core, the same run into MP4, WebM and GIF, and --samples 4
// against 1; each with the peak memory of its largest process.
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "bench/harness.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

const int kFrames = 48;

int frames()
{
    return smoke ? 4 : kFrames;
}

// An orbit half round the default tree (seed 1), written once.
std::vector<std::string> treeRun(const std::vector<std::string>& options)
{
    const std::string a = scratchDir() + "/video-a.pos", b = scratchDir() + "/video-b.pos";
    for (const auto& [path, camera] : {std::make_pair(a, "0.2 3.141593 -20 0 0 0 0"),
                                      std::make_pair(b, "0.4 0.0 -18 0 0.5 0 0")}) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (f) {
            std::fprintf(f, "%s\n33 1\n", camera);
            std::fclose(f);
        }
    }
    std::vector<std::string> argv{TALVEN_MODELER_PATH, "--frames", std::to_string(frames()), "--quality",
                                  smoke ? "poor" : "high"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(a);
    argv.push_back(b);
    return argv;
}

// Seconds from exec to exit and the largest process's peak memory; the
// seconds are negative when the run failed.
double runOnce(const std::vector<std::string>& argv, long& peakKilobytes)
{
    const std::string dir = scratchDir();
    Clock::time_point start = Clock::now();
    pid_t pid = spawnQuietly(argv, dir, {{"DISPLAY", nullptr}});
    if (pid < 0)
        return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    peakKilobytes = usage.ru_maxrss;  // the child's, or its largest waited-for worker's
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void timeRun(benchmark::State& state, const std::vector<std::string>& options)
{
    std::vector<std::string> argv = treeRun(options);
    long peak = 0;
    for (auto _ : state) {
        double seconds = runOnce(argv, peak);
        if (seconds < 0) {
            state.SkipWithError("talven-modeler failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["frames"] = frames();
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

std::string cores()
{
    return std::to_string(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

void registerVideoBenchmarks()
{
    std::vector<benchmark::internal::Benchmark*> cases;
    const std::vector<std::string> png{"-o", "video-%02d.png"};
    for (const std::string& j : {std::string("1"), std::string("2"), std::string("4"), std::string("8"), cores()}) {
        std::vector<std::string> options = png;
        options.insert(options.end(), {"-j", j});
        std::string name = "video/png_j" + (j == cores() ? std::string("all") : j);
        cases.push_back(add(name, [options](benchmark::State& s) { timeRun(s, options); }, true));
        pair({"Video", "48 tree frames, High, to PNG, -j " + (j == cores() ? "all (" + j + ")" : j), name,
              "video/png_j1", "against -j 1: speed-up = 1 / ratio"});
    }
    for (const char* kind : {"mp4", "webm", "gif"}) {
        std::vector<std::string> options{"-o", std::string("video.") + kind};
        std::string name = std::string("video/") + kind;
        cases.push_back(add(name, [options](benchmark::State& s) { timeRun(s, options); }, true));
        pair({"Video", std::string("  the same into .") + kind + ", -j all", name, "video/png_jall",
              std::string("against the PNG run: the encoder's share is 1 - 1 / ratio") +
                  (std::string(kind) == "gif" ? " (frames drawn twice: palette, then frames)" : "")});
    }
    {
        std::vector<std::string> options = png;
        options.insert(options.end(), {"--samples", "4"});
        cases.push_back(add("video/png_samples4", [options](benchmark::State& s) { timeRun(s, options); }, true));
        pair({"Video", "  the PNG run with --samples 4, -j all", "video/png_samples4", "video/png_jall",
              "against --samples 1 (Mesa gives 4 samples)"});
    }
    for (auto* b : cases)
        b->Iterations(smoke ? 1 : 2);
}

// "jobs SPEED-UP" lines for the plot of the speed-up against -j.
std::string jobsPlotData()
{
    std::string out;
    const Result* one = result("video/png_j1");
    if (!one || one->seconds <= 0)
        return out;
    for (const std::string& j : {std::string("1"), std::string("2"), std::string("4"), std::string("8"), cores()}) {
        const Result* r = result("video/png_j" + (j == cores() ? std::string("all") : j));
        if (r && r->error.empty() && r->seconds > 0)
            out += "jobs " + j + " " + std::to_string(one->seconds / r->seconds) + "\n";
    }
    return out;
}

}  // namespace bench
