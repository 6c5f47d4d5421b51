// The presets every loaded model has, before the user's own of that model.
//
//   robotPresetNames()      "Zero Pose", "Center Pose", "Random Pose"
//   applyRobotPreset(name, table, controls, random)
//                           the joints' controls (after the placement ones)
//                           at 0 clamped into range, at mid-range, or each
//                           drawn anew inside its range; the placement and
//                           the camera untouched. False for another name.
#pragma once

#include <random>
#include <string>
#include <vector>

struct ModelControl;

const std::vector<std::string>& robotPresetNames();
bool applyRobotPreset(const std::string& name, const std::vector<ModelControl>& table, std::vector<double>& controls,
                      std::mt19937_64& random);
