#include "app/batch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sched.h>
#include <set>
#include <unistd.h>

#include "app/command_line.h"
#include "app/output_formats.h"
#include "app/pose.h"
#include "app/startup.h"
#include "app/worker_pool.h"
#include "commands/position_file.h"
#include "commands/save_image.h"
#include "draw/draw_state.h"
#include "draw/scene_file.h"
#include "model/box_model.h"
#include "model/control_values.h"
#include "view/frame.h"
#include "view/headless_context.h"
#include "view/orbit_camera.h"

namespace {

// A position file's state as opened onto the start-up state.
struct Key {
    OrbitCamera camera;
    Pose pose;
};

bool fail(const std::string& path, const std::string& cause)
{
    std::fprintf(stderr, "%s\n", failureLine(path, cause).c_str());
    return false;
}

bool readKeys(const CommandLine& c, std::vector<Key>& keys)
{
    ControlValues& store = *ControlValues::current();
    if (c.positionFiles.empty()) {
        startModel();
        keys.push_back(Key{OrbitCamera(), Pose()});
        keys.back().pose = Pose::of(keys.back().camera, store.values());
        return true;
    }
    for (const std::string& path : c.positionFiles) {
        startModel();
        Key key{OrbitCamera(), Pose()};
        std::string cause;
        switch (readPositionFile(path.c_str(), key.camera, store, &cause)) {
        case PositionReadResult::Applied:
            break;
        case PositionReadResult::CannotOpen:
            return fail(path, "cannot open " + path + ": " + cause);
        case PositionReadResult::BadCamera:
            return fail(path, cause);
        }
        key.pose = Pose::of(key.camera, store.values());
        keys.push_back(std::move(key));
    }
    return true;
}

// "frame N of M, R frames/s, T left" on a terminal only, on one line that
// each finished frame rewrites.
class Progress {
public:
    explicit Progress(int frames)
        : total(frames), shown(frames > 1 && isatty(STDERR_FILENO)), begun(std::chrono::steady_clock::now())
    {
    }
    ~Progress() { end(); }

    // Ends the line, so that what is printed next starts a line of its own.
    void end()
    {
        if (shown && started)
            std::fputc('\n', stderr);
        started = false;
        width = 0;
    }

    void frame(int number)
    {
        if (!shown)
            return;
        started = true;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        double rate = seconds > 0 ? number / seconds : 0;
        char line[160];
        int n = std::snprintf(line, sizeof line, "talven-modeler: frame %d of %d", number, total);
        if (rate > 0 && n > 0 && n < static_cast<int>(sizeof line)) {
            long left = std::lround((total - number) / rate);
            n += std::snprintf(line + n, sizeof line - n, ", %.1f frames/s, %ld:%02ld left", rate, left / 60,
                               left % 60);
        }
        // Spaces over what a longer line before left.
        int shorter = width > n ? width - n : 0;
        std::fprintf(stderr, "\r%s%*s", line, shorter, "");
        width = n;
        std::fflush(stderr);
    }

private:
    int total;
    bool shown;
    bool started = false;
    int width = 0;
    std::chrono::steady_clock::time_point begun;
};

// The cores this process may run on (a job scheduler's share, say).
int coresToUse()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// The frames of a run drawn in this process: each frame's state put into the
// store and its camera, its per-frame outputs written, its pixels read. The
// same calls in any process draw the same frame.
class FrameWork {
public:
    FrameWork(const CommandLine& commandLine, std::vector<Key> keyList)
        : c(commandLine), keys(std::move(keyList)), frames(commandLine.frameCount())
    {
        for (const Key& k : keys)
            poses.push_back(k.pose);
        for (const OutputRequest& out : c.outputs)
            if (out.format->needsGl && !glOutput)
                glOutput = &out;
        firstFrame = c.rangeFirst ? c.rangeFirst - 1 : 0;
        lastFrame = c.rangeFirst ? c.rangeLast - 1 : frames - 1;
    }

    int first() const { return firstFrame; }
    int count() const { return lastFrame - firstFrame + 1; }

    // Frame f (from 0) on pass 0 writes its per-frame outputs; its pixels
    // are read when asked for. False with the line to print on failure.
    bool run(int f, int pass, std::vector<unsigned char>* pixels, std::string& failure)
    {
        if (glOutput && !context && !makeContext(failure))
            return false;
        OrbitCamera camera;
        pose(f, camera);
        BatchFrame frame(camera, c.width, c.height, c.jpegQuality, f + 1);
        frame.context = context.get();
        for (const OutputRequest& out : c.outputs) {
            if (pass != 0 || out.format->wholeRun())
                continue;
            std::string path = out.name.forFrame(f + 1);
            std::string cause;
            if (!out.format->write(frame, path.c_str(), cause)) {
                failure = failureLine(path, cause);
                return false;
            }
        }
        if (pixels)
            *pixels = frame.pixels();
        return true;
    }

private:
    // Puts frame f's state into the store and its camera.
    void pose(int f, OrbitCamera& camera)
    {
        // A frame on a key is that key's own camera, exactly as read; one
        // between keys gets the interpolated numbers through the setters
        // the reader uses, as if a file holding them were opened.
        ControlValues& store = *ControlValues::current();
        int onKey = f;
        Pose p = c.frames ? poseBetween(poses, f, frames, &onKey) : keys[f].pose;
        camera = onKey >= 0 ? keys[onKey].camera : OrbitCamera();
        if (onKey < 0)
            p.applyCamera(camera);
        store.assign(p.controls);
        for (const ControlSetting& s : c.settings)
            store.setValue(s.index, s.value);
    }

    bool makeContext(std::string& failure)
    {
        std::string cause;
        context = HeadlessContext::create(c.width, c.height, &cause, c.samples);
        if (!context) {
            failure = failureLine(glOutput->name.forFrame(firstFrame + 1), "cannot draw with no display: " + cause);
            return false;
        }
        setLastingGlState();
        if (context->samples() != c.samples)
            std::fprintf(stderr, "talven-modeler: --samples %d: the renderer draws %d samples a pixel\n", c.samples,
                         context->samples());
        if (c.style != DrawMode::Normal) {
            // Flat and wireframe frames keep the material of the last frame
            // drawn in Normal style: a window has drawn the opened state in
            // Normal before its View menu picks another style, so draw that
            // frame too.
            OrbitCamera camera;
            pose(0, camera);
            selectMode(DrawMode::Normal);
            drawModelFrame(camera, c.width, c.height);
            selectMode(c.style);
        }
        return true;
    }

    const CommandLine& c;
    std::vector<Key> keys;
    std::vector<Pose> poses;
    int frames;
    int firstFrame = 0, lastFrame = 0;
    const OutputRequest* glOutput = nullptr;
    std::unique_ptr<HeadlessContext> context;
};

// The whole-run outputs of a run, open, with the passes they need.
struct RunOutputs {
    struct Open {
        const OutputRequest* request;
        std::unique_ptr<RunOutput> output;
    };
    std::vector<Open> open;

    static int passesOf(const CommandLine& c)
    {
        int passes = 1;
        for (const OutputRequest& out : c.outputs)
            if (out.format->wholeRun())
                passes = std::max(passes, out.format->passes);
        return passes;
    }

    bool start(const CommandLine& c)
    {
        RunSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.fps = c.frameRate();
        settings.crf = c.crf;
        for (const OutputRequest& out : c.outputs) {
            if (!out.format->wholeRun())
                continue;
            std::string cause;
            std::unique_ptr<RunOutput> o = out.format->openRun(out.name.text().c_str(), settings, cause);
            if (!o)
                return fail(out.name.text(), cause);
            if (!o->note().empty())
                std::fprintf(stderr, "%s\n", o->note().c_str());
            open.push_back(Open{&out, std::move(o)});
        }
        return true;
    }

    bool wantPixels(int pass) const
    {
        for (const Open& o : open)
            if (o.request->format->passes > pass)
                return true;
        return false;
    }

    bool add(int pass, const std::vector<unsigned char>& pixels)
    {
        for (Open& o : open) {
            std::string cause;
            if (o.request->format->passes > pass && !o.output->addFrame(pass, pixels, cause))
                return fail(o.request->name.text(), cause);
        }
        return true;
    }

    bool commit()
    {
        for (Open& o : open) {
            std::string cause;
            if (!o.output->commit(cause))
                return fail(o.request->name.text(), cause);
        }
        return true;
    }
};

// Prints what the drawing processes printed, each line once for the run, as
// one process prints it.
class OncePrinter {
public:
    void print(const std::string& text, Progress& progress)
    {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(start, end - start);
            start = end;
            if (!printed.insert(line).second)
                continue;
            progress.end();
            std::fputs(line.c_str(), stderr);
        }
    }

private:
    std::set<std::string> printed;
};

}  // namespace

const std::vector<unsigned char>& BatchFrame::pixels()
{
    if (!drawn) {
        drawModelFrame(camera, width, height);
        if (context)
            context->finishFrame();
        image = readFramePixels(width, height);
        drawn = true;
    }
    return image;
}

std::string failureLine(const std::string& path, const std::string& cause)
{
    if (!path.empty() && cause.find(path) != std::string::npos)
        return "talven-modeler: " + cause;
    return "talven-modeler: " + path + ": " + cause;
}

int runBatch(const CommandLine& c)
{
    std::vector<Key> keys;
    if (!readKeys(c, keys))
        return kExitFailure;

    selectMode(c.style);
    selectQuality(c.quality);
    setSceneFileWarnsOnce(true);

    FrameWork work(c, std::move(keys));
    const int passes = RunOutputs::passesOf(c);
    const int count = work.count();
    const int jobs = count * passes;
    auto frameOf = [&](int job) { return work.first() + job % count; };
    RunOutputs whole;

    // Several processes draw when there are frames to share: forked now,
    // before any EGL call, each makes its own context.
    const int cores = coresToUse();
    const int workers = std::min(c.jobs > 0 ? c.jobs : cores, count);
    WorkerPool pool;
    if (workers > 1) {
        // Mesa's software rasteriser starts threads of its own: a share of the cores each.
        if (!std::getenv("LP_NUM_THREADS"))
            setenv("LP_NUM_THREADS", std::to_string(std::max(1, cores / workers)).c_str(), 1);
        // Which passes need pixels is fixed by the formats, known before any output opens.
        std::vector<bool> pixelsOnPass;
        for (int p = 0; p < passes; ++p) {
            bool want = false;
            for (const OutputRequest& out : c.outputs)
                want = want || (out.format->wholeRun() && out.format->passes > p);
            pixelsOnPass.push_back(want);
        }
        std::string cause;
        auto draw = [&](int job, std::vector<unsigned char>& data, std::string& failure) {
            int pass = job / count;
            return work.run(frameOf(job), pass, pixelsOnPass[pass] ? &data : nullptr, failure);
        };
        if (!pool.start(workers, jobs, 2 * workers, draw, &cause)) {
            std::fprintf(stderr, "talven-modeler: %s\n", cause.c_str());
            return kExitFailure;
        }
    }
    if (!whole.start(c))
        return kExitFailure;

    Progress progress(jobs);
    OncePrinter printer;
    for (int job = 0; job < jobs; ++job) {
        const int pass = job / count;
        JobResult r;
        if (workers > 1) {
            pool.next(r);
            printer.print(r.printed, progress);
        } else {
            r.ok = work.run(frameOf(job), pass, whole.wantPixels(pass) ? &r.data : nullptr, r.failure);
        }
        if (!r.ok) {
            progress.end();
            std::fprintf(stderr, "%s\n", r.failure.c_str());
            return kExitFailure;  // the pool stops and the whole-run outputs are dropped on the way out
        }
        if (!whole.add(pass, r.data)) {
            progress.end();
            return kExitFailure;
        }
        // After the frame: the lines its outputs print (the scene file's
        // warning comes with the first) stay off the progress line.
        progress.frame(job + 1);
    }
    pool.stop();
    progress.end();
    return whole.commit() ? 0 : kExitFailure;
}
