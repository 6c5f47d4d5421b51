// Position files: the camera and every control value as text.
//
//   writePositionFile(path, camera, values)  the camera line, then "%d %f" per
//                                            control; replaces the file only
//                                            when every byte was written
//   readPositionFile(path, camera, values)   applies a file: camera first, then
//                                            control entries until one cannot be
//                                            read or its index is out of range
//   readPositionStream(stream, ...)        the reader itself, for any stream
//   writePositionText(stream, pose)        the writer itself: the lines a
//                                          position file holds
//
// Numbers are read and written in the C numeric locale. The reader takes
// tokens of at most a few hundred characters and reads the stream once, so a
// huge or endless input cannot make it hold memory or run on past the point
// where it stops. "nan" and "inf" are not numbers here.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "commands/command_result.h"

class ControlValues;
class OrbitCamera;
struct Pose;

enum class PositionReadResult {
    Applied,     // the camera line and any valid control entries were applied
    BadCamera,   // no seven readable numbers at the start: nothing changed
    CannotOpen,  // the file could not be opened (or is a directory)
};

struct PositionSink {
    std::function<void(const float camera[7])> setCamera;
    unsigned controlCount = 0;
    std::function<void(int index, float value)> writeControl;
};

PositionReadResult readPositionStream(std::FILE* in, const PositionSink& sink);
// The values go into the store only; sliders follow when the caller syncs
// them. When not Applied, cause (if given) says why. waitForWriter: a FIFO
// with no writer is waited for, as a plain read waits (the command line);
// else it is read at once as empty (the windows' event loop must not block).
PositionReadResult readPositionFile(const char* path, OrbitCamera& camera, ControlValues& values,
                                    std::string* cause = nullptr, bool waitForWriter = false);

// "Save failed!" with the cause when the file could not be written.
CommandResult writePositionFile(const char* path, const OrbitCamera& camera, const ControlValues& values);
void writePositionText(std::FILE* out, const Pose& pose);
