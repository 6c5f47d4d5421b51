#include "app/batch.h"

#include <memory>
#include <unistd.h>

#include "app/command_line.h"
#include "app/output_formats.h"
#include "app/startup.h"
#include "app/user_presets.h"
#include "commands/animation_file.h"
#include "commands/position_file.h"
#include "commands/save_image.h"
#include "draw/draw_state.h"
#include "draw/message_line.h"
#include "draw/scene_file.h"
#include "model/animation.h"
#include "model/box_model.h"
#include "model/control_values.h"
#include "view/frame.h"
#include "view/framing.h"
#include "view/headless_context.h"
#include "view/orbit_camera.h"

namespace {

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

// "frame N of M" on a terminal only, on one line that each written frame
// rewrites; every other line of the run ends it first (draw/message_line.h).
class Progress {
public:
    explicit Progress(int frames) : total(frames), shown(frames > 1 && isatty(STDERR_FILENO)) {}
    ~Progress() { endProgress(); }

    void frame(int number)
    {
        if (shown)
            showProgress("talven-modeler: frame %d of %d", number, total);
    }

private:
    int total;
    bool shown;
};

}  // namespace

const std::vector<unsigned char>& BatchFrame::pixels()
{
    if (!drawn) {
        drawModelFrame(camera, width, height);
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
    // holding them were opened.
    void pose(int f, OrbitCamera& camera) const
    {
        Pose p;
        if (c.animates()) {
            double t = time(f);
            p = animation.evaluate(t);
            camera = OrbitCamera();
            if (animation.isOnKey(t))
                p.restoreCamera(camera);
            else
                p.applyCamera(camera);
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
        if (c.frameModel)
            frameModel(camera, c.width, c.height);
    }

private:
    const CommandLine& c;
    const std::vector<FileKey>& keys;
    const Animation& animation;
    const double* preset;
    std::vector<Pose> poses;
    int count = 1;
};

// The run's animation: the file given, or the position files as keys at
// their times (0, 1, 2, ... unless given). --preset, then --set, holds in
// every key.
bool makeAnimation(const CommandLine& c, const std::vector<FileKey>& keys, const double* preset,
                   Animation& animation)
{
    if (!c.animation.empty()) {
        std::string cause;
        if (!readAnimationFile(c.animation.c_str(), animation, &cause, true))
            return fail(c.animation, cause);
        // --fps resamples, unless --frames places the frames.
        if (c.fps > 0 && !c.frames)
            animation.setFps(c.fps);
        if (!c.frames && animation.frameCount() > kMaxAnimationFrames)
            return fail(c.animation,
                        "the animation makes more than " + std::to_string(kMaxAnimationFrames) + " frames at its rate");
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

}  // namespace

int runBatch(const CommandLine& c)
{
    double presetValues[kPresetControlCount];
    const double* preset = nullptr;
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
    if ((c.animation.empty() && !readKeys(c, keys)) || !makeAnimation(c, keys, preset, animation))
        return kExitFailure;
    FrameSource source(c, keys, animation, preset);
    const int frames = source.frames();

    selectMode(c.style);
    selectQuality(c.quality);
    setSceneFileWarnsOnce(true);

    // Outputs that read no pixels (a scene file, a model) need the context's
    // matrices only: a frame of one pixel spares the full size's memory.
    bool pixels = false;
    for (const OutputRequest& out : c.outputs)
        pixels = pixels || out.format->needsPixels;
    std::unique_ptr<HeadlessContext> context;
    for (const OutputRequest& out : c.outputs) {
        if (!out.format->needsGl && !c.frameModel)  // framing collects a draw
            continue;
        std::string cause;
        context = HeadlessContext::create(pixels ? c.width : 1, pixels ? c.height : 1, &cause);
        if (!context) {
            fail(out.name.forFrame(1), "cannot draw with no display: " + cause);
            return kExitFailure;
        }
        setLastingGlState();
        break;
    }

    // Whole-run outputs, beside the outputs' list: null for a per-frame one.
    BatchRun run{animation, frames, source.videoFps(), c.width, c.height, c.animation};
    std::vector<std::unique_ptr<RunOutput>> wholeRun;
    for (const OutputRequest& out : c.outputs)
        wholeRun.push_back(out.wholeRun ? out.format->makeRun(run) : nullptr);

    if (context && c.style != DrawMode::Normal) {
        // Flat and wireframe frames keep the material of the last frame drawn
        // in Normal style: a window has drawn the opened state in Normal
        // before its View menu picks another style, so draw that frame too.
        OrbitCamera camera;
        source.pose(0, camera);
        selectMode(DrawMode::Normal);
        drawModelFrame(camera, c.width, c.height);
        selectMode(c.style);
    }

    Progress progress(frames);
    for (int f = 0; f < frames; ++f) {
        OrbitCamera camera;
        source.pose(f, camera);
        BatchFrame frame(camera, c.width, c.height, c.jpegQuality, f + 1, source.time(f));
        for (std::size_t o = 0; o < c.outputs.size(); ++o) {
            const OutputRequest& out = c.outputs[o];
            std::string path = wholeRun[o] ? out.name.text() : out.name.forFrame(f + 1);
            std::string cause;
            bool ok = wholeRun[o] ? wholeRun[o]->frame(frame, cause) : out.format->write(frame, path.c_str(), cause);
            if (!ok) {
                fail(path, cause);
                return kExitFailure;
            }
        }
        progress.frame(f + 1);
    }
    endProgress();
    for (std::size_t o = 0; o < c.outputs.size(); ++o) {
        std::string cause;
        if (wholeRun[o] && !wholeRun[o]->finish(c.outputs[o].name.text().c_str(), cause)) {
            fail(c.outputs[o].name.text(), cause);
            return kExitFailure;
        }
    }
    return 0;
}
