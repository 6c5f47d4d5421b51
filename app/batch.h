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
// One state at a time, from a script (the Python module):
//   ModelState              a camera and every control's value
//   DrawSettings            the size, style, quality and samples it is drawn with
//   StateRenderer           draws states in a headless context of its own,
//                           made at its first draw: colour, depth, parts,
//                           Frame Model and the per-frame outputs, through the
//                           same calls as a run (the same bytes as -o for the
//                           same state)
//
// The toolkit is never touched: no window is built, DISPLAY is never read.
// The GL context (EGL, no display) is made once in each drawing process,
// before its first frame, and only when a requested format draws; its frame
// has the run's size only when a format reads pixels back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "view/orbit_camera.h"

struct CommandLine;
class HeadlessContext;
class Model;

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
// The run on a model of its own (a script's), shown for the run; failure,
// when given, gets the last line the run printed (the cause of a failure).
int runBatch(const CommandLine& commandLine, std::shared_ptr<const Model> model, std::string* failure);

// "talven-modeler: " and what failed, naming the file: the cause as it is
// when it names the file already, else "FILE: cause".
std::string failureLine(const std::string& path, const std::string& cause);
// The same without the program's name.
std::string causeNamingFile(const std::string& path, const std::string& cause);

// The largest side a script's picture may have.
constexpr int kMaxRenderSide = 16384;

struct ModelState {
    std::shared_ptr<const Model> model;  // shown while the state is drawn
    OrbitCamera camera;
    std::vector<double> controls;  // one per control of the model

    // Every control of the model at its start value, the start-up camera.
    static ModelState startUp(std::shared_ptr<const Model> model);
};

struct DrawSettings {
    int width = 340, height = 296;
    DrawMode style = DrawMode::Normal;
    Quality quality = Quality::Medium;
    int samples = 1;  // a pixel: 1, 2, 4 or 8
    int jpegQuality = 95;
};

// Why a StateRenderer call failed: an argument no call takes, a file that
// could not be read or written, or the renderer itself.
struct DrawFailure {
    enum class Kind { Argument, File, Renderer } kind = Kind::Renderer;
    std::string cause;
};

// What is wrong with the settings (a side of 0 or over kMaxRenderSide, a
// sample count or JPEG quality out of range), or "".
std::string drawSettingsError(const DrawSettings& settings);

// work run with the model shown, under the drawing lock: what reads or
// writes the shown model's controls (an animation file's reader, say) for a
// model of a script's.
void withModelShown(const std::shared_ptr<const Model>& model, const std::function<void()>& work);

// Calls on any thread: each renderer has a context of its own, made current
// on the calling thread for the call only; one lock over every renderer
// and run (runBatch) keeps the calls one at a time, as the model and the
// draw state they use are the process's.
class StateRenderer {
public:
    StateRenderer();
    ~StateRenderer();
    StateRenderer(const StateRenderer&) = delete;
    StateRenderer& operator=(const StateRenderer&) = delete;

    // One frame of the state, read into either or both: rgb, width * height
    // * 3 bytes; depth, width * height distances along the view axis
    // (view/framing.h), infinity where nothing is drawn; rows top first.
    bool draw(const ModelState& state, const DrawSettings& settings, unsigned char* rgb, float* depth,
              DrawFailure& failure);
    // The picking pass (view/part_picking.h) of the state: per pixel, rows
    // top first, the index in the model's partNames() of the part drawn
    // there, or of the nearest part it is nested in that the list names;
    // -1 where nothing is drawn, -2 for a part outside the list and every
    // part it is in (the tree's branches).
    bool drawParts(const ModelState& state, const DrawSettings& settings, std::int32_t* parts, DrawFailure& failure);
    // View > Frame Model for a frame of width x height: the state's camera moved.
    bool frame(ModelState& state, int width, int height, DrawFailure& failure);
    // The output a run writes for one frame of this state, picked by the
    // path's extension (app/output_formats.h): a whole-run format is refused.
    bool write(const ModelState& state, const DrawSettings& settings, const std::string& path, DrawFailure& failure);

private:
    class Drawing;

    std::unique_ptr<HeadlessContext> context;
    int contextSamples = 0;
};
