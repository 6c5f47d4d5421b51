/*
 * Turns an output name's extension into the code that writes that kind of file, through one table
 * of rows. A per-frame writer hands the frame's camera, size or pixels to the command for its
 * format and passes that command's cause back on failure. A row's maker instead builds a
 * RunOutput, which is fed the frames and produces its file in finish(). Joint and control values
 * are not passed along: the position and trajectory writers read them from the current
 * ControlValues, so that store must already hold the frame's state when they are called.
 */
#include "app/output_formats.h"

#include <cctype>
#include <cstdio>

#include "app/batch.h"
#include "commands/animation_file.h"
#include "commands/export_model.h"
#include "commands/position_file.h"
#include "commands/save_image.h"
#include "commands/save_scene.h"
#include "commands/trajectory_file.h"
#include "draw/output_file.h"
#include "model/model.h"
#include "model/animation.h"
#include "commands/video_encoder.h"
#include "model/control_values.h"

namespace {

bool writeScene(BatchFrame& frame, const char* path, std::string& cause)
{
    CommandResult r = writeSceneFile(path, frame.camera, frame.width, frame.height);
    cause = r.cause;
    return r.ok;
}

// Save Image's encoder, on the pixels Save Image reads from a view of this size.
bool writeImage(BatchFrame& frame, const char* path, const char* kind, std::string& cause)
{
    const std::vector<unsigned char>& pixels = frame.pixels();
    return writeImageFile(path, pixels.data(), frame.width, frame.height, kind, frame.jpegQuality, &cause);
}

bool writePng(BatchFrame& frame, const char* path, std::string& cause)
{
    return writeImage(frame, path, ".png", cause);
}

// Serves the .jpg and .jpeg rows alike: the encoder is told ".jpg" whichever the path ends in.
bool writeJpeg(BatchFrame& frame, const char* path, std::string& cause)
{
    return writeImage(frame, path, ".jpg", cause);
}

bool writePosition(BatchFrame& frame, const char* path, std::string& cause)
{
    CommandResult r = writePositionFile(path, frame.camera, *ControlValues::current());
    cause = r.cause;
    return r.ok;
}

// Export Model's core: the frame's model (and in glTF its camera).
bool writeModel(BatchFrame& frame, const char* path, ModelFormat format, std::string& cause)
{
    CommandResult r = exportModel(path, format, frame.camera, frame.width, frame.height);
    cause = r.cause;
    return r.ok;
}

bool writeGltf(BatchFrame& frame, const char* path, std::string& cause)
{
    return writeModel(frame, path, ModelFormat::GltfBinary, cause);
}

bool writeObjModel(BatchFrame& frame, const char* path, std::string& cause)
{
    return writeModel(frame, path, ModelFormat::Obj, cause);
}

// The run's animation, written once at the end.
class AnimationOutput : public RunOutput {
public:
    explicit AnimationOutput(const Animation& animation) : animation(animation) {}

    bool finish(const char* path, std::string& cause) override
    {
        CommandResult r = writeAnimationFile(path, animation);
        cause = r.cause;
        return r.ok;
    }

private:
    // A reference, not a copy: the run's Animation must outlive this output, as finish() reads it
    // after the last frame.
    const Animation& animation;
};

// A loaded model's joints at every frame, as a trajectory file.
class TrajectoryOutput : public RunOutput {
public:
    bool frame(BatchFrame& frame, std::string&) override
    {
        // A frame shown again on a later pass adds nothing: two passes over 10 frames still give
        // 10 rows.
        if (frame.pass == 0)
            text += trajectoryRow(shownModel(), frame.time, ControlValues::current()->values());
        return true;
    }

    bool finish(const char* path, std::string& cause) override
    {
        // The rows wait in memory until here, so a run that stops early has not touched the path.
        // A failed open and a failed commit both end at the error text below.
        OutputFile out;
        if (out.open(path)) {
            std::fputs(text.c_str(), out.stream());
            if (out.commit())
                return true;
        }
        cause = out.errorText();
        return false;
    }

private:
    // Built when the output is made, so the model must be loaded by then and stay the shown one,
    // or the rows would not match their header.
    std::string text = trajectoryHeader(shownModel());
};

std::unique_ptr<RunOutput> makeTrajectoryOutput(const BatchRun&, const std::string&, std::string& cause)
{
    // Checked before the output is made, since its constructor already asks for the shown model's
    // header.
    if (shownModel().builtIn()) {
        cause = "a trajectory (.csv) holds a loaded model's joints: give --model ROBOT.urdf";
        return nullptr;
    }
    return std::make_unique<TrajectoryOutput>();
}

// The run as one animated glTF file, written once at the end: named after
// the animation file, its samplers stepping when every segment steps.
class AnimatedModelOutput : public RunOutput {
public:
    // Copies the name and the stepping out of the run, so the BatchRun need not outlive this call.
    explicit AnimatedModelOutput(const BatchRun& run)
        : name(animationNameFor(run.animationFile)), stepped(stepsThroughout(run.animation))
    {
    }

    bool frame(BatchFrame& frame, std::string& cause) override
    {
        if (gltf.addFrame(frame.camera, frame.width, frame.height, frame.time, frame.number, &cause))
            return true;
        // The hint works because the .glb row also has a per-frame writer: a numbered name goes
        // through writeGltf, one file at a time.
        cause += " (a name with a frame number field such as %04d writes a file per frame)";
        return false;
    }

    bool finish(const char* path, std::string& cause) override
    {
        CommandResult r = gltf.write(path, name, stepped);
        cause = r.cause;
        return r.ok;
    }

private:
    AnimatedGltf gltf;
    std::string name;
    bool stepped;
};

std::unique_ptr<RunOutput> makeAnimatedModelOutput(const BatchRun& run, const std::string&, std::string&)
{
    return std::make_unique<AnimatedModelOutput>(run);
}

std::unique_ptr<RunOutput> makeAnimationOutput(const BatchRun& run, const std::string&, std::string&)
{
    return std::make_unique<AnimationOutput>(run.animation);
}

// Used both by checkVideo and by the maker, so the settings that were checked are the ones the
// encoder is opened with.
VideoSettings videoSettings(const char* extension, const BatchRun& run)
{
    VideoSettings v;
    // The dereference needs an extension that videoKindOf knows; a new video row must have its
    // extension known there first.
    v.kind = *videoKindOf(extension);
    v.width = run.width;
    v.height = run.height;
    v.fps = run.fps;
    v.crf = run.crf;
    return v;
}

// A video: its file is opened with the output, before the first frame.
class VideoOutput : public RunOutput {
public:
    bool frame(BatchFrame& frame, std::string& cause) override
    {
        // The pass goes along because the encoder may need every frame more than once, as the GIF
        // row's pass count provides for.
        return encoder.addFrame(frame.pass, frame.pixels().data(), &cause);
    }
    bool finish(const char*, std::string& cause) override { return encoder.finish(&cause); }

    VideoEncoder encoder;
};

// A RunOutputMaker is not told which row it was called for, so the extension is a template
// argument: each video row gets a function of its own with the plain signature the table wants.
template <const char* Extension>
std::unique_ptr<RunOutput> makeVideoOutput(const BatchRun& run, const std::string& path, std::string& cause)
{
    auto out = std::make_unique<VideoOutput>();
    if (!out->encoder.open(path.c_str(), videoSettings(Extension, run), &cause))
        return nullptr;
    // A note is not a failure: it goes to stderr and the output starts all the same.
    if (!out->encoder.note().empty())
        std::fprintf(stderr, "%s\n", out->encoder.note().c_str());
    return out;
}

// The reasons start with a verb, to read on from a subject such as the output's name. A run of 1
// frame is refused here, before the encoder's own limits are asked about.
bool checkVideo(const char* extension, const BatchRun& run, std::string& why)
{
    if (run.frames < 2) {
        why = "is a video of the whole run: it needs two or more frames";
        return false;
    }
    if (videoSettingsFit(videoSettings(extension, run), &why))
        return true;
    why = "cannot be written: " + why;
    return false;
}

// Named arrays, since a string literal cannot be a template argument. Each also serves as its
// row's extension, so a row and its maker cannot disagree.
constexpr char mp4[] = ".mp4", webm[] = ".webm", gif[] = ".gif";

}  // namespace

const std::vector<OutputFormat>& outputFormats()
{
    // Built on the first call and kept until exit, so pointers to its rows stay valid. The two
    // flags are needsGl and needsPixels: .ray has true, false as it needs the context but reads no
    // pixels back. A null writer with a maker makes a row whole-run only; fields left out mean no
    // maker, no check and one pass.
    static const std::vector<OutputFormat> formats = {
        {".ray", "the scene file for the ray tracer", true, false, writeScene},
        {".png", "the image, PNG", true, true, writePng},
        {".jpg", "the image, JPEG", true, true, writeJpeg},
        {".jpeg", "the image, JPEG", true, true, writeJpeg},
        {".pos", "the position file", false, false, writePosition},
        {".glb", "the model, glTF 2.0 binary", true, false, writeGltf, makeAnimatedModelOutput},
        {".obj", "the model, Wavefront OBJ (and its .mtl beside it)", true, false, writeObjModel},
        {".anim", "the animation file, once for the whole run", false, false, nullptr, makeAnimationOutput},
        {".csv", "a loaded model's joints at every frame (a trajectory), once for the whole run", false, false,
         nullptr, makeTrajectoryOutput},
        {mp4, "the whole run as a video, H.264 in MP4", true, true, nullptr, makeVideoOutput<mp4>, checkVideo},
        {webm, "the whole run as a video, VP9 in WebM", true, true, nullptr, makeVideoOutput<webm>, checkVideo},
        {gif, "the whole run as a looping animated GIF", true, true, nullptr, makeVideoOutput<gif>, checkVideo,
         videoPasses(VideoKind::Gif)},
    };
    return formats;
}

const OutputFormat* findOutputFormat(const std::string& name)
{
    // The extension of the last path component only: "a.d/scene" has none.
    std::size_t slash = name.rfind('/');
    // The last dot counts: "walk.v2.PNG" gives ".PNG", lowered below to ".png". A bare ".png"
    // matches too.
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    std::string extension = name.substr(dot);
    // tolower is undefined for a negative char, which a byte of a non-ASCII name can be, hence the
    // cast to unsigned char.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const OutputFormat& f : outputFormats())
        if (extension == f.extension)
            return &f;
    return nullptr;
}

std::string knownExtensions()
{
    std::string list;
    for (const OutputFormat& f : outputFormats())
        list += (list.empty() ? "" : ", ") + std::string(f.extension);
    return list;
}
