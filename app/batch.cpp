#include "app/batch.h"

#include <memory>
#include <unistd.h>

#include "app/command_line.h"
#include "app/output_formats.h"
#include "app/pose.h"
#include "app/startup.h"
#include "app/user_presets.h"
#include "commands/position_file.h"
#include "commands/save_image.h"
#include "draw/draw_state.h"
#include "draw/message_line.h"
#include "draw/scene_file.h"
#include "model/box_model.h"
#include "model/control_values.h"
#include "view/frame.h"
#include "view/framing.h"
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
    printLine("%s\n", failureLine(path, cause).c_str());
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

int runBatch(const CommandLine& c)
{
    std::vector<Key> keys;
    if (!readKeys(c, keys))
        return kExitFailure;
    double presetValues[kPresetControlCount];
    if (!c.preset.empty()) {
        std::string cause;
        switch (findPresetValues(UserPresets(), c.preset, presetValues, &cause)) {
        case PresetLookup::Found:
            break;
        case PresetLookup::Unknown:
            std::fprintf(stderr, "talven-modeler: %s\n%s\n", cause.c_str(), usageHint());
            return kExitUsage;
        case PresetLookup::Damaged:  // its line is said already
            return kExitFailure;
        case PresetLookup::Unreadable:
            std::fprintf(stderr, "talven-modeler: %s\n", cause.c_str());
            return kExitFailure;
        }
    }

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

    ControlValues& store = *ControlValues::current();
    std::vector<Pose> poses;
    for (const Key& k : keys)
        poses.push_back(k.pose);
    const int frames = c.frameCount();
    // Puts frame f's state into the store and its camera.
    auto pose = [&](int f, OrbitCamera& camera) {
        // A frame on a key is that key's own camera, exactly as read; one
        // between keys gets the interpolated numbers through the setters
        // the reader uses, as if a file holding them were opened.
        int onKey = f;
        Pose p = c.frames ? poseBetween(poses, f, frames, &onKey) : keys[f].pose;
        camera = onKey >= 0 ? keys[onKey].camera : OrbitCamera();
        if (onKey < 0)
            p.applyCamera(camera);
        std::vector<double> controls = std::move(p.controls);
        if (!c.preset.empty())
            applyPresetValues(presetValues, controls);
        store.assign(std::move(controls));
        for (const ControlSetting& s : c.settings)
            store.setValue(s.index, s.value);
        if (c.frameModel)
            frameModel(camera, c.width, c.height);
    };

    if (context && c.style != DrawMode::Normal) {
        // Flat and wireframe frames keep the material of the last frame drawn
        // in Normal style: a window has drawn the opened state in Normal
        // before its View menu picks another style, so draw that frame too.
        OrbitCamera camera;
        pose(0, camera);
        selectMode(DrawMode::Normal);
        drawModelFrame(camera, c.width, c.height);
        selectMode(c.style);
    }

    Progress progress(frames);
    for (int f = 0; f < frames; ++f) {
        OrbitCamera camera;
        pose(f, camera);
        BatchFrame frame(camera, c.width, c.height, c.jpegQuality, f + 1);
        for (const OutputRequest& out : c.outputs) {
            std::string path = out.name.forFrame(f + 1);
            std::string cause;
            if (!out.format->write(frame, path.c_str(), cause)) {
                fail(path, cause);
                return kExitFailure;
            }
        }
        progress.frame(f + 1);
    }
    return 0;
}
