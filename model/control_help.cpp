/*
 * Holds a help sentence and a unit for each control and builds the slider tooltips from them.
 * controlTooltip reads controlHelp and controlTable at the same index, so the two are matched by
 * row position alone. The range comes from controlTable at the time of the call, so a changed
 * limit shows up without an edit here.
 */
#include "model/control_help.h"

#include <cstdio>

#include "draw/c_locale.h"

// Rows follow the BoxModelControl order. An extra row fails to compile, but a missing one does
// not: the last entry would be left with a null sentence. The sentences carry no final full stop
// because controlTooltip adds it. Numbers written inside them, such as the arm's 35, do not follow
// changes to controlTable.
const ControlHelpRow controlHelp[BoxModelControl::NumControls] = {
    {"Moves the figure or tree along x", ControlUnit::SceneUnits},
    {"Moves the figure or tree up and down", ControlUnit::SceneUnits},
    {"Moves the figure or tree along z", ControlUnit::SceneUnits},
    {"Scales the figure or tree", ControlUnit::Factor},
    {"Figure: the lean of the torso, arms and head", ControlUnit::Degrees},
    {"Figure: the left shoulder; 35 hangs the arm down, 90 holds it out", ControlUnit::Degrees},
    {"Figure: the left elbow's bend", ControlUnit::Degrees},
    {"Figure: the right shoulder; 35 hangs the arm down, 90 holds it out", ControlUnit::Degrees},
    {"Figure: the right elbow's bend", ControlUnit::Degrees},
    {"Tree: the fewest trunk segments", ControlUnit::Count},
    {"Tree: how many trunk segments may be added at random", ControlUnit::Count},
    {"Tree: the length of the trunk's bottom segment", ControlUnit::SceneUnits},
    {"Tree: the length of the trunk's top segment", ControlUnit::SceneUnits},
    {"Tree: how deep branches split at the bottom of the trunk", ControlUnit::Count},
    {"Tree: extra random branch depth at the bottom", ControlUnit::Count},
    {"Tree: how deep branches split at the top of the trunk", ControlUnit::Count},
    {"Tree: extra random branch depth at the top", ControlUnit::Count},
    {"Tree: the chance of each branch growing, first generation", ControlUnit::Percent},
    {"Tree: the chance of each branch growing, last generation", ControlUnit::Percent},
    {"Tree: branches per whorl, first generation", ControlUnit::Count},
    {"Tree: branches per whorl, last generation", ControlUnit::Count},
    {"Tree: branch length, first generation", ControlUnit::SceneUnits},
    {"Tree: branch length, last generation", ControlUnit::SceneUnits},
    {"Tree: branch and trunk radius, first generation", ControlUnit::SceneUnits},
    {"Tree: branch radius at the depth limit", ControlUnit::SceneUnits},
    {"Tree: a branch's angle to its parent, first generation", ControlUnit::Degrees},
    {"Tree: a branch's angle to its parent, last generation", ControlUnit::Degrees},
    {"Tree: red of the trunk and first branches", ControlUnit::ColourChannel},
    {"Tree: green of the trunk and first branches", ControlUnit::ColourChannel},
    {"Tree: blue of the trunk and first branches", ControlUnit::ColourChannel},
    {"Tree: red of the last branches", ControlUnit::ColourChannel},
    {"Tree: green of the last branches", ControlUnit::ColourChannel},
    {"Tree: blue of the last branches", ControlUnit::ColourChannel},
    {"0 shows the figure; any other value grows the tree from this seed", ControlUnit::Seed},
};

const char* unitName(ControlUnit unit)
{
    // There is no default case, so compilers that check enum switches can report a unit added
    // without a name.
    switch (unit) {
    case ControlUnit::SceneUnits: return "scene units";
    case ControlUnit::Factor: return "a factor (1 is the model's own size)";
    case ControlUnit::Degrees: return "degrees";
    case ControlUnit::Count: return "a count";
    case ControlUnit::Percent: return "percent";
    case ControlUnit::ColourChannel: return "a colour channel, percent";
    case ControlUnit::Seed: return "a whole number";
    }
    return "";
}

// For index 4 the result is "Figure: the lean of the torso, arms and head.", a line break, then
// "Unit: degrees. Range: 0 to 10."
std::string controlTooltip(int index)
{
    // Guards both array reads below; an index outside the table gives an empty tooltip.
    if (index < 0 || index >= BoxModelControl::NumControls)
        return "";
    const ControlTableRow& row = controlTable[index];
    // Ample room: %g prints at most six significant digits, so each number needs only about a
    // dozen characters.
    char range[96];
    {
        // The inner block limits the locale object's life to the one call that formats numbers.
        CNumericLocale c;  // "0.25", whatever the user's locale
        std::snprintf(range, sizeof range, "Range: %g to %g.", row.minimum, row.maximum);
    }
    return std::string(controlHelp[index].what) + ".\nUnit: " + unitName(controlHelp[index].unit) + ". " + range;
}
