// What Debian's ffprobe and ffmpeg read from a video, for the tests of the
// files the program writes.
#pragma once

#include <map>
#include <string>

namespace e2e {

// A tool's standard output, or "" when it cannot run.
std::string toolOutput(const std::string& command);
// ffprobe's key=value lines of a video's first stream (codec_name, width,
// height, r_frame_rate, pix_fmt), nb_read_frames counted by decoding.
std::map<std::string, std::string> probe(const std::string& path);
// Every frame of a video decoded to RGB, top row first, one after another.
std::string decodedFrames(const std::string& path);

}  // namespace e2e
