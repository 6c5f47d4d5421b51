#include "app/output_formats.h"

#include <cctype>

#include "app/batch.h"
#include "commands/animation_file.h"
#include "commands/export_model.h"
#include "commands/position_file.h"
#include "commands/save_image.h"
#include "commands/save_scene.h"
#include "model/animation.h"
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
    const Animation& animation;
};

// The run as one animated glTF file, written once at the end: named after
// the animation file, its samplers stepping when every segment steps.
class AnimatedModelOutput : public RunOutput {
public:
    explicit AnimatedModelOutput(const BatchRun& run) : name(animationName(run.animationFile))
    {
        const std::vector<Key>& keys = run.animation.keys();
        stepped = keys.size() >= 2;
        for (std::size_t k = 0; k + 1 < keys.size(); ++k)
            stepped = stepped && keys[k].mode == Interpolation::Step;
    }

    bool frame(BatchFrame& frame, std::string& cause) override
    {
        return gltf.addFrame(frame.camera, frame.width, frame.height, frame.time, frame.number, &cause);
    }

    bool finish(const char* path, std::string& cause) override
    {
        CommandResult r = gltf.write(path, name, stepped);
        cause = r.cause;
        return r.ok;
    }

private:
    // "walk" for "moves/walk.anim"; "Animation" for keys from position files.
    static std::string animationName(const std::string& file)
    {
        std::string base = file.substr(file.find_last_of('/') + 1);
        std::string::size_type dot = base.rfind('.');
        if (dot != std::string::npos && dot > 0)
            base.erase(dot);
        return base.empty() ? "Animation" : base;
    }

    AnimatedGltf gltf;
    std::string name;
    bool stepped;
};

std::unique_ptr<RunOutput> makeAnimatedModelOutput(const BatchRun& run)
{
    return std::make_unique<AnimatedModelOutput>(run);
}

std::unique_ptr<RunOutput> makeAnimationOutput(const BatchRun& run)
{
    return std::make_unique<AnimationOutput>(run.animation);
}

}  // namespace

const std::vector<OutputFormat>& outputFormats()
{
    static const std::vector<OutputFormat> formats = {
        {".ray", "the scene file for the ray tracer", true, false, writeScene},
        {".png", "the image, PNG", true, true, writePng},
        {".jpg", "the image, JPEG", true, true, writeJpeg},
        {".jpeg", "the image, JPEG", true, true, writeJpeg},
        {".pos", "the position file", false, false, writePosition},
        {".glb", "the model, glTF 2.0 binary", true, false, writeGltf, makeAnimatedModelOutput},
        {".obj", "the model, Wavefront OBJ (and its .mtl beside it)", true, false, writeObjModel},
        {".anim", "the animation file, once for the whole run", false, false, nullptr, makeAnimationOutput},
    };
    return formats;
}

const OutputFormat* findOutputFormat(const std::string& name)
{
    // The extension of the last path component only: "a.d/scene" has none.
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    std::string extension = name.substr(dot);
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
