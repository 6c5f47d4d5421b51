// The one model interface: what every subsystem asks of the model shown,
// the built-in figure and tree or a robot loaded from a URDF file. The
// control store (model/control_values.h) holds one value per control of the
// shown model, in its own units (degrees for angles, metres for a robot's
// sliding joints).
//
//   ModelControl           one control: name, minimum, maximum, step, start
//                          value, unit and tooltip
//   ModelJoint             a loaded model's joint as picking and IK need it:
//                          type, links, control, axis, origin, limits
//   Model                  the interface:
//     controls()             the control table, in slider order
//     drawScene()            plate, then the model, through the primitives
//                            (draw/primitives.h), reading the control store;
//                            its parts declared with PartScope
//     partNames()            the parts as the glTF file names its nodes (the
//                            built-in model's: the plate and the figure's;
//                            the tree's vary with its controls and turn on
//                            no control of their own)
//     controlOfPart(name)    the control that turns the part's nearest joint
//     builtIn() / path()     which model it is: the built-in one, or the
//                            loaded file's path as given
//     joints() / linkWorld() / jointWorld()
//                            a loaded model's joints, and each link's and
//                            each joint's world transform at a set of
//                            control values (what picking and IK need)
//   ModelLoadOptions       where package:// is looked for (--package-path)
//   shownModel()           the model every subsystem works on (built-in at
//                          start)
//   showModel(model)       makes it the shown one and puts the control store
//                          at its start values
//   showBuiltInModel()     the figure and tree again
//   builtInModel()         the figure and tree, to show or keep
//   findControl(controls, name)  a control's index by its exact name, or -1
//   clampToControl(c, v)   a value held within the control's range, as its
//                          slider holds it
//   loadModelFile(path, options, cause)
//                          reads a URDF file and, on success only, shows it;
//                          false with the cause (one line, naming the file)
//                          and nothing changed otherwise
//   startControlValues()   the shown model's start value per control
//   heldBetweenKeys(i)     control i of the shown model keeps the earlier
//                          value between two poses
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

struct ModelControl {
    std::string name;
    double minimum = 0, maximum = 1, step = 0, start = 0;
    std::string unit;     // "degrees", "metres", "scene units", ...
    std::string tooltip;  // what the slider's tooltip says
    // Between two keys or files it keeps the earlier value ("Tree Seed": a
    // seed between two seeds would grow a tree neither shows).
    bool held = false;
};

struct ModelJoint {
    enum class Type { Revolute, Continuous, Prismatic, Fixed, Floating, Planar };
    std::string name;
    Type type = Type::Fixed;
    int parentLink = -1, childLink = -1;  // indices in Model::linkNames()
    int control = -1;                      // the control that moves it; -1 for none
    int mimicOf = -1;                      // the joint it follows; -1 for none
    double multiplier = 1, offset = 0;     // a mimic's value: multiplier * master + offset
    // In the URDF's frame (z up, metres, radians): the joint's frame in its
    // parent link's, column-major, and its unit axis in the joint's frame.
    double origin[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double axis[3] = {1, 0, 0};
    double lower = 0, upper = 0;  // radians or metres; a continuous joint -pi to pi

    bool movable() const { return type == Type::Revolute || type == Type::Continuous || type == Type::Prismatic; }
};

class Model {
public:
    virtual ~Model() = default;

    virtual const std::vector<ModelControl>& controls() const = 0;
    virtual void drawScene() const = 0;
    virtual std::vector<std::string> partNames() const = 0;
    // -1 for a part no control turns (or no part of that name). The part
    // by its name or by its path as the glTF export names it ("a/b/c").
    virtual int controlOfPart(const std::string& part) const = 0;

    virtual bool builtIn() const { return false; }
    virtual const std::string& path() const = 0;

    // Empty for the built-in model.
    virtual const std::vector<ModelJoint>& joints() const;
    virtual std::vector<std::string> linkNames() const { return {}; }
    // Per link (linkNames() order) its frame in the program's world (y up,
    // after the placement controls), column-major, at the given controls.
    virtual std::vector<std::array<double, 16>> linkWorld(const std::vector<double>& controls) const;
    // Per joint (joints() order) its frame in the world before its own
    // motion: the parent link's frame times the joint's origin, in which its
    // axis is given.
    virtual std::vector<std::array<double, 16>> jointWorld(const std::vector<double>& controls) const;
};

// Where package:// and mesh files are looked for (model/urdf_reader.h).
struct ModelLoadOptions {
    // --package-path NAME=DIR, in the order given (the first of a name wins).
    std::vector<std::pair<std::string, std::string>> packagePaths;
    bool useRosPackagePath = true;  // ROS_PACKAGE_PATH after the others
};

const Model& shownModel();
void showModel(std::shared_ptr<const Model> model);
void showBuiltInModel();
std::shared_ptr<const Model> builtInModel();
int findControl(const std::vector<ModelControl>& controls, const std::string& name);
// Below the minimum the minimum, above the maximum the maximum; no rounding
// to the step. value must not be NaN.
double clampToControl(const ModelControl& control, double value);
// notes, when given, gets the lines of what loaded with a fault (a mesh that
// did not resolve, a floating joint held); else they are printed.
bool loadModelFile(const std::string& path, const ModelLoadOptions& options, std::string* cause,
                   std::vector<std::string>* notes = nullptr);
std::vector<double> startControlValues();
bool heldBetweenKeys(std::size_t index);
