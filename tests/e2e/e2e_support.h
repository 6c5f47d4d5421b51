// Fixture and expectations shared by the end-to-end tests.
#pragma once

#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <array>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>

#include <optional>

#include "app/session_store.h"
#include "model/control_table.h"
#include "modeler_session.h"

namespace e2e {

inline int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// What a position file holds: the camera's seven numbers and every control.
struct Position {
    std::array<float, 7> camera{0.2f, 3.1415927f, -20.0f, 0, 0, 0, 0};
    std::array<double, BoxModelControl::NumControls> controls{};

    Position()
    {
        for (int i = 0; i < BoxModelControl::NumControls; ++i)
            controls[i] = controlTable[i].defaultValue;
    }

    // Tree Seed 5 seen from closer in: the far end of the short runs the
    // frame tests render from the default state.
    static Position seededTree()
    {
        Position tree;
        tree.camera = {0.6f, 2.0f, -15.0f, 0.0f, 0.5f, 0.0f, 0.0f};
        tree.controls[BoxModelControl::TreeSeed] = 5;
        return tree;
    }

    // The text the program writes for this state.
    std::string text() const
    {
        char line[512];
        std::snprintf(line, sizeof line, "%f %f %f %f %f %f %f\n", camera[0], camera[1], camera[2], camera[3],
                      camera[4], camera[5], camera[6]);
        std::string out = line;
        for (int i = 0; i < BoxModelControl::NumControls; ++i) {
            std::snprintf(line, sizeof line, "%d %f\n", i, controls[i]);
            out += line;
        }
        return out;
    }
};

// The session the running program keeps on disk, as it is now; none before
// its first change.
inline std::optional<SessionState> sessionOf(ModelerSession& s)
{
    std::string prefix = "run-" + std::to_string(s.program().id()) + "-";
    DIR* d = opendir(s.stateDir().c_str());
    if (!d)
        return std::nullopt;
    std::string found;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > 8 &&
            name.compare(name.size() - 8, 8, ".session") == 0)
            found = name;
    }
    closedir(d);
    SessionState state;
    std::string why;
    if (found.empty() || !parseSessionText(readFile(s.stateDir() + "/" + found), &state, &why))
        return std::nullopt;
    return state;
}

// Waits until the running program's session holds controls that pass.
inline bool waitSession(ModelerSession& s, const std::function<bool(const std::vector<double>&)>& pass,
                        double seconds = 10)
{
    std::vector<double> last;
    bool passed = waitUntil(
        [&] {
            std::optional<SessionState> state = sessionOf(s);
            if (state)
                last = state->pose.controls;
            return state && pass(state->pose.controls);
        },
        seconds);
    if (!passed) {
        std::string text = "the session's controls:";
        for (double v : last)
            text += " " + std::to_string(v);
        ADD_FAILURE() << text;
    }
    return passed;
}

inline std::vector<double> defaultControlValues()
{
    std::vector<double> out;
    for (const ControlTableRow& row : controlTable)
        out.push_back(row.defaultValue);
    return out;
}

// Fails the test on any sanitizer report the program printed; when the test
// failed, what the program printed is shown.
inline void expectNoReports(ModelerSession& s)
{
    std::string err = s.stderrText();
    for (const char* report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(err.find(report), std::string::npos) << "the program reported:\n" << err;
    if (::testing::Test::HasFailure() && !err.empty())
        std::fprintf(stderr, "program stderr:\n%s\n", err.c_str());
}

// Sessions that keep their state and settings in dirs' folders, so that one
// run finds what another kept.
inline ModelerSession::Options sharedFolders(const TempDir& dirs)
{
    ModelerSession::Options o;
    o.stateHome = dirs.file("state");
    o.configHome = dirs.file("config");
    return o;
}

// Starts the program on a private server; fails the test on any sanitizer
// report the program printed.
class E2eTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(s.start()) << s.failure(); }

    void TearDown() override { expectNoReports(s); }

    // File > Exit ends the program with exit code 0.
    void expectCleanExit()
    {
        ExitStatus status = s.exitByMenu();
        EXPECT_TRUE(status.exited) << "still running after File > Exit";
        EXPECT_EQ(status.code, 0);
    }

    // Save Position File under a fresh name; the bytes written.
    std::string saved()
    {
        const std::string path = s.work("saved-" + std::to_string(++saves) + ".pos");
        if (!s.runFileCommand(FileItem::SavePosition, path) || !waitUntil([&] { return fileExists(path); }, 10))
            return "(not saved)";
        return readFile(path);
    }

    // A text field's number replaced as a person does it: a click in the
    // field, its text deleted, the new one typed, then the key given
    // (Return applies, Tab leaves the field, Escape cancels).
    void typeInField(Window w, int x, int y, const std::string& text, KeySym end = XK_Return)
    {
        s.x().click(w, x, y);
        s.x().key(XK_End);
        for (int i = 0; i < 16; ++i)
            s.x().key(XK_BackSpace);
        s.x().type(text);
        if (end != NoSymbol)
            s.x().key(end);
    }

    // Ctrl (and Shift) with a key, pressed with the pointer over a window:
    // without a window manager the keyboard follows the pointer.
    void chord(Window w, KeySym key, bool shift = false, int x = 150, int y = 150)
    {
        s.x().movePointer(w, x, y);
        s.x().keyDown(XK_Control_L);
        if (shift)
            s.x().keyDown(XK_Shift_L);
        s.x().key(key);
        if (shift)
            s.x().keyUp(XK_Shift_L);
        s.x().keyUp(XK_Control_L);
    }

    // Shows control 0 (X Position) alone and drags its slider; true when the
    // view changed before the release.
    bool dragSlider(int fromX, int toX)
    {
        s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(0));
        Image before = s.settledView();
        const int y = kSliderColumn.y + 30;  // below the control's label
        bool changed = false;
        s.x().drag(s.panel, kSliderColumn.x + fromX, y, kSliderColumn.x + toX, y, 1,
                   [&] { changed = s.waitViewChange(before); });
        return changed;
    }

    ModelerSession s;
    int saves = 0;
};

}  // namespace e2e
