#include "app/batch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sched.h>
#include <set>
#include <unistd.h>

#include "app/command_line.h"
#include "app/output_formats.h"
#include "app/startup.h"
#include "app/model_presets.h"
#include "app/user_presets.h"
#include "commands/trajectory_file.h"
#include "app/worker_pool.h"
#include "commands/animation_file.h"
#include "commands/export_model.h"
#include "commands/position_file.h"
#include "commands/save_image.h"
#include "draw/draw_state.h"
#include "draw/message_line.h"
#include "draw/scene_file.h"
#include "model/animation.h"
#include "model/box_model.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "model/model_reach.h"
#include "model/part_controls.h"
#include "model/model.h"
#include "view/frame.h"
#include "view/framing.h"
#include "view/headless_context.h"
#include "view/orbit_camera.h"
#include "view/part_picking.h"

namespace {

// --reach, in the order given, on the store's values: the distance each leaves.
std::vector<double> applyReaches(const CommandLine& c, ControlValues& store)
{
    std::vector<double> left;
    for (const ReachRequest& r : c.reaches) {
        if (!partReaches(r.part))
            continue;  // refused before the run
        std::vector<double> controls = store.values();
        left.push_back(reachPart(r.part, {r.target[0], r.target[1], r.target[2]}, controls));
        store.assign(controls);
    }
    return left;
}

// Standard output, checked: what --pick and --reach print.
bool printOut(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printLine("talven-modeler: cannot write to standard output: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// A position file's state as opened onto the start-up state.
struct FileKey {
    OrbitCamera camera;
    Pose pose;
};

bool fail(const std::string& path, const std::string& cause)
{
    printLine("%s\n", failureLine(path, cause).c_str());
    return false;
}

bool readKeys(const CommandLine& c, std::vector<FileKey>& keys)
{
    ControlValues& store = *ControlValues::current();
    if (c.positionFiles.empty()) {
        startModel();
        keys.push_back(FileKey{OrbitCamera(), Pose()});
        keys.back().pose = Pose::of(keys.back().camera, store.values());
        return true;
    }
    for (const std::string& path : c.positionFiles) {
        startModel();
        FileKey key{OrbitCamera(), Pose()};
        std::string cause;
        switch (readPositionFile(path.c_str(), key.camera, store, &cause, true)) {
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
// each finished frame rewrites; every other line of the run ends it first
// (draw/message_line.h). With two passes over the frames (a GIF's palette,
// then its frames) each frame counts once per pass, and the pass is named.
class Progress {
public:
    Progress(int frames, int passes)
        : frames(frames), passes(passes), shown(frames * passes > 1 && isatty(STDERR_FILENO)),
          begun(std::chrono::steady_clock::now())
    {
    }
    ~Progress() { endProgress(); }

    // job: 1 to frames * passes, pass by pass.
    void frame(int job)
    {
        if (!shown)
            return;
        const int pass = (job - 1) / frames, number = (job - 1) % frames + 1;
        std::string named;
        if (passes > 1)
            named = std::string(pass == 0 ? "the GIF's palette" : "the frames") + " (pass " +
                    std::to_string(pass + 1) + " of " + std::to_string(passes) + "), ";
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        double rate = seconds > 0 ? job / seconds : 0;
        if (rate > 0) {
            long left = std::lround((frames * passes - job) / rate);
            showProgress("talven-modeler: %sframe %d of %d, %.1f frames/s, %ld:%02ld left", named.c_str(), number,
                         frames, rate, left / 60, left % 60);
        } else {
            showProgress("talven-modeler: %sframe %d of %d", named.c_str(), number, frames);
        }
    }

private:
    int frames, passes;
    bool shown;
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

void BatchFrame::givePixels(std::vector<unsigned char> drawnElsewhere)
{
    image = std::move(drawnElsewhere);
    drawn = true;
}

std::string causeNamingFile(const std::string& path, const std::string& cause)
{
    if (!path.empty() && cause.find(path) != std::string::npos)
        return cause;
    return path + ": " + cause;
}

std::string failureLine(const std::string& path, const std::string& cause)
{
    return "talven-modeler: " + causeNamingFile(path, cause);
}

namespace {

// The frames of a run: the state each one shows, and its time.
class FrameSource {
public:
    // preset: controls 4 to 33 every frame takes before --set, or null.
    FrameSource(const CommandLine& c, const std::vector<FileKey>& keys, const Animation& animation,
                const double* preset)
        : c(c), keys(keys), animation(animation), preset(preset)
    {
        for (const FileKey& k : keys)
            poses.push_back(k.pose);
        if (!c.animates())
            count = c.frameCount();
        else if (c.frames)
            count = c.frames;
        else
            count = static_cast<int>(animation.frameCount());
    }

    int frames() const { return count; }

    double time(int f) const
    {
        if (!c.animates())
            return f / videoFps();
        if (!c.frames)
            return animation.frameTime(f);
        // Frame i of N at i * T / (N - 1); the last one on the last key exactly.
        double end = animation.duration();
        return f == count - 1 ? end : f * end / (count - 1);
    }

    // The rate the frames are shown at: --fps, else the animation's.
    double videoFps() const { return c.fps > 0 ? c.fps : animation.fps(); }

    // Puts frame f's state into the store and its camera. A frame on a key
    // is that key's own camera, exactly as read; one between keys gets the
    // interpolated numbers through the setters the reader uses, as if a file
    // holding them were opened (an animation's frames as Export Model's
    // animated file poses them).
    // With reached, the distances --reach leaves.
    void pose(int f, OrbitCamera& camera, std::vector<double>* reached = nullptr) const
    {
        Pose p;
        if (c.animates()) {
            p = animationFramePose(animation, time(f), camera);
        } else {
            int onKey = f;
            p = c.frames ? poseBetween(poses, f, count, &onKey) : keys[static_cast<std::size_t>(f)].pose;
            camera = onKey >= 0 ? keys[static_cast<std::size_t>(onKey)].camera : OrbitCamera();
            if (onKey < 0)
                p.applyCamera(camera);
        }
        if (preset)
            applyPresetValues(preset, p.controls);
        ControlValues& store = *ControlValues::current();
        store.assign(p.controls);
        for (const ControlSetting& s : c.settings)
            store.setValue(s.index, s.value);
        std::vector<double> distances = applyReaches(c, store);
        if (reached)
            *reached = distances;
        if (c.frameModel)
            frameModel(camera, c.width, c.height, shownModel().builtIn());  // draws: needs this process's context
    }

private:
    const CommandLine& c;
    const std::vector<FileKey>& keys;
    const Animation& animation;
    const double* preset;
    std::vector<Pose> poses;
    int count = 1;
};

// The start pose with its camera framed on its controls (--set applied).
// Framed in a drawing process of its own: this process makes no GL context
// before it forks the run's drawing processes (one made and ended here would
// take Mesa's driver with it, and what the driver keeps would be lost).
bool framedStart(const CommandLine& c, Pose& pose)
{
    auto frame = [&](int, std::vector<unsigned char>& data, std::string& failure) {
        std::string cause;
        std::unique_ptr<HeadlessContext> context = HeadlessContext::create(c.width, c.height, &cause);
        if (!context) {
            failure = "talven-modeler: cannot draw with no display: " + cause;
            return false;
        }
        setLastingGlState();
        ControlValues& store = *ControlValues::current();
        store.assign(pose.controls);
        for (const ControlSetting& s : c.settings)
            store.setValue(s.index, s.value);
        OrbitCamera camera;
        pose.restoreCamera(camera);
        frameModel(camera, c.width, c.height, shownModel().builtIn());
        Pose framed = Pose::of(camera, pose.controls);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(framed.camera);
        data.assign(bytes, bytes + sizeof framed.camera);
        return true;
    };
    WorkerPool pool;
    std::string cause;
    if (!pool.start(1, 1, 1, frame, &cause)) {
        printLine("talven-modeler: %s\n", cause.c_str());
        return false;
    }
    JobResult r;
    pool.next(r);
    if (!r.printed.empty())
        printLine("%s", r.printed.c_str());
    if (!r.ok || r.data.size() != sizeof pose.camera) {
        printLine("%s\n", r.failure.empty() ? "talven-modeler: the start could not be framed" : r.failure.c_str());
        return false;
    }
    std::memcpy(pose.camera, r.data.data(), sizeof pose.camera);
    return true;
}

// The run's animation: the file given, or the position files as keys at
// their times (0, 1, 2, ... unless given). --preset, then --set, holds in
// every key.
bool makeAnimation(const CommandLine& c, const std::vector<FileKey>& keys, const double* preset,
                   Animation& animation)
{
    if (!c.trajectory.empty()) {
        if (shownModel().builtIn())
            return fail(c.trajectory, "a trajectory moves a loaded model's joints: give --model ROBOT.urdf");
        std::string cause;
        // The keys start from the position file's pose (its camera too), else
        // the start values with the model framed at them: framed once, as the
        // windows open it, not each frame, which would make the camera follow
        // the joints.
        Pose base = keys.empty() ? Pose::of(OrbitCamera(), startControlValues()) : keys.front().pose;
        if (keys.empty() && !framedStart(c, base))
            return false;
        if (!readTrajectoryFile(c.trajectory.c_str(), shownModel(), base, animation, &cause, true))
            return fail(c.trajectory, cause);
        if (c.fps > 0 && !c.frames)
            animation.setFps(c.fps);
        if (!c.frames && animation.frameCount() > kMaxAnimationFrames)
            return fail(c.trajectory, "the trajectory makes more than " + std::to_string(kMaxAnimationFrames) +
                                          " frames at its rate");
    } else if (!c.animation.empty() || c.animationKeys) {
        std::string cause;
        if (c.animationKeys)
            animation = *c.animationKeys;
        else if (!readAnimationFile(c.animation.c_str(), animation, &cause, true, c.fps))
            return fail(c.animation, cause);
        // --fps resamples (with --frames, which places the frames, only the
        // rate the keys are kept at changes). A file's keys were checked at it.
        if (c.fps > 0 && !animation.setFps(c.fps) && c.animationKeys)
            return fail("the animation", "its keys make more than " + std::to_string(kMaxAnimationFrames) +
                                             " frames at that rate");
    } else {
        if (c.fps > 0)
            animation.setFps(c.fps);
        for (std::size_t i = 0; i < keys.size(); ++i)
            animation.putKey(Key{c.keyTimes.empty() ? static_cast<double>(i) : c.keyTimes[i], c.interpolation,
                                 keys[i].pose});
    }
    if (preset)
        for (int i = 0; i < kPresetControlCount; ++i)
            animation.setControlInEveryKey(kPresetFirstControl + i, preset[i]);
    for (const ControlSetting& s : c.settings)
        animation.setControlInEveryKey(s.index, s.value);
    return true;
}

// The whole-run outputs of a run, made before the first frame, in the
// outputs' order.
struct RunOutputs {
    struct Made {
        const OutputRequest* request;
        std::unique_ptr<RunOutput> output;
    };
    std::vector<Made> made;

    // The passes over the frames the run makes: the most any output needs.
    static int passesOf(const CommandLine& c)
    {
        int passes = 1;
        for (const OutputRequest& out : c.outputs)
            if (out.wholeRun)
                passes = std::max(passes, out.format->passes);
        return passes;
    }

    // Whether pass p needs the frames' pixels.
    static bool drawsOn(const CommandLine& c, int pass)
    {
        for (const OutputRequest& out : c.outputs)
            if (out.wholeRun && out.format->needsPixels && out.format->passes > pass)
                return true;
        return false;
    }

    bool start(const CommandLine& c, const BatchRun& run)
    {
        for (const OutputRequest& out : c.outputs) {
            if (!out.wholeRun)
                continue;
            std::string cause;
            std::unique_ptr<RunOutput> o = out.format->makeRun(run, out.name.text(), cause);
            if (!o)
                return fail(out.name.text(), cause);
            made.push_back(Made{&out, std::move(o)});
        }
        return true;
    }

    bool frame(BatchFrame& frame)
    {
        for (Made& m : made) {
            std::string cause;
            if (m.request->format->passes > frame.pass && !m.output->frame(frame, cause))
                return fail(m.request->name.text(), cause);
        }
        return true;
    }

    bool finish()
    {
        for (Made& m : made) {
            std::string cause;
            if (!m.output->finish(m.request->name.text().c_str(), cause))
                return fail(m.request->name.text(), cause);
        }
        return true;
    }
};

// The frames of a run drawn in this process: each frame's state put into the
// store and its camera, its per-frame outputs written, the whole-run outputs
// given it or its pixels read. The same calls in any process draw the same
// frame.
class FrameWork {
public:
    FrameWork(const CommandLine& commandLine, const FrameSource& frameSource)
        : c(commandLine), source(frameSource)
    {
        for (const OutputRequest& out : c.outputs) {
            if ((out.format->needsGl || c.frameModel) && !glOutput)  // framing collects a draw
                glOutput = &out;
            pixels = pixels || out.format->needsPixels;
        }
        firstFrame = c.rangeFirst ? c.rangeFirst - 1 : 0;
        lastFrame = c.rangeFirst ? c.rangeLast - 1 : source.frames() - 1;
    }

    int first() const { return firstFrame; }
    int count() const { return lastFrame - firstFrame + 1; }

    // Frame f (from 0): on pass 0 its per-frame outputs are written; then
    // the whole-run outputs of this pass are given it, or its pixels are
    // read for another process's. False with the line to print on failure
    // (a whole-run output's failure is printed already).
    bool run(int f, int pass, RunOutputs* whole, std::vector<unsigned char>* pixels, std::string& failure)
    {
        if (glOutput && !context && !makeContext(failure))
            return false;
        OrbitCamera camera;
        source.pose(f, camera);
        BatchFrame frame(camera, c.width, c.height, c.jpegQuality, f + 1, source.time(f));
        frame.pass = pass;
        frame.context = context.get();
        for (const OutputRequest& out : c.outputs) {
            if (pass != 0 || out.wholeRun)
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
        return !whole || whole->frame(frame);
    }

private:
    bool makeContext(std::string& failure)
    {
        std::string cause;
        // Outputs that read no pixels (a scene file, a model) need the
        // context's matrices only: a frame of one pixel spares the full
        // size's memory.
        context = HeadlessContext::create(pixels ? c.width : 1, pixels ? c.height : 1, &cause, c.samples);
        if (!context) {
            failure = failureLine(glOutput->name.forFrame(firstFrame + 1), "cannot draw with no display: " + cause);
            return false;
        }
        setLastingGlState();
        if (context->samples() != c.samples)
            printLine("talven-modeler: --samples %d: the renderer draws %d samples a pixel\n", c.samples,
                      context->samples());
        return true;
    }

    const CommandLine& c;
    const FrameSource& source;
    int firstFrame = 0, lastFrame = 0;
    const OutputRequest* glOutput = nullptr;
    bool pixels = false;
    std::unique_ptr<HeadlessContext> context;
};

// Prints what the drawing processes printed as one process prints it: the
// lines one process says once (the scene file's warning, the renderer's
// samples, the tree's budget) once for the run, every other line (a model's
// primitives left out, say) with its frame.
class OncePrinter {
public:
    void print(const std::string& text)
    {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(start, end - start);
            start = end;
            if (saidOnce(line) && !printed.insert(line).second)
                continue;
            printLine("%s", line.c_str());
        }
    }

private:
    static bool saidOnce(const std::string& line)
    {
        for (const char* once : {"Warning: Ray file", "Tree too large:", "talven-modeler: --samples "})
            if (line.rfind(once, 0) == 0)
                return true;
        return false;
    }

public:

private:
    std::set<std::string> printed;
};

// Every drawing of a run or a StateRenderer, one at a time: the control
// store and the draw state are the process's.
std::mutex& drawingLock()
{
    static std::mutex lock;
    return lock;
}

// Every StateRenderer's context, under the drawing lock.
std::vector<std::unique_ptr<HeadlessContext>*>& rendererContexts()
{
    static std::vector<std::unique_ptr<HeadlessContext>*> contexts;
    return contexts;
}

// Before the drawing processes are forked from a process that has drawn (a
// script's): every context ended and EGL terminated, so that no driver
// thread is missing in a child; the renderers make theirs again when next
// they draw.
void endContextsBeforeFork()
{
    if (!HeadlessContext::displaysOpen())
        return;
    for (std::unique_ptr<HeadlessContext>* c : rendererContexts())
        c->reset();
    HeadlessContext::endDisplays();
}

// --reach's distances, then --pick's lines, for the run's one frame as its
// outputs get it.
bool printPicksAndReaches(const CommandLine& c, const FrameSource& source)
{
    std::unique_ptr<HeadlessContext> context;
    if (!c.picks.empty() || c.frameModel) {
        std::string cause;
        context = HeadlessContext::create(c.width, c.height, &cause);
        if (!context) {
            printLine("talven-modeler: cannot draw with no display: %s\n", cause.c_str());
            return false;
        }
        setLastingGlState();
    }
    OrbitCamera camera;
    std::vector<double> distances;
    source.pose(0, camera, &distances);
    std::string text;
    for (std::size_t i = 0; i < distances.size(); ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%.9g", distances[i]);
        text += c.reaches[i].part + "\t" + line + "\n";
    }
    if (!printOut(text))
        return false;
    if (c.picks.empty())
        return true;
    PartPicture picture = pickModel(camera, c.width, c.height);
    text.clear();
    for (const PickRequest& p : c.picks) {
        int part = picture.partAt(p.x, p.y);
        if (part < 0)
            text += "none\tnone\n";
        else
            text += picture.names[static_cast<std::size_t>(part)] + "\t" +
                    controlNames(partControls(picture.names[static_cast<std::size_t>(part)])) + "\n";
    }
    return printOut(text);
}

}  // namespace

namespace {

int runBatchLocked(const CommandLine& commandLine);

}  // namespace

int runBatch(const CommandLine& commandLine)
{
    std::lock_guard<std::mutex> hold(drawingLock());
    return runBatchLocked(commandLine);
}

int runBatch(const CommandLine& commandLine, std::shared_ptr<const Model> model, std::string* failure)
{
    std::lock_guard<std::mutex> hold(drawingLock());
    if (&shownModel() != model.get())
        showModel(std::move(model));
    PrintedLines printed;  // under the lock: one at a time
    int status = runBatchLocked(commandLine);
    if (failure)
        *failure = printed.last();
    return status;
}

namespace {

int runBatchLocked(const CommandLine& commandLine)
{
    CommandLine c = commandLine;
    // A loaded model starts framed, as the windows show it, unless a file
    // gives the camera (a trajectory's keys are framed at their start).
    if (!shownModel().builtIn() && c.positionFiles.empty() && c.animation.empty() && !c.animationKeys &&
        c.trajectory.empty())
        c.frameModel = true;
    double presetValues[kPresetControlCount];
    const double* preset = nullptr;
    if (!c.preset.empty() && !shownModel().builtIn()) {
        // A loaded model's preset: its joints' values, before every --set.
        std::vector<double> values = startControlValues();
        std::string cause;
        switch (findShownPreset(c.preset, values, &cause)) {
        case PresetLookup::Found:
            break;
        case PresetLookup::Unknown:
            printLine("talven-modeler: %s\n%s\n", cause.c_str(), usageHint());
            return kExitUsage;
        case PresetLookup::Damaged:
            return kExitFailure;
        case PresetLookup::Unreadable:
            printLine("talven-modeler: %s\n", cause.c_str());
            return kExitFailure;
        }
        std::vector<ControlSetting> settings;
        for (const ModelJoint& j : shownModel().joints())
            if (j.control >= 0)
                settings.push_back(ControlSetting{j.control, j.name,
                                                  static_cast<float>(values[static_cast<std::size_t>(j.control)])});
        c.settings.insert(c.settings.begin(), settings.begin(), settings.end());
        c.preset.clear();
    }
    if (!c.preset.empty()) {
        std::string cause;
        switch (findPresetValues(UserPresets(), c.preset, presetValues, &cause)) {
        case PresetLookup::Found:
            preset = presetValues;
            break;
        case PresetLookup::Unknown:
            printLine("talven-modeler: %s\n%s\n", cause.c_str(), usageHint());
            return kExitUsage;
        case PresetLookup::Damaged:  // its line is said already
            return kExitFailure;
        case PresetLookup::Unreadable:
            printLine("talven-modeler: %s\n", cause.c_str());
            return kExitFailure;
        }
    }
    std::vector<FileKey> keys;
    Animation animation;
    if ((c.animation.empty() && !c.animationKeys && (c.trajectory.empty() || !c.positionFiles.empty()) &&
         !readKeys(c, keys)) ||
        !makeAnimation(c, keys, preset, animation))
        return kExitFailure;
    FrameSource source(c, keys, animation, preset);
    if (c.animates()) {
        // An animation's frames and rate are known now.
        std::string why = wholeRunUsageError(c, source.frames(), source.videoFps());
        if (!why.empty()) {
            printLine("talven-modeler: %s\n%s\n", why.c_str(), usageHint());
            return kExitUsage;
        }
    }

    selectMode(c.style);
    selectQuality(c.quality);
    setSceneFileWarnsOnce(true);

    if (c.prints()) {
        for (const ReachRequest& r : c.reaches) {
            if (!partReaches(r.part)) {
                printLine(shownModel().builtIn()
                              ? "talven-modeler: --reach: '%s' does not reach; a hand or a forearm of the figure does\n%s\n"
                              : "talven-modeler: --reach: '%s' is no link below a movable joint of the model\n%s\n",
                          r.part.c_str(), usageHint());
                return kExitUsage;
            }
        }
        if (!printPicksAndReaches(c, source))
            return kExitFailure;
    }

    FrameWork work(c, source);
    const int passes = RunOutputs::passesOf(c);
    const int count = work.count();
    const int jobs = count * passes;
    auto frameOf = [&](int job) { return work.first() + job % count; };

    // Several processes draw when there are frames to share: forked now,
    // before any EGL call, each makes its own context. They wait for their
    // first frame until the whole-run outputs are open.
    const int cores = coresToUse();
    // The whole-run outputs are given each frame here; one that draws itself
    // (an animated model), or framing, needs a context in this process:
    // then this process draws every frame.
    bool drawsHere = false;
    for (const OutputRequest& out : c.outputs)
        drawsHere = drawsHere || (out.wholeRun && ((out.format->needsGl && !out.format->needsPixels) || c.frameModel));
    const int workers = drawsHere ? 1 : std::min(c.jobs > 0 ? c.jobs : cores, count);
    WorkerPool pool;
    if (workers > 1) {
        endContextsBeforeFork();
        // Mesa's software rasteriser starts threads of its own: a share of the cores each.
        if (!std::getenv("LP_NUM_THREADS"))
            setenv("LP_NUM_THREADS", std::to_string(std::max(1, cores / workers)).c_str(), 1);
        auto draw = [&](int job, std::vector<unsigned char>& data, std::string& failure) {
            int pass = job / count;
            return work.run(frameOf(job), pass, nullptr, RunOutputs::drawsOn(c, pass) ? &data : nullptr, failure);
        };
        std::string cause;
        // Frames waiting for their turn are capped: two for each worker.
        if (!pool.start(workers, jobs, 2 * workers, draw, &cause)) {
            printLine("talven-modeler: %s\n", cause.c_str());
            return kExitFailure;
        }
    }

    BatchRun run{animation, source.frames(), source.videoFps(), c.width, c.height, c.animation};
    run.crf = c.crf;
    RunOutputs whole;
    if (!whole.start(c, run))
        return kExitFailure;  // the workers end with the pool, having drawn nothing

    Progress progress(count, passes);
    OncePrinter printer;
    for (int job = 0; job < jobs; ++job) {
        const int f = frameOf(job), pass = job / count;
        JobResult r;
        if (workers > 1) {
            pool.next(r);
            printer.print(r.printed);
        } else {
            r.ok = work.run(f, pass, &whole, nullptr, r.failure);
        }
        if (!r.ok) {
            if (!r.failure.empty())
                printLine("%s\n", r.failure.c_str());
            return kExitFailure;  // the pool stops and the whole-run outputs are dropped on the way out
        }
        if (workers > 1 && !whole.made.empty()) {
            // The frame's state here too, for outputs that read it; its pixels are the worker's.
            OrbitCamera camera;
            source.pose(f, camera);
            BatchFrame frame(camera, c.width, c.height, c.jpegQuality, f + 1, source.time(f));
            frame.pass = pass;
            frame.givePixels(std::move(r.data));
            if (!whole.frame(frame))
                return kExitFailure;
        }
        // After the frame: the lines its outputs print (the scene file's
        // warning comes with the first) stay off the progress line.
        progress.frame(job + 1);
    }
    pool.stop();
    endProgress();
    return whole.finish() ? 0 : kExitFailure;
}

}  // namespace

ModelState ModelState::startUp(std::shared_ptr<const Model> model)
{
    ModelState state{std::move(model), startUpCamera(), {}};
    for (const ModelControl& c : state.model->controls())
        state.controls.push_back(c.start);
    return state;
}

std::string drawSettingsError(const DrawSettings& s)
{
    auto side = std::to_string(kMaxRenderSide);
    if (s.width < 1 || s.height < 1 || s.width > kMaxRenderSide || s.height > kMaxRenderSide)
        return "a picture of " + std::to_string(s.width) + "x" + std::to_string(s.height) + " is not drawn: each side is 1 to " +
               side;
    if (s.samples != 1 && s.samples != 2 && s.samples != 4 && s.samples != 8)
        return "samples are 1, 2, 4 or 8 a pixel, not " + std::to_string(s.samples);
    if (s.jpegQuality < 1 || s.jpegQuality > 100)
        return "the JPEG quality is 1 to 100, not " + std::to_string(s.jpegQuality);
    return "";
}

namespace {

// The state's model shown and its values in the store (under the drawing lock).
void show(const ModelState& state)
{
    if (&shownModel() != state.model.get())
        showModel(state.model);
    ControlValues::current()->assign(state.controls);
}

bool failWith(DrawFailure& failure, DrawFailure::Kind kind, const std::string& cause)
{
    failure.kind = kind;
    failure.cause = cause;
    return false;
}

}  // namespace

// One call's drawing: the lock held, the renderer's context current on this
// thread until it ends.
class StateRenderer::Drawing {
public:
    explicit Drawing(StateRenderer& renderer) : hold(drawingLock()), r(renderer) {}
    ~Drawing()
    {
        if (r.context)
            r.context->release();
    }

    // The context current with a frame of the settings' size (any size when
    // no pixels are read), the state in the store, the style and quality
    // selected.
    bool begin(const ModelState& state, const DrawSettings& s, bool pixels, DrawFailure& failure)
    {
        std::string why = drawSettingsError(s);
        if (!why.empty())
            return failWith(failure, DrawFailure::Kind::Argument, why);
        std::string cause;
        if (r.context && r.contextSamples != s.samples)
            r.context.reset();
        if (!r.context) {
            r.context = HeadlessContext::create(pixels ? s.width : 1, pixels ? s.height : 1, &cause, s.samples);
            if (!r.context)
                return failWith(failure, DrawFailure::Kind::Renderer, "cannot draw with no display: " + cause);
            r.contextSamples = s.samples;
            setLastingGlState();
        } else if (!r.context->makeCurrent(&cause)) {
            return failWith(failure, DrawFailure::Kind::Renderer, cause);
        }
        if (pixels && !r.context->resize(s.width, s.height, &cause))
            return failWith(failure, DrawFailure::Kind::Argument, cause);
        show(state);
        selectQuality(s.quality);
        selectMode(s.style);
        return true;
    }

    HeadlessContext& context() { return *r.context; }

private:
    std::lock_guard<std::mutex> hold;
    StateRenderer& r;
};

void withModelShown(const std::shared_ptr<const Model>& model, const std::function<void()>& work)
{
    std::lock_guard<std::mutex> hold(drawingLock());
    if (&shownModel() != model.get())
        showModel(model);
    work();
}

StateRenderer::StateRenderer()
{
    std::lock_guard<std::mutex> hold(drawingLock());
    rendererContexts().push_back(&context);
}

StateRenderer::~StateRenderer()
{
    std::lock_guard<std::mutex> hold(drawingLock());
    context.reset();
    std::vector<std::unique_ptr<HeadlessContext>*>& all = rendererContexts();
    all.erase(std::find(all.begin(), all.end(), &context));
}

bool StateRenderer::draw(const ModelState& state, const DrawSettings& s, unsigned char* rgb, float* depth,
                         DrawFailure& failure)
{
    Drawing d(*this);
    if (!d.begin(state, s, true, failure))
        return false;
    OrbitCamera camera = state.camera;
    drawModelFrame(camera, s.width, s.height);
    d.context().finishFrame(depth != nullptr);
    if (rgb)
        readFrameInto(s.width, s.height, rgb);
    if (depth) {
        readFrameInto(s.width, s.height, depth);
        const std::size_t n = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
        for (std::size_t i = 0; i < n; ++i)
            depth[i] = viewAxisDistance(depth[i]);
    }
    return true;
}

bool StateRenderer::drawParts(const ModelState& state, const DrawSettings& s, std::int32_t* parts,
                              DrawFailure& failure)
{
    DrawSettings normal = s;
    normal.style = DrawMode::Normal;  // the pass draws every part full, whatever the style
    Drawing d(*this);
    if (!d.begin(state, normal, true, failure))
        return false;
    OrbitCamera camera = state.camera;
    const Model& model = *state.model;
    PartPicture picture = drawPartPicture(camera, s.width, s.height, [&model] { model.drawScene(); });
    // Each part of the picture as its index in the model's list: its own
    // name (the path's last step) or its nearest listed ancestor's.
    const std::vector<std::string> listed = model.partNames();
    std::vector<std::int32_t> index(picture.names.size(), -2);
    for (std::size_t p = 0; p < picture.names.size(); ++p) {
        for (int q = static_cast<int>(p); q >= 0 && index[p] == -2; q = picture.parents[static_cast<std::size_t>(q)]) {
            const std::string& path = picture.names[static_cast<std::size_t>(q)];
            std::string name = path.substr(path.rfind('/') + 1);
            auto found = std::find(listed.begin(), listed.end(), name);
            if (found != listed.end())
                index[p] = static_cast<std::int32_t>(found - listed.begin());
        }
    }
    const std::size_t n = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t part = picture.parts[i];
        parts[i] = part < 0 ? -1 : index[static_cast<std::size_t>(part)];
    }
    return true;
}

bool StateRenderer::frame(ModelState& state, int width, int height, DrawFailure& failure)
{
    DrawSettings s;
    s.width = width;
    s.height = height;
    Drawing d(*this);
    if (!d.begin(state, s, false, failure))
        return false;
    frameModel(state.camera, width, height, shownModel().builtIn());
    return true;
}

bool StateRenderer::write(const ModelState& state, const DrawSettings& s, const std::string& path,
                          DrawFailure& failure)
{
    const OutputFormat* format = findOutputFormat(path);
    if (!format)
        return failWith(failure, DrawFailure::Kind::Argument,
                        path + ": the name's extension is none of " + knownExtensions());
    if (format->wholeRun())
        return failWith(failure, DrawFailure::Kind::Argument,
                        path + ": " + format->extension + " is written for a whole animation, not one state");
    std::string cause;
    OrbitCamera camera = state.camera;
    BatchFrame frame(camera, s.width, s.height, s.jpegQuality, 1);
    if (!format->needsGl) {
        std::string why = drawSettingsError(s);
        if (!why.empty())
            return failWith(failure, DrawFailure::Kind::Argument, why);
        std::lock_guard<std::mutex> hold(drawingLock());
        show(state);
        if (!format->write(frame, path.c_str(), cause))
            return failWith(failure, DrawFailure::Kind::File, causeNamingFile(path, cause));
        return true;
    }
    Drawing d(*this);
    if (!d.begin(state, s, format->needsPixels, failure))
        return false;
    frame.context = &d.context();
    if (!format->write(frame, path.c_str(), cause))
        return failWith(failure, DrawFailure::Kind::File, causeNamingFile(path, cause));
    return true;
}
