// File > Export Model: the model as triangle meshes for other 3D tools.
//
//   ModelFormat / modelFormatForName   glTF 2.0 binary (.glb) or Wavefront
//                                      OBJ (.obj, with its .mtl beside it)
//   exportModel(path, format, view)    one draw of the view collected (not
//                                      drawn) and written in the format
//   writeGltfBinary / writeObj         the writers of collected meshes
//   materialFileName(objPath)          the .mtl an OBJ file names
//   srgbToLinear                       a GL colour as the linear value glTF wants
//
// One model unit is one metre, y up. Each file is written to a temporary
// beside it and replaces the old one only when all of it was written.
#pragma once

#include <string>

struct ModelMeshes;
class ModelerView;

enum class ModelFormat { GltfBinary, Obj };

// ".glb" or ".obj" at the end of the name, in any letter case; false for
// any other name.
bool modelFormatForName(const std::string& path, ModelFormat* format);

// The view's context must be current, or another context holding the same
// GL state. False when nothing could be written; cause says why.
bool exportModel(const std::string& path, ModelFormat format, ModelerView& view, std::string* cause);

bool writeGltfBinary(const std::string& path, const ModelMeshes& model, std::string* cause);
// Writes path and materialFileName(path).
bool writeObj(const std::string& path, const ModelMeshes& model, std::string* cause);
// The name with ".obj" (any case) replaced by ".mtl", or ".mtl" added.
std::string materialFileName(const std::string& objPath);

// GL writes colours to the screen unconverted, so a displayed value is an
// sRGB-encoded one: the sRGB transfer function, after clamping to 0..1 as
// the draw does (NaN as 0).
double srgbToLinear(double value);
