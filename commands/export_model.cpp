#include "commands/export_model.h"

#include <strings.h>

#include <cstdio>

#include "draw/message_line.h"
#include "draw/model_mesh.h"
#include "model/box_model.h"

bool modelFormatForName(const std::string& path, ModelFormat* format)
{
    std::size_t n = path.size();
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

CommandResult exportModel(const char* path, ModelFormat format, OrbitCamera& camera, int width, int height)
{
    ModelMeshes model = collectModel([&] { drawModelFrame(camera, width, height); });
    if (model.leftOut > 0)
        printLine("Export: %u primitives left out: no area, or a size or place beyond what a file holds.\n", model.leftOut);
    std::string cause;
    bool written = format == ModelFormat::Obj ? writeObj(path, model, &cause) : writeGltfBinary(path, model, &cause);
    return written ? CommandResult::success() : CommandResult::failure("Save failed!", cause);
}
