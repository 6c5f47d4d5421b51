// File > Export Model: the model as triangle meshes for other 3D tools.
//
//   ModelFormat / modelFormatForName   glTF 2.0 binary (.glb) or Wavefront
//                                      OBJ (.obj, with its .mtl beside it)
//   exportModel(path, format, camera, width, height)
//                                      one frame of the model collected (not
//                                      drawn) and written in the format: the
//                                      glTF file nests its parts, the OBJ file
//                                      names each object by its part's path
//   viewCamera(camera, width, height)  the camera the frame is drawn with
//   writeGltfBinary / writeObj         the writers of collected meshes
//   AnimatedGltf                       an animation's frames collected one by
//                                      one, then one glTF file that plays them
//   exportAnimatedModel(path, animation, name, width, height)
//                                      every frame of an animation, posed as
//                                      the command line poses it, collected
//                                      into one animated glTF file
//   animationFramePose(animation, time, camera)
//                                      the state an animation shows at a time
//   animationNameFor(file) / stepsThroughout(animation)
//                                      an animated file's animation: its name
//                                      and whether its samplers step
//   materialFileName(objPath)          the .mtl an OBJ file names
//   objObjectName(part, primitive)     an OBJ object's name, at most 63 bytes
//   srgbToLinear                       a GL colour as the linear value glTF wants
//
// One model unit is one metre, y up. Each file is written to a temporary
// beside it and replaces the old one only when all of it was written.
#pragma once

#include <memory>
#include <string>

#include "commands/command_result.h"

struct ModelCamera;
struct ModelMeshes;
class Animation;
class OrbitCamera;
struct Pose;

enum class ModelFormat { GltfBinary, Obj };

// ".glb" or ".obj" at the end of the name, in any letter case; false for
// any other name.
bool modelFormatForName(const std::string& path, ModelFormat* format);

// Draws drawModelFrame in the current GL context with every primitive
// recorded instead of drawn: the camera and size shape only the projection
// (and the glTF file's camera), never the model. "Save failed!" when the
// file cannot be written.
CommandResult exportModel(const char* path, ModelFormat format, OrbitCamera& camera, int width, int height);

// The orbit camera after the frame's perspective: 30 degrees of vertical
// field of view, the frame's aspect ratio, near 1 and far 100.
ModelCamera viewCamera(OrbitCamera& camera, int width, int height);

// The glTF file: the parts as nested nodes under one root, the camera as a
// node of its own.
bool writeGltfBinary(const std::string& path, const ModelMeshes& model, std::string* cause);
// An animated glTF file. Every frame must be the first one's model with its
// parts moved: the same parts and primitives, of the same sizes and colours.
// The file holds the first frame's model, then one animation: for each node
// whose translation, rotation or scale changes, a channel keyed at every
// frame's time, the camera's included.
class AnimatedGltf {
public:
    AnimatedGltf();
    ~AnimatedGltf();
    AnimatedGltf(const AnimatedGltf&) = delete;
    AnimatedGltf& operator=(const AnimatedGltf&) = delete;

    // Collects frame `number` (from 1), drawn as exportModel draws it, at
    // time seconds (later than the frame before). False, with the cause
    // naming the frame, when it differs from the first frame in more than
    // its parts' places.
    bool addFrame(OrbitCamera& camera, int width, int height, double time, int number, std::string* cause);
    bool addFrame(const ModelMeshes& frame, double time, int number, std::string* cause);
    std::size_t frameCount() const;

    // One animation called name; its samplers STEP (each frame's state
    // held until the next) when stepped, LINEAR otherwise. "Save failed!"
    // when the file cannot be written; needs a frame.
    CommandResult write(const char* path, const std::string& name, bool stepped) const;

private:
    struct Frames;
    std::unique_ptr<Frames> frames;
};

// Every frame of animation at its frame rate (frame k at k / fps), each
// posed by animationFramePose into the control store and a camera of its
// own, as one animated glTF file whose animation is called name. The store
// holds its values again afterwards; the view's camera is never touched.
// "Save failed!" with the cause (the first frame that differs from the
// first in more than its parts' places) when the file cannot be made or
// written; then nothing is written.
CommandResult exportAnimatedModel(const char* path, const Animation& animation, const std::string& name, int width,
                                  int height);

// The animation's pose at time seconds and the camera it is seen with. On a
// key the camera is the key's own, bit for bit; between keys it takes the
// interpolated numbers through the setters the position-file reader uses,
// as if a file holding them were opened. The pose's controls are for the
// control store.
Pose animationFramePose(const Animation& animation, double time, OrbitCamera& camera);

// "walk" for "moves/walk.anim"; "Animation" when there is no file.
std::string animationNameFor(const std::string& animationFile);
// True when every segment steps (STEP samplers), false with fewer than two keys.
bool stepsThroughout(const Animation& animation);

// Writes path and materialFileName(path).
bool writeObj(const std::string& path, const ModelMeshes& model, std::string* cause);
// The name with ".obj" (any case) replaced by ".mtl", or ".mtl" added.
std::string materialFileName(const std::string& objPath);
// The 3D suites cut an object's name at this many bytes (Blender), and then
// tell the cut names apart with suffixes of their own.
constexpr std::size_t kObjNameBytes = 63;
// An OBJ object's name: its innermost part and its primitive, "Left Upper
// Arm/sphere_7" (the primitive alone without a part), the part's name cut
// (at a character's start) so that the whole has at most kObjNameBytes. The
// primitive's number is the instance's own: names are unique in a file.
std::string objObjectName(const std::string& partName, const std::string& primitive);

// GL writes colours to the screen unconverted, so a displayed value is an
// sRGB-encoded one: the sRGB transfer function, after clamping to 0..1 as
// the draw does (NaN as 0).
double srgbToLinear(double value);
