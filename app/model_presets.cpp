/*
 * Lists and applies presets for whichever model is shown, asking shownModel() afresh on each call.
 * The built-in model's requests go straight to the shared preset functions. For a loaded model,
 * the robot presets come first and then the position files in a folder derived from the model's
 * path, so listing and lookup agree on which preset a name means.
 */
#include "app/model_presets.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "app/state_files.h"
#include "commands/model_files.h"
#include "model/model.h"
#include "model/robot_model.h"
#include "model/robot_presets.h"

namespace {

// FNV-1a: the same folder for the same path in every run.
std::string hashOf(const std::string& text)
{
    // Changing either number or the order of the two steps renames the folders, and presets
    // already saved would no longer be found.
    unsigned long long h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", h);
    return out;
}

std::mt19937_64& randomPoses()
{
    // Seeded once and then kept, so successive calls continue one sequence instead of starting it
    // again.
    static std::mt19937_64 random{std::random_device{}()};
    return random;
}

// A user preset of a loaded model: its position file, read strictly.
bool loadModelPreset(const UserPresets& user, const std::string& name, std::vector<double>& controls,
                     std::string* cause, bool* damaged)
{
    std::string path = user.pathOf(name), text, why;
    switch (readSmallFile(path, kMaxModelFileBytes, &text, cause)) {
    case SmallFileRead::Missing: *cause = path + ": no such preset"; return false;
    case SmallFileRead::Failed: *cause = path + ": " + *cause; return false;
    case SmallFileRead::Read: break;
    }
    ModelReference model;
    NamedPose pose;
    if (!parseModelPositionText(text, path, &model, &pose, &why)) {
        setAside(path, "not a preset (" + why + ")");
        *cause = why;
        *damaged = true;
        return false;
    }
    std::vector<std::string> notes;
    Pose read = pose.applyTo(shownModel().controls(), path, &notes);
    for (const std::string& line : notes)
        reportLine(line);
    // Grows the caller's vector if needed but never shrinks it. The copy then skips the first
    // kPlacementControls entries, which keep the caller's values.
    controls.resize(std::max(controls.size(), read.controls.size()));
    std::copy(read.controls.begin() + kPlacementControls, read.controls.end(), controls.begin() + kPlacementControls);
    return true;
}

}  // namespace

UserPresets shownModelPresets()
{
    const Model& m = shownModel();
    if (m.builtIn())
        return UserPresets();
    std::string config = configDirectory();
    if (config.empty())
        return UserPresets("");
    std::string absolute = referenceTo(m.path(), "").absolute;
    std::string stem = std::filesystem::path(absolute).stem().string();
    // The stem keeps the folder recognisable; the hash separates files of the same name, such as
    // a/arm.urdf and b/arm.urdf.
    return UserPresets(config + "/presets/models/" + stem + "-" + hashOf(absolute));
}

std::vector<std::string> shownPresetNames()
{
    UserPresets user = shownModelPresets();
    if (shownModel().builtIn())
        return presetNames(user);
    std::vector<std::string> names = robotPresetNames();
    // A user preset with the same name as a robot preset gets no second row, since findShownPreset
    // would apply the robot preset for either.
    for (const std::string& n : user.list())
        if (std::find(names.begin(), names.end(), n) == names.end())
            names.push_back(n);
    return names;
}

PresetLookup findShownPreset(const std::string& name, std::vector<double>& controls, std::string* cause)
{
    UserPresets user = shownModelPresets();
    if (shownModel().builtIn()) {
        double values[kPresetControlCount];
        PresetLookup found = findPresetValues(user, name, values, cause);
        if (found == PresetLookup::Found)
            applyPresetValues(values, controls);
        return found;
    }
    if (applyRobotPreset(name, shownModel().controls(), controls, randomPoses()))
        return PresetLookup::Found;
    std::vector<std::string> names = user.list();
    // Checking the list first keeps a mistyped name (Unknown) apart from a listed file that then
    // fails to load (Damaged or Unreadable).
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        *cause = "no preset is named '" + name + "' for " + shownModel().path() + " (--list-presets lists them)";
        return PresetLookup::Unknown;
    }
    bool damaged = false;
    if (loadModelPreset(user, name, controls, cause, &damaged))
        return PresetLookup::Found;
    return damaged ? PresetLookup::Damaged : PresetLookup::Unreadable;
}
