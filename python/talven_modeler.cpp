// The Python module talven_modeler: the library's cores for scripts. Each
// function converts its arguments, calls one core and converts the result;
// pixels go from GL straight into the numpy array.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/user_presets.h"
#include "commands/animation_file.h"
#include "commands/export_model.h"
#include "commands/input_file.h"
#include "commands/position_file.h"
#include "draw/message_line.h"
#include "model/animation.h"
#include "model/model.h"
#include "model/control_values.h"
#include "model/pose.h"
#include "model/presets.h"
#include "model/urdf_reader.h"

namespace py = pybind11;

namespace {

// A script's model: the model drawn, its controls and camera.
struct ScriptModel {
    // Value i in state.controls belongs to entry i of state.model->controls(), and the functions
    // below index both with the same number. Whoever replaces the model must therefore replace the
    // whole state, as loadModel does with startUp, so that the values keep matching the table.
    ModelState state = ModelState::startUp(builtInModel());
};

// A copy of one row of the model's control table. It owns its strings, so a list of these stays
// valid in a script after the model it came from is gone.
struct Control {
    std::string name;
    double minimum, maximum, start;
    std::string unit;
};

// Sets the interpreter's error and throws the exception pybind11 turns back into it, so the caller
// must hold the GIL. As it never returns, a switch case or a failed check may end with it and
// needs no break or return after it.
[[noreturn]] void raise(PyObject* type, const std::string& message)
{
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// Sorts a core's failure into the exception a script can catch: a bad argument is a ValueError,
// trouble with a file an OSError, and any other kind a RuntimeError. The core's own cause becomes
// the message unchanged.
[[noreturn]] void raise(const DrawFailure& f)
{
    raise(f.kind == DrawFailure::Kind::Argument ? PyExc_ValueError
          : f.kind == DrawFailure::Kind::File   ? PyExc_OSError
                                                : PyExc_RuntimeError,
          f.cause);
}

// The renderer of Model's own render calls, made at the first; never ended,
// as the interpreter's exit may come after EGL's.
StateRenderer& sharedRenderer()
{
    // Initialised once, by whichever call comes first. Rendering through a Model, framing and
    // export then reuse this one object, while a script's own Renderer objects are separate from
    // it.
    static StateRenderer* renderer = new StateRenderer();
    return *renderer;
}

// The common gate for the drawing functions: the names are parsed into enums first, then the
// finished set is checked as a whole. With several bad arguments the script hears of the first
// only, in the order style, quality, then the numbers.
DrawSettings settingsOf(int width, int height, const std::string& style, const std::string& quality, int samples,
                        int jpegQuality = 95)
{
    DrawSettings s;
    s.width = width;
    s.height = height;
    s.samples = samples;
    s.jpegQuality = jpegQuality;
    if (!parseDrawMode(style, s.style))
        raise(PyExc_ValueError, "the style is normal, flat or wireframe, not '" + style + "'");
    if (!parseQuality(quality, s.quality))
        raise(PyExc_ValueError, "the quality is high, medium, low or poor, not '" + quality + "'");
    // The check gives its reason as text, and an empty text means the settings are good. It comes
    // after all fields are filled because it judges the sizes, samples and JPEG quality together.
    std::string why = drawSettingsError(s);
    if (!why.empty())
        raise(PyExc_ValueError, why);
    return s;
}

// Turns a control's name into its place in the table, which is also its place in state.controls. A
// negative result from the search becomes a KeyError here, so callers can cast the index to an
// unsigned type without checking it again.
int controlIndex(const ScriptModel& m, const std::string& name)
{
    int index = findControl(m.state.model->controls(), name);
    if (index < 0)
        throw py::key_error("no control is named '" + name + "'");
    return index;
}

// Checks a new value without storing it, so a caller can still back out. The name is looked up
// first: an unknown name with a NaN value gives KeyError, not ValueError. On success the index
// goes out through the pointer and the clamped value is returned; for a control running from 0 to
// 10, a value of 25 comes back as 10.
double heldValue(const ScriptModel& m, const std::string& name, double value, int* index)
{
    *index = controlIndex(m, name);
    // Infinity is refused here and not quietly brought to an end of the range, and NaN has no
    // place in a range at all, so both must be stopped before the clamp.
    if (!std::isfinite(value))
        raise(PyExc_ValueError, "the value of '" + name + "' must be a finite number");
    return clampToControl(m.state.model->controls()[static_cast<std::size_t>(*index)], value);
}

// One frame drawn, read into the arrays asked for (made before the GIL goes).
void draw(StateRenderer& r, const ScriptModel& m, const DrawSettings& s, py::array_t<std::uint8_t>* image,
          py::array_t<float>* depth)
{
    ModelState state = m.state;  // another thread may change the model while this one draws
    // The raw pointers are fetched while the GIL is still held, since asking an array for them is
    // a Python-side operation. A null pointer tells the renderer that this output is not wanted;
    // the callers pass at least one array.
    std::uint8_t* pixels = image ? image->mutable_data() : nullptr;
    float* distances = depth ? depth->mutable_data() : nullptr;
    DrawFailure failure;
    bool ok;
    {
        // The inner block ends before the result is looked at, so the GIL is back when raise
        // touches the interpreter. Inside the block only plain C++ data may be used: the copied
        // state, the settings, the raw pointers and the failure record.
        py::gil_scoped_release unlocked;
        ok = r.draw(state, s, pixels, distances, failure);
    }
    if (!ok)
        raise(failure);
}

// The settings are checked before the array is made, so a bad size raises ValueError and never
// reaches the allocation. The shape is rows first: 340 x 296 gives (296, 340, 3), which is 301920
// bytes.
py::array_t<std::uint8_t> render(StateRenderer& r, const ScriptModel& m, int width, int height, const std::string& style,
                                 const std::string& quality, int samples)
{
    DrawSettings s = settingsOf(width, height, style, quality, samples);
    py::array_t<std::uint8_t> image({s.height, s.width, 3});
    draw(r, m, s, &image, nullptr);
    return image;
}

// Works as render does, but with one float for each pixel and no colour output: 340 x 296 gives
// 100640 distances in an array of shape (296, 340).
py::array_t<float> renderDepth(StateRenderer& r, const ScriptModel& m, int width, int height, const std::string& style,
                               const std::string& quality, int samples)
{
    DrawSettings s = settingsOf(width, height, style, quality, samples);
    py::array_t<float> depth({s.height, s.width});
    draw(r, m, s, nullptr, &depth);
    return depth;
}

// Both arrays are filled by a single call of draw, so colour and depth come from the same copy of
// the state and match pixel for pixel even if another thread moves a control meanwhile. Two
// separate calls would not promise that.
py::tuple renderWithDepth(StateRenderer& r, const ScriptModel& m, int width, int height, const std::string& style,
                          const std::string& quality, int samples)
{
    DrawSettings s = settingsOf(width, height, style, quality, samples);
    py::array_t<std::uint8_t> image({s.height, s.width, 3});
    py::array_t<float> depth({s.height, s.width});
    draw(r, m, s, &image, &depth);
    return py::make_tuple(image, depth);
}

// Repeats the pattern of draw for the renderer's other entry point: copy the state, fetch the
// pointer, release the GIL, draw, take the GIL back, then raise. The style is fixed at normal and
// the samples at 1, as the result is an index for each pixel and an average of two indices would
// name an unrelated part.
py::array_t<std::int32_t> renderParts(StateRenderer& r, const ScriptModel& m, int width, int height,
                                      const std::string& quality)
{
    DrawSettings s = settingsOf(width, height, "normal", quality, 1);
    ModelState state = m.state;
    py::array_t<std::int32_t> parts({s.height, s.width});
    std::int32_t* indices = parts.mutable_data();
    DrawFailure failure;
    bool ok;
    {
        py::gil_scoped_release unlocked;
        ok = r.drawParts(state, s, indices, failure);
    }
    if (!ok)
        raise(failure);
    return parts;
}

void frameModel(ScriptModel& m, int width, int height)
{
    // Called only for its checks; the settings it returns are dropped. A bad width or height thus
    // raises the same ValueError as a render of that size, before the renderer is used.
    settingsOf(width, height, "normal", "medium", 1);
    ModelState state = m.state;
    DrawFailure failure;
    bool ok;
    {
        py::gil_scoped_release unlocked;
        // The renderer works on the local copy, so a failure leaves the script's model with the
        // camera it had.
        ok = sharedRenderer().frame(state, width, height, failure);
    }
    if (!ok)
        raise(failure);
    // Only the camera is taken back, not the whole state. A control that another thread set while
    // the GIL was released would otherwise be overwritten with its older value.
    m.state.camera = state.camera;
}

// The file counterpart of render: it uses the same settings gate, this time with a JPEG quality,
// and hands the path to the shared renderer's write. The path is made a plain string and the state
// copied beforehand, so nothing in the unlocked block depends on Python objects or on a model that
// may change.
void exportState(const ScriptModel& m, const std::filesystem::path& file, int width, int height, const std::string& style,
                 const std::string& quality, int samples, int jpegQuality)
{
    const std::string path = file.string();
    DrawSettings s = settingsOf(width, height, style, quality, samples, jpegQuality);
    ModelState state = m.state;
    DrawFailure failure;
    bool ok;
    {
        py::gil_scoped_release unlocked;
        ok = sharedRenderer().write(state, s, path, failure);
    }
    if (!ok)
        raise(failure);
}

void loadPosition(ScriptModel& m, const std::filesystem::path& file)
{
    const std::string path = file.string();
    // Opened onto the start-up state, as the command line opens a file.
    ModelState state = ModelState::startUp(m.state.model);
    // The reader works on a ControlValues store, so the start-up values are put in first. A
    // control the file does not set then keeps its start value, not the one the script had given
    // it.
    ControlValues store;
    store.assign(state.controls);
    std::string cause;
    // The camera is read straight into the local state and the controls into the store. Both
    // failing cases raise before anything is assigned to m, so a file that cannot be opened or has
    // a bad camera leaves the model untouched.
    switch (readPositionFile(path.c_str(), state.camera, store, &cause)) {
    case PositionReadResult::Applied:
        break;
    case PositionReadResult::CannotOpen:
        raise(PyExc_OSError, "cannot open " + path + ": " + cause);
    case PositionReadResult::BadCamera:
        raise(PyExc_ValueError, causeNamingFile(path, cause));
    }
    state.controls = store.values();
    // The single point where the script's model changes, once the camera and the controls are both
    // complete.
    m.state = state;
}

// The reverse of loadPosition: the values are copied into a store of the kind the writer takes,
// and the model itself is not changed. Whatever reason the writer gives for failing, the script
// sees an OSError that names the file.
void savePosition(const ScriptModel& m, const std::filesystem::path& file)
{
    const std::string path = file.string();
    ControlValues store;
    store.assign(m.state.controls);
    CommandResult r = writePositionFile(path.c_str(), m.state.camera, store);
    if (!r)
        raise(PyExc_OSError, causeNamingFile(path, r.cause));
}

void applyPreset(ScriptModel& m, const std::string& name)
{
    // Presets hold values for the built-in model's controls, so for a loaded robot every name
    // counts as unknown. Without this test the values would be applied to a table of other
    // controls.
    if (!m.state.model->builtIn())
        throw py::key_error("no preset is named '" + name + "' for " + m.state.model->path());
    double values[kPresetControlCount];
    std::string cause;
    // Each case either returns or raises. The array is read in the Found case alone, so the others
    // need not care what it holds, and the controls change only after the lookup has succeeded.
    switch (findPresetValues(UserPresets(), name, values, &cause)) {
    case PresetLookup::Found:
        applyPresetValues(values, m.state.controls);
        return;
    case PresetLookup::Unknown:
        throw py::key_error(cause);
    case PresetLookup::Damaged:
        raise(PyExc_ValueError, "the preset '" + name + "' was damaged and is set aside");
    case PresetLookup::Unreadable:
        raise(PyExc_OSError, cause);
    }
}

// Keeps the two ways of failing apart: a file that cannot be opened is an OSError, and one that
// opens but does not parse is a ValueError with the reader's own cause. The result is built in a
// local object, so a half-read animation never reaches the script.
Animation loadAnimation(const std::filesystem::path& file)
{
    const std::string path = file.string();
    std::string cause;
    std::FILE* in = openInputFile(path.c_str(), &cause);
    if (!in)
        raise(PyExc_OSError, "cannot open " + path + ": " + cause);
    Animation animation;
    bool ok;
    {
        py::gil_scoped_release unlocked;
        // An animation file holds the built-in model's controls.
        withModelShown(builtInModel(), [&] { ok = readAnimationStream(in, path, animation, &cause); });
    }
    // Closed before the result is tested, because raise leaves the function by an exception and
    // the stream, a bare FILE pointer, would stay open.
    std::fclose(in);
    if (!ok)
        raise(PyExc_ValueError, cause);
    return animation;
}

ScriptModel evaluate(const Animation& animation, double time)
{
    // An empty animation has no pose to give, and a NaN or infinite time has no place between
    // keys, so both are refused before the pose is computed.
    if (animation.empty())
        raise(PyExc_ValueError, "the animation has no key");
    if (!std::isfinite(time))
        raise(PyExc_ValueError, "the time must be a finite number of seconds");
    // Starts from a fresh built-in model, whose control table the keys are meant for. The returned
    // Model is independent of the animation, and a script may change it freely.
    ScriptModel m;
    // "Tree Seed" and the like keep the earlier key's value: the model's own table says which.
    withModelShown(m.state.model, [&] { m.state.controls = animationFramePose(animation, time, m.state.camera).controls; });
    return m;
}

std::vector<double> frameTimes(const Animation& animation, py::object fps)
{
    // The rate is set on a copy, so asking for the frames at another rate leaves the script's
    // animation and its fps as they were. With None the animation's own rate stands. With a last
    // key at 1.5 seconds and a rate of 4, the times run 0, 0.25 and so on to 1.5, seven in all.
    Animation resampled = animation;
    if (!fps.is_none() && !resampled.setFps(fps.cast<double>()))
        raise(PyExc_ValueError, "the frame rate is above 0 and at most 1000 frames a second, and the keys make at "
                                "most " + std::to_string(kMaxAnimationFrames) + " frames at it");
    return resampled.frameTimes();
}

// Seventeen significant digits are enough for a double to be read back exactly, which matters when
// the text goes through the command line parser. 24 gives "24", while 0.1 gives
// "0.10000000000000001". The longest result, such as -1.7976931348623157e+308, has 24 characters
// and fits the buffer with its end mark.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;  // the module never changes the numeric locale from C
}

// Builds the command line a user would type and has it parsed, so that defaults, limits and error
// texts come from one place. The keys are then attached in memory instead of being named as a
// file, and the batch runner does the work.
void renderAnimation(const ScriptModel& m, const Animation& animation, const std::filesystem::path& file, double fps,
                     int jobs, int width, int height, const std::string& style, const std::string& quality,
                     int samples, int crf)
{
    const std::string path = file.string();
    std::vector<std::string> args = {"talven-modeler", "--fps", number(fps), "--size",
                                     std::to_string(width) + "x" + std::to_string(height), "--style", style,
                                     "--quality", quality, "--samples", std::to_string(samples)};
    // Options left at their "unset" value are not passed at all, so the parser's default applies:
    // 0 for jobs and any negative number for crf. A crf of 0 is a real setting and is passed on.
    if (jobs != 0)
        args.insert(args.end(), {"--jobs", std::to_string(jobs)});
    if (crf >= 0)
        args.insert(args.end(), {"--crf", std::to_string(crf)});
    args.insert(args.end(), {"-o", path});
    // These pointers refer to the strings in args, so args must be complete before this loop and
    // stay unchanged after it. Adding a string later could move the others and leave the pointers
    // dangling.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    CommandLine c = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (c.action == CommandLine::Action::UsageError)
        raise(PyExc_ValueError, c.error);
    // The list has just one -o, so the front output is the script's path. The usage error is dealt
    // with first, as a refused command line need not have any output to look at. A name that
    // stands for single frames, such as a .png, is turned away here.
    if (!c.outputs.front().wholeRun)
        raise(PyExc_ValueError, path + ": an animation is written to a video (.mp4, .webm, .gif), .anim or .glb");
    if (!m.state.model->builtIn())
        raise(PyExc_ValueError, "an animation file's keys are the built-in model's, not those of " + m.state.model->path());
    // A borrowed pointer, not a copy. It stays valid because the batch run ends before this
    // function returns and the caller's animation lives at least that long.
    c.animationKeys = &animation;
    // Holds a share of the model while the GIL is released, when another thread could put a
    // different state into m. The run receives this pointer; the control values and camera of m
    // are not passed to it.
    std::shared_ptr<const Model> state = m.state.model;
    int status;
    std::string said;
    {
        py::gil_scoped_release unlocked;
        status = runBatch(c, state, &said);
    }
    // The batch runner's message is worded for a terminal. The program's name is cut only when it
    // stands at the very start, so "talven-modeler: cannot write a.mp4" becomes "cannot write
    // a.mp4" and a name further inside stays.
    const std::string prefix = "talven-modeler: ";
    if (said.rfind(prefix, 0) == 0)
        said.erase(0, prefix.size());
    // The usage status becomes a ValueError, as if the parser itself had refused the settings. Any
    // other nonzero status is an OSError, with a message made from the path when the run said
    // nothing.
    if (status == kExitUsage)
        raise(PyExc_ValueError, said);
    if (status != 0)
        raise(PyExc_OSError, said.empty() ? "cannot write " + path : said);
}

// Reads the robot first and builds the script's model only once that has succeeded. The package
// folders come from a map, so they are handed over in order of package name, not in the order the
// script wrote them.
ScriptModel loadModel(const std::filesystem::path& file, const std::map<std::string, std::string>& packagePaths)
{
    const std::string path = file.string();
    ModelLoadOptions options;
    for (const auto& p : packagePaths)
        options.packagePaths.push_back({p.first, p.second});
    std::string cause;
    std::vector<std::string> notes;
    std::shared_ptr<const Model> robot = readRobotModel(path, options, &cause, &notes);
    // A null model does not say what kind of failure it was, so the file is opened once more to
    // find out: if that works, its content was at fault and the error is a ValueError, otherwise
    // an OSError.
    if (!robot)
        raise(std::ifstream(path) ? PyExc_ValueError : PyExc_OSError, cause);
    // Notes do not stop the load. They are printed as lines of the program and are not given to
    // the script, so a caller who needs them must look at the output.
    for (const std::string& line : notes)
        printLine("talven-modeler: %s\n", line.c_str());
    ScriptModel m;
    m.state = ModelState::startUp(robot);
    frameModel(m, 340, 296);  // a loaded model starts framed, as the windows show it
    return m;
}

// Gives a new tuple, not a view into the camera. To move the point a script assigns look_at as a
// whole; a tuple fetched earlier does not follow the camera.
py::tuple cameraLookAt(const OrbitCamera& c)
{
    Vector3 v = c.getLookAt();
    return py::make_tuple(v.x, v.y, v.z);
}

}  // namespace

// Importing the module only registers types and functions; no model is built and no OpenGL context
// made until a script asks for one. The default arguments, however, are turned into Python objects
// here, once, at import.
PYBIND11_MODULE(talven_modeler, module)
{
    module.doc() = R"(TALVEN Modeler from Python: pose the built-in model, render it into numpy
arrays (colour, depth) and write its files, with no display.

    import talven_modeler
    m = talven_modeler.Model()
    m["Left Arm Angle"] = 40
    rgb = m.render(340, 296)          # uint8 (296, 340, 3)
    depth = m.render_depth(340, 296)  # float32 (296, 340), inf where nothing is drawn
    m.export("figure.png")

Drawing needs no display: each Renderer has an OpenGL context of its own
(EGL, Mesa's surfaceless platform). Threads: every function may be called
from any thread. The model and the draw state are the process's, so the
drawing of all renderers goes one call at a time under one lock; the GIL is
released while a call draws, so other Python threads run meanwhile. For
frames drawn at once, use processes (render_animation's jobs, or
multiprocessing), each with its own renderers.)";

    // Read-only, and without a constructor for scripts: these objects describe the table, and the
    // way to change a value is through the Model.
    py::class_<Control>(module, "Control", "One of the model's controls, as its slider shows it.")
        .def_readonly("name", &Control::name, "The control's name, as Model's [] takes it.")
        .def_readonly("minimum", &Control::minimum, "The least value the control takes.")
        .def_readonly("maximum", &Control::maximum, "The greatest value the control takes.")
        .def_readonly("start", &Control::start, "The value a new model starts with.")
        .def_readonly("unit", &Control::unit, "What the control's number counts.")
        .def("__repr__", [](const Control& c) {
            return "Control('" + c.name + "', " + number(c.minimum) + " to " + number(c.maximum) + ", start " +
                   number(c.start) + ", " + c.unit + ")";
        });

    // May stand alone or be part of a Model. Model's camera property returns a reference into the
    // model's state and keeps that model alive, so setting a field there changes the model
    // directly, whereas assigning a Camera to the property copies it in.
    py::class_<OrbitCamera>(module, "Camera",
                            "The view's camera: an eye circling a look-at point. Angles are in radians, as in a "
                            "position file; setting one folds it as opening a file does.")
        .def(py::init<>(), "The start-up camera.")
        .def_property("elevation", &OrbitCamera::getElevation, &OrbitCamera::setElevation,
                      "The eye's angle above the look-at point's horizon, radians.")
        .def_property("azimuth", &OrbitCamera::getAzimuth, &OrbitCamera::setAzimuth,
                      "The eye's angle around the vertical axis, radians.")
        .def_property("dolly", &OrbitCamera::getDolly, &OrbitCamera::setDolly,
                      "The eye's signed distance from the look-at point.")
        .def_property("twist", &OrbitCamera::getTwist, &OrbitCamera::setTwist,
                      "Kept and saved with the camera; it does not turn the view.")
        .def_property(
            "look_at", &cameraLookAt,
            [](OrbitCamera& c, const std::vector<float>& p) {
                // The conversion accepts a sequence of any length, so the count must be tested
                // before the three elements are read by index.
                if (p.size() != 3)
                    raise(PyExc_ValueError, "look_at is three numbers (x, y, z)");
                c.setLookAt(p[0], p[1], p[2]);
            },
            "The point the eye circles, (x, y, z).")
        .def("__repr__", [](const OrbitCamera& c) {
            Vector3 v = c.getLookAt();
            return "Camera(elevation=" + number(c.getElevation()) + ", azimuth=" + number(c.getAzimuth()) +
                   ", dolly=" + number(c.getDolly()) + ", twist=" + number(c.getTwist()) + ", look_at=(" +
                   number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "))";
        });

    // The methods that draw go through lambdas which add sharedRenderer() as the first argument,
    // so the same functions serve both this class and Renderer.
    py::class_<ScriptModel>(module, "Model",
                      "The built-in model (the figure on its plate, or the tree once \"Tree Seed\" is above 0) "
                      "with its controls and camera.")
        .def(py::init<>(), "The model with every control at its start value and the start-up camera.")
        .def_static("load", &loadModel, py::arg("path"), py::arg("package_paths") = std::map<std::string, std::string>(),
                    "A robot read from a URDF file, its meshes found through package_paths (a dict of package "
                    "name: folder, before ROS_PACKAGE_PATH), at its start values and framed as the windows show "
                    "it. OSError when the file cannot be read, ValueError when it is not a robot this program "
                    "draws (the cause names the file).")
        .def_property_readonly(
            "controls",
            [](const ScriptModel& m) {
                std::vector<Control> list;
                for (const ModelControl& c : m.state.model->controls())
                    list.push_back(Control{c.name, c.minimum, c.maximum, c.start, c.unit});
                return list;
            },
            "Every control, in the order position files number them: a list of Control.")
        .def_property_readonly(
            "part_names", [](const ScriptModel& m) { return m.state.model->partNames(); },
            "The model's parts as its glTF file names its nodes; render_parts gives indices into this list.")
        .def_property_readonly(
            "path", [](const ScriptModel& m) { return m.state.model->path(); },
            "The URDF file a loaded model was read from; empty for the built-in model.")
        .def(
            "__getitem__",
            [](const ScriptModel& m, const std::string& name) {
                return m.state.controls[static_cast<std::size_t>(controlIndex(m, name))];
            },
            py::arg("name"), "A control's value. KeyError for a name no control has.")
        .def(
            "__setitem__",
            [](ScriptModel& m, const std::string& name, double value) {
                int index;
                // Throws before the assignment below it, so a wrong name or a value that is not
                // finite leaves the control as it was.
                double held = heldValue(m, name, value, &index);
                m.state.controls[static_cast<std::size_t>(index)] = held;
            },
            py::arg("name"), py::arg("value"),
            "Sets a control, held within its range as its slider holds it. KeyError for a name no control has, "
            "ValueError for a value that is not finite.")
        .def(
            "set",
            [](ScriptModel& m, const std::map<std::string, double>& values) {
                std::vector<double> controls = m.state.controls;  // all or nothing
                // The dict arrives as a sorted map, so the names are checked in alphabetical
                // order. For {"Left Arm Angle": 40, "Nope": 1} the first value goes into the copy,
                // the second raises KeyError, and the copy is dropped with the model unchanged.
                for (const auto& v : values) {
                    int index;
                    double held = heldValue(m, v.first, v.second, &index);
                    controls[static_cast<std::size_t>(index)] = held;
                }
                m.state.controls = controls;
            },
            py::arg("values"),
            "Sets several controls from a dict of name: value, as m[name] = value does; on an error none is set.")
        .def(
            "values",
            [](const ScriptModel& m) {
                // Pairs name i of the table with value i of the state. The dict is a snapshot:
                // changing it does not change the model, but it can be given back through set.
                py::dict d;
                const std::vector<ModelControl>& controls = m.state.model->controls();
                for (std::size_t i = 0; i < controls.size(); ++i)
                    d[controls[i].name.c_str()] = m.state.controls[i];
                return d;
            },
            "Every control's value: a dict of name: value.")
        .def(
            "reset", [](ScriptModel& m) { m.state = ModelState::startUp(m.state.model); },
            "Every control back to its start value and the camera to the start-up camera.")
        .def("apply_preset", &applyPreset, py::arg("name"),
             "Applies a preset (a built-in tree species or figure pose, or one of the user's) by name: its "
             "controls from Torso Angle on; the placement and the camera stay. KeyError for an unknown name.")
        .def("frame_model", &frameModel, py::arg("width") = 340, py::arg("height") = 296,
             "View > Frame Model: moves the camera's look-at point and dolly so the whole model fills a picture "
             "of width x height, its angles kept.")
        .def_property(
            "camera", [](ScriptModel& m) -> OrbitCamera& { return m.state.camera; },
            [](ScriptModel& m, const OrbitCamera& c) { m.state.camera = c; }, py::return_value_policy::reference_internal,
            "The model's camera (a Camera that changes this model when changed); assign a Camera to replace it.")
        .def("load_position", &loadPosition, py::arg("path"),
             "Opens a position file onto the start-up state, as the command line does. OSError when it cannot "
             "be opened, ValueError when it holds no camera line; then the model is left as it was.")
        .def("save_position", &savePosition, py::arg("path"),
             "Writes the camera and every control as a position file, through the safe save: OSError with the "
             "cause when it fails, the old file left as it was.")
        .def(
            "render",
            [](const ScriptModel& m, int width, int height, const std::string& style, const std::string& quality,
               int samples) { return render(sharedRenderer(), m, width, height, style, quality, samples); },
            py::arg("width") = 340, py::arg("height") = 296, py::arg("style") = "normal",
            py::arg("quality") = "medium", py::arg("samples") = 1,
            "The model drawn at width x height: a uint8 array (height, width, 3), top row first, the same pixels "
            "as `talven-modeler -o x.png` writes for the same state.\n\nstyle: \"normal\", \"flat\" or "
            "\"wireframe\"; quality: \"high\", \"medium\", \"low\" or \"poor\"; samples: 1, 2, 4 or 8 a pixel. "
            "ValueError for a side of 0 or over 16384, or a style, quality or samples there is not.")
        .def(
            "render_depth",
            [](const ScriptModel& m, int width, int height, const std::string& style, const std::string& quality,
               int samples) { return renderDepth(sharedRenderer(), m, width, height, style, quality, samples); },
            py::arg("width") = 340, py::arg("height") = 296, py::arg("style") = "normal",
            py::arg("quality") = "medium", py::arg("samples") = 1,
            "The model's depth at width x height: a float32 array (height, width), each pixel's distance from "
            "the eye along the view axis in the model's units, infinity where nothing is drawn (of the surfaces the "
            "style draws: a wireframe's lines only).")
        .def(
            "render_parts",
            [](const ScriptModel& m, int width, int height, const std::string& quality) {
                return renderParts(sharedRenderer(), m, width, height, quality);
            },
            py::arg("width") = 340, py::arg("height") = 296, py::arg("quality") = "medium",
            "Which part is drawn at each pixel: an int32 array (height, width) of indices into part_names, from "
            "the picking pass of the same draw (--pick's); -1 where nothing is drawn, and a part the list does not "
            "name takes its nearest named ancestor's index (the tree's trunk and branches are \"Tree\"; -2 "
            "where none is named). A mask of the left hand: parts == m.part_names.index(\"Left Hand\").")
        .def("export", &exportState, py::arg("path"), py::arg("width") = 340, py::arg("height") = 296,
             py::arg("style") = "normal", py::arg("quality") = "medium", py::arg("samples") = 1,
             py::arg("jpeg_quality") = 95,
             "Writes the model as `-o path` does, by the name's extension: .ray (the ray tracer's scene), .png, "
             ".jpg, .glb, .obj (with its .mtl) or .pos, through the same safe save: OSError with the cause when it "
             "fails, the old file left as it was; ValueError for another extension.");

    // The free functions take the renderer as their first parameter, so they can be bound here
    // directly with the Renderer object as self. The model then becomes the first argument a
    // script passes.
    py::class_<StateRenderer>(module, "Renderer",
                              "A renderer keeping its own OpenGL context (made at its first render) for many "
                              "renders. Safe from any thread: renders of all renderers go one at a time.")
        .def(py::init<>(), "A renderer; its context is made at the first render.")
        .def("render", &render, py::arg("model"), py::arg("width") = 340, py::arg("height") = 296,
             py::arg("style") = "normal", py::arg("quality") = "medium", py::arg("samples") = 1,
             "As Model.render, in this renderer's context.")
        .def("render_depth", &renderDepth, py::arg("model"), py::arg("width") = 340, py::arg("height") = 296,
             py::arg("style") = "normal", py::arg("quality") = "medium", py::arg("samples") = 1,
             "As Model.render_depth, in this renderer's context.")
        .def("render_parts", &renderParts, py::arg("model"), py::arg("width") = 340, py::arg("height") = 296,
             py::arg("quality") = "medium", "As Model.render_parts, in this renderer's context.")
        .def("render_with_depth", &renderWithDepth, py::arg("model"), py::arg("width") = 340,
             py::arg("height") = 296, py::arg("style") = "normal", py::arg("quality") = "medium",
             py::arg("samples") = 1,
             "Model.render and Model.render_depth from one drawing: a tuple (colour, depth), in half the time of "
             "the two calls.");

    // Scripts get no constructor and nothing that changes the keys or the rate: an Animation is
    // made by load and then only read. renderAnimation depends on this, as it lends the object to
    // the batch run with the GIL released.
    py::class_<Animation>(module, "Animation", "A keyframe animation: poses at times and a frame rate.")
        .def_static("load", &loadAnimation, py::arg("path"),
                    "Reads an animation file (.anim): keys of the built-in model. OSError when it cannot be "
                    "opened, ValueError naming the line when it is not a whole animation file.")
        .def_property_readonly("fps", &Animation::fps, "The animation's frame rate, frames a second.")
        .def_property_readonly("duration", &Animation::duration, "The last key's time, seconds.")
        .def("__len__", &Animation::keyCount, "The number of keys.")
        .def("evaluate", &evaluate, py::arg("time"),
             "The pose at time seconds, as a new Model: its controls and the camera it is seen with, posed as "
             "the command line poses an animation's frame.")
        .def("frames", &frameTimes, py::arg("fps") = py::none(),
             "Every frame's time, seconds: frame k at k / fps up to the last key, at the animation's own rate "
             "or the one given.");

    // The frame rate has a default of its own, 24, and is passed on in every call, so the
    // animation's own rate is not used unless the script gives animation.fps here. This differs
    // from frames, where leaving the rate out means the animation's own.
    module.def("render_animation", &renderAnimation, py::arg("model"), py::arg("animation"), py::arg("path"),
               py::arg("fps") = 24.0, py::arg("jobs") = 0, py::arg("width") = 340, py::arg("height") = 296,
               py::arg("style") = "normal", py::arg("quality") = "medium", py::arg("samples") = 1,
               py::arg("crf") = -1,
               "Writes the animation's frames at fps, posed on model, to path as the command line writes "
               "`talven-modeler --animation FILE --fps FPS -o path` with the same settings: a video (.mp4, .webm, "
               ".gif), an animated .glb or an .anim file. jobs: processes drawing at once (0: one a core). "
               "crf: a video's constant quality (below 0, its encoder's default). ValueError for settings the "
               "command line refuses, OSError when the file cannot be written (the old one left as it was).");
}
