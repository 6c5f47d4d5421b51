#include "app/main_window.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Scroll.H>
#include <FL/fl_ask.H>
#include <FL/filename.H>

#include "app/model_presets.h"
#include "app/modeler_commands.h"
#include "app/recent_files.h"
#include "app/user_presets.h"
#include "model/model.h"
#include "model/robot_presets.h"
#include "app/timeline_window.h"
#include "view/modeler_view.h"

namespace {

constexpr int kStatusLineHeight = 20;

MainWindow* ownerOf(Fl_Widget* widget)
{
    Fl_Window* window = widget->window();
    return window ? static_cast<MainWindow*>(window->user_data()) : nullptr;
}

void onSaveSceneFile(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->saveSceneFile(); }
void onSaveImage(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->saveImage(); }
void onOpenPositionFile(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->openPositionFile(); }
void onSavePositionFile(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->savePositionFile(); }
void onRecoverLastSession(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->recoverLastSession(); }
void onOpenAnimation(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->openAnimation(); }
void onSaveAnimation(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->saveAnimation(); }
void onExportModel(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->exportModel(); }
void onClearRecent(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->clearRecent(); }

int rowOf(void* data) { return static_cast<int>(reinterpret_cast<fl_intptr_t>(data)); }
void* dataOf(std::size_t row) { return reinterpret_cast<void*>(static_cast<fl_intptr_t>(row)); }

void onOpenRecent(Fl_Widget* w, void* row) { if (MainWindow* m = ownerOf(w)) m->openRecent(rowOf(row)); }
void onApplyPreset(Fl_Widget* w, void* row) { if (MainWindow* m = ownerOf(w)) m->applyPreset(rowOf(row)); }
void onSavePreset(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->savePreset(); }
void onDeletePreset(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->deletePreset(); }
void onExportVideo(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->exportVideo(); }
void onOpenModel(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->openModel(); }
void onBuiltInModel(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->commands->showBuiltIn(); }
void onImportTrajectory(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->importTrajectory(); }

void onCollisionGeometry(Fl_Widget* w, void*)
{
    // The toolkit has already flipped the mark of the item it picked.
    const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(w)->mvalue();
    DrawState::current()->collision = item && item->value() != 0;
    if (MainWindow* m = ownerOf(w))
        m->view->redraw();
}


void onExit(Fl_Widget* w, void*)
{
    if (MainWindow* m = ownerOf(w))
        m->hideAll();
}

// A style or quality picked: a setting, drawn at once and kept in the session.
void pickSetting(Fl_Widget* w)
{
    if (MainWindow* m = ownerOf(w)) {
        m->view->redraw();
        m->commands->settingsChanged();
    }
}

void onNormal(Fl_Widget* w, void*) { selectMode(DrawMode::Normal); pickSetting(w); }
void onFlatShaded(Fl_Widget* w, void*) { selectMode(DrawMode::FlatShaded); pickSetting(w); }
void onWireframe(Fl_Widget* w, void*) { selectMode(DrawMode::Wireframe); pickSetting(w); }
void onHigh(Fl_Widget* w, void*) { selectQuality(Quality::High); pickSetting(w); }
void onMedium(Fl_Widget* w, void*) { selectQuality(Quality::Medium); pickSetting(w); }
void onLow(Fl_Widget* w, void*) { selectQuality(Quality::Low); pickSetting(w); }
void onPoor(Fl_Widget* w, void*) { selectQuality(Quality::Poor); pickSetting(w); }
void onFrameModel(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->editCamera(CameraEdit::FrameModel); }
void onResetCamera(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->editCamera(CameraEdit::ResetCamera); }

void onEnableAnimation(Fl_Widget* w, void*)
{
    // The toolkit has already flipped the mark of the item it picked.
    const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(w)->mvalue();
    if (MainWindow* m = ownerOf(w))
        m->commands->enableAnimation(item && item->value() != 0);
}

void onTimeline(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->timeline->toggle(); }
void onPlay(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->commands->togglePlay(); }
void onSetKey(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->commands->setKey(); }
void onDeleteKey(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->commands->deleteKey(); }
void onPreviousKey(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->commands->previousKey(); }
void onNextKey(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->commands->nextKey(); }

void onAutoKey(Fl_Widget* w, void*)
{
    const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(w)->mvalue();  // its mark flipped already
    if (MainWindow* m = ownerOf(w))
        m->commands->setAutoKey(item && item->value() != 0);
}

void onUndo(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->commands->undo(); }
void onRedo(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->commands->redo(); }
void onMirrorLeftToRight(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->editControls(ControlEdit::MirrorLeftToRight); }
void onMirrorRightToLeft(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->editControls(ControlEdit::MirrorRightToLeft); }
void onResetControls(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->editControls(ControlEdit::ResetControls); }
void onNewTreeSeed(Fl_Widget* w, void*) { if (MainWindow* m = ownerOf(w)) m->editControls(ControlEdit::NewTreeSeed); }

// Every item of the menu that runs this command.
void setActive(Fl_Menu_* menu, Fl_Callback* command, bool active)
{
    Fl_Menu_Item* items = const_cast<Fl_Menu_Item*>(menu->menu());
    const int n = menu->size();  // counts by walking the menu
    for (int i = 0; i < n; ++i)
        if (items[i].label() && !items[i].submenu() && items[i].callback() == command)
            active ? items[i].activate() : items[i].deactivate();
}

// The shown row of the menu that runs this command gets the label (its own
// copy); the label holds no '&', '@' or '/' the toolkit would read.
void nameRow(Fl_Menu_Bar* menu, Fl_Callback* command, const std::string& label)
{
    const Fl_Menu_Item* items = menu->menu();
    const int n = menu->size();
    for (int i = 0; i < n; ++i)
        if (items[i].label() && !items[i].submenu() && items[i].callback() == command && items[i].visible() &&
            label != items[i].label()) {
            menu->replace(i, label.c_str());
            return;
        }
}

// The marks of the menu's radio items that run these commands: the one of
// on set, the others cleared.
void markRadio(Fl_Menu_* menu, std::initializer_list<Fl_Callback*> group, Fl_Callback* on)
{
    Fl_Menu_Item* items = const_cast<Fl_Menu_Item*>(menu->menu());
    const int n = menu->size();
    for (int i = 0; i < n; ++i)
        for (Fl_Callback* command : group)
            if (items[i].label() && items[i].callback() == command)
                command == on ? items[i].set() : items[i].clear();
}

// A drop from a file manager: the toolkit offers it to the window under the
// pointer, which takes it whatever child is there, and hands over the text
// with FL_PASTE. Zero for any other event.
int takeDrop(Fl_Double_Window* window, int event)
{
    switch (event) {
    case FL_DND_ENTER:
    case FL_DND_DRAG:
        // The release and the text go to the widget below the mouse: the
        // window itself, never a child (a scroll area, a group or a text
        // field would take the drop and drop it).
        Fl::belowmouse(window);
        return 1;
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
        return 1;
    case FL_PASTE:
        if (MainWindow* m = static_cast<MainWindow*>(window->user_data()))
            m->openDropped(std::string(Fl::event_text() ? Fl::event_text() : "", static_cast<std::size_t>(Fl::event_length())));
        return 1;
    }
    return 0;
}

class PanelWindow : public Fl_Double_Window {
public:
    using Fl_Double_Window::Fl_Double_Window;

    int handle(int event) override
    {
        return takeDrop(this, event) ? 1 : Fl_Double_Window::handle(event);
    }
};

// The menus' Ctrl shortcuts go before any widget of the windows sees
// the key: a focused list takes Ctrl+Home as its own Home. Not while a
// menu or a modal dialog holds the keyboard.
MainWindow* shortcutWindows = nullptr;

int dispatchShortcutsFirst(int event, Fl_Window* window)
{
    MainWindow* m = shortcutWindows;
    if (event == FL_KEYBOARD && m && (Fl::event_state() & FL_CTRL) && !Fl::grab() && !Fl::modal() &&
        (window == m->controlPanel || window == m->modelWindow || window == m->timeline->window) &&
        m->menuBar->test_shortcut())
        return 1;
    return Fl::handle_(event, window);
}

// The table's rows, each added by its path: the bar then owns every label,
// so that the rows of the lists can be added and removed (a copy of the
// table would mix the table's labels with added ones, which the toolkit
// then cannot tell apart when it frees them).
void addRows(Fl_Menu_Bar* bar, const Fl_Menu_Item* table)
{
    std::vector<std::string> path;
    for (int depth = 0, i = 0; depth > 0 || table[i].label(); ++i) {
        const Fl_Menu_Item& item = table[i];
        if (!item.label()) {
            --depth;
            path.pop_back();
            continue;
        }
        std::string prefix;
        for (const std::string& p : path)
            prefix += p + "/";
        if (item.submenu()) {
            ++depth;
            path.push_back(item.label());
            continue;
        }
        bar->add((prefix + item.label()).c_str(), item.shortcut(), item.callback(), item.user_data(), item.flags);
    }
}

}  // namespace

int MenuKeysWindow::handle(int event)
{
    if (takeDrop(this, event) || Fl_Double_Window::handle(event))
        return 1;
    MainWindow* m = static_cast<MainWindow*>(user_data());
    return event == FL_SHORTCUT && m && m->menuBar->test_shortcut() ? 1 : 0;
}

Fl_Menu_Item MainWindow::menuTable[] = {
    {"File", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 14, 0},
    {"Save Raytracer File", FL_CTRL + 'r', onSaveSceneFile, nullptr, 0, 0, 0, 14, 0},
    {"Save Image", FL_CTRL + 'i', onSaveImage, nullptr, FL_MENU_DIVIDER, 0, 0, 14, 0},
    {"Open Position File", FL_CTRL + 'o', onOpenPositionFile, nullptr, 0, 0, 0, 14, 0},
    {"Open Recent", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 14, 0},
    {"Clear Recent", 0, onClearRecent, nullptr, 0, 0, 0, 14, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Open Model", FL_CTRL + 'm', onOpenModel, nullptr, 0, 0, 0, 14, 0},
    {"Built-in Model", 0, onBuiltInModel, nullptr, FL_MENU_INACTIVE, 0, 0, 14, 0},
    {"Save Position File", FL_CTRL + 's', onSavePositionFile, nullptr, 0, 0, 0, 14, 0},
    {"Open Animation", FL_CTRL + FL_SHIFT + 'o', onOpenAnimation, nullptr, 0, 0, 0, 14, 0},
    {"Import Trajectory", 0, onImportTrajectory, nullptr, 0, 0, 0, 14, 0},
    {"Save Animation", FL_CTRL + FL_SHIFT + 's', onSaveAnimation, nullptr, 0, 0, 0, 14, 0},
    {"Recover Last Session", 0, onRecoverLastSession, nullptr, FL_MENU_DIVIDER, 0, 0, 14, 0},
    {"Export Model", FL_CTRL + 'e', onExportModel, nullptr, 0, 0, 0, 14, 0},
    {"Export Video", FL_CTRL + FL_SHIFT + 'e', onExportVideo, nullptr, FL_MENU_DIVIDER, 0, 0, 14, 0},
    {"Exit", FL_CTRL + 'q', onExit, nullptr, 0, 0, 0, 14, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Edit", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 14, 0},
    {"Undo", FL_CTRL + 'z', onUndo, nullptr, FL_MENU_INACTIVE, 0, 0, 14, 0},
    {"Redo", FL_CTRL + FL_SHIFT + 'z', onRedo, nullptr, FL_MENU_INACTIVE, 0, 0, 14, 0},
    // Redo's second shortcut: an item the menu does not show (a label of
    // its own, as the rows are added by their labels).
    {"Redo (Ctrl+Y)", FL_CTRL + 'y', onRedo, nullptr, FL_MENU_INACTIVE | FL_MENU_INVISIBLE, 0, 0, 14, 0},
    {"Mirror Left to Right", 0, onMirrorLeftToRight, nullptr, 0, 0, 0, 14, 0},
    {"Mirror Right to Left", 0, onMirrorRightToLeft, nullptr, 0, 0, 0, 14, 0},
    {"Reset Controls", 0, onResetControls, nullptr, 0, 0, 0, 14, 0},
    {"New Tree Seed", 0, onNewTreeSeed, nullptr, 0, 0, 0, 14, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"View", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 14, 0},
    {"Normal", 0, onNormal, nullptr, FL_MENU_RADIO | FL_MENU_VALUE, 0, 0, 14, 0},
    {"Flat Shaded", 0, onFlatShaded, nullptr, FL_MENU_RADIO, 0, 0, 14, 0},
    {"Wireframe", 0, onWireframe, nullptr, FL_MENU_RADIO | FL_MENU_DIVIDER, 0, 0, 14, 0},
    {"High Quality", 0, onHigh, nullptr, FL_MENU_RADIO, 0, 0, 14, 0},
    {"Medium Quality", 0, onMedium, nullptr, FL_MENU_RADIO | FL_MENU_VALUE, 0, 0, 14, 0},
    {"Low Quality", 0, onLow, nullptr, FL_MENU_RADIO, 0, 0, 14, 0},
    {"Poor Quality", 0, onPoor, nullptr, FL_MENU_RADIO | FL_MENU_DIVIDER, 0, 0, 14, 0},
    {"Collision Geometry", 0, onCollisionGeometry, nullptr, FL_MENU_TOGGLE | FL_MENU_DIVIDER, 0, 0, 14, 0},
    {"Frame Model", FL_CTRL + 'f', onFrameModel, nullptr, 0, 0, 0, 14, 0},
    {"Reset Camera", FL_CTRL + FL_Home, onResetCamera, nullptr, 0, 0, 0, 14, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    // The built-in presets and the user's go before these (rebuildPresetsMenu).
    {"Presets", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 14, 0},
    {"Save Preset...", 0, onSavePreset, nullptr, 0, 0, 0, 14, 0},
    {"Delete Preset", 0, onDeletePreset, nullptr, 0, 0, 0, 14, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Animate", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 14, 0},
    {"Enable", 0, onEnableAnimation, nullptr, FL_MENU_TOGGLE | FL_MENU_DIVIDER, 0, 0, 14, 0},
    {"Timeline", FL_CTRL + 't', onTimeline, nullptr, 0, 0, 0, 14, 0},
    {"Play", FL_CTRL + 'p', onPlay, nullptr, FL_MENU_TOGGLE, 0, 0, 14, 0},
    {"Set Key", FL_CTRL + 'k', onSetKey, nullptr, 0, 0, 0, 14, 0},
    {"Delete Key", FL_CTRL + FL_SHIFT + 'k', onDeleteKey, nullptr, 0, 0, 0, 14, 0},
    {"Previous Key", FL_CTRL + '[', onPreviousKey, nullptr, 0, 0, 0, 14, 0},
    {"Next Key", FL_CTRL + ']', onNextKey, nullptr, 0, 0, 0, 14, 0},
    {"Auto Key", 0, onAutoKey, nullptr, FL_MENU_TOGGLE, 0, 0, 14, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};

MainWindow::MainWindow()
{
    // The list, the sliders and the menu bar above a status line.
    controlPanel = new PanelWindow(395, 326 + kStatusLineHeight, "TALVEN Modeler");
    controlPanel->callback(onWindowClose, this);
    controlPanel->user_data(this);
    // A close request reaches a window's callback whatever this says.
    controlPanel->when(FL_WHEN_NEVER);

    menuBar = new Fl_Menu_Bar(0, 0, 395, 25);
    addRows(menuBar, menuTable);

    controlList = new Fl_Browser(0, 25, 140, 300, "Controls");
    controlList->type(FL_MULTI_BROWSER);
    controlList->textsize(10);
    controlList->callback(onControlSelection);
    controlPanel->resizable(controlList);

    sliderScroll = new Fl_Scroll(145, 25, 250, 300);
    sliderScroll->type(Fl_Scroll::VERTICAL_ALWAYS);
    sliderPack = new Fl_Pack(145, 25, 225, 300);
    sliderHint = new Fl_Box(0, 0, 225, 20, "Select names in the list to see their sliders");
    sliderHint->labelsize(10);
    sliderHint->labelcolor(fl_rgb_color(50, 50, 50));
    sliderHint->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    sliderPack->end();
    sliderScroll->end();
    statusLine = new Fl_Box(0, 326, 395, kStatusLineHeight);
    statusLine->box(FL_THIN_DOWN_BOX);
    statusLine->labelsize(11);
    statusLine->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    controlPanel->end();

    modelWindow = new MenuKeysWindow(340, 296, "Model");
    modelWindow->callback(onWindowClose, this);
    modelWindow->user_data(this);
    modelWindow->when(FL_WHEN_NEVER);
    view = new ModelerView(0, 0, 340, 295, "ModelerView");
    modelWindow->resizable(view);
    modelWindow->end();

    // Every alert and question says whose it is.
    fl_message_title_default("TALVEN Modeler");
    chooser = nullptr;
    timeline = new TimelineWindow();
    timeline->window->user_data(this);
    rebuildRecentMenu();
    modelChanged();
    shortcutWindows = this;
    Fl::event_dispatch(dispatchShortcutsFirst);
}

MainWindow::~MainWindow()
{
    if (shortcutWindows == this) {
        shortcutWindows = nullptr;
        Fl::event_dispatch(nullptr);
    }
    delete chooser;
    delete timeline;
    // Destroyed one by one so that nothing the program made outlives it.
    delete modelWindow;
    delete controlPanel;
}

namespace {

WindowPlace placeOf(const Fl_Window* w) { return WindowPlace{w->x(), w->y(), w->w(), w->h()}; }

// The window where it was, inside the work area of the screen its middle is on.
void putBack(Fl_Window* w, const std::optional<WindowPlace>& kept)
{
    if (!kept)
        return;
    WindowPlace area;
    Fl::screen_work_area(area.x, area.y, area.w, area.h, kept->x + kept->w / 2, kept->y + kept->h / 2);
    const WindowPlace p = insideArea(*kept, area);
    w->resize(p.x, p.y, p.w, p.h);
}

}  // namespace

WindowPlaces MainWindow::places() const
{
    WindowPlaces p;
    p.panel = placeOf(controlPanel);
    p.model = placeOf(modelWindow);
    if (timeline->placed)
        p.timeline = placeOf(timeline->window);
    return p;
}

void MainWindow::placeWindows(const WindowPlaces& kept)
{
    putBack(controlPanel, kept.panel);
    putBack(modelWindow, kept.model);
    putBack(timeline->window, kept.timeline);
    timeline->placed = timeline->placed || kept.timeline.has_value();
}

void MainWindow::show()
{
    controlPanel->show();
    modelWindow->show();
    view->show();
}

void MainWindow::showSliderHint(bool on)
{
    if (on == (sliderHint->visible() != 0))
        return;
    on ? sliderHint->show() : sliderHint->hide();
    sliderPack->redraw();
}

void MainWindow::showUndoState(bool canUndo, bool canRedo, const std::string& undoStep, const std::string& redoStep)
{
    setActive(menuBar, onUndo, canUndo);
    setActive(menuBar, onRedo, canRedo);
    nameRow(menuBar, onUndo, canUndo && !undoStep.empty() ? "Undo " + undoStep : "Undo");
    nameRow(menuBar, onRedo, canRedo && !redoStep.empty() ? "Redo " + redoStep : "Redo");
}

void MainWindow::modelChanged()
{
    bool builtIn = shownModel().builtIn();
    setActive(menuBar, onBuiltInModel, !builtIn);
    setActive(menuBar, onMirrorLeftToRight, builtIn);
    setActive(menuBar, onMirrorRightToLeft, builtIn);
    setActive(menuBar, onNewTreeSeed, builtIn);
    rebuildPresetsMenu();
}

void MainWindow::showSettings(DrawMode style, Quality quality)
{
    Fl_Callback* styleItem = style == DrawMode::FlatShaded  ? onFlatShaded
                             : style == DrawMode::Wireframe ? onWireframe
                                                            : onNormal;
    Fl_Callback* qualityItem = quality == Quality::High  ? onHigh
                               : quality == Quality::Low  ? onLow
                               : quality == Quality::Poor ? onPoor
                                                          : onMedium;
    markRadio(menuBar, {onNormal, onFlatShaded, onWireframe}, styleItem);
    markRadio(menuBar, {onHigh, onMedium, onLow, onPoor}, qualityItem);
}

namespace {

// A row's text is cut so that a menu of long paths stays on the screen.
constexpr std::size_t kMenuLabelBytes = 120;

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text's start and end around "...", at most kMenuLabelBytes, cut at
// characters' starts.
std::string shortened(const std::string& text)
{
    if (text.size() <= kMenuLabelBytes)
        return text;
    std::size_t keep = (kMenuLabelBytes - 3) / 2, head = keep, tail = text.size() - keep;
    while (head > 0 && continuationByte(text[head]))
        --head;
    while (tail < text.size() && continuationByte(text[tail]))
        ++tail;
    return text.substr(0, head) + "..." + text.substr(tail);
}

}  // namespace

// As a row's label is drawn, not parsed as a path: '&' would underline and
// '@' draw a symbol, each unless doubled.
std::string menuLabel(const std::string& text)
{
    std::string out;
    for (char c : shortened(text)) {
        if (c == '&' || c == '@')
            out += c;
        out += c;
    }
    return out;
}

// The toolkit's add() reads a label as a path ('/', '\\', '_') and merges a
// row whose label equals another's once '&' is ignored ("a&b" and "ab"), so
// a row is added under a placeholder no other row has and then given its
// label as it is drawn: one row per entry, its text shown literally.
int addLiteralRow(Fl_Menu_* menu, const std::string& submenu, const std::string& text, Fl_Callback* callback,
                  void* data, int flags)
{
    const std::string prefix = submenu.empty() ? std::string() : submenu + "/";
    std::string placeholder;
    for (int n = 0;; ++n) {
        placeholder = "\x01" + std::to_string(n);
        if (menu->find_index((prefix + placeholder).c_str()) < 0)
            break;
    }
    int index = menu->add((prefix + placeholder).c_str(), 0, callback, data, flags);
    if (index >= 0)
        menu->replace(index, menuLabel(text).c_str());
    return index;
}

namespace {

// Empties a submenu of the bar; its index, or -1 when there is none.
int emptySubmenu(Fl_Menu_Bar* bar, const char* path)
{
    int index = bar->find_index(path);
    if (index >= 0)
        bar->clear_submenu(index);
    return index;
}

}  // namespace

void MainWindow::rebuildRecentMenu()
{
    if (emptySubmenu(menuBar, "File/Open Recent") < 0)
        return;
    recentRows = recent ? recent->entries() : std::vector<RecentFile>();
    for (std::size_t i = 0; i < recentRows.size(); ++i) {
        int flags = i + 1 == recentRows.size() ? FL_MENU_DIVIDER : 0;
        addLiteralRow(menuBar, "File/Open Recent", recentLabel(recentRows[i]), onOpenRecent, dataOf(i), flags);
    }
    addLiteralRow(menuBar, "File/Open Recent", "Clear Recent", onClearRecent, nullptr, 0);
}

void MainWindow::rebuildPresetsMenu()
{
    if (emptySubmenu(menuBar, "Presets") < 0)
        return;
    presetRows.clear();
    // The model's own presets, a divider after each group of them.
    std::vector<std::string> own;
    std::vector<bool> lastOfGroup;
    if (shownModel().builtIn()) {
        const std::vector<Preset>& builtIn = builtInPresets();
        for (std::size_t i = 0; i < builtIn.size(); ++i) {
            own.push_back(builtIn[i].name);
            lastOfGroup.push_back(i + 1 == builtIn.size() || builtIn[i + 1].kind != builtIn[i].kind);
        }
    } else {
        own = robotPresetNames();
        lastOfGroup.assign(own.size(), false);
        lastOfGroup.back() = true;
    }
    for (std::size_t i = 0; i < own.size(); ++i) {
        presetRows.push_back(own[i]);
        addLiteralRow(menuBar, "Presets", own[i], onApplyPreset, dataOf(i), lastOfGroup[i] ? FL_MENU_DIVIDER : 0);
    }
    std::vector<std::string> mine = shownPresetNames();
    mine.erase(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(std::min(own.size(), mine.size())));
    for (std::size_t i = 0; i < mine.size(); ++i) {
        presetRows.push_back(mine[i]);
        addLiteralRow(menuBar, "Presets", mine[i], onApplyPreset, dataOf(presetRows.size() - 1),
                      i + 1 == mine.size() ? FL_MENU_DIVIDER : 0);
    }
    // The commands' rows too: a user's "Save Preset&..." would take an added
    // "Save Preset..." for itself.
    addLiteralRow(menuBar, "Presets", "Save Preset...", onSavePreset, nullptr, 0);
    addLiteralRow(menuBar, "Presets", "Delete Preset", onDeletePreset, nullptr, mine.empty() ? FL_MENU_INACTIVE : 0);
}

void MainWindow::showPlaying(bool playing)
{
    Fl_Menu_Item* items = const_cast<Fl_Menu_Item*>(menuBar->menu());
    const int n = menuBar->size();
    for (int i = 0; i < n; ++i)
        if (items[i].label() && items[i].callback() == onPlay)
            playing ? items[i].set() : items[i].clear();
}

// Every window down: the event loop ends.
void MainWindow::hideAll()
{
    controlPanel->hide();
    modelWindow->hide();
    timeline->window->hide();
}

void MainWindow::onWindowClose(Fl_Widget*, void* data)
{
    // Escape also calls a window's callback; only a close request counts.
    if (Fl::event() != FL_CLOSE)
        return;
    static_cast<MainWindow*>(data)->hideAll();
}

void MainWindow::onControlSelection(Fl_Widget* widget, void*)
{
    MainWindow* m = ownerOf(widget);
    if (!m || !m->commands)
        return;
    ModelerCommands* app = m->commands;
    for (unsigned int i = 0; i < app->controlCount(); ++i) {
        if (m->controlList->selected(static_cast<int>(i) + 1))
            app->revealControl(static_cast<int>(i));
        else
            app->concealControl(static_cast<int>(i));
    }
}

namespace {

// The toolkit's own chooser completes a typed name from the directory shown
// and inserts the rest into its name field, which calls the field's callback
// again from inside the first call. When the completion cannot be held (the
// chooser's path buffers are FL_PATH_MAX bytes; the field has a bound), every
// nested call inserts it anew until the stack runs out. Only the outermost
// call runs the chooser's callback; it finishes the completion itself.
struct NameFieldGuard {
    Fl_Callback* chooserCallback = nullptr;
    void* chooserData = nullptr;
    bool running = false;
};
NameFieldGuard nameFieldGuard;  // one chooser per program

// The bytes of a name the chooser's path buffers hold, with their NUL.
constexpr int kNameBytes = FL_PATH_MAX - 1;

// Cuts a name past kNameBytes back to it, at a character's start: by what
// was put just before the cursor (as the field's own bound refuses what
// does not fit), or at the end. True if the name was too long.
bool holdName(Fl_Input_* field, bool atCursor)
{
    int over = field->size() - kNameBytes;
    if (over <= 0)
        return false;
    const char* text = field->value();
    int to = atCursor && field->position() >= over ? field->position() : field->size();
    int from = to - over;
    while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
        --from;  // a UTF-8 continuation byte
    field->cut(from, to);
    return true;
}

void guardedNameField(Fl_Widget* w, void*)
{
    if (nameFieldGuard.running || !nameFieldGuard.chooserCallback)
        return;
    Fl_Input_* field = static_cast<Fl_Input_*>(w);
    nameFieldGuard.running = true;
    // What the user typed, before the chooser sees it; then its completion.
    bool tooLong = holdName(field, true);
    nameFieldGuard.chooserCallback(field, nameFieldGuard.chooserData);
    tooLong = holdName(field, false) || tooLong;
    nameFieldGuard.running = false;
    // The chooser stays open with the name as it is held.
    if (tooLong)
        showAlert(("The file name is too long: at most " + std::to_string(kNameBytes) + " characters.").c_str());
}

Fl_File_Input* nameFieldIn(Fl_Widget* w)
{
    if (Fl_File_Input* field = dynamic_cast<Fl_File_Input*>(w))
        return field;
    if (Fl_Group* g = w->as_group())
        for (int i = 0; i < g->children(); ++i)
            if (Fl_File_Input* field = nameFieldIn(g->child(i)))
                return field;
    return nullptr;
}

// Runs once the chooser's window is up (the toolkit's chooser only; a GTK
// dialog has no such field).
void guardNameField(void*)
{
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        Fl_File_Input* field = nameFieldIn(w);
        if (!field)
            continue;
        // A longer name would overflow the toolkit's path buffers (a name
        // ending in '/' past them aborts the program) and could not be
        // handed back whole anyway. The field's bound counts characters and
        // takes one more than a name holds, so that a name typed past the
        // bytes held reaches the guard, which cuts it and says so.
        field->maximum_size(kNameBytes + 1);
        if (field->callback() != guardedNameField) {
            nameFieldGuard.chooserCallback = field->callback();
            nameFieldGuard.chooserData = field->user_data();
            field->callback(guardedNameField, nullptr);
        }
    }
}

}  // namespace

std::string MainWindow::chooseFile(FileKind kind, int type, const char* filter, const char* title,
                                   const std::string& suggested)
{
    if (!chooser)
        chooser = new Fl_Native_File_Chooser(type);
    else
        chooser->type(type);
    chooser->filter(filter);
    chooser->title(title);
    std::string& folder = lastFolder[static_cast<int>(kind)];
    char here[FL_PATH_MAX];
    std::string start = !folder.empty() ? folder : fl_getcwd(here, sizeof here) ? std::string(here) + "/" : "";
    chooser->directory(start.empty() ? nullptr : start.c_str());
    // The whole path: the toolkit's chooser reads a bare name as one in the
    // current folder and goes there.
    start += suggested;
    chooser->preset_file(suggested.empty() ? nullptr : start.c_str());
    Fl::add_timeout(0.0, guardNameField);
    int shown = chooser->show();
    Fl::remove_timeout(guardNameField);
    switch (shown) {
    case 0: {
        const char* name = chooser->filename();
        if (!name || !*name)
            return "";
        const char* base = fl_filename_name(name);
        if (base > name)
            folder.assign(name, static_cast<std::size_t>(base - name));
        return name;
    }
    default:
        return "";
    }
}

std::string alertText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '@')
            out += c;
        out += c;
    }
    return out;
}

void showAlert(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    fl_alert("%s", alertText(message).c_str());
}

void showAlert(const char* message, const std::string& cause)
{
    std::fprintf(stderr, "Error: %s\n", cause.c_str());
    showAlert(message);
}
