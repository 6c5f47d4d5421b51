#include "model/presets.h"

#include <algorithm>

namespace {

using Kind = Preset::Kind;

// Columns, controls 4..33:
//   torso, left arm angle, bend, right arm angle, bend,
//   trunk levels base, range, trunk length 1, 2,
//   branch levels base 1, range 1, base 2, range 2,
//   branch rate 1, 2, count 1, 2, length 1, 2, radius 1, 2, angle 1, 2,
//   colour 1 r, g, b, colour 2 r, g, b, tree seed.
// Set 1 is a branch's start (the trunk), set 2 its tips; the trunk's levels
// go from base 1 at the foot to base 2 at the top. A species keeps the
// figure at its start-up pose; a pose keeps the tree at its start-up values.
// One row per preset, its values in the columns above.
// clang-format off
#define FIGURE_AT_START 5, 35, 65, 35, 65
#define TREE_AT_START 2, 3, 1.5, 1.5, 4, 0, 4, 0, 80, 80, 4, 4, 0.5, 0.5, 0.125, 0, 20, 20, 40, 40, 0, 0, 100, 0

const std::vector<Preset> presets = {
    // Branches that reach less far up the trunk: a cone.
    {"Conifer", Kind::Tree,
     {FIGURE_AT_START, 8, 0, 0.5, 0.25, 5, 0, 1, 0, 100, 90, 5, 2, 0.375, 0.1875, 0.0625, 0, 80, 30, 25, 30, 10, 5, 45, 15, 7}},
    {"Broad Deciduous", Kind::Tree,
     {FIGURE_AT_START, 2, 1, 1, 0.5, 4, 0, 4, 0, 90, 80, 4, 3, 0.75, 0.375, 0.1875, 0, 60, 30, 45, 30, 15, 20, 70, 10, 12}},
    // Steep branches all the way up: a column. (Branches cannot hang: each
    // level's twigs fan out evenly around their branch.)
    {"Poplar", Kind::Tree,
     {FIGURE_AT_START, 8, 0, 0.5, 0.25, 4, 0, 3, 0, 100, 100, 5, 2, 0.4375, 0.3125, 0.0625, 0, 30, 30, 35, 30, 15, 20, 60, 10, 3}},
    {"Bush", Kind::Tree,
     {FIGURE_AT_START, 1, 0, 0.25, 0.25, 4, 0, 4, 0, 90, 90, 6, 4, 0.5, 0.25, 0.0625, 0, 50, 40, 30, 25, 10, 10, 55, 10, 5}},
    {"Palm", Kind::Tree,
     {FIGURE_AT_START, 1, 0, 2, 2, 3, 0, 3, 0, 100, 100, 8, 2, 1, 0.5, 0.125, 0, 70, 30, 40, 35, 15, 20, 75, 15, 9}},
    {"Bare Winter Tree", Kind::Tree,
     {FIGURE_AT_START, 3, 0, 1, 0.5, 5, 0, 5, 0, 85, 85, 3, 3, 0.75, 0.375, 0.125, 0, 35, 30, 35, 30, 25, 45, 40, 35, 21}},
    {"Standing", Kind::Figure, {0, 35, 10, 35, 10, TREE_AT_START, 0}},
    {"Arms Out", Kind::Figure, {0, 90, 0, 90, 0, TREE_AT_START, 0}},
    {"Waving", Kind::Figure, {5, 120, 30, 35, 10, TREE_AT_START, 0}},
    {"Arms Forward", Kind::Figure, {10, 35, 90, 35, 90, TREE_AT_START, 0}},
};

#undef FIGURE_AT_START
#undef TREE_AT_START
// clang-format on

}  // namespace

const std::vector<Preset>& builtInPresets()
{
    return presets;
}

const Preset* findBuiltInPreset(const std::string& name)
{
    auto found = std::find_if(presets.begin(), presets.end(), [&](const Preset& p) { return name == p.name; });
    return found == presets.end() ? nullptr : &*found;
}

void applyPresetValues(const double values[kPresetControlCount], std::vector<double>& controls)
{
    for (std::size_t i = controls.size(); i < static_cast<std::size_t>(BoxModelControl::NumControls); ++i)
        controls.push_back(controlTable[i].defaultValue);
    std::copy(values, values + kPresetControlCount, controls.begin() + kPresetFirstControl);
}
