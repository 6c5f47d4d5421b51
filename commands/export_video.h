// File > Export Video: an animation's frames drawn one at a time into a
// video, so that a window's event loop can run between two frames.
//
//   VideoExportSettings      the video's kind, size, samples a pixel, CRF
//   VideoExport::start(...)  the animation copied, the encoder opened
//   drawNext()               the next frame (of the current pass) posed,
//                            drawn into a frame of its own in the current GL
//                            context, read and encoded
//   finish() / abandon()     the file committed, or dropped with the old one
//                            left as it was
//
// Each frame is posed by animationFramePose (commands/export_model.h) at
// frame k / fps of the animation's rate, and drawn and read as the command
// line draws and reads its frames (drawModelFrame, readFramePixels), in the
// style and quality the draw state had at start(): the same settings give
// the same frames and the same encoder's file. Between two frames the
// control store, the draw state, the GL state and the framebuffers bound are
// what they were before the frame.
#pragma once

#include <string>

#include "commands/command_result.h"
#include "commands/video_encoder.h"
#include "model/animation.h"

struct VideoExportSettings {
    VideoKind kind = VideoKind::Mp4;
    int width = 0, height = 0;
    int samples = 1;  // a pixel: 1, 2, 4 or 8
    int crf = -1;     // below 0, the kind's default
};

class VideoExport {
public:
    VideoExport();
    ~VideoExport();  // unfinished: the file is dropped
    VideoExport(const VideoExport&) = delete;
    VideoExport& operator=(const VideoExport&) = delete;

    // "Save failed!" with the cause when the animation has fewer than two
    // frames, the settings do not fit the encoder, or the file cannot be
    // opened; then nothing is written.
    CommandResult start(const char* path, const Animation& animation, const VideoExportSettings& settings);

    long long frames() const { return frameCount; }
    int passes() const { return encoder.passes(); }
    // Where the export is: pass (from 0) and frames of it drawn so far.
    int pass() const { return passNow; }
    long long framesDrawn() const { return frameNow; }
    // Every frame of every pass drawn: finish() is next.
    bool allDrawn() const { return passNow >= passes(); }
    // The encoder's note on a changed picture (an odd MP4 padded), or empty.
    const std::string& note() const { return encoder.note(); }

    // Needs the GL context the frames are drawn in current. On failure the
    // file is dropped.
    CommandResult drawNext();
    CommandResult finish();
    void abandon();

private:

    bool drawFrame(long long k, std::string* cause);

    VideoEncoder encoder;
    Animation animation;
    VideoExportSettings settings;
    int style = 1, quality = 1;  // the draw state's at start()
    long long frameCount = 0, frameNow = 0;
    int passNow = 0;
    bool open = false;
};
