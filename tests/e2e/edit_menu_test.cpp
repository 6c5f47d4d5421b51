// Undo and redo through the real windows, and the keyboard shortcuts of the
// menus with the focus in either window.
#include <X11/keysym.h>

#include "e2e_support.h"

namespace e2e {
namespace {

class EditMenuTest : public E2eTest {
protected:
    // Save Position File under a fresh name; the bytes written.
    std::string saved()
    {
        const std::string path = s.work("saved-" + std::to_string(++saves) + ".pos");
        if (!s.runFileCommand(FileItem::SavePosition, path) || !waitUntil([&] { return fileExists(path); }, 10))
            return "(not saved)";
        return readFile(path);
    }

    // Ctrl (and Shift) with a key, pressed with the pointer over a window:
    // without a window manager the keyboard follows the pointer.
    void chord(Window w, KeySym key, bool shift = false)
    {
        s.x().movePointer(w, 150, 150);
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

    // Whether Edit > Undo and Redo are offered: their text is black, and
    // greyed out when there is nothing to do.
    std::pair<bool, bool> offered()
    {
        std::optional<Image> menu = s.editMenuImage();
        if (!menu)
            return {false, false};
        auto black = [&](int item) {
            return ModelerSession::editMenuRow(*menu, item).count([](const Rgb& p) {
                return p.r < 60 && p.g < 60 && p.b < 60;
            }) > 20;
        };
        return {black(EditItem::Undo), black(EditItem::Redo)};
    }

    int saves = 0;
};

// The File shortcuts open their dialogs, with the keyboard over the view or
// over the control panel with a slider holding the focus.
TEST_F(EditMenuTest, FileShortcutsWorkFromEitherWindow)
{
    s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(3));
    s.x().click(s.panel, kSliderColumn.x + 150, kSliderColumn.y + 30);  // the focus on the slider
    const struct {
        KeySym key;
        int item;
    } shortcuts[] = {
        {XK_r, FileItem::SaveRaytracer},
        {XK_i, FileItem::SaveImage},
        {XK_o, FileItem::OpenPosition},
        {XK_s, FileItem::SavePosition},
    };
    for (Window w : {s.model, s.panel}) {
        for (const auto& k : shortcuts) {
            SCOPED_TRACE(std::string(w == s.model ? "Model window, " : "control panel, ") + dialogTitle(k.item));
            // The toolkit offers a shortcut to the window that had the last
            // click first: a click there, and the key must reach the menus.
            s.x().click(w, 150, w == s.model ? 150 : 300);
            chord(w, k.key);
            auto dialog = s.x().findWindow(dialogTitle(k.item), 10);
            ASSERT_TRUE(dialog);
            Rect r = s.x().geometry(*dialog);
            s.x().click(*dialog, r.w - 47, r.h - 23);  // Cancel
            ASSERT_TRUE(s.x().waitUnmapped(*dialog, 10));
        }
    }
    EXPECT_EQ(s.stderrText(), "");
    expectCleanExit();
}

TEST_F(EditMenuTest, CtrlQExitsFromEitherWindow)
{
    for (bool model : {true, false}) {
        SCOPED_TRACE(model ? "Model window" : "control panel");
        chord(model ? s.model : s.panel, XK_q);
        ExitStatus status = s.program().waitExit(20);
        ASSERT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(s.stderrText(), "");
        if (model) {
            ASSERT_TRUE(s.start()) << s.failure();
        }
    }
}

}  // namespace
}  // namespace e2e
