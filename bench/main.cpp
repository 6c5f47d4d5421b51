// talven-bench: the program's costs against floors measured in the same run.
//
//   talven-bench [--smoke] [--markdown=FILE] [--plot-data=FILE] [--keep-files=DIR] [Google Benchmark flags]
//
// --smoke runs every case once; --markdown writes the summary table for
// docs/benchmarks.md; --plot-data writes frame time against triangles per
// path and evaluation time per key count for the plots; --keep-files writes the cases' files into DIR (which
// must exist) and leaves them there. Run it under X (scripts/bench.sh starts its own Xvfb).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <FL/gl.h>

#include "bench/harness.h"

namespace {

// Keeps every run's figures for the summary while printing as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Google Benchmark calls this during RunSpecifiedBenchmarks with a batch of finished runs, so
    // everything summary() later looks up has been recorded here first.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions the library adds aggregate rows such as mean, median and stddev.
            // Only the median passes, because a stddev stored under the case's name would read as
            // its time.
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            bench::Result r;
            if (run.error_occurred)
                r.error = run.error_message.empty() ? "failed" : run.error_message;
            // The library's time is the total over all iterations, in seconds: 0.5 s over 10
            // iterations gives 0.05. A run that failed early may have no iterations, hence the
            // guard against dividing by zero.
            r.seconds = run.iterations > 0 ? run.real_accumulated_time / static_cast<double>(run.iterations) : 0;
            for (const auto& c : run.counters)
                r.counters[c.first] = c.second.value;
            // The function name leaves out suffixes the library adds to the full name, such as the
            // iteration count fixed under --smoke, so the key matches the plain names held in a
            // Pairing.
            bench::record(run.run_name.function_name, r);
        }
        // The base class still prints every run, including the aggregates skipped above.
        ConsoleReporter::ReportRuns(runs);
    }
};

// Picks the unit from the unrounded value: 0.0042 gives "4.200 ms" and 0.000025 gives "25.0 µs". A
// value just under a limit can therefore round up to "1000.000 ms", and zero prints as "0 ns".
std::string duration(double seconds)
{
    char text[64];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    return text;
}

// The text of a Program or Floor cell. A null result means nothing was recorded under that name,
// for example when a benchmark filter left the case out.
std::string figure(const bench::Result* r)
{
    if (!r)
        return "not run";
    // Tested before the time is used, since a failed run's seconds may be zero or partial.
    if (!r->error.empty())
        return "failed: " + r->error;
    std::string text = duration(r->seconds);
    auto bytes = r->counters.find("bytes");
    // Bytes and seconds are both per iteration, so their quotient is the throughput: 5,000,000
    // bytes in 0.25 s gives "250.000 ms (20.0 MB/s)", with a megabyte of 1e6 bytes.
    if (bytes != r->counters.end() && r->seconds > 0) {
        char rate[64];
        std::snprintf(rate, sizeof rate, " (%.1f MB/s)", bytes->second / r->seconds / 1e6);
        text += rate;
    }
    return text;
}

std::string details(const bench::Pairing& p, const bench::Result* r)
{
    std::string text = p.note;
    if (!r || !r->error.empty())
        return text;
    // Starts empty so that the test after the chain can tell whether a branch wrote anything.
    char extra[160] = "";
    auto prims = r->counters.find("primitives");
    auto tris = r->counters.find("triangles");
    auto bytes = r->counters.find("bytes");
    auto differing = r->counters.find("differing");
    auto fps = r->counters.find("frames_per_second");
    auto peak = r->counters.find("peak_bytes");
    auto median = r->counters.find("median_ms");
    auto onTime = r->counters.find("on_time");
    auto drafts = r->counters.find("drafts");
    auto rss = r->counters.find("peak_rss_kb");
    auto frames = r->counters.find("frames");
    // At most one branch writes, and the order decides which: a case with on_time also has
    // frames_per_second and must be caught before the plain frames_per_second branch, just as the
    // peak_bytes and differing branches come before the one needing only primitives and triangles.
    // Each iterator is compared with end() before it is dereferenced. Where one iteration is one
    // frame the rate is 1 / seconds, so 0.04 s reads as 25.0 frames/s; the peak_rss_kb branch
    // divides its frames counter by the seconds instead.
    if (onTime != r->counters.end() && fps != r->counters.end())
        std::snprintf(extra, sizeof extra, "%.1f frames/s shown, %.0f%% of the frames due; %s", fps->second,
                      onTime->second * 100, r->counters.count("drafted") && r->counters.at("drafted") > 0
                                                ? "drafts" : "full frames");
    else if (drafts != r->counters.end())
        std::snprintf(extra, sizeof extra, "%.1f frames/s; %s", r->seconds > 0 ? 1 / r->seconds : 0.0,
                      drafts->second > 0 ? "drafts" : "full frames");
    else if (rss != r->counters.end() && frames != r->counters.end())
        std::snprintf(extra, sizeof extra, "%.1f frames/s; peak memory %.0f MB (largest process)",
                      r->seconds > 0 ? frames->second / r->seconds : 0.0, rss->second / 1024);
    else if (median != r->counters.end())
        std::snprintf(extra, sizeof extra, "median %.1f ms", median->second);
    else if (fps != r->counters.end())
        std::snprintf(extra, sizeof extra, "%.1f frames/s shown", fps->second);
    else if (peak != r->counters.end() && prims != r->counters.end() && tris != r->counters.end() && bytes != r->counters.end())
        std::snprintf(extra, sizeof extra, "%.0f primitives, %.0f triangles; file %.1f MB; memory +%.1f MB at peak",
                      prims->second, tris->second, bytes->second / 1e6, peak->second / 1e6);
    else if (differing != r->counters.end() && tris != r->counters.end())
        std::snprintf(extra, sizeof extra, "%.0f triangles, %.1f frames/s; %.0f pixels differ (largest %.0f levels)",
                      tris->second, r->seconds > 0 ? 1 / r->seconds : 0.0, differing->second,
                      r->counters.at("largest"));
    else if (prims != r->counters.end() && tris != r->counters.end())
        std::snprintf(extra, sizeof extra, "%.0f primitives, %.0f triangles, %.1f frames/s", prims->second,
                      tris->second, r->seconds > 0 ? 1 / r->seconds : 0.0);
    else if (bytes != r->counters.end())
        std::snprintf(extra, sizeof extra, "%.0f bytes", bytes->second);
    // The separator appears only when there is a note to separate from.
    if (*extra)
        text += (text.empty() ? "" : "; ") + std::string(extra);
    return text;
}

// Gives a dash unless both cases ran without error and the floor took measurable time, so the
// division is never by zero. A program at 0.012 s over a floor at 0.010 s gives "1.20".
std::string ratio(const bench::Result* program, const bench::Result* floor)
{
    if (!program || !floor || !program->error.empty() || !floor->error.empty() || floor->seconds <= 0)
        return "—";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", program->seconds / floor->seconds);
    return text;
}

// Filled in by main before the benchmarks run; summary() reads it for the markdown heading.
std::string renderer;  // GL_RENDERER and GL_VERSION of the view's context

std::string summary(bool markdown)
{
    std::string out;
    // Only the markdown needs this line, as main has already printed the renderer to stdout.
    if (markdown)
        out += "Renderer: " + renderer + (bench::smoke ? " (smoke run: one iteration per case)" : "") + "\n\n";
    if (markdown)
        out += "| Group | Case | Program | Floor | Ratio | Notes |\n|---|---|---|---|---:|---|\n";
    else
        out += "\n== Summary: ratio = program / floor (1.00 = no overhead)\n";
    char line[1024];
    for (const bench::Pairing& p : bench::pairings()) {
        const bench::Result* program = bench::result(p.program);
        // An empty floor name means the case has no floor and shows a dash, while a named floor
        // without a result shows "not run". The ratio is a dash in both cases.
        const bench::Result* floor = p.floor.empty() ? nullptr : bench::result(p.floor);
        std::string floorText = p.floor.empty() ? "—" : figure(floor);
        if (markdown)
            std::snprintf(line, sizeof line, "| %s | %s | %s | %s | %s | %s |\n", p.group.c_str(), p.label.c_str(),
                          figure(program).c_str(), floorText.c_str(), ratio(program, floor).c_str(),
                          details(p, program).c_str());
        else
            std::snprintf(line, sizeof line, "%-9s %-40s %-26s %-26s %6s  %s\n", p.group.c_str(), p.label.c_str(),
                          figure(program).c_str(), floorText.c_str(), ratio(program, floor).c_str(),
                          details(p, program).c_str());
        out += line;
    }
    out += markdown ? "\nFrame time against primitives per frame (least squares over the four scenes):\n\n"
                    : "\nFrame time against primitives per frame:\n";
    out += bench::frameGrowthSummary();
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string markdownPath, plotPath;
    bool minTimeGiven = false;
    // The library treats the first element as the program name and parses flags from the second
    // on.
    std::vector<char*> args = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        // The program's own flags are kept out of args, or the library would report them as
        // unrecognised. Each length covers the "=", so argv[i] + 11 points at the value of
        // --markdown=.
        if (std::strcmp(argv[i], "--smoke") == 0)
            bench::smoke = true;
        else if (std::strncmp(argv[i], "--markdown=", 11) == 0)
            markdownPath = argv[i] + 11;
        else if (std::strncmp(argv[i], "--plot-data=", 12) == 0)
            plotPath = argv[i] + 12;
        else if (std::strncmp(argv[i], "--keep-files=", 13) == 0)
            bench::keepFilesIn = argv[i] + 13;
        else {
            minTimeGiven = minTimeGiven || std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
            args.push_back(argv[i]);
        }
    }
    // A writable array, because args holds char* and a string literal is const.
    static char minTime[] = "--benchmark_min_time=1";
    // Gives each case a minimum time of one second unless the command line sets its own.
    if (!minTimeGiven)
        args.push_back(minTime);
    int n = static_cast<int>(args.size());
    // Initialize removes the flags it knows and lowers n to match, so whatever remains is unknown:
    // a mistyped "--smok" ends here with status 2, before any window opens.
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 2;

    if (!bench::startApplication())
        return 1;
    auto glText = [](GLenum name) {
        // glGetString returns null when no context is current, and a std::string must not be built
        // from null.
        const GLubyte* text = glGetString(name);
        return text ? std::string(reinterpret_cast<const char*>(text)) : std::string("?");
    };
    renderer = glText(GL_RENDERER) + ", OpenGL " + glText(GL_VERSION);
    std::printf("Renderer: %s\n", renderer.c_str());
    // Registration follows the flag loop because add() fixes the iteration count according to
    // bench::smoke.
    bench::registerFrameBenchmarks();
    bench::registerFramePathBenchmarks();
    bench::registerDragBenchmarks();
    bench::registerExportBenchmarks();
    bench::registerImageBenchmarks();
    bench::registerStartupBenchmarks();
    bench::registerEditBenchmarks();
    bench::registerBatchBenchmarks();
    bench::registerTimelineBenchmarks();
    bench::registerVideoBenchmarks();
    bench::registerAnimationBenchmarks();
    bench::registerSessionBenchmarks();
    bench::registerFramingBenchmarks();
    bench::registerPosingBenchmarks();
    bench::registerRobotBenchmarks();
    bench::registerPanelBenchmarks();

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::fputs(summary(false).c_str(), stdout);
    if (!markdownPath.empty()) {
        // A path that cannot be opened ends the program with status 1, but by then the summary is
        // already on stdout.
        std::FILE* f = std::fopen(markdownPath.c_str(), "w");
        if (!f) {
            std::perror(markdownPath.c_str());
            return 1;
        }
        std::fputs(summary(true).c_str(), f);
        std::fclose(f);
    }
    if (!plotPath.empty()) {
        std::FILE* f = std::fopen(plotPath.c_str(), "w");
        if (!f) {
            std::perror(plotPath.c_str());
            return 1;
        }
        std::fputs(bench::framePathPlotData().c_str(), f);
        std::fputs(bench::jobsPlotData().c_str(), f);
        std::fputs(bench::animationPlotData().c_str(), f);
        std::fclose(f);
    }
    // The exit status covers the cases named in a pairing, as program or as floor. One that was
    // not run does not count as failed, so a filtered run can still return 0; a failed floor
    // shared by two pairings is printed twice.
    bool failed = false;
    for (const bench::Pairing& p : bench::pairings())
        for (const std::string& name : {p.program, p.floor}) {
            const bench::Result* r = name.empty() ? nullptr : bench::result(name);
            if (r && !r->error.empty()) {
                std::fprintf(stderr, "talven-bench: %s failed: %s\n", name.c_str(), r->error.c_str());
                failed = true;
            }
        }
    return failed ? 1 : 0;
}
