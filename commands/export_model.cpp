#include "commands/export_model.h"

#include <strings.h>

#include "draw/model_mesh.h"
#include "view/modeler_view.h"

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

bool exportModel(const std::string& path, ModelFormat format, ModelerView& view, std::string* cause)
{
    ModelMeshes model = collectModel([&] { view.draw(); });
    if (model.leftOut > 0)
        std::fprintf(stderr, "Export: %u primitives left out: they draw nothing (no area, or a placement that is not finite).\n",
                     model.leftOut);
    switch (format) {
    case ModelFormat::GltfBinary: return writeGltfBinary(path, model, cause);
    case ModelFormat::Obj: return writeObj(path, model, cause);
    }
    return false;
}
