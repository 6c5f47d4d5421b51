/*
 * Turns preset names into position files and back. Saving, loading and removing check the name
 * with validPresetName() before a path is built from it, and list() leaves out files whose names
 * fail the same check. A lookup by name tries the built-in presets first, then the names list()
 * finds, and only then reads the file, whose text parsePositionText() must accept whole before a
 * value reaches the caller.
 */
#include "app/user_presets.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <sstream>
#include <unistd.h>

#include "app/state_files.h"
#include "commands/position_file.h"
#include "model/control_values.h"
#include "view/orbit_camera.h"

namespace {

// pathOf() writes the same ending, so the two must change together.
const std::string kExtension = ".pos";
// A preset file holds 41 short numbers: anything near this size is not one.
constexpr std::size_t kPresetFileLimit = 16 * 1024;

}  // namespace

bool validPresetName(const std::string& name, std::string* why)
{
    auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (name.empty())
        return fail("a preset needs a name");
    if (name.size() > kMaxPresetNameLength)
        return fail("a preset's name has at most 64 characters");
    // Unsigned, so that bytes of 0x80 and above, as in UTF-8 names, do not turn negative and count
    // as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return fail("a preset's name cannot hold control characters");
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return fail("a preset's name cannot hold '/' or '\\'");
    if (name[0] == '.')
        return fail("a preset's name cannot start with '.'");
    if (name.front() == ' ' || name.back() == ' ')
        return fail("a preset's name cannot start or end with a space");
    // findPresetValues() looks at the built-in presets first, so a user's file of that name would
    // never be reached.
    if (findBuiltInPreset(name))
        return fail("a built-in preset has that name");
    // The Presets menu's own rows below the presets.
    if (name == "Save Preset..." || name == "Delete Preset")
        return fail("a command of the Presets menu has that name");
    return true;
}

// Without a configuration directory dir stays empty rather than become /presets at the root;
// list() then finds nothing.
UserPresets::UserPresets() : dir(configDirectory().empty() ? "" : configDirectory() + "/presets") {}

std::vector<std::string> UserPresets::list() const
{
    std::vector<std::string> names;
    DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
    if (!d)
        return names;
    while (dirent* e = readdir(d)) {
        std::string file = e->d_name;
        // A file called just .pos is skipped, as no name would be left; a.pos gives the name a.
        if (file.size() <= kExtension.size() ||
            file.compare(file.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
            continue;
        std::string name = file.substr(0, file.size() - kExtension.size());
        if (validPresetName(name, nullptr))
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool UserPresets::save(const std::string& name, const OrbitCamera& camera, const std::vector<double>& controls,
                       std::string* cause) const
{
    if (!validPresetName(name, cause))
        return false;
    if (!ensureDirectory(dir)) {
        *cause =
            "the presets folder " + (dir.empty() ? std::string("(no home directory)") : dir) + " cannot be written";
        return false;
    }
    ControlValues values;
    values.assign(controls);
    CommandResult r = writePositionFile(pathOf(name).c_str(), camera, values);
    if (!r)
        *cause = r.cause;
    return r.ok;
}

// values is written only on success, and damaged is set only when the text was read but did not
// parse.
bool UserPresets::load(const std::string& name, double values[kPresetControlCount], std::string* cause,
                       bool* damaged) const
{
    if (damaged)
        *damaged = false;
    if (!validPresetName(name, cause))
        return false;
    std::string path = pathOf(name), text;
    switch (readSmallFile(path, kPresetFileLimit, &text, cause)) {
    case SmallFileRead::Missing: *cause = path + ": no such preset"; return false;
    case SmallFileRead::Failed: *cause = path + ": " + *cause; return false;
    case SmallFileRead::Read: break;
    }
    float camera[7];
    std::vector<double> controls;
    std::string why;
    if (!parsePositionText(text, camera, controls, &why)) {
        setAside(path, "not a preset (" + why + ")");
        *cause = path + ": " + why;
        if (damaged)
            *damaged = true;
        return false;
    }
    // A parsed file has one entry per control, so this copies everything from kPresetFirstControl
    // up; the caller's array must hold that many.
    std::copy(controls.begin() + kPresetFirstControl, controls.end(), values);
    return true;
}

bool UserPresets::remove(const std::string& name, std::string* cause) const
{
    if (!validPresetName(name, cause))
        return false;
    if (unlink(pathOf(name).c_str()) != 0) {
        *cause = pathOf(name) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<std::string> presetNames(const UserPresets& user)
{
    std::vector<std::string> names;
    for (const Preset& p : builtInPresets())
        names.push_back(p.name);
    // No built-in name comes twice: list() leaves out files named like one.
    for (const std::string& n : user.list())
        names.push_back(n);
    return names;
}

PresetLookup findPresetValues(const UserPresets& user, const std::string& name, double values[kPresetControlCount],
                              std::string* cause)
{
    if (const Preset* p = findBuiltInPreset(name)) {
        std::copy(p->values, p->values + kPresetControlCount, values);
        return PresetLookup::Found;
    }
    // Looking in the list first tells a name that no preset has from a file that fails to load;
    // one removed in between comes out as Unreadable.
    std::vector<std::string> names = user.list();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        *cause = "no preset is named '" + name + "' (--list-presets lists them)";
        return PresetLookup::Unknown;
    }
    bool damaged = false;
    if (user.load(name, values, cause, &damaged))
        return PresetLookup::Found;
    return damaged ? PresetLookup::Damaged : PresetLookup::Unreadable;
}

// Reads tokens between any white space, so line breaks carry no meaning. On failure camera and
// controls may be partly filled.
bool parsePositionText(const std::string& text, float camera[7], std::vector<double>& controls, std::string* why)
{
    std::istringstream in(text);
    std::string token;
    for (int i = 0; i < 7; ++i) {
        double v = 0;
        // A double beyond the float range has no defined conversion to float, so it is refused
        // before the cast.
        if (!(in >> token) || !parseNumber(token, &v) || std::fabs(v) > FLT_MAX) {
            *why = "its first line is not seven camera numbers";
            return false;
        }
        camera[i] = static_cast<float>(v);
    }
    controls.assign(BoxModelControl::NumControls, 0.0);
    std::vector<bool> seen(BoxModelControl::NumControls, false);
    std::string value;
    int count = 0;
    while (in >> token) {
        double index = 0, v = 0;
        // The range and whole-number tests come before seen is read, since index is its subscript.
        // In "4 0.5 4 0.7" the second 4 is refused as seen; an index with no value after it fails
        // too.
        if (!(in >> value) || !parseNumber(token, &index) || !parseNumber(value, &v) || index < 0 ||
            index >= BoxModelControl::NumControls || index != std::floor(index) || seen[static_cast<int>(index)]) {
            *why = "'" + token + "' does not start a control entry (INDEX VALUE, each index once)";
            return false;
        }
        seen[static_cast<int>(index)] = true;
        controls[static_cast<int>(index)] = v;
        ++count;
    }
    // Repeats were refused above, so a full count means that no control is missing.
    if (count != BoxModelControl::NumControls) {
        *why = "it holds " + std::to_string(count) + " of the " + std::to_string(BoxModelControl::NumControls) +
               " controls";
        return false;
    }
    return true;
}
