// The program's arguments, read before any toolkit call and never handed to
// the toolkit.
//
//   parseCommandLine(argc, argv)   the run they ask for, or the usage error
//   OutputName                     an output's name, and for runs of several
//                                  frames its one integer field ("%04d")
//   helpText() / usageHint()       --help's text; the line after a usage error
//   versionText()                  "talven-modeler VERSION"
//   presetListText()               --list-presets: every preset's name, one a line
//   openCommandLineModel(c)        --model (else the model the first position
//                                  file or the animation file names) read and
//                                  shown, then every --set by name resolved
//                                  against its controls; the exit status to
//                                  end with, or 0
//   controlListText()              --list-controls: the shown model's controls,
//                                  one a line: index, name, minimum, maximum,
//                                  start value and unit, tab-separated (a tab,
//                                  newline or backslash in a name escaped as
//                                  \t, \n, \\)
//
// Exit status: 0 done, 1 a file could not be read or written, 2 a usage error.
#pragma once

#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "model/animation.h"

struct OutputFormat;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// An output name. With one frame it is used as given, '%' and all; with
// several it must hold exactly one integer field: '%', an optional '0',
// an optional width of one or two digits, then 'd' or 'i'; "%%" stands for
// one '%'. The name is built here from its parts: the user's text never
// reaches printf.
class OutputName {
public:
    // False, with the reason, when a name of several frames has no integer
    // field, more than one, or a '%' that is neither a field nor "%%".
    bool parse(const std::string& text, bool numbered, std::string* error);
    std::string forFrame(int number) const;
    const std::string& text() const { return given; }

private:
    std::string given;
    bool numbered = false;
    std::string before, after;  // the literal parts around the field, "%%" undone
    bool zeroPad = false;
    int width = 0;
};

struct OutputRequest {
    OutputName name;
    const OutputFormat* format = nullptr;
    bool wholeRun = false;  // written once for the whole run (app/output_formats.h)
};

struct ControlSetting {
    int index = 0;     // -1 until name is resolved against a loaded model
    std::string name;  // as given, when not an index
    float value = 0;
};

struct PickRequest {
    int x = 0, y = 0;  // a pixel of the picture, from its top left corner
};

struct ReachRequest {
    std::string part;  // a part's path as the glTF file names it, or its own name
    double target[3] = {0, 0, 0};
};

struct CommandLine {
    enum class Action { OpenWindows, WriteOutputs, Help, Version, ListPresets, ListControls, UsageError };
    Action action = Action::OpenWindows;
    std::string error;  // the usage error, without the program's name

    std::vector<std::string> positionFiles;
    std::string model;  // --model ROBOT.urdf; empty for the built-in model
    std::vector<std::pair<std::string, std::string>> packagePaths;  // --package-path NAME=DIR, in order
    std::vector<OutputRequest> outputs;
    std::vector<ControlSetting> settings;  // in the order given
    int width = 340, height = 296;
    int jpegQuality = 95;
    DrawMode style = DrawMode::Normal;
    Quality quality = Quality::Medium;
    int frames = 0;  // --frames; 0 when not given
    std::string preset;       // --preset: applied after the position files, before --set
    bool frameModel = false;  // --frame-model: every frame's camera, after --preset and --set

    std::string animation;          // --animation FILE; empty when not given
    std::string trajectory;         // --trajectory FILE.csv; empty when not given
    // Keys given in memory (a script's) in place of --animation's file; not
    // an option. They are taken as a file's are.
    const Animation* animationKeys = nullptr;
    std::vector<double> keyTimes;   // --key-times, one per position file; empty when not given
    Interpolation interpolation = Interpolation::Linear;  // --interpolation
    bool interpolationGiven = false;
    double fps = 0;                 // --fps; 0 when not given
    int crf = -1;                   // --crf; below 0: each encoder's default
    int samples = 1;                // --samples: 1, 2, 4 or 8 a pixel
    int jobs = 0;                   // -j, --jobs: processes drawing at once; 0: one a core
    // --frame-range A-B, from 1, of the per-frame outputs; 0 when not given.
    int rangeFirst = 0, rangeLast = 0;
    std::vector<PickRequest> picks;     // --pick X,Y, in the order given
    std::vector<ReachRequest> reaches;  // --reach PART=X,Y,Z, in the order given

    // --pick or --reach: the run prints, with or without outputs.
    bool prints() const { return !picks.empty() || !reaches.empty(); }

    // Frames of an animation (--animation, or position files with
    // --key-times, --interpolation or --fps) rather than one per file.
    bool animates() const;
    // Frames a run that does not animate writes: --frames, else one per
    // position file, at least one.
    int frameCount() const;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// The usage error the whole-run outputs make for a run of `frames` frames at
// `fps` (settings a format never takes, --frame-range with one of them, a
// range past the end), or "".
std::string wholeRunUsageError(const CommandLine& commandLine, long long frames, double fps);

std::string helpText();
const char* usageHint();
std::string versionText();
std::string presetListText();
int openCommandLineModel(CommandLine& commandLine);
std::string controlListText();

// The largest side --size takes, and the most frames --frames takes (as
// many as an animation may hold).
constexpr int kMaxImageSide = 8192;
constexpr int kMaxFrames = static_cast<int>(kMaxAnimationFrames);
// The most processes -j takes.
constexpr int kMaxJobs = 256;
