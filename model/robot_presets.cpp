/*
 * Looks a preset up by its place in the name list and sets each joint's control from its range in
 * the table, so the case numbers must follow the order of the names.
 */
#include "model/robot_presets.h"

#include <algorithm>

#include "model/model.h"
#include "model/robot_model.h"

const std::vector<std::string>& robotPresetNames()
{
    static const std::vector<std::string> names = {"Zero Pose", "Center Pose", "Random Pose"};
    return names;
}

bool applyRobotPreset(const std::string& name, const std::vector<ModelControl>& table, std::vector<double>& controls,
                      std::mt19937_64& random)
{
    const std::vector<std::string>& names = robotPresetNames();
    int which = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    if (which >= static_cast<int>(names.size()))
        return false;
    controls.resize(std::max(controls.size(), table.size()));
    for (std::size_t i = kPlacementControls; i < table.size(); ++i) {
        const ModelControl& c = table[i];
        switch (which) {
        // Where 0 is out of range the nearest limit is taken: a range of 0.5 to 2 gives 0.5.
        case 0: controls[i] = std::clamp(0.0, c.minimum, c.maximum); break;
        case 1: controls[i] = (c.minimum + c.maximum) / 2; break;
        default: controls[i] = std::uniform_real_distribution<double>(c.minimum, c.maximum)(random); break;
        }
    }
    return true;
}
