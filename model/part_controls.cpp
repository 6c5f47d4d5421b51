/*
 * Maps a part's path to control indices by testing prefixes from the narrowest part to the widest,
 * and turns such indices into names through controlTable. Picking draws the built-in scene through
 * the shared picture pass.
 */
#include "model/part_controls.h"

#include "model/box_model.h"
#include "model/control_table.h"

namespace {

bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace

std::vector<int> partControls(const std::string& path)
{
    using namespace BoxModelControl;
    // The slash keeps a name that merely begins with "Tree" from matching.
    if (path == "Tree" || startsWith(path, "Tree/"))
        return {XPosition, YPosition, ZPosition, Scale};
    const std::string upperBody = "Figure/Upper Body";
    if (path != upperBody && !startsWith(path, upperBody + "/"))
        return {};
    // Below the torso the arms are checked from the hand up: the first
    // joint above the part is the one it turns.
    for (bool left : {true, false}) {
        const std::string side = left ? "Left " : "Right ";
        const std::string upperArm = upperBody + "/Torso/" + side + "Upper Arm";
        // A prefix match, so the hand below the forearm gets the bend too.
        if (startsWith(path, upperArm + "/" + side + "Forearm"))
            return {left ? LeftArmBend : RightArmBend};
        if (path == upperArm)
            return {left ? LeftArmAngle : RightArmAngle};
    }
    return {TorsoAngle};
}

std::string controlNames(const std::vector<int>& controls)
{
    if (controls.empty())
        return "none";
    std::string names;
    // Each index must be a valid row of controlTable; none is checked here.
    for (int c : controls)
        names += (names.empty() ? "" : ", ") + std::string(controlTable[c].name);
    return names;
}

PartPicture pickModel(OrbitCamera& camera, int width, int height)
{
    return drawPartPicture(camera, width, height, drawBoxModelScene);
}
