// Animation files (.anim): an animation as text a person can read and edit.
//
//   talven-modeler animation 1        the version line
//   fps 24                            the frame rate
//   key 0 linear                      per key: its time (seconds) and mode,
//   <35 lines>                        then exactly what a position file holds
//   key 1.5 smooth                    (the camera line and one line per
//   <35 lines>                        control, written by the same code)
//
// A loaded model's file has its model line (commands/model_files.h) after
// the version line, and each key's pose as its position file holds it: the
// camera line, then "control \"NAME\" VALUE" lines.
//
//   writeAnimationFile(path, animation)   through the safe save
//   writeAnimationStream(out, animation)  the writer itself, for any stream
//   readAnimationFile(path, animation)    strict: the whole file or nothing
//   readAnimationStream(in, name, ...)    the reader itself, for any stream
//
// Times and the rate are the shortest text that reads back to the same
// number; all numbers in the C numeric locale. The reader takes every line
// whole and in its place: anything else is refused with one message naming
// the file and the line, and the animation given is left as it was. A file
// over kMaxAnimationFileBytes is refused; a FIFO is read to its end.
#pragma once

#include <cstdio>
#include <string>

#include "commands/command_result.h"

class Animation;

constexpr long long kMaxAnimationFileBytes = 64LL * 1024 * 1024;

// How a key's pose is written and read: as a position file holds it (six
// decimals, read as floats and through the camera's setters), or every
// number exactly as it is (the session's keys, which come back bit for bit
// and still read as a file).
enum class KeyNumbers { AsPositionFile, Exact };

// "Save failed!" with the cause when the file could not be written. Needs a key.
CommandResult writeAnimationFile(const char* path, const Animation& animation);
// The same text into any stream. filePath: where the text goes, for a
// loaded model's relative path ("": its absolute path only).
void writeAnimationStream(std::FILE* out, const Animation& animation,
                          KeyNumbers numbers = KeyNumbers::AsPositionFile, const std::string& filePath = "");

// On failure cause (if given) is "NAME: line N: why" or "NAME: why". runFps:
// the rate the keys will be used at, when not the file's own (> 0): a key
// past the frame limit at that rate is refused.
bool readAnimationStream(std::FILE* in, const std::string& name, Animation& animation,
                         std::string* cause = nullptr, KeyNumbers numbers = KeyNumbers::AsPositionFile,
                         double runFps = 0);
// As above; cause also says when the file cannot be opened. waitForWriter:
// a FIFO with no writer yet is waited for, as the command line reads.
bool readAnimationFile(const char* path, Animation& animation, std::string* cause = nullptr,
                       bool waitForWriter = false, double runFps = 0);
