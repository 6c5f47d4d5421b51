/*
 * Defines the limits, step and start-up value of each control, and turns the defaults into a
 * filled store. The row position is the control's index everywhere, so a new control needs its
 * enum entry, its row here and its row in controlHelp at the same place.
 */
#include "model/control_table.h"

#include "model/box_model.h"
#include "model/control_values.h"

// The fractional steps and defaults are sums of powers of two, such as 0.0625 = 1/16, so they are
// exact as float and stay exact when widened to double. The seed's default of 0 makes the figure
// the start-up scene.
const ControlTableRow controlTable[BoxModelControl::NumControls] = {
    {"X Position", -5, 5, 0.5f, 0},
    {"Y Position", 0, 5, 0.5f, 0.5f},
    {"Z Position", -5, 5, 0.5f, 0},
    {"Scale", 0.25f, 2, 0.25f, 1},
    {"Torso Angle", 0, 10, 5, 5},
    {"Left Arm Angle", 35, 120, 5, 35},
    {"Left Arm Bend", 0, 120, 5, 65},
    {"Right Arm Angle", 35, 120, 5, 35},
    {"Right Arm Bend", 0, 120, 5, 65},
    {"Tree Levels Base", 1, 8, 1, 2},
    {"Tree Levels Range", 0, 8, 1, 3},
    {"Trunk Length 1", 0, 2, 0.25f, 1.5f},
    {"Trunk Length 2", 0, 2, 0.25f, 1.5f},
    {"Branch Levels Base 1", 1, 8, 1, 4},
    {"Branch Levels Range 1", 0, 8, 1, 0},
    {"Branch Levels Base 2", 1, 8, 1, 4},
    {"Branch Levels Range 2", 0, 8, 1, 0},
    {"Branch Rate 1", 0, 100, 1, 80},
    {"Branch Rate 2", 0, 100, 1, 80},
    {"Branch Count 1", 0, 8, 1, 4},
    {"Branch Count 2", 0, 8, 1, 4},
    {"Branch Length 1", 0, 1, 0.0625f, 0.5f},
    {"Branch Length 2", 0, 1, 0.0625f, 0.5f},
    {"Branch Radius 1", 0, 0.25f, 0.0625f, 0.125f},
    {"Branch Radius 2", 0, 0.25f, 0.0625f, 0},
    {"Branch Angle 1", 0, 90, 1, 20},
    {"Branch Angle 2", 0, 90, 1, 20},
    {"Branch Color R1", 0, 100, 1, 40},
    {"Branch Color G1", 0, 100, 1, 40},
    {"Branch Color B1", 0, 100, 1, 0},
    {"Branch Color R2", 0, 100, 1, 0},
    {"Branch Color G2", 0, 100, 1, 100},
    {"Branch Color B2", 0, 100, 1, 0},
    {"Tree Seed", 0, 100, 1, 0},
};

ModelerView* createBoxModel(int x, int y, int w, int h, const char* label)
{
    // Allocated with new, and no pointer to it is kept here.
    return new BoxModel(x, y, w, h, label);
}

void setDefaultControlValues(ControlValues& values)
{
    std::vector<double> defaults;
    defaults.reserve(BoxModelControl::NumControls);
    for (const ControlTableRow& row : controlTable)
        defaults.push_back(row.defaultValue);
    // Replaces the whole vector, so values and count from before are gone.
    values.assign(std::move(defaults));
}
