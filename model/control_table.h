// The model's 34 controls and the factory of its view.
//
//   BoxModelControl    names the control indices; the position file and the
//                      sliders use the same numbering, so never reorder rows
//   controlTable       name, minimum, maximum, step, default per row
//   createBoxModel     the ViewFactory handed to ModelerApplication::setup
//   setDefaultControlValues  a store holding one default per row
#pragma once

class ModelerView;

namespace BoxModelControl {
enum : int {
    XPosition, YPosition, ZPosition, Scale,
    TorsoAngle, LeftArmAngle, LeftArmBend, RightArmAngle, RightArmBend,
    TreeLevelsBase, TreeLevelsRange, TrunkLength1, TrunkLength2,
    BranchLevelsBase1, BranchLevelsRange1, BranchLevelsBase2, BranchLevelsRange2,
    BranchRate1, BranchRate2, BranchCount1, BranchCount2,
    BranchLength1, BranchLength2, BranchRadius1, BranchRadius2,
    BranchAngle1, BranchAngle2,
    BranchColorR1, BranchColorG1, BranchColorB1,
    BranchColorR2, BranchColorG2, BranchColorB2,
    TreeSeed,
    NumControls
};
}

struct ControlTableRow {
    const char* name;
    float minimum;
    float maximum;
    float step;
    float defaultValue;
};

extern const ControlTableRow controlTable[BoxModelControl::NumControls];

ModelerView* createBoxModel(int x, int y, int w, int h, const char* label);


class ControlValues;
// Every row's default, in table order; the store's count becomes NumControls.
void setDefaultControlValues(ControlValues& values);
