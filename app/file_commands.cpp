// The File commands of the main window, as thin shells: each asks for a
// name, hands the state and the path to its core in commands/, and tells
// the user what failed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>
#include <FL/filename.H>

#include "app/jpeg_quality_dialog.h"
#include "app/main_window.h"
#include "app/modeler_commands.h"
#include "app/recent_files.h"
#include "app/output_formats.h"
#include "app/video_export_dialog.h"
#include "commands/animation_file.h"
#include "commands/export_model.h"
#include "commands/export_video.h"
#include "commands/model_files.h"
#include "commands/position_file.h"
#include "commands/trajectory_file.h"
#include "commands/save_image.h"
#include "commands/save_scene.h"
#include "draw/output_file.h"
#include "model/animation.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "model/model.h"
#include "view/frame.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

namespace {

// The chooser adds each pattern to its name: "Position File (*.pos)" (the
// space is the name's).
const char* const positionFilter = "Position File \t*.pos";
const char* const animationFilter = "Animation File \t*.anim";

// A file as the status line names it: without its folder.
std::string shortName(const std::string& path)
{
    return fl_filename_name(path.c_str());
}

// What a command refused, in one line: "Save failed: NAME (cause)".
std::string refusal(const CommandResult& result, const std::string& path)
{
    std::string line = result.message.substr(0, result.message.find('\n'));
    if (!line.empty() && line.back() == '!')
        line.pop_back();
    line += ": " + shortName(path);
    return result.cause.empty() ? line : line + " (" + result.cause + ")";
}

// A failure, or the warning that a save was written in place (already on
// standard error) in an alert of its own; the status line says done, or
// what was refused.
void showOutcome(ModelerCommands& app, const CommandResult& result, const std::string& path, const std::string& done)
{
    app.report(result ? done : refusal(result, path));
    if (!result)
        showAlert(result.message.c_str(), result.cause);
    std::string warnings = OutputFile::takeWarnings();
    if (result && !warnings.empty()) {
        warnings.pop_back();  // the line's end
        fl_alert("%s", alertText(warnings).c_str());
    }
}

std::string savedLine(const std::string& path) { return "Saved " + shortName(path); }

// The lines a position file of the state holds.
std::string positionText(const PositionState& state)
{
    std::string text;
    char* bytes = nullptr;
    std::size_t size = 0;
    if (std::FILE* f = open_memstream(&bytes, &size)) {
        writePositionText(f, poseOf(state));
        if (std::fclose(f) == 0)
            text.assign(bytes, size);
    }
    std::free(bytes);
    return text;
}

// A file's name without its folder and extension, with another extension;
// "" for no file.
std::string baseName(const std::string& path, const char* extension)
{
    if (path.empty())
        return "";
    std::string name = shortName(path);
    const char* ext = fl_filename_ext(name.c_str());
    name.resize(static_cast<std::size_t>(ext - name.c_str()));
    return name + extension;
}

// The text with each line broken at spaces to at most about columns
// characters: the alert is as wide as its longest line.
std::string wrapped(const std::string& text, std::size_t columns = 72)
{
    std::string out = text;
    std::size_t lineStart = 0, lastSpace = std::string::npos;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n') {
            lineStart = i + 1;
            lastSpace = std::string::npos;
        } else if (out[i] == ' ') {
            lastSpace = i;
        }
        if (i - lineStart >= columns && lastSpace != std::string::npos) {
            out[lastSpace] = '\n';
            lineStart = lastSpace + 1;
            lastSpace = std::string::npos;
        }
    }
    return out;
}

}  // namespace

void MainWindow::saveSceneFile()
{
    std::string name = chooseFile(FileKind::Scene, Fl_Native_File_Chooser::BROWSE_SAVE_FILE, "RAY File \t*.ray",
                                  "Save Raytracer File");
    if (name.empty())
        return;
    if (view->shown())
        view->make_current();
    if (!view->valid())
        setLastingGlState();  // as the view's own draw would
    showOutcome(*commands, writeSceneFile(name.c_str(), *view->camera, view->w(), view->h()), name, savedLine(name));
}

void MainWindow::saveImage()
{
    std::string name = chooseFile(FileKind::Image, Fl_Native_File_Chooser::BROWSE_SAVE_FILE,
                                  "PNG Image File \t*.png\nJPEG Image File \t*.jpg",
                                  "Save Image");
    if (name.empty())
        return;
    int filter = chooser->filter_value();

    int w = view->w(), h = view->h();
    modelWindow->show();
    if (!view->shown())
        view->show();
    if (!view->shown() || w <= 0 || h <= 0) {
        showOutcome(*commands, CommandResult::failure("Save failed!", "the view has no pixels to save"), name, "");
        return;
    }
    view->make_current();
    view->draw();
    // Read before the quality question: its window lets the view redraw.
    std::vector<unsigned char> pixels = readFramePixels(w, h);

    const char* extension = ".jpg";
    int quality = 95;
    if (filter == 1) {
        Dialog2 dialog;
        quality = dialog.askQuality();
        if (!dialog.done)
            return;  // the quality window was closed: no answer, no file
    } else if (filter == 0) {
        extension = ".png";
    }

    std::string error;
    showOutcome(*commands,
                writeImageFile(name.c_str(), pixels.data(), w, h, extension, quality, &error)
                    ? CommandResult::success()
                    : CommandResult::failure("Save failed!", error),
                name, savedLine(name));
}

void MainWindow::savePositionFile()
{
    std::string name = chooseFile(FileKind::Position, Fl_Native_File_Chooser::BROWSE_SAVE_FILE, positionFilter,
                                  "Save Position File", baseName(positionFile, ".pos"));
    if (name.empty())
        return;
    CommandResult result = writePositionFile(name.c_str(), *view->camera, *ControlValues::current());
    showOutcome(*commands, result, name, savedLine(name));
    if (result) {
        noteRecent(RecentKind::Position, name);
        positionFile = name;
    }
}

void MainWindow::openPositionFile()
{
    std::string name =
        chooseFile(FileKind::Position, Fl_Native_File_Chooser::BROWSE_FILE, positionFilter, "Open Position File");
    if (name.empty())
        return;
    openPositionFile(name);
}

void MainWindow::openPositionFile(const std::string& name)
{
    if (!showModelOfFile(name, false))
        return;
    const PositionState shown = commands->positionState();
    std::string cause;
    PositionReadResult result = readPositionFile(name.c_str(), *view->camera, *ControlValues::current(), &cause);
    // A file of the built-in model that holds what is shown (its numbers are
    // rounded) changes nothing: what is shown stays to the bit. A robot's
    // file holds its numbers exactly.
    if (result == PositionReadResult::Applied && shownModel().builtIn() &&
        positionText(commands->positionState()) == positionText(shown))
        commands->applyPositionState(shown);
    commands->syncSliders();
    if (result != PositionReadResult::Applied && !shownModel().builtIn())
        showAlert(("Open failed!\n" + cause).c_str());
    else if (result != PositionReadResult::Applied)
        std::fprintf(stderr, "Error: couldn't read position file %s\n", name.c_str());
    commands->report((result == PositionReadResult::Applied ? "Opened " : "Couldn't read ") + shortName(name));
    if (result != PositionReadResult::CannotOpen)
        view->redraw();
    commands->nameStep("Open Position File");
    commands->endAction();
    if (result == PositionReadResult::Applied) {
        noteRecent(RecentKind::Position, name);
        positionFile = name;
    }
}

void MainWindow::openAnimation()
{
    std::string name =
        chooseFile(FileKind::Animation, Fl_Native_File_Chooser::BROWSE_FILE, animationFilter, "Open Animation");
    if (name.empty())
        return;
    openAnimation(name);
}

void MainWindow::openAnimation(const std::string& name)
{
    if (!showModelOfFile(name, true))
        return;
    Animation opened;
    std::string cause;
    if (!readAnimationFile(name.c_str(), opened, &cause)) {
        // The reader names the file and the line: the user sees where.
        commands->report("Open failed: " + shortName(name));
        showAlert(("Open failed!\n" + cause).c_str());
        return;
    }
    commands->openAnimation(opened);
    commands->report("Opened " + shortName(name));
    animationFile = name;
    noteRecent(RecentKind::Animation, name);
}

bool MainWindow::showModelOfFile(const std::string& file, bool animation)
{
    std::string model, cause;
    if (!modelOfFile(file, &model, &cause)) {
        showAlert(("Open failed!\n" + cause).c_str());
        return false;
    }
    if (model.empty()) {
        // A file that names no model: a position file's numbered controls
        // go to the model shown, as they always have; an animation of that
        // form holds the built-in model's controls, and brings the figure
        // back when it reads as one.
        Animation keys;
        if (animation && !shownModel().builtIn() && readAnimationFile(file.c_str(), keys))
            commands->showBuiltIn();
        return true;
    }
    if (!shownModel().builtIn() && referenceTo(shownModel().path(), "").absolute == model)
        return true;
    if (!commands->openModel(model, &cause)) {
        showAlert(("Open failed!\n" + cause).c_str());
        return false;
    }
    return true;
}

void MainWindow::openModel()
{
    std::string name =
        chooseFile(FileKind::Robot, Fl_Native_File_Chooser::BROWSE_FILE, "URDF Robot (*.urdf)\t*.urdf", "Open Model");
    if (!name.empty())
        openModel(name);
}

void MainWindow::openModel(const std::string& name)
{
    std::string cause;
    if (!commands->openModel(name, &cause)) {
        showAlert(("Open failed!\n" + cause).c_str());
        return;
    }
    noteRecent(RecentKind::Model, name);
}

void MainWindow::importTrajectory()
{
    std::string name = chooseFile(FileKind::Trajectory, Fl_Native_File_Chooser::BROWSE_FILE, "Trajectory (*.csv)\t*.csv",
                                  "Import Trajectory");
    if (!name.empty())
        importTrajectory(name);
}

void MainWindow::importTrajectory(const std::string& name)
{
    if (shownModel().builtIn()) {
        showAlert("A trajectory moves a robot's joints: open a model first (File > Open Model).");
        return;
    }
    // The joints a file leaves out hold their start values; the placement
    // and the camera stay as shown.
    Pose base = Pose::of(*view->camera, ControlValues::current()->values());
    std::vector<double> start = startControlValues();
    for (const ModelJoint& j : shownModel().joints())
        if (j.control >= 0)
            base.controls[static_cast<std::size_t>(j.control)] = start[static_cast<std::size_t>(j.control)];
    Animation opened;
    opened.setFps(commands->animation().fps());
    std::string cause;
    if (!readTrajectoryFile(name.c_str(), shownModel(), base, opened, &cause)) {
        showAlert(("Open failed!\n" + cause).c_str());
        return;
    }
    commands->openAnimation(opened);
}

void MainWindow::saveAnimation()
{
    std::string name = chooseFile(FileKind::Animation, Fl_Native_File_Chooser::BROWSE_SAVE_FILE, animationFilter,
                                  "Save Animation", baseName(animationFile, ".anim"));
    if (name.empty())
        return;
    const Animation* keys = &commands->animation();
    Animation one;
    if (keys->empty()) {
        // No key yet: what is shown, as the one key at time 0.
        one = *keys;
        one.setKey(0, poseOf(commands->positionState()));
        keys = &one;
    }
    CommandResult result = writeAnimationFile(name.c_str(), *keys);
    if (result) {
        animationFile = name;
        noteRecent(RecentKind::Animation, name);
    }
    showOutcome(*commands, result, name, savedLine(name));
}

void MainWindow::exportModel()
{
    std::string name = chooseFile(FileKind::Model, Fl_Native_File_Chooser::BROWSE_SAVE_FILE,
                                  "glTF Binary \t*.glb\nWavefront OBJ \t*.obj", "Export Model",
                                  baseName(animationFile, ".glb"));
    if (name.empty())
        return;
    // The filter decides; "All Files" goes by the extension, glTF when it names neither.
    ModelFormat format = ModelFormat::GltfBinary;
    switch (chooser->filter_value()) {
    case 0: break;
    case 1: format = ModelFormat::Obj; break;
    default: modelFormatForName(name, &format); break;
    }
    const Animation& animation = commands->animation();
    bool animated = false;
    if (format == ModelFormat::GltfBinary && !animation.empty()) {
        // Buttons from the right: Cancel (Escape), Animated (Enter), Static.
        switch (fl_choice("Include the animation in the exported file?", "Cancel", "Animated", "Static")) {
        case 0: return;
        case 1: animated = true; break;
        default: break;
        }
    }
    // A large tree as OBJ, or many frames, take a few seconds: show that the program is busy.
    for (Fl_Window* w : {static_cast<Fl_Window*>(controlPanel), static_cast<Fl_Window*>(modelWindow)})
        w->cursor(FL_CURSOR_WAIT);
    Fl::flush();
    if (view->shown())
        view->make_current();
    CommandResult result =
        animated ? exportAnimatedModel(name.c_str(), animation, animationNameFor(animationFile), view->w(), view->h())
                 : ::exportModel(name.c_str(), format, *view->camera, view->w(), view->h());
    for (Fl_Window* w : {static_cast<Fl_Window*>(controlPanel), static_cast<Fl_Window*>(modelWindow)})
        w->cursor(FL_CURSOR_DEFAULT);
    view->redraw();  // the collecting frames left only the clear in the back buffer
    if (animated && !result) {
        // Which frame changes the model, and how, is what the user must mend.
        commands->report(refusal(CommandResult::failure(result.message, ""), name));
        showAlert(wrapped(result.message + "\n" + result.cause).c_str());
    } else {
        showOutcome(*commands, result, name, "Exported " + shortName(name));
    }
}

namespace {

// The kind a name's extension says (any letter case), else the filter's;
// "All Files" and a name of no video's extension give MP4.
VideoKind videoKindFor(const std::string& name, int filter)
{
    const OutputFormat* format = findOutputFormat(name);
    if (const VideoKind* kind = format ? videoKindOf(format->extension) : nullptr)
        return *kind;
    switch (filter) {
    case 1: return VideoKind::WebM;
    case 2: return VideoKind::Gif;
    default: return VideoKind::Mp4;
    }
}

}  // namespace

void MainWindow::exportVideo()
{
    ModelerCommands* app = commands;
    if (app->animation().frameCount() < 2) {
        app->report("Export refused: the animation has less than two frames");
        showAlert("A video needs an animation of more than one frame: set keys on the timeline first.");
        return;
    }
    std::string name = chooseFile(FileKind::Video, Fl_Native_File_Chooser::BROWSE_SAVE_FILE,
                                  "MP4 Video \t*.mp4\nWebM Video \t*.webm\nGIF Animation \t*.gif", "Export Video",
                                  baseName(animationFile, ".mp4"));
    if (name.empty())
        return;
    VideoExportSettings settings;
    settings.kind = videoKindFor(name, chooser->filter_value());
    settings.width = view->w();
    settings.height = view->h();
    settings.samples = 4;
    if (!askVideoSettings(settings, *controlPanel))
        return;

    // What is shown stays while the frames are drawn, and is shown after.
    if (app->playing())
        app->togglePlay();
    modelWindow->show();
    if (!view->shown())
        view->show();
    if (!view->shown()) {
        showOutcome(*app, CommandResult::failure("Save failed!", "the view has no OpenGL context to draw the frames with"),
                    name, "");
        return;
    }
    view->make_current();
    if (!view->valid())
        setLastingGlState();  // as the view's own draw would
    VideoExport video;
    const auto started = std::chrono::steady_clock::now();
    CommandResult result = video.start(name.c_str(), app->animation(), settings);
    if (!result) {
        showOutcome(*app, result, name, "");
        return;
    }
    {
        // A frame at a time, the events between two frames handled: the
        // windows redraw and Cancel works; the progress window takes every
        // other input. It is gone before any alert.
        VideoExportProgress progress(video.frames(), video.passes(), *controlPanel);
        while (result && !video.allDrawn() && !progress.cancelled() && controlPanel->shown()) {
            view->make_current();  // again: the windows drawn between two frames change what is current
            result = video.drawNext();
            progress.show(video.pass() * video.frames() + video.framesDrawn());
            Fl::check();
        }
    }
    if (result && !video.allDrawn()) {
        video.abandon();  // cancelled, or the windows closed: no file, the old one as it was
        app->report("Export cancelled: " + shortName(name) + " is as it was");
        return;
    }
    if (result)
        result = video.finish();
    char done[96];
    std::snprintf(done, sizeof done, "Exported %lld frames to ", video.frames());
    char took[48];
    std::snprintf(took, sizeof took, " in %.1f s",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    showOutcome(*app, result, name, done + shortName(name) + took);
    if (result && !video.note().empty()) {
        // The command line's line, without the program's name.
        const std::string prefix = "talven-modeler: ";
        std::string note = video.note();
        if (note.compare(0, prefix.size(), prefix) == 0)
            note.erase(0, prefix.size());
        showAlert(wrapped(note).c_str());
    }
}
