// A run that writes outputs with no window and no display.
//
//   runBatch(commandLine)   reads every position file first, then per frame
//                           puts the frame's pose into the control store and
//                           the camera, and hands each output to its format's
//                           writer (app/output_formats.h), and each
//                           whole-run output the frame; the exit status.
//                           With -j, worker processes draw the frames
//                           (app/worker_pool.h), the same bytes as one
//   BatchFrame              what a writer gets: the frame's camera, size,
//                           number and time, and its pixels drawn once for
//                           all images
//
// A run is either frames of position files (one per file, or --frames spread
// evenly between them) or an animation's frames (--animation, or position
// files with key times): each frame k at k / fps, or with --frames N frame
// i at i * T / (N - 1). Whole-run outputs (app/output_formats.h) see every
// frame (a GIF twice: palette, then frames) and are written at the end,
// after every per-frame output.
//
// The toolkit is never touched: no window is built, DISPLAY is never read.
// The GL context (EGL, no display) is made once in each drawing process,
// before its first frame, and only when a requested format draws; its frame
// has the run's size only when a format reads pixels back.
#pragma once

#include <string>
#include <vector>

struct CommandLine;
class HeadlessContext;
class OrbitCamera;

struct BatchFrame {
    OrbitCamera& camera;
    int width, height;
    int jpegQuality;
    int number;   // from 1
    double time;  // seconds from the run's start
    int pass = 0;  // for a whole-run output of several passes over the frames
    HeadlessContext* context = nullptr;  // the run's: resolves a multisample frame

    BatchFrame(OrbitCamera& c, int w, int h, int quality, int n, double t = 0)
        : camera(c), width(w), height(h), jpegQuality(quality), number(n), time(t) {}

    // The frame drawn in the current context and read back, bottom row
    // first; drawn at the first call of a frame only.
    const std::vector<unsigned char>& pixels();
    // Pixels another process drew for this frame: pixels() gives them.
    void givePixels(std::vector<unsigned char> drawnElsewhere);

private:
    std::vector<unsigned char> image;
    bool drawn = false;
};

int runBatch(const CommandLine& commandLine);

// "talven-modeler: " and what failed, naming the file: the cause as it is
// when it names the file already, else "FILE: cause".
std::string failureLine(const std::string& path, const std::string& cause);
