// The user interface: the control panel "TALVEN Modeler" (menu bar, the
// Controls list, the scrolling slider column) and the "Model" window with
// the view.
//
//   MainWindow()         builds both windows hidden, with a placeholder view
//   show()               control panel, model window, then the view
//   chooseFile()         the one file dialog every file command uses
//   onWindowClose        a close request on either window hides both
//   onControlSelection   the selected controls' sliders, in table order
//   saveSceneFile / saveImage / openPositionFile / savePositionFile / exportModel
//                        the File commands (app/file_commands.cpp): a name,
//                        the core in commands/, the alert
//   showUndoState        greys out Edit > Undo and Redo when there is nothing
//   menuTable            the static menu; its radio and toggle marks live
//                        there; its shortcuts work from either window
#pragma once

#include <string>

class Fl_Browser;
class Fl_Double_Window;
class Fl_Menu_Bar;
class Fl_Native_File_Chooser;
class Fl_Pack;
class Fl_Scroll;
class Fl_Widget;
struct Fl_Menu_Item;
class ModelerView;

class MainWindow {
public:
    MainWindow();
    ~MainWindow();

    void show();
    // type is Fl_Native_File_Chooser::BROWSE_FILE or BROWSE_SAVE_FILE. The
    // name is a copy: the chooser's own text dies at its next use, which a
    // nested event loop (the JPEG quality dialog) allows while a command
    // still needs it. Empty when the user cancelled or the dialog failed.
    std::string chooseFile(int type, const char* filter, const char* title);

    void saveSceneFile();
    void saveImage();
    void openPositionFile();
    // The command without its dialog: what it does once the name is chosen
    // (the program's position-file argument opens this way).
    void openPositionFile(const std::string& name);
    void savePositionFile();
    void exportModel();

    static void onWindowClose(Fl_Widget* window, void* data);
    static void onControlSelection(Fl_Widget* widget, void* data);

    Fl_Double_Window* controlPanel;
    Fl_Menu_Bar* menuBar;
    Fl_Browser* controlList;
    Fl_Scroll* sliderScroll;
    Fl_Pack* sliderPack;
    Fl_Double_Window* modelWindow;
    ModelerView* view;
    Fl_Native_File_Chooser* chooser;

    void showUndoState(bool canUndo, bool canRedo);

    static Fl_Menu_Item menuTable[];
};

// Shows a message the user must see with the toolkit's alert and repeats it
// as one diagnostic line on standard error.
void showAlert(const char* message);
// The same, after a diagnostic line "Error: <cause>" that says why.
void showAlert(const char* message, const std::string& cause);
