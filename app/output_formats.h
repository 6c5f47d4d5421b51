// What the command line can write, picked by an output name's extension.
//
//   outputFormats()          the table, in the order --help lists it
//   findOutputFormat(name)   the row of a name's extension (case ignored),
//                            null when it has none or an unknown one
//   knownExtensions()        ".ray, .png, ..." for messages
//   RunOutput                an output of the whole run (a video, an animation file)
//
// Two kinds of row. A per-frame row's writer writes one output of one
// frame, under the frame's name; the frame's state is already in the
// model's control store and the frame's camera. A whole-run row makes a
// RunOutput that sees the run's animation, then every frame in order (for
// each of its passes), and is written once, under its name as given, at the
// end. A row with both (.glb) writes the whole run of an animation when the
// output's name has no frame number field, and one file per frame when it
// has one.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Animation;
struct BatchFrame;

// False, with the cause, when the file could not be written.
typedef bool (*OutputWriter)(BatchFrame& frame, const char* path, std::string& cause);

// What a whole-run output knows of its run before the first frame.
struct BatchRun {
    const Animation& animation;  // the keys (from --animation or the position files)
    long long frames;            // how many frames follow
    double fps;                  // the rate frames are shown at (a video's)
    int width, height;
    std::string animationFile;   // --animation's file; empty for keys from position files
    int crf = -1;                // a video's constant quality; below 0, its encoder's default
};

class RunOutput {
public:
    virtual ~RunOutput() = default;  // unfinished: no file, the old one kept
    // Each frame, in order, on each pass (frame.pass); false, with the
    // cause, stops the run.
    virtual bool frame(BatchFrame& frame, std::string& cause)
    {
        (void)frame;
        (void)cause;
        return true;
    }
    // After the last frame: writes path through the safe save.
    virtual bool finish(const char* path, std::string& cause) = 0;
};

// Null, with the cause, when the output cannot be started (a video's file
// cannot be opened, say).
typedef std::unique_ptr<RunOutput> (*RunOutputMaker)(const BatchRun& run, const std::string& path,
                                                      std::string& cause);
// False, with the reason, for settings the format never takes (a usage error).
typedef bool (*RunSettingsCheck)(const char* extension, const BatchRun& run, std::string& why);

struct OutputFormat {
    const char* extension;    // lower case, with its dot
    const char* description;  // one line of --help
    bool needsGl;             // draws: the run makes a headless context first
    bool needsPixels;         // reads the frame back: the context's frame is full size
    OutputWriter write;       // per-frame rows
    RunOutputMaker makeRun = nullptr;  // whole-run rows
    RunSettingsCheck checkRun = nullptr;
    // A whole-run row's passes over every frame (a GIF: palette, then frames);
    // one that needsGl reads every frame's pixels on each.
    int passes = 1;

    // Always whole-run (no per-frame writer).
    bool wholeRun() const { return makeRun != nullptr && write == nullptr; }
};

const std::vector<OutputFormat>& outputFormats();
const OutputFormat* findOutputFormat(const std::string& name);
std::string knownExtensions();
