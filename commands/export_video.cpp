/*
 * Feeds an animation to the video encoder one frame per call. start() copies the animation and
 * opens the encoder; each drawNext() poses, draws, reads back and encodes one frame, pass after
 * pass, until finish() may commit the file. The flag open is set while the encoder has a file in
 * progress. Drawing borrows the process-wide control store, draw state and GL context, and a scope
 * object hands them back after each frame.
 */
#include "commands/export_video.h"

#include <vector>

#include <FL/gl.h>

#include "commands/export_model.h"
#include "commands/save_image.h"
#include "draw/draw_state.h"
#include "model/box_model.h"
#include "model/control_values.h"
#include "view/offscreen_frame.h"
#include "view/orbit_camera.h"

namespace {

// What a frame may change of the process-wide state, put back when it ends:
// the control store, the draw state, and in the GL context every attribute
// and both matrices.
class KeptState {
public:
    KeptState() : values(ControlValues::current()->values()), draw(*DrawState::current())
    {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        // glPushAttrib saves the matrix mode but not the matrices, so each stack needs its own
        // push.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    ~KeptState()
    {
        // Matrices are popped before the attributes: glPopMatrix needs the mode set here, and the
        // caller's own mode comes back only with glPopAttrib.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopClientAttrib();
        glPopAttrib();
        *DrawState::current() = draw;
        ControlValues::current()->assign(values);
    }
    KeptState(const KeptState&) = delete;
    KeptState& operator=(const KeptState&) = delete;

private:
    std::vector<double> values;
    DrawState draw;
};

}  // namespace

VideoExport::VideoExport() = default;

VideoExport::~VideoExport() = default;

CommandResult VideoExport::start(const char* path, const Animation& source, const VideoExportSettings& chosen)
{
    abandon();
    animation = source;
    settings = chosen;
    frameCount = animation.frameCount();
    frameNow = 0;
    passNow = 0;
    style = DrawState::current()->mode;
    quality = DrawState::current()->quality;
    if (frameCount < 2)
        return CommandResult::failure("Save failed!", "a video needs an animation of more than one frame");
    if (frameCount > kMaxAnimationFrames)
        return CommandResult::failure(
            "Save failed!", "the animation makes more than " + std::to_string(kMaxAnimationFrames) + " frames at its rate");
    VideoSettings video;
    video.kind = settings.kind;
    video.width = settings.width;
    video.height = settings.height;
    video.fps = animation.fps();
    video.crf = settings.crf;
    std::string cause;
    if (!encoder.open(path, video, &cause))
        return CommandResult::failure("Save failed!", cause);
    open = true;
    return CommandResult::success();
}

bool VideoExport::drawFrame(long long k, std::string* cause)
{
    // Declared first, so destroyed last: the offscreen frame is gone before the state returns, on
    // the error path too.
    KeptState kept;
    OffscreenFrame frame(settings.width, settings.height, settings.samples);
    if (!frame.ready()) {
        *cause = frame.error();
        return false;
    }
    DrawState& draw = *DrawState::current();
    draw.draft = false;
    draw.reference = false;
    draw.quality = quality;
    ControlValues& store = *ControlValues::current();
    OrbitCamera camera;
    draw.mode = style;
    // The pose call also sets the camera, so it must run before the draw. At 24 frames a second,
    // frame 36 is posed at 1.5 seconds.
    store.assign(animationFramePose(animation, animation.frameTime(k), camera).controls);
    drawModelFrame(camera, settings.width, settings.height);
    frame.resolve();
    std::vector<unsigned char> pixels = readFramePixels(settings.width, settings.height);
    return encoder.addFrame(passNow, pixels.data(), cause);
}

CommandResult VideoExport::drawNext()
{
    if (!open || allDrawn())
        return CommandResult::success();
    std::string cause;
    if (!drawFrame(frameNow, &cause)) {
        abandon();
        return CommandResult::failure("Save failed!", cause);
    }
    // With 48 frames and two passes, call 48 moves on to pass 1, frame 0, and call 96 makes
    // passNow 2, when allDrawn() turns true.
    if (++frameNow == frameCount) {
        frameNow = 0;
        ++passNow;
    }
    return CommandResult::success();
}

CommandResult VideoExport::finish()
{
    if (!open)
        return CommandResult::failure("Save failed!", "the video was not started");
    std::string cause;
    // Cleared before the outcome is known, so a later abandon() leaves the encoder alone whether
    // this succeeds or fails.
    open = false;
    if (!allDrawn()) {
        encoder.abandon();
        return CommandResult::failure("Save failed!", "the video has frames still to draw");
    }
    if (!encoder.finish(&cause))
        return CommandResult::failure("Save failed!", cause);
    return CommandResult::success();
}

void VideoExport::abandon()
{
    if (open)
        encoder.abandon();
    open = false;
}
