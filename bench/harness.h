// What every benchmark shares: the running program (its application, its
// view in a real GL window), the scenes it is measured on, a scratch
// directory, and the pairing of each case with its floor for the summary.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "draw/draw_state.h"

class BoxModel;
class ModelerView;

namespace bench {

// Set by --smoke: every case runs once, with the smallest iteration counts.
extern bool smoke;

// Builds the application as the program's entry point does and shows its
// windows; returns false (with a line on stderr) when there is no display.
bool startApplication();
ModelerView& view();
// Makes the view's context current with its lasting state set, as after the
// toolkit's first flush.
void makeViewCurrent();

enum class Scene { Figure, DefaultTree, LargeTree, BudgetTree };
const std::vector<Scene>& scenes();
const char* sceneName(Scene scene);
// The View menu's qualities, finest first, and their names in the tables.
inline constexpr Quality qualities[] = {Quality::High, Quality::Medium, Quality::Low, Quality::Poor};
const char* qualityName(Quality q);

// Controls back to their defaults, then the scene's own; the start-up
// style and quality (Normal, Medium).
void applyScene(Scene scene);

// A directory for the files the cases write, on one filesystem for a case
// and its floor; removed at exit unless keepFilesIn named it.
const std::string& scratchDir();
extern std::string keepFilesIn;

// Starts a program with its standard streams on /dev/null: the child's pid,
// or -1. `environment` holds (name, value) pairs set in the child; a null
// value unsets the name. `directory`, when not empty, is the child's working
// one.
pid_t spawnQuietly(const std::vector<std::string>& argv, const std::string& directory = "",
                   const std::vector<std::pair<const char*, const char*>>& environment = {});

// Seconds from exec to exit of a run in scratchDir() with DISPLAY unset;
// negative when it failed.
double runToExit(const std::vector<std::string>& argv);

// Runs with ratio > 1 mean the program is slower than its floor.
struct Pairing {
    std::string group;    // "Frame", "Export", ...
    std::string label;    // what is measured
    std::string program;  // benchmark name of the program's case
    std::string floor;    // benchmark name of its floor ("" when none)
    std::string note;     // shown in the table
};
void pair(const Pairing& p);
const std::vector<Pairing>& pairings();

// Registers a benchmark timed on the wall clock (the renderer's threads and
// the disk do the work), or by the times it reports itself when manualTime;
// fixed to one iteration under --smoke.
benchmark::internal::Benchmark* add(const std::string& name,
                                    std::function<void(benchmark::State&)> fn, bool manualTime = false);

// What a finished run measured, filled in by the reporter.
struct Result {
    double seconds = 0;  // wall-clock seconds per iteration
    std::map<std::string, double> counters;
    std::string error;   // non-empty when the case failed
};
void record(const std::string& name, const Result& result);
const Result* result(const std::string& name);

void registerFrameBenchmarks();
void registerFramePathBenchmarks();  // reference, still and draft frames
void registerDragBenchmarks();       // frames shown while dragging, the real program
void registerExportBenchmarks();
void registerImageBenchmarks();
void registerStartupBenchmarks();
void registerEditBenchmarks();
void registerBatchBenchmarks();
void registerTimelineBenchmarks();  // scrubbing and playback, in this process's windows
void registerVideoBenchmarks();  // many frames: -j, videos, --samples
void registerAnimationBenchmarks();  // the pose at a time per key count
void registerSessionBenchmarks();  // the session's saves, on and off the UI thread
void registerFramingBenchmarks();  // View > Frame Model
void registerPosingBenchmarks();  // picking, drag steps and the reach solvers
void registerRobotBenchmarks();    // a URDF robot read, drawn headless and orbited
void registerPanelBenchmarks();    // the control panel with a robot's 51 controls

// Extra lines for the summary, after the table (e.g. how frame time grows).
std::string frameGrowthSummary();
// Triangles and frame time per path and case, one line each, for gnuplot.
std::string framePathPlotData();
// Speed-up against -j 1 per number of jobs, "jobs N SPEED-UP" lines.
std::string jobsPlotData();
// Evaluation time per key count and mode, one line each, for gnuplot.
std::string animationPlotData();

}  // namespace bench
