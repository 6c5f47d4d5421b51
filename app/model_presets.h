// The presets of the shown model, whichever it is: the built-in model's
// (model/presets.h, app/user_presets.h), or a loaded model's three
// (model/robot_presets.h) and then the user's presets of that model, kept
// per model in presets/models/STEM-HASH/ (the URDF file's stem and a hash
// of its absolute path) as that model's position files.
//
//   shownModelPresets()      the user's presets of the shown model
//   shownPresetNames()       the Presets menu's rows and --list-presets
//   findShownPreset(name, controls, cause)
//                            applies the preset to a full set of controls
//                            (the placement and camera untouched)
#pragma once

#include <string>
#include <vector>

#include "app/user_presets.h"

UserPresets shownModelPresets();
std::vector<std::string> shownPresetNames();
PresetLookup findShownPreset(const std::string& name, std::vector<double>& controls, std::string* cause);
