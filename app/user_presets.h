// The user's own presets: one position file each in
// $XDG_CONFIG_HOME/talven-modeler/presets/, named "NAME.pos".
//
//   validPresetName(name, why)  what a name may be: 1 to kMaxPresetNameLength
//                        bytes, printable, no path separator, no leading dot
//                        or space, no trailing space, not a built-in name
//   UserPresets::list()  names of the preset files there, sorted
//   save(name, camera, controls)  the whole position file (safe save)
//   load(name, values)   controls 4..33 of the file, read strictly: a file
//                        that is not a whole position file (seven camera
//                        numbers, each control once) is set aside as damaged
//   remove(name)
//   presetNames()        built-in names, then the user's (--list-presets)
//   findPresetValues(name, values, cause)  a built-in or a user preset by name
//
// When applied, a user preset's camera line and controls 0 to 3 are ignored,
// as for a built-in one.
#pragma once

#include <string>
#include <vector>

#include "model/presets.h"

class OrbitCamera;

constexpr std::size_t kMaxPresetNameLength = 64;

bool validPresetName(const std::string& name, std::string* why);

class UserPresets {
public:
    // The default directory is configDirectory() + "/presets".
    UserPresets();
    explicit UserPresets(std::string directory) : dir(std::move(directory)) {}

    const std::string& directory() const { return dir; }
    std::string pathOf(const std::string& name) const { return dir + "/" + name + ".pos"; }

    std::vector<std::string> list() const;
    bool save(const std::string& name, const OrbitCamera& camera, const std::vector<double>& controls,
              std::string* cause) const;
    // False with the cause; *damaged tells a file set aside from one not read.
    bool load(const std::string& name, double values[kPresetControlCount], std::string* cause,
              bool* damaged = nullptr) const;
    bool remove(const std::string& name, std::string* cause) const;

private:
    std::string dir;
};

std::vector<std::string> presetNames(const UserPresets& user);

// Unknown: no preset has the name. Damaged: the file was set aside (and
// that was said). Unreadable: the file could not be read; cause says why.
enum class PresetLookup { Found, Unknown, Damaged, Unreadable };
PresetLookup findPresetValues(const UserPresets& user, const std::string& name, double values[kPresetControlCount],
                              std::string* cause);

// A whole position file's text, strictly: seven camera numbers, then every
// control's "INDEX VALUE" once, nothing else. False with the reason.
bool parsePositionText(const std::string& text, float camera[7], std::vector<double>& controls, std::string* why);
