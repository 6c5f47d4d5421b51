// The files of a loaded model: position files, animation keys, sessions and
// presets name the model and each control by name, so that an edited URDF
// still opens them. The built-in model's files keep their own form.
//
//   talven-modeler position 1            a position file's first line
//   model "REL" "ABS"                    the URDF, relative to the file's
//                                        folder, then absolute (a fallback)
//   camera E A D T X Y Z                 the camera's seven numbers
//   control "NAME" VALUE                 one per control, in the model's
//                                        units (degrees, metres)
//
//   parseFiniteDecimal(word, value)   a number as these files write them
//   quotedName(text) / readQuotedName   a name in double quotes, with \\, \",
//                        \t, \n and \r escaped: any name round-trips
//   ModelReference       the two paths of a model line; referenceTo(model,
//                        file) makes them, resolveReference finds the URDF
//   cameraLine / parseCameraLine, controlLine / parseControlLine
//                        the lines a pose is made of (shortest exact numbers)
//   NamedPose            a pose read by name; applyTo(controls, file) puts it
//                        on the shown model's table: a name it lacks gets one
//                        line and is skipped, a control not named keeps its
//                        start value
//   writeModelPositionText / parseModelPositionText   the whole file, read
//                        strictly: one message naming the file and the line
//   modelOfFile(path, model, cause)   the URDF a position or animation file
//                        names (resolved), or "" for the built-in model's
//
// Numbers in the C numeric locale; every line ends with a line feed.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "model/pose.h"

struct ModelControl;

extern const char kModelPositionVersionLine[];
// The largest position or trajectory file read.
constexpr std::size_t kMaxModelFileBytes = 64u << 20;

// A whole word in decimal notation, finite: no "nan", "inf", hex or spaces.
bool parseFiniteDecimal(const std::string& word, double* value);

std::string quotedName(const std::string& name);
// The name starting at text[at] (a '"'); at moves past its closing quote.
bool readQuotedName(const std::string& text, std::size_t& at, std::string* name);

struct ModelReference {
    std::string relative, absolute;
};
// filePath: the file that names the model; "" for none (absolute only).
ModelReference referenceTo(const std::string& modelPath, const std::string& filePath);
// The regular file the reference finds, relative first; "" with why.
std::string resolveReference(const ModelReference& reference, const std::string& filePath, std::string* why);
std::string modelLine(const ModelReference& reference);
bool parseModelLine(const std::string& line, ModelReference* reference, std::string* why);

std::string cameraLine(const float camera[7]);
bool parseCameraLine(const std::string& line, float camera[7], std::string* why);
std::string controlLine(const std::string& name, double value);
bool parseControlLine(const std::string& line, std::string* name, double* value, std::string* why);

struct NamedPose {
    float camera[7] = {};
    struct Value {
        std::string name;
        double value;
        int line;  // where it was read, for the note of a name not known; 0: none
    };
    std::vector<Value> values;

    // Each control's value: start values, then the named ones. notes gets
    // "FILE: line N: no control is named ..." for each name not found.
    Pose applyTo(const std::vector<ModelControl>& controls, const std::string& file,
                 std::vector<std::string>* notes) const;
};

// The pose lines: the camera line, then one control line per control.
void writeModelPoseLines(std::FILE* out, const Pose& pose, const std::vector<ModelControl>& controls);
void writeModelPositionText(std::FILE* out, const Pose& pose, const std::vector<ModelControl>& controls,
                            const ModelReference& model);
// On failure why is "NAME: line N: what".
bool parseModelPositionText(const std::string& text, const std::string& name, ModelReference* model,
                            NamedPose* pose, std::string* why);

// Whether a file's first bytes are those of a loaded model's position file.
bool isModelPositionText(const std::string& start);

// False with the cause when the file cannot be read or its model line is
// wrong or finds no file; true with *model empty for a built-in model file.
bool modelOfFile(const std::string& path, std::string* model, std::string* cause);

// A file's whole text up to limit bytes (a FIFO read to its end); false
// with the cause.
bool readWholeStream(std::FILE* in, const std::string& name, std::size_t limit, std::string* text,
                     std::string* cause);
