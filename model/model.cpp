/*
 * Keeps the one shown model and the control store in step. Replacing the model also refills the
 * store, so a value's index in the store always starts out matching the new model's table. A file
 * is read completely before anything is replaced, which leaves the old model and its values alone
 * when reading fails. The built-in model is created once and shared by later requests.
 */
#include "model/model.h"

#include <map>

#include "draw/message_line.h"
#include "model/box_model.h"
#include "model/control_help.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "model/urdf_reader.h"

namespace {

// The figure and the tree: the one place that knows their 34 controls.
class BuiltInModel final : public Model {
public:
    BuiltInModel()
    {
        // One index serves controlTable, controlHelp and the resulting table, so a control's
        // position here equals its BoxModelControl number.
        for (int i = 0; i < BoxModelControl::NumControls; ++i) {
            const ControlTableRow& row = controlTable[i];
            ModelControl c;
            c.name = row.name;
            c.minimum = row.minimum;
            c.maximum = row.maximum;
            c.step = row.step;
            c.start = row.defaultValue;
            c.unit = unitName(controlHelp[i].unit);
            c.tooltip = controlTooltip(i);
            // Of the built-in controls only the seed is held; the others may take values between
            // two keys.
            c.held = i == BoxModelControl::TreeSeed;
            table.push_back(c);
        }
    }

    const std::vector<ModelControl>& controls() const override { return table; }
    void drawScene() const override { drawBoxModelScene(); }

    std::vector<std::string> partNames() const override
    {
        std::vector<std::string> names;
        for (const Part& p : figureParts())
            names.push_back(p.name);
        return names;
    }

    int controlOfPart(const std::string& part) const override
    {
        for (const Part& p : figureParts())
            if (part == p.name)
                return p.control;
        return -1;
    }

    bool builtIn() const override { return true; }
    // The interface returns a reference, so the empty path has to be a member that lives as long
    // as the model.
    const std::string& path() const override { return noPath; }

private:
    struct Part {
        const char* name;
        int control;
    };
    // The figure's parts in the order its draw opens them (model/box_model.cpp),
    // then the tree as one part: its branches, which change with every seed,
    // are named by it.
    static const std::vector<Part>& figureParts()
    {
        using namespace BoxModelControl;
        // A part names the nearest control above it in the hierarchy: the head has no joint of its
        // own and follows TorsoAngle, and a hand follows its arm's bend. Here -1 marks a part that
        // no control turns.
        static const std::vector<Part> parts = {
            {"Plate", -1},           {"Figure", -1},
            {"Legs", -1},            {"Left Leg", -1},
            {"Left Foot", -1},       {"Right Leg", -1},
            {"Right Foot", -1},      {"Upper Body", TorsoAngle},
            {"Torso", TorsoAngle},   {"Left Upper Arm", LeftArmAngle},
            {"Left Forearm", LeftArmBend}, {"Left Hand", LeftArmBend},
            {"Right Upper Arm", RightArmAngle}, {"Right Forearm", RightArmBend},
            {"Right Hand", RightArmBend}, {"Head", TorsoAngle},
            {"Tree", -1},  // its trunk and branches: the placement moves it
        };
        return parts;
    }

    std::vector<ModelControl> table;
    std::string noPath;
};

// Returns the slot itself by reference so that showModel can replace its content. The first use
// fills it with the built-in model, and the heap-held pointer is never deleted, so it stays usable
// while other statics are destroyed at exit.
std::shared_ptr<const Model>& shown()
{
    static std::shared_ptr<const Model>* model = new std::shared_ptr<const Model>(builtInModel());
    return *model;
}

}  // namespace

const std::vector<ModelJoint>& Model::joints() const
{
    static const std::vector<ModelJoint> none;
    return none;
}

std::vector<std::array<double, 16>> Model::linkWorld(const std::vector<double>&) const
{
    return {};
}

std::vector<std::array<double, 16>> Model::jointWorld(const std::vector<double>&) const
{
    return {};
}

const Model& shownModel()
{
    return *shown();
}

// Replaces the shown model and discards the current control values. A reference taken earlier from
// shownModel() stays valid only while something else still owns the old model; a null argument
// changes nothing.
void showModel(std::shared_ptr<const Model> model)
{
    if (!model)
        return;
    shown() = std::move(model);
    // Must follow the replacement, because startControlValues reads the table of whichever model
    // is shown.
    ControlValues::current()->assign(startControlValues());
}

void showBuiltInModel()
{
    // With the built-in model already shown this does nothing, so the user's control values are
    // not reset.
    if (!shownModel().builtIn())
        showModel(builtInModel());
}

std::shared_ptr<const Model> builtInModel()
{
    static std::shared_ptr<const Model>* model = new std::shared_ptr<const Model>(std::make_shared<BuiltInModel>());
    return *model;
}

// Compares whole names, case included; if a name occurs twice, the lower index wins.
int findControl(const std::vector<ModelControl>& controls, const std::string& name)
{
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].name == name)
            return static_cast<int>(i);
    return -1;
}

double clampToControl(const ModelControl& control, double value)
{
    return value < control.minimum ? control.minimum : value > control.maximum ? control.maximum : value;
}

std::vector<double> startControlValues()
{
    std::vector<double> values;
    for (const ModelControl& c : shownModel().controls())
        values.push_back(c.start);
    return values;
}

// An index beyond the shown model's table gives false, so a longer list of values can be asked
// about without a check first.
bool heldBetweenKeys(std::size_t index)
{
    const std::vector<ModelControl>& table = shownModel().controls();
    return index < table.size() && table[index].held;
}

bool loadModelFile(const std::string& path, const ModelLoadOptions& options, std::string* cause,
                   std::vector<std::string>* notes)
{
    // Notes are gathered locally first, so a failed load neither prints them nor adds them to the
    // caller's list.
    std::vector<std::string> said;
    std::shared_ptr<const Model> model = readRobotModel(path, options, cause, &said);
    if (!model)
        return false;
    // Lines are appended to notes, leaving what the caller already had there.
    for (const std::string& line : said) {
        if (notes)
            notes->push_back(line);
        else
            printLine("talven-modeler: %s\n", line.c_str());
    }
    showModel(std::move(model));
    return true;
}
