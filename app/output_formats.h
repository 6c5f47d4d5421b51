// What the command line can write, picked by an output name's extension.
//
//   outputFormats()          the table, in the order --help lists it
//   findOutputFormat(name)   the row of a name's extension (case ignored),
//                            null when it has none or an unknown one
//   knownExtensions()        ".ray, .png, ..." for messages
//   RunOutput                an output of the whole run (a video)
//
// A per-frame row's writer writes one output of one frame; the frame's state
// is already in the model's control store and the frame's camera. A
// whole-run row has no writer but an opener: its output takes the pixels of
// every frame in order, once for each of its passes, and is written once,
// under its name as given, when the run commits it at the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct BatchFrame;

// False, with the cause, when the file could not be written.
typedef bool (*OutputWriter)(BatchFrame& frame, const char* path, std::string& cause);

// What a whole-run output is made with.
struct RunSettings {
    int width = 0, height = 0;
    double fps = 24;
    int crf = -1;  // below 0: the format's default
};

class RunOutput {
public:
    virtual ~RunOutput() = default;  // uncommitted: no file, the old one kept
    // pixels: width * height RGB bytes, bottom row first.
    virtual bool addFrame(int pass, const std::vector<unsigned char>& pixels, std::string& cause) = 0;
    virtual bool commit(std::string& cause) = 0;
    // A line to print once the output is open (a change made to fit its format), or empty.
    virtual std::string note() const = 0;
};

// Null, with the cause, when the output cannot be started.
typedef std::unique_ptr<RunOutput> (*RunOutputOpener)(const char* path, const RunSettings& settings, std::string& cause);
// False, with the reason, for settings the format never takes (a usage error).
typedef bool (*RunSettingsCheck)(const char* extension, const RunSettings& settings, std::string& why);

struct OutputFormat {
    const char* extension;    // lower case, with its dot
    const char* description;  // one line of --help
    bool needsGl;             // draws: the run makes a headless context first
    OutputWriter write;       // per frame; null for a whole-run output
    RunOutputOpener openRun = nullptr;
    RunSettingsCheck checkRun = nullptr;
    int passes = 1;  // a whole-run output's passes over every frame (a GIF: palette, then frames)

    bool wholeRun() const { return openRun != nullptr; }
};

const std::vector<OutputFormat>& outputFormats();
const OutputFormat* findOutputFormat(const std::string& name);
std::string knownExtensions();
