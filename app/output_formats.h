// What the command line can write, picked by an output name's extension.
//
//   outputFormats()          the table, in the order --help lists it
//   findOutputFormat(name)   the row of a name's extension (case ignored),
//                            null when it has none or an unknown one
//   knownExtensions()        ".ray, .png, ..." for messages
//
// A row's writer writes one output of one frame; the frame's state is
// already in the model's control store and the frame's camera.
#pragma once

#include <string>
#include <vector>

struct BatchFrame;

// False, with the cause, when the file could not be written.
typedef bool (*OutputWriter)(BatchFrame& frame, const char* path, std::string& cause);

struct OutputFormat {
    const char* extension;    // lower case, with its dot
    const char* description;  // one line of --help
    bool needsGl;             // draws: the run makes a headless context first
    bool needsPixels;         // reads the frame back: the context's frame is full size
    OutputWriter write;
};

const std::vector<OutputFormat>& outputFormats();
const OutputFormat* findOutputFormat(const std::string& name);
std::string knownExtensions();
