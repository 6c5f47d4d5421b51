// The process-wide draw state every drawing call consults.
//
//   DrawState::current()          the singleton, created on first use
//   selectMode / selectQuality    View menu setters (no GL call, no redraw)
//   parseDrawMode / parseQuality  "normal", "flat", "wireframe"; "high" ... "poor"
//   applyMode                     style -> polygon mode and shade model
//   setAmbientRgb / setDiffuseRgb material colours, stored and issued to GL
//                                 as materials in every style
//   sceneFile                     open ray scene file while an export runs
//                                 (see draw/scene_file.h)
//   reference / draft             how primitives tessellate (draw/primitives.h)
//   collision                     a robot shows its collision shapes instead
//                                 of its visuals (View > Collision Geometry)
#pragma once

#include <cstdio>
#include <string>

enum class DrawMode : int { Normal = 1, Wireframe = 2, FlatShaded = 3 };
enum class Quality : int { High = 0, Medium = 1, Low = 2, Poor = 3 };

struct DrawState {
    std::FILE* sceneFile = nullptr;
    int mode = static_cast<int>(DrawMode::Normal);
    int quality = static_cast<int>(Quality::Medium);
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float diffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float shininess = 0.5f;
    // Today's exact call sequence (texture coordinates, every cap with its
    // loops, nothing culled or skipped): the yardstick of tests and benchmarks.
    bool reference = false;
    // A frame shown while the user drags: tessellation by projected size.
    bool draft = false;
    bool collision = false;

    static DrawState* current();
};

// False for any other name; the mode or quality is then left as it was.
bool parseDrawMode(const std::string& name, DrawMode& mode);
bool parseQuality(const std::string& name, Quality& quality);

// Called by the View menu; the style reaches GL at the next primitive.
void selectMode(DrawMode mode);
void selectQuality(Quality quality);
void applyMode();
// Colour components are GL intensities, nominally 0..1, not clamped.
void setAmbientRgb(float r, float g, float b);
void setDiffuseRgb(float r, float g, float b);
