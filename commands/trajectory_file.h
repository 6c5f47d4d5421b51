// Trajectories: a loaded model's joint values over time, as comma-separated
// text the way robot logs hold them.
//
//   time,JOINT,JOINT,...      the header: "time", then joint names
//   0,0.5,-0.25               a row: seconds, then each joint's value in its
//   0.1,0.55,-0.2             own units (radians, metres)
//
// A field may be quoted ("a, b" and "" for a quote: a name of any text
// round-trips); spaces around a field that is not quoted are ignored; CR LF
// line ends are read as LF. Key times count from the first row's.
//
//   readTrajectoryStream(in, name, model, base, animation, cause)
//                         each row a linear key of base with its joints set
//                         (a joint not in the file holds base's value);
//                         strict: a column naming no moving joint, a short or
//                         long row, a time that does not increase, a number
//                         that is not finite are refused with one line naming
//                         the file and the line; the animation is left as it was
//   readTrajectoryFile(path, ...)   the same from a file (64 MB at most)
//   trajectoryHeader(model) / trajectoryRow(model, seconds, controls)
//                         the writer: every joint with a control, in the
//                         model's order, the values shortest exact
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class Animation;
class Model;
struct Pose;

bool readTrajectoryStream(std::FILE* in, const std::string& name, const Model& model, const Pose& base,
                          Animation& animation, std::string* cause);
bool readTrajectoryFile(const char* path, const Model& model, const Pose& base, Animation& animation,
                        std::string* cause, bool waitForWriter = false);
// The same on text in memory (the fuzzer's).
bool parseTrajectoryText(const std::string& text, const std::string& name, const Model& model, const Pose& base,
                         Animation& animation, std::string* cause);

std::string trajectoryHeader(const Model& model);
std::string trajectoryRow(const Model& model, double seconds, const std::vector<double>& controls);
