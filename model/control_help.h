// What each control does, for the tooltips of its slider: a sentence, the
// unit, and the range, beside the control table (same row order).
//
//   ControlUnit        what a control's number counts
//   controlHelp        per row: what it does and its unit
//   controlTooltip(i)  "what it does.\nUnit: ... Range: MIN to MAX." for row i
#pragma once

#include <string>

#include "model/control_table.h"

enum class ControlUnit { SceneUnits, Factor, Degrees, Count, Percent, ColourChannel, Seed };

struct ControlHelpRow {
    const char* what;
    ControlUnit unit;
};

extern const ControlHelpRow controlHelp[BoxModelControl::NumControls];

const char* unitName(ControlUnit unit);
std::string controlTooltip(int index);
