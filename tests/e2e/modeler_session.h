// One run of talven-modeler on a private X server, with the moves a user
// makes: menus, the file dialog, alerts, the view and the slider column.
//
//   ModelerSession s;           a private Xvfb, a temporary home and work dir
//   s.start();                  the program, both windows placed side by side
//   s.menu(Menu::File, 4)       picks item 4 of a menu (0-based, as listed)
//   s.saveAs(FileItem::..., path [, filter])   the command through the dialog
//   s.dismissAlert()            waits for an alert and presses its button
//   s.exitByMenu()              File > Exit, then the exit status
//
// The home holds FLTK's user preferences with the GTK file chooser switched
// off, so the dialog is FLTK's own on every machine.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "x_driver.h"

namespace e2e {

enum class Menu { File, Edit, View, Presets, Animate };

// Rows of the File menu as the keyboard counts them while the built-in
// model is shown ("Built-in Model" is greyed out then, and skipped); with a
// loaded model shown, withModelShown gives the row.
namespace FileItem {
enum : int {
    SaveRaytracer, SaveImage, OpenPosition, OpenRecent, OpenModel, SavePosition, OpenAnimation, ImportTrajectory,
    SaveAnimation, RecoverSession, ExportModel, ExportVideo, Exit
};
// "Built-in Model", the row after Open Model, counts only with a loaded
// model shown (ModelerSession::modelShown): then the rows after it are one
// further down.
constexpr int BuiltInModel = 100;
}
// Rows of the Edit menu as it shows them. The keyboard skips a greyed-out
// item, so these are clicked (editMenu), never counted with Down.
namespace EditItem {
enum : int { Undo, Redo, MirrorLeftToRight, MirrorRightToLeft, ResetControls, NewTreeSeed, Rows };
}
namespace ViewItem {
enum : int { Normal, FlatShaded, Wireframe, High, Medium, Low, Poor, CollisionGeometry, FrameModel, ResetCamera };
}

// Filter entries of the dialogs' "Show:" choice: Save Image's, Export Model's, Export Video's.
namespace Filter {
enum : int { Png = 0, Jpeg = 1 };
enum : int { Glb = 0, Obj = 1, AllFiles = 2 };
enum : int { Mp4 = 0, WebM = 1, Gif = 2 };
}

// Layout of the control panel, in its own pixels.
constexpr int kPanelWidth = 395, kPanelHeight = 346;
const Rect kStatusLine{0, 326, 395, 20};  // below the list and the sliders
constexpr int kViewWidth = 340, kViewHeight = 296;
const Rect kSliderColumn{145, 25, 225, 300};  // the pack, without the scroll bar

const char* dialogTitle(int fileItem);

class ModelerSession {
public:
    struct Options {
        long fileSizeLimit = -1;
        std::vector<std::string> arguments;  // the program's command line
        // XDG_STATE_HOME and XDG_CONFIG_HOME; empty: folders of the
        // session's own temporary home.
        std::string stateHome, configHome;
        // Puts the windows side by side as a window manager would; off,
        // they stay where the program opened them.
        bool placeWindows = true;
    };

    ModelerSession();
    ~ModelerSession();

    // Starts the program and waits for both windows; false (with a reason
    // in failure()) when they do not appear.
    bool start(const Options& options);
    bool start() { return start(Options()); }

    XClient& x() { return *client; }
    Program& program() { return *running; }
    const std::string& failure() const { return why; }
    std::string work(const std::string& name) const { return workDir.file(name); }
    const std::string& workPath() const { return workDir.path(); }
    std::string stderrText() { return running ? running->stderrText() : std::string(); }
    // Where the program keeps its sessions, and its recent files and presets.
    std::string stateDir() const { return state + "/talven-modeler"; }
    std::string configDir() const { return config + "/talven-modeler"; }
    const std::string& displayName() const { return server->display(); }

    Window panel = 0, model = 0;
    // A loaded model is shown: File > Built-in Model is active, and the
    // keyboard counts it.
    bool modelShown = false;

    // Opens a menu and picks its item; false when the menu did not open.
    bool menu(Menu which, int item);
    // Opens the Edit menu and clicks the item; a greyed-out item does
    // nothing and the menu stays open, so Escape closes it then.
    bool editMenu(int item);
    // File > Open Recent, then its row (0-based, Clear Recent last).
    bool recentMenu(int row);
    // The pixels of the open Edit menu, taken before Escape closes it;
    // editMenuRow cuts out one item, without the menu's frame.
    std::optional<Image> editMenuImage();
    static Image editMenuRow(const Image& menu, int item);
    // Runs a File command and answers its dialog: types the full path into
    // the file name field, picks the filter entry when one is given, OK.
    // Enter is what a person presses; the chooser acts on it itself for a
    // directory (it opens it) or a missing file to open (it complains), so
    // those need the OK button.
    enum class Accept { Enter, OkButton };
    // beforeAccept runs after the typing, right before Enter or OK.
    bool runFileCommand(int fileItem, const std::string& path, std::optional<int> filter = std::nullopt,
                        Accept accept = Accept::Enter, const std::function<void()>& beforeAccept = nullptr);
    bool cancelFileCommand(int fileItem);
    // The parts of a File command: its dialog, and the full path typed into
    // the dialog's file name field.
    std::optional<Window> openDialog(int fileItem);
    void typeFileName(Window dialog, const std::string& path);
    // Waits for an alert window, then presses its button with Enter; over:
    // a dialog that stays open under the alert.
    bool dismissAlert(std::optional<Window> over = std::nullopt);
    // Waits until stderr holds text (from its current end on); false on timeout.
    bool waitStderr(const std::string& text, double seconds = 10);
    // Waits until the program has handled every event sent so far: opens
    // and closes the File menu.
    bool roundTrip();

    ExitStatus exitByMenu();

    // The pixels of the view (the model window) and of the control panel.
    Image viewImage() { return client->grab(model); }
    Image panelImage() { return client->grab(panel); }
    // A mouse drag in the view; true when the picture changed. The button
    // is released only once the program has drawn the moved camera: the
    // toolkit merges pointer motion that reaches it in one batch with the
    // release, and a busy program (the sanitizer build drawing its first
    // frames) would see a click instead of a drag.
    bool dragInView(int x0, int y0, int x1, int y1, int button = 1);
    // Waits until the view shows something other than before.
    bool waitViewChange(const Image& before, double seconds = 10);
    // Waits until a window stops changing (a frame drawn, an area uncovered
    // by a closed dialog repainted) and returns its pixels.
    Image settled(Window w);
    Image settledView() { return settled(model); }
    Image settledPanel() { return settled(panel); }

    // Browser line of control i (0-based), in panel pixels.
    static int controlLineY(int control);
    static constexpr int kControlLineX = 40;

private:
    std::vector<Window> known();
    // Clicks what opens a popup menu and waits for the menu's window.
    std::optional<Window> openPopup(Window w, int x, int y);
    // Opens a menu of the menu bar and waits for the window of its items
    // (the bar shows the title in a window of its own as well).
    std::optional<Window> openMenu(Menu which);

    std::unique_ptr<XServer> server;
    std::unique_ptr<XClient> client;
    TempDir homeDir, workDir;
    std::unique_ptr<Program> running;
    std::string why;
    int runs = 0;
    std::string state, config;
};

}  // namespace e2e
