/*
 * Records what drawModelFrame draws as triangle meshes and passes them to a writer. A still export
 * goes through collectFrame, which also attaches the view's camera, and on to the OBJ or glTF
 * writer. An animated export repeats that step for each frame: animationFramePose gives controls
 * and a camera, the controls go into the current ControlValues store, and the collected frame is
 * added to an AnimatedGltf. The store is process-wide, so its values are set aside first and put
 * back before the file is written.
 */
#include "commands/export_model.h"

#include <strings.h>

#include <cmath>
#include <cstdio>

#include "draw/message_line.h"
#include "draw/model_mesh.h"
#include "model/animation.h"
#include "model/box_model.h"
#include "model/control_values.h"
#include "view/orbit_camera.h"

bool modelFormatForName(const std::string& path, ModelFormat* format)
{
    std::size_t n = path.size();
    // A shorter name would put ending before the start of the string; a bare ".obj" just passes.
    if (n < 4)
        return false;
    const char* ending = path.c_str() + n - 4;
    if (strcasecmp(ending, ".glb") == 0) {
        *format = ModelFormat::GltfBinary;
        return true;
    }
    if (strcasecmp(ending, ".obj") == 0) {
        *format = ModelFormat::Obj;
        return true;
    }
    return false;
}

ModelCamera viewCamera(OrbitCamera& camera, int width, int height)
{
    ModelCamera c;
    camera.recompute();
    // The frame's perspective (view/frame.cpp): a frame of no height is drawn square.
    c.aspect = height > 0 ? static_cast<double>(width) / static_cast<double>(height) : 1.0;
    if (!(c.aspect > 0))
        c.aspect = 1.0;
    c.yfov = 30 * M_PI / 180;
    c.znear = 1;
    c.zfar = 100;
    // The eye's axes as OrbitCamera::applyViewingTransform builds them: x
    // the cross product of forward and up, y that of x and forward, z backward.
    const Vector3 eye = camera.getEyePosition(), at = camera.getLookAt(), up = camera.getUpVector();
    const double f[3] = {at.x - eye.x, at.y - eye.y, at.z - eye.z};
    // The cross products keep their raw lengths until the loop below. With the eye at (0, 0, 5)
    // looking at the origin and up (0, 1, 0), f is (0, 0, -5), x is (5, 0, 0), y is (0, 25, 0) and
    // z is (0, 0, 5), which the loop scales to unit axes.
    double x[3] = {f[1] * up.z - f[2] * up.y, f[2] * up.x - f[0] * up.z, f[0] * up.y - f[1] * up.x};
    double y[3] = {x[1] * f[2] - x[2] * f[1], x[2] * f[0] - x[0] * f[2], x[0] * f[1] - x[1] * f[0]};
    double z[3] = {-f[0], -f[1], -f[2]};
    double* axes[3] = {x, y, z};
    c.present = true;
    for (int a = 0; a < 3; ++a) {
        double* v = axes[a];
        double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (!(length > 0) || !std::isfinite(length))
            c.present = false;  // the eye on the look-at point, or looking along up: no view
        // Axis a fills column a of a column-major matrix. A zero length leaves no usable numbers
        // here, so the transform may be read only when present is true.
        for (int k = 0; k < 3; ++k)
            c.transform[4 * a + k] = v[k] / length;
        c.transform[4 * a + 3] = 0;
    }
    c.transform[12] = eye.x;
    c.transform[13] = eye.y;
    c.transform[14] = eye.z;
    c.transform[15] = 1;
    return c;
}

namespace {

// The frame's model and camera; with `report`, a line on standard error
// when primitives were left out.
ModelMeshes collectFrame(OrbitCamera& camera, int width, int height, bool report)
{
    ModelMeshes model = collectModel([&] { drawModelFrame(camera, width, height); });
    model.camera = viewCamera(camera, width, height);
    if (report && model.leftOut > 0)
        printLine("Export: %u primitives left out: no area, or a size or place beyond what a file holds.\n", model.leftOut);
    return model;
}

}  // namespace

bool AnimatedGltf::addFrame(OrbitCamera& camera, int width, int height, double time, int number, std::string* cause)
{
    // Every frame holds the first one's primitives: one report is enough.
    return addFrame(collectFrame(camera, width, height, frameCount() == 0), time, number, cause);
}

CommandResult exportModel(const char* path, ModelFormat format, OrbitCamera& camera, int width, int height)
{
    ModelMeshes model = collectFrame(camera, width, height, true);
    std::string cause;
    bool written = format == ModelFormat::Obj ? writeObj(path, model, &cause) : writeGltfBinary(path, model, &cause);
    return written ? CommandResult::success() : CommandResult::failure("Save failed!", cause);
}

Pose animationFramePose(const Animation& animation, double time, OrbitCamera& camera)
{
    Pose p = animation.evaluate(time);
    // The caller's camera is overwritten, so the result depends on the animation and time alone.
    // VideoExport::drawFrame relies on this when it poses two frames with one camera.
    camera = OrbitCamera();
    if (animation.isOnKey(time))
        p.restoreCamera(camera);
    else
        p.applyCamera(camera);
    return p;
}

std::string animationNameFor(const std::string& animationFile)
{
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    std::string base = animationFile.substr(animationFile.find_last_of('/') + 1);
    std::string::size_type dot = base.rfind('.');
    // Only the last ending goes: "a.b.anim" gives "a.b". A leading dot is kept, so ".anim" stays
    // whole.
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base.empty() ? "Animation" : base;
}

bool stepsThroughout(const Animation& animation)
{
    const std::vector<Key>& keys = animation.keys();
    bool stepped = keys.size() >= 2;
    // The last key's mode is not looked at, as no segment starts there. Comparing k + 1 avoids
    // size - 1, which would wrap for an empty list.
    for (std::size_t k = 0; k + 1 < keys.size(); ++k)
        stepped = stepped && keys[k].mode == Interpolation::Step;
    return stepped;
}

CommandResult exportAnimatedModel(const char* path, const Animation& animation, const std::string& name, int width,
                                  int height)
{
    const long long frames = animation.frameCount();
    if (frames <= 0)
        return CommandResult::failure("Save failed!", "the animation has no key");
    if (frames > kMaxAnimationFrames)
        return CommandResult::failure(
            "Save failed!", "the animation makes more than " + std::to_string(kMaxAnimationFrames) + " frames at its rate");
    ControlValues& store = *ControlValues::current();
    const std::vector<double> before = store.values();
    AnimatedGltf gltf;
    std::string cause;
    bool collected = true;
    for (long long k = 0; collected && k < frames; ++k) {
        OrbitCamera camera;
        const double time = animation.frameTime(k);
        store.assign(animationFramePose(animation, time, camera).controls);
        // Messages count frames from 1, so k = 4 is reported as frame 5. A refusal ends the loop
        // through collected instead of returning, so the store is still restored.
        collected = gltf.addFrame(camera, width, height, time, static_cast<int>(k + 1), &cause);
    }
    store.assign(before);
    if (!collected)
        return CommandResult::failure("Save failed!", cause);
    return gltf.write(path, name, stepsThroughout(animation));
}
