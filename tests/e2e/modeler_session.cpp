#include "modeler_session.h"

#include <sys/stat.h>

#include <X11/keysym.h>

#ifndef TALVEN_MODELER_BINARY
#error "TALVEN_MODELER_BINARY must name the program under test"
#endif

namespace e2e {

namespace {

// Centres of the menu bar titles, in panel pixels.
int menuTitleX(Menu which)
{
    switch (which) {
    case Menu::File: return 20;
    case Menu::Edit: return 63;
    case Menu::View: return 110;
    case Menu::Presets: return 162;
    case Menu::Animate: return 240;
    }
    return 20;
}

constexpr int kMenuBarY = 12, kMenuBarHeight = 25;
// A dialog's formats, then the chooser's own "All Files" and "Custom Filter".
int filterEntries(int fileItem)
{
    return (fileItem == FileItem::ExportVideo ? 3 : 2) + 2;
}

}  // namespace

const char* dialogTitle(int fileItem)
{
    switch (fileItem) {
    case FileItem::SaveRaytracer: return "Save Raytracer File";
    case FileItem::SaveImage: return "Save Image";
    case FileItem::OpenPosition: return "Open Position File";
    case FileItem::SavePosition: return "Save Position File";
    case FileItem::OpenAnimation: return "Open Animation";
    case FileItem::OpenModel: return "Open Model";
    case FileItem::ImportTrajectory: return "Import Trajectory";
    case FileItem::SaveAnimation: return "Save Animation";
    case FileItem::ExportModel: return "Export Model";
    case FileItem::ExportVideo: return "Export Video";
    }
    return "";
}

ModelerSession::ModelerSession()
{
    server = std::make_unique<XServer>();
    client = std::make_unique<XClient>(server->display());
    // FLTK's user preferences: its own file chooser, never the GTK one.
    std::string dir = homeDir.path() + "/.fltk";
    mkdir(dir.c_str(), 0700);
    dir += "/fltk.org";
    mkdir(dir.c_str(), 0700);
    writeFile(dir + "/fltk.prefs",
              "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n"
              "[.]\n\n\n[./options]\n\nFNFCUsesGTK:0\n");
}

ModelerSession::~ModelerSession()
{
    running.reset();
    client.reset();
    server.reset();
}

bool ModelerSession::start(const Options& options)
{
    running.reset();
    // A program started with a robot shows it from the start.
    modelShown = false;
    for (const std::string& a : options.arguments)
        modelShown = modelShown || a == "--model" || a.rfind("--model=", 0) == 0 ||
                     (a.size() > 5 && a.compare(a.size() - 5, 5, ".urdf") == 0 && a[0] != '-');
    Program::Options o;
    o.binary = TALVEN_MODELER_BINARY;
    o.display = server->display();
    o.home = homeDir.path();
    o.stderrFile = workDir.file("stderr-" + std::to_string(++runs) + ".txt");
    o.fileSizeLimit = options.fileSizeLimit;
    o.arguments = options.arguments;
    o.workingDir = workDir.path();  // where the file dialog opens
    state = options.stateHome.empty() ? homeDir.path() + "/state" : options.stateHome;
    config = options.configHome.empty() ? homeDir.path() + "/config" : options.configHome;
    o.environment = {{"XDG_STATE_HOME", state}, {"XDG_CONFIG_HOME", config}};
    running = std::make_unique<Program>(o);

    auto p = client->findWindow("TALVEN Modeler", 20);
    auto m = client->findWindow("Model", 20);
    if (!p || !m) {
        why = "the windows did not appear; stderr: " + running->stderrText();
        return false;
    }
    panel = *p;
    model = *m;
    // Without a window manager both windows open at the same place; put
    // them side by side as a window manager would.
    if (options.placeWindows) {
        client->moveWindow(panel, 0, 0);
        client->moveWindow(model, kPanelWidth + 20, 0);
    }
    // The view is a window of its own inside "Model"; it takes the mouse
    // once it is mapped, and its first frame is drawn once the window stops
    // changing.
    if (!client->waitChildMapped(model, 20)) {
        why = "the view did not appear";
        return false;
    }
    settledView();
    return true;
}

std::vector<Window> ModelerSession::known()
{
    return client->topLevels();
}

std::optional<Window> ModelerSession::openPopup(Window w, int x, int y)
{
    std::vector<Window> before = known();
    client->click(w, x, y);
    return client->findNewWindow(before, 5, [&](Window c) { return client->overrideRedirect(c); });
}

std::optional<Window> ModelerSession::openDialog(int fileItem)
{
    if (!menu(Menu::File, fileItem))
        return std::nullopt;
    return client->findWindow(dialogTitle(fileItem), 10);
}

bool ModelerSession::menu(Menu which, int item)
{
    auto popup = openPopup(panel, menuTitleX(which), kMenuBarY);
    if (!popup)
        return false;
    // The open menu holds the keyboard: Down enters it, then moves item by
    // item, over the active ones.
    if (which == Menu::File && item == FileItem::BuiltInModel)
        item = FileItem::OpenModel + 1;
    else if (which == Menu::File && modelShown && item > FileItem::OpenModel)
        ++item;
    for (int i = 0; i <= item; ++i)
        client->key(XK_Down);
    client->key(XK_Return);
    client->waitUnmapped(*popup, 5);
    return true;
}

std::optional<Window> ModelerSession::openMenu(Menu which)
{
    std::vector<Window> before = known();
    client->click(panel, menuTitleX(which), kMenuBarY);
    int below = client->geometry(panel).y + kMenuBarHeight;
    return client->findNewWindow(before, 5, [&](Window c) {
        return client->overrideRedirect(c) && client->geometry(c).y >= below;
    });
}

bool ModelerSession::editMenu(int item)
{
    auto popup = openMenu(Menu::Edit);
    if (!popup)
        return false;
    Rect m = client->geometry(*popup);
    client->click(*popup, m.w / 2, (2 * item + 1) * m.h / (2 * EditItem::Rows));
    if (!client->waitUnmapped(*popup, 1)) {
        client->key(XK_Escape);
        client->waitUnmapped(*popup, 5);
    }
    return true;
}

bool ModelerSession::recentMenu(int row)
{
    auto popup = openPopup(panel, menuTitleX(Menu::File), kMenuBarY);
    if (!popup)
        return false;
    std::vector<Window> open = known();
    for (int i = 0; i <= FileItem::OpenRecent; ++i)
        client->key(XK_Down);
    // Right enters the submenu at its first row, once it is shown (before,
    // Right would move on to the next menu of the bar).
    if (!client->findNewWindow(open, 5, [&](Window c) { return client->overrideRedirect(c); }))
        return false;
    client->key(XK_Right);
    for (int i = 0; i < row; ++i)
        client->key(XK_Down);
    client->key(XK_Return);
    client->waitUnmapped(*popup, 5);
    return true;
}

std::optional<Image> ModelerSession::editMenuImage()
{
    auto popup = openMenu(Menu::Edit);
    if (!popup)
        return std::nullopt;
    Image menu = settled(*popup);
    client->key(XK_Escape);
    client->waitUnmapped(*popup, 5);
    return menu;
}

Image ModelerSession::editMenuRow(const Image& menu, int item)
{
    // Inside the menu's frame.
    const int frame = 3;
    int h = menu.h() / EditItem::Rows;
    return menu.crop(Rect{frame, item * h + frame, menu.w() - 2 * frame, h - 2 * frame});
}

void ModelerSession::typeFileName(Window dialog, const std::string& path)
{
    Rect r = client->geometry(dialog);
    auto clearField = [&] {
        client->click(dialog, 300, r.h - 58);
        client->key(XK_End);
        client->keyDown(XK_Shift_L);
        client->key(XK_Home);
        client->keyUp(XK_Shift_L);
        client->key(XK_BackSpace);
    };
    // The chooser changes directory as a path is typed; a lone "/" typed
    // while it shows another directory moves it to its list of file systems
    // and is dropped. Typed again there, it stays.
    clearField();
    client->type("/");
    clearField();
    client->type(path);
    // The chooser completes names as they are typed and selects the part it
    // added; Delete drops it.
    client->key(XK_Delete);
}

bool ModelerSession::runFileCommand(int fileItem, const std::string& path, std::optional<int> filter, Accept accept,
                                    const std::function<void()>& beforeAccept)
{
    auto dialog = openDialog(fileItem);
    if (!dialog)
        return false;
    Rect r = client->geometry(*dialog);
    if (filter) {
        // The "Show:" choice at the top left keeps the entry picked last
        // time; click the wanted entry of its menu (equal rows).
        auto popup = openPopup(*dialog, 170, 22);
        if (!popup)
            return false;
        Rect m = client->geometry(*popup);
        if (m.y < 0) {
            // The menu puts the entry picked last over the choice: near the
            // screen's top it reaches above it, and a click at the edge
            // scrolls it. Lower the dialog as a window manager would.
            client->key(XK_Escape);
            client->waitUnmapped(*popup, 5);
            client->moveWindow(*dialog, r.x, r.y - m.y + 10);
            popup = openPopup(*dialog, 170, 22);
            if (!popup)
                return false;
            m = client->geometry(*popup);
        }
        client->click(*popup, m.w / 2, (2 * *filter + 1) * m.h / (2 * filterEntries(fileItem)));
        client->waitUnmapped(*popup, 5);
    }
    typeFileName(*dialog, path);
    if (beforeAccept)
        beforeAccept();
    if (accept == Accept::OkButton)
        client->click(*dialog, r.w - 147, r.h - 23);  // OK
    else
        client->key(XK_Return);
    return client->waitUnmapped(*dialog, 10);
}

bool ModelerSession::cancelFileCommand(int fileItem)
{
    auto dialog = openDialog(fileItem);
    if (!dialog)
        return false;
    Rect r = client->geometry(*dialog);
    client->click(*dialog, r.w - 47, r.h - 23);  // Cancel
    return client->waitUnmapped(*dialog, 10);
}

bool ModelerSession::dismissAlert(std::optional<Window> over)
{
    std::vector<Window> mine{panel, model};
    if (over)
        mine.push_back(*over);
    auto alert = client->findNewWindow(mine, 10, [&](Window w) { return !client->overrideRedirect(w); });
    if (!alert)
        return false;
    Rect r = client->geometry(*alert);
    client->movePointer(*alert, r.w / 2, r.h / 2);
    client->key(XK_Return);
    return client->waitUnmapped(*alert, 10);
}

bool ModelerSession::waitStderr(const std::string& text, double seconds)
{
    return waitUntil([&] { return stderrText().find(text) != std::string::npos; }, seconds);
}

bool ModelerSession::roundTrip()
{
    auto popup = openPopup(panel, menuTitleX(Menu::File), kMenuBarY);
    if (!popup)
        return false;
    client->key(XK_Escape);
    return client->waitUnmapped(*popup, 5);
}

ExitStatus ModelerSession::exitByMenu()
{
    if (!menu(Menu::File, FileItem::Exit))
        return ExitStatus{};
    return running->waitExit(20);
}

bool ModelerSession::dragInView(int x0, int y0, int x1, int y1, int button)
{
    Image before = settledView();
    bool changed = false;
    client->drag(model, x0, y0, x1, y1, button, [&] { changed = waitViewChange(before); });
    return changed;
}

bool ModelerSession::waitViewChange(const Image& before, double seconds)
{
    return waitUntil([&] { return viewImage().differences(before) > 0; }, seconds);
}

Image ModelerSession::settled(Window w)
{
    Image last = client->grab(w);
    waitUntil(
        [&] {
            sleepSeconds(0.1);
            Image now = client->grab(w);
            bool same = now == last && now.count([](const Rgb& p) { return p != Rgb{}; }) > 0;
            last = now;
            return same;
        },
        10);
    return last;
}

int ModelerSession::controlLineY(int control)
{
    return 25 + 3 + control * 13 + 6;
}

}  // namespace e2e
