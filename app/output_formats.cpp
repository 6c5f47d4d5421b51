#include "app/output_formats.h"

#include <cctype>

#include "app/batch.h"
#include "commands/export_model.h"
#include "commands/position_file.h"
#include "commands/save_image.h"
#include "commands/save_scene.h"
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

// Export Model's core: the frame's model, not its camera.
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

}  // namespace

const std::vector<OutputFormat>& outputFormats()
{
    static const std::vector<OutputFormat> formats = {
        {".ray", "the scene file for the ray tracer", true, false, writeScene},
        {".png", "the image, PNG", true, true, writePng},
        {".jpg", "the image, JPEG", true, true, writeJpeg},
        {".jpeg", "the image, JPEG", true, true, writeJpeg},
        {".pos", "the position file", false, false, writePosition},
        {".glb", "the model, glTF 2.0 binary", true, false, writeGltf},
        {".obj", "the model, Wavefront OBJ (and its .mtl beside it)", true, false, writeObjModel},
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
