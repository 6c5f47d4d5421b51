// The main window's commands that change the state as a whole (Edit's
// mirror, reset and seed, View's framing, the Presets menu, Recover Last
// Session) and the lists kept between runs (Open Recent, a dropped file).
// Each is a thin shell: the new state comes from the model's own pieces
// (model/pose_edits.h, model/presets.h, view/framing.h), is shown and ends
// the action, which makes it one undo step.
#include <cstring>
#include <random>
#include <sys/stat.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/filename.H>

#include "app/file_drop.h"
#include "app/main_window.h"
#include "app/modeler_commands.h"
#include "app/recent_files.h"
#include "app/model_presets.h"
#include "app/state_files.h"
#include "app/user_presets.h"
#include "model/control_values.h"
#include "model/model.h"
#include "model/pose_edits.h"
#include "model/robot_presets.h"
#include "view/frame.h"
#include "view/framing.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

namespace {

// The common last step of editControls and a found preset. The values are replaced before
// syncSliders and the redraw, so both work from the new state, and the step gets its name before
// endAction closes the action.
void showControls(MainWindow& m, std::vector<double> controls, const char* step)
{
    ControlValues::current()->assign(std::move(controls));
    m.commands->syncSliders();
    m.view->redraw();
    m.commands->nameStep(step);
    m.commands->endAction();
}

const char* stepOf(ControlEdit edit)
{
    switch (edit) {
    case ControlEdit::MirrorLeftToRight: return "Mirror Left to Right";
    case ControlEdit::MirrorRightToLeft: return "Mirror Right to Left";
    case ControlEdit::ResetControls: return "Reset Controls";
    case ControlEdit::NewTreeSeed: return "New Tree Seed";
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new ControlEdit has no step name.
    return "";
}

bool hasExtension(const std::string& path, const char* extension)
{
    // FLTK gives the part from the last dot of the file name, or its empty end when there is none.
    // So "Walk.POS" matches ".pos", while "arm.urdf.bak" yields ".bak" and does not match ".urdf".
    const char* ext = fl_filename_ext(path.c_str());
    return ext && strcasecmp(ext, extension) == 0;
}

// Which of names to delete: a small window with a choice, Delete and
// Cancel. -1 when cancelled or closed.
int askPresetToDelete(const std::vector<std::string>& names)
{
    // Widgets built before end() become children of this window by themselves. All of them live on
    // the stack, and being declared after the window they are destroyed before it.
    Fl_Double_Window window(320, 95, "Delete Preset");
    Fl_Choice choice(80, 15, 225, 25, "Preset:");
    // One row for each name, in the same order, because the row number is returned as an index
    // into names.
    for (const std::string& name : names)
        addLiteralRow(&choice, "", name, nullptr, nullptr, 0);
    choice.value(0);
    Fl_Return_Button remove(130, 55, 85, 25, "Delete");
    Fl_Button cancel(225, 55, 80, 25, "Cancel");
    window.end();
    window.set_modal();
    // -2 stands for no answer yet, which keeps the loop below apart from -1, a cancel.
    int answer = -2;
    // FLTK takes a plain function pointer, so the lambda captures nothing and gets answer through
    // its data pointer. child(0) is the choice only because it was the first widget made in the
    // window; one added before it would break the cast.
    remove.callback([](Fl_Widget* w, void* a) { *static_cast<int*>(a) = static_cast<Fl_Choice*>(w->window()->child(0))->value(); }, &answer);
    cancel.callback([](Fl_Widget*, void* a) { *static_cast<int*>(a) = -1; }, &answer);
    window.callback([](Fl_Widget*, void* a) { *static_cast<int*>(a) = -1; }, &answer);
    window.show();
    // Runs the event loop until a callback writes answer. If the window vanishes without one,
    // answer is still -2 and is returned as -1 as well.
    while (answer == -2 && window.shown())
        Fl::wait();
    return answer < 0 ? -1 : answer;
}

}  // namespace

void MainWindow::editControls(ControlEdit edit)
{
    // A copy is edited, so an edit turned down below leaves the model's values untouched.
    std::vector<double> controls = ControlValues::current()->values();
    // Mirror and New Tree Seed are the figure's and the tree's.
    if (!shownModel().builtIn() && edit != ControlEdit::ResetControls)
        return;
    switch (edit) {
    case ControlEdit::MirrorLeftToRight:
        mirrorLeftToRight(controls);
        break;
    case ControlEdit::MirrorRightToLeft:
        mirrorRightToLeft(controls);
        break;
    case ControlEdit::ResetControls:
        controls = defaultControls();
        break;
    case ControlEdit::NewTreeSeed: {
        std::random_device device;
        // The vector can be shorter than the built-in model's set, and the seed is indexed
        // directly below. Resizing to the larger of the two sizes adds zeros where needed and
        // never cuts off values.
        controls.resize(std::max<std::size_t>(controls.size(), BoxModelControl::NumControls));
        // The seed in force is passed along with a source of random 32-bit numbers, so the choice
        // of the new one stays in newTreeSeed.
        controls[BoxModelControl::TreeSeed] =
            newTreeSeed(controls[BoxModelControl::TreeSeed], [&device] { return static_cast<std::uint32_t>(device()); });
        break;
    }
    }
    showControls(*this, std::move(controls), stepOf(edit));
}

void MainWindow::editCamera(CameraEdit edit)
{
    if (edit == CameraEdit::ResetCamera) {
        *view->camera = startUpCamera();
    } else {
        // The model's points come from a recorded frame in the view's context.
        if (view->shown())
            view->make_current();
        // valid() is false for a context that is new or whose window changed size. The GL state is
        // then set here, since framing may come before the view's first draw.
        if (!view->valid())
            setLastingGlState();
        frameModel(*view->camera, view->w(), view->h(), shownModel().builtIn());
    }
    view->redraw();
    commands->nameStep(edit == CameraEdit::ResetCamera ? "Reset Camera" : "Frame Model");
    commands->endAction();
}

void MainWindow::applyPreset(int index)
{
    // The rows are the shown model's presets (app/model_presets.h).
    if (index < 0 || static_cast<std::size_t>(index) >= presetRows.size())
        return;
    // The menu row only gives a name; the preset is looked up afresh, so one deleted or spoiled
    // since the menu was built is noticed below.
    const std::string name = presetRows[static_cast<std::size_t>(index)];
    std::string cause;
    // The lookup receives the current values and hands the result back in the same vector. It is
    // given no camera, so applying a preset leaves the view's camera as it is.
    std::vector<double> controls = ControlValues::current()->values();
    switch (findShownPreset(name, controls, &cause)) {
    // Returns at once, because only the failures below suggest that the menu is out of date and
    // needs the rebuild at the end.
    case PresetLookup::Found: {
        showControls(*this, std::move(controls), "Apply Preset");
        return;
    }
    case PresetLookup::Unknown:
        showAlert(("The preset \"" + name + "\" is gone.").c_str());
        break;
    case PresetLookup::Damaged:
        showAlert(("The preset \"" + name + "\" is damaged; it was set aside.").c_str());
        break;
    case PresetLookup::Unreadable:
        showAlert(("Cannot read the preset \"" + name + "\".").c_str(), cause);
        break;
    }
    rebuildPresetsMenu();
}

// The checks run from cheap to final: a valid name, no clash with a loaded model's own presets,
// then consent to replace one of the user's. Nothing is written before all have passed.
void MainWindow::savePreset()
{
    const char* typed = fl_input("Name of the new preset:", "");
    if (!typed)
        return;
    // Copied at once, as the text belongs to FLTK and lasts only until its next input dialog.
    // Cancel gave null above, which differs from an empty name.
    const std::string name = typed;
    std::string why;
    if (!validPresetName(name, &why)) {
        showAlert(("Cannot save the preset: " + why + ".").c_str());
        return;
    }
    if (!shownModel().builtIn() && std::count(robotPresetNames().begin(), robotPresetNames().end(), name)) {
        showAlert("Cannot save the preset: a preset of the model has that name.");
        return;
    }
    UserPresets presets = shownModelPresets();
    std::vector<std::string> mine = presets.list();
    // fl_choice returns the button's number: 0 for Cancel, 1 for Replace, so only a clear Replace
    // goes on. The name is an argument for %s, which keeps a percent sign in it from being read as
    // a format.
    if (std::find(mine.begin(), mine.end(), name) != mine.end() &&
        fl_choice("A preset \"%s\" exists. Replace it?", "Cancel", "Replace", nullptr, alertText(name).c_str()) != 1)
        return;
    if (!presets.save(name, *view->camera, ControlValues::current()->values(), &why))
        showAlert("Save failed!", why);
    rebuildPresetsMenu();
}

void MainWindow::deletePreset()
{
    UserPresets presets = shownModelPresets();
    std::vector<std::string> mine = presets.list();
    // The menu is rebuilt here too, since it may still show presets that are no longer on disk.
    if (mine.empty()) {
        showAlert("There is no preset of your own to delete.");
        rebuildPresetsMenu();
        return;
    }
    // The answer indexes this same list, so mine must not be read again between the question and
    // the removal.
    int chosen = askPresetToDelete(mine);
    if (chosen < 0)
        return;
    std::string cause;
    if (!presets.remove(mine[static_cast<std::size_t>(chosen)], &cause))
        showAlert(("Cannot delete the preset \"" + mine[static_cast<std::size_t>(chosen)] + "\".").c_str(), cause);
    rebuildPresetsMenu();
}

void MainWindow::recoverLastSession()
{
    if (commands->recoverLastSession()) {
        commands->report("Recovered the last session");
        return;
    }
    commands->report("No earlier session to recover");
    showAlert("There is no earlier session to recover.");
}

// Takes ownership of the list. Files noted earlier are added in the order they were opened, so the
// latest goes in last. With a null list they are dropped and Open Recent does nothing.
void MainWindow::keepRecentFiles(std::unique_ptr<RecentFiles> list)
{
    recent = std::move(list);
    // A file opened before the list was kept (the one given at start-up).
    if (recent)
        for (const RecentFile& early : notedEarly)
            recent->add(early.kind, early.path);
    notedEarly.clear();
    rebuildRecentMenu();
}

void MainWindow::noteRecent(RecentKind kind, const std::string& path)
{
    if (!recent) {
        // Bounds the waiting entries: once kMaxRecentFiles are held, further ones are not noted.
        if (notedEarly.size() < kMaxRecentFiles)
            notedEarly.push_back(RecentFile{kind, recentPath(path)});
        return;
    }
    recent->add(kind, path);
    rebuildRecentMenu();
}

void MainWindow::openRecent(int index)
{
    if (!recent || index < 0 || static_cast<std::size_t>(index) >= recentRows.size())
        return;
    // A copy, not a reference: the entry is still used after rebuildRecentMenu, which may refill
    // recentRows.
    const RecentFile entry = recentRows[static_cast<std::size_t>(index)];
    struct stat st;
    // stat follows links, so a link whose target has been deleted counts as gone too.
    if (stat(entry.path.c_str(), &st) != 0) {
        recent->remove(entry.path);
        rebuildRecentMenu();
        commands->report(std::string(fl_filename_name(entry.path.c_str())) + " is gone; taken off Open Recent");
        showAlert(("\"" + entry.path + "\" is gone; it is taken off Open Recent.").c_str());
        return;
    }
    if (entry.kind == RecentKind::Animation)
        openAnimation(entry.path);
    else if (entry.kind == RecentKind::Model)
        openModel(entry.path);
    else
        openPositionFile(entry.path);
}

void MainWindow::clearRecent()
{
    if (recent)
        recent->clear();
    rebuildRecentMenu();
}

void MainWindow::openDropped(const std::string& text)
{
    std::vector<std::string> refused;
    std::vector<std::string> paths = droppedPaths(text, &refused);
    for (const std::string& line : refused)
        reportLine(line);
    // Of several dropped files only the first accepted one is opened; the refused ones have been
    // listed on standard error by now.
    if (paths.empty())
        return;
    // Opened once the drop is over: the source waits for its end, and an
    // alert would hold it.
    droppedFile = paths.front();
    // A timeout of zero runs from the event loop after this handler has returned. Its callback
    // carries a single pointer, so the path waits in droppedFile, and the window must still exist
    // when it fires.
    Fl::add_timeout(0.0, [](void* data) {
        MainWindow* m = static_cast<MainWindow*>(data);
        // Copied because opening a file or showing an alert can run the event loop, where another
        // drop may overwrite droppedFile.
        std::string path = m->droppedFile;
        if (hasExtension(path, ".pos")) {
            m->openPositionFile(path);
        } else if (hasExtension(path, ".anim")) {
            m->openAnimation(path);
        } else if (hasExtension(path, ".urdf")) {
            m->openModel(path);
        } else {
            m->commands->report(std::string("Cannot open ") + fl_filename_name(path.c_str()) +
                                ": only a position file, an animation or a robot opens by dropping it");
            showAlert(("Cannot open \"" + path +
                       "\": only a position file (.pos), an animation (.anim) or a robot (.urdf) opens by dropping "
                       "it here.")
                          .c_str());
        }
    }, this);
}
