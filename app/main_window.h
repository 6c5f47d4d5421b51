// The user interface: the control panel "TALVEN Modeler" (menu bar, the
// Controls list, the scrolling slider column, the status line) and the
// "Model" window with the view.
//
//   MainWindow()         builds both windows hidden, with a placeholder view
//   show()               control panel, model window, then the view
//   places / placeWindows  where the windows are and how large, as kept
//                        between runs (app/window_places.h); placed inside
//                        the screen
//   chooseFile()         the one file dialog every file command uses: in
//                        the folder last chosen for its kind of file (else
//                        the current folder), with a name suggested
//   hideAll / onWindowClose  every window down (Exit, a close request on
//                        either window, a signal): the event loop ends
//   onControlSelection   the selected controls' sliders, in table order
//   saveSceneFile / saveImage / openPositionFile / savePositionFile /
//   openAnimation / saveAnimation / exportModel / exportVideo / openModel /
//   importTrajectory
//                        the File commands (app/file_commands.cpp): a name,
//                        the core in commands/, the alert
//   openRecent / clearRecent / keepRecentFiles   File > Open Recent, from the
//                        list kept between runs (app/recent_files.h)
//   openDropped(text)    a file dropped on either window (app/file_drop.h)
//   editControls / editCamera / applyPreset / savePreset / deletePreset
//                        Edit's, View's and Presets' commands on the state
//                        (app/state_commands.cpp): each one undo step
//   timeline             the "Timeline" window (app/timeline_window.h)
//   showUndoState        Edit > Undo and Redo name their step ("Undo Set
//                        Key"), greyed out when there is nothing
//   showPlaying          Animate > Play's mark
//   showSettings         the View menu's marks for a style and quality
//   modelChanged         the menus of the model shown: Built-in Model, Edit's
//                        figure and tree commands, the Presets rows
//   commands             the application, as the menus see it
//   menuTable            the menu's rows; the menu bar holds a copy, whose
//                        Open Recent and Presets rows follow their lists;
//                        its shortcuts work from any of the windows
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <FL/Fl_Double_Window.H>

#include "app/recent_files.h"
#include "app/window_places.h"
#include "draw/draw_state.h"

class Fl_Box;
class Fl_Browser;
class Fl_Menu_;
class Fl_Menu_Bar;
class Fl_Native_File_Chooser;
class Fl_Pack;
class Fl_Scroll;
class Fl_Widget;
struct Fl_Menu_Item;
class ModelerCommands;
class ModelerView;

enum class ControlEdit { MirrorLeftToRight, MirrorRightToLeft, ResetControls, NewTreeSeed };
enum class CameraEdit { FrameModel, ResetCamera };
// The kinds of file the File commands choose, each with its last folder.
enum class FileKind { Scene, Image, Position, Animation, Model, Video, Robot, Trajectory, Count };
class TimelineWindow;

class MainWindow {
public:
    MainWindow();
    ~MainWindow();

    void show();
    WindowPlaces places() const;
    void placeWindows(const WindowPlaces& kept);
    // Every window down, as Exit does: the event loop ends.
    void hideAll();
    // type is Fl_Native_File_Chooser::BROWSE_FILE or BROWSE_SAVE_FILE. The
    // name is a copy: the chooser's own text dies at its next use, which a
    // nested event loop (the JPEG quality dialog) allows while a command
    // still needs it. Empty when the user cancelled or the dialog failed.
    std::string chooseFile(FileKind kind, int type, const char* filter, const char* title,
                           const std::string& suggested = "");

    void saveSceneFile();
    void saveImage();
    void openPositionFile();
    // The command without its dialog: what it does once the name is chosen
    // (the program's position-file argument opens this way).
    void openPositionFile(const std::string& name);
    void savePositionFile();
    void openAnimation();
    void openAnimation(const std::string& name);
    void saveAnimation();
    void exportModel();
    void recoverLastSession();
    // File > Open Model; the name given, as a drop or Open Recent opens it.
    void openModel();
    void openModel(const std::string& name);
    // File > Import Trajectory: the rows of a CSV file as the keys.
    void importTrajectory();
    void importTrajectory(const std::string& name);

    // A row of Open Recent; a file that is gone is said and dropped.
    void openRecent(int index);
    void clearRecent();
    // The list of the files opened and saved, kept from now on (the running
    // program's; tests and tools keep none).
    void keepRecentFiles(std::unique_ptr<RecentFiles> list);
    // The text of a drop (a text/uri-list or plain paths): the first file
    // opens as its File command would, once the drop is over.
    void openDropped(const std::string& text);

    void editControls(ControlEdit edit);
    void editCamera(CameraEdit edit);
    // A row of the Presets menu, as presetNames() lists them.
    void applyPreset(int index);
    void savePreset();
    void deletePreset();
    // The animation as a video; a progress window while it is written.
    void exportVideo();

    static void onWindowClose(Fl_Widget* window, void* data);
    static void onControlSelection(Fl_Widget* widget, void* data);

    Fl_Double_Window* controlPanel;
    Fl_Menu_Bar* menuBar;
    Fl_Browser* controlList;
    Fl_Scroll* sliderScroll;
    Fl_Pack* sliderPack;
    // What the last command did or refused (ModelerCommands::report).
    Fl_Box* statusLine;
    // The slider column's first line while it shows no slider.
    Fl_Box* sliderHint;
    void showSliderHint(bool on);
    Fl_Double_Window* modelWindow;
    ModelerView* view;
    Fl_Native_File_Chooser* chooser;
    TimelineWindow* timeline;
    // The .anim file last opened or saved: an animated export's animation
    // is named after it, and the exports suggest its name.
    std::string animationFile;
    // The .pos file last opened or saved: Save Position File suggests it.
    std::string positionFile;

    ModelerCommands* commands = nullptr;

    void showUndoState(bool canUndo, bool canRedo, const std::string& undoStep = "",
                       const std::string& redoStep = "");
    void showSettings(DrawMode style, Quality quality);
    void showPlaying(bool playing);
    void modelChanged();

    static Fl_Menu_Item menuTable[];

private:
    // Shows the model a position or animation file names (or the built-in
    // one for its animations) before the file is read; false, said in an
    // alert, when it cannot.
    bool showModelOfFile(const std::string& file, bool animation);
    void noteRecent(RecentKind kind, const std::string& path);
    void rebuildRecentMenu();
    void rebuildPresetsMenu();

    std::unique_ptr<RecentFiles> recent;
    std::vector<std::string> presetRows;  // the Presets menu's names, in order
    std::vector<RecentFile> recentRows;   // Open Recent's files, in order
    std::vector<RecentFile> notedEarly;   // opened before the list was kept
    std::string droppedFile;
    std::string lastFolder[static_cast<int>(FileKind::Count)];
};

// A window without a menu bar (the Model window, the timeline): the keys
// nothing in it takes go to the control panel's menus, so the shortcuts
// work with the focus in any window. Its user data is the MainWindow.
class MenuKeysWindow : public Fl_Double_Window {
public:
    using Fl_Double_Window::Fl_Double_Window;
    int handle(int event) override;
};

// Shows a message the user must see with the toolkit's alert and repeats it
// as one diagnostic line on standard error.
void showAlert(const char* message);
// The same, after a diagnostic line "Error: <cause>" that says why.
void showAlert(const char* message, const std::string& cause);
// Text as an alert or a question shows it literally: the toolkit draws an
// '@' and what follows as a symbol unless it is doubled.
std::string alertText(const std::string& text);

// Text as a menu row draws it literally: the shortcut mark and the symbol
// sign doubled (long text cut in the middle).
std::string menuLabel(const std::string& text);
// Adds a row for one entry under submenu ("" for the menu itself), shown as
// text is, never merged with another row; its index.
int addLiteralRow(Fl_Menu_* menu, const std::string& submenu, const std::string& text, Fl_Callback* callback,
                  void* data, int flags);
