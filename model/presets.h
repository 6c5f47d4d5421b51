// Ready-made starting points: tree species and figure poses, as data.
//
//   Preset                 a name and the values of controls 4 to 33
//   builtInPresets()       the species first, then the poses, in menu order
//   findBuiltInPreset(name)  exact name match; nullptr when none
//   applyPresetValues      writes controls 4..33 into a full set of controls;
//                          the placement (0 to 3) and the camera are never
//                          touched. A figure pose holds Tree Seed 0, which
//                          is what makes the model draw the figure.
#pragma once

#include <string>
#include <vector>

#include "model/control_table.h"

// The first control a preset sets, and how many it sets (through Tree Seed).
constexpr int kPresetFirstControl = BoxModelControl::TorsoAngle;
constexpr int kPresetControlCount = BoxModelControl::NumControls - kPresetFirstControl;

struct Preset {
    enum class Kind { Tree, Figure };
    const char* name;
    Kind kind;
    double values[kPresetControlCount];  // controls 4..33, in table order
};

const std::vector<Preset>& builtInPresets();
const Preset* findBuiltInPreset(const std::string& name);

// controls holds NumControls values (a shorter vector is grown with the
// table's defaults first).
void applyPresetValues(const double values[kPresetControlCount], std::vector<double>& controls);
