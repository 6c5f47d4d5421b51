// Undo and redo through the real windows, and the keyboard shortcuts of the
// menus with the focus in either window.
#include <X11/keysym.h>

#include "e2e_support.h"

namespace e2e {
namespace {

class EditMenuTest : public E2eTest {
protected:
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

};

// The number at a slider's left takes a typed value: Enter applies it
// (clamped to the range), Escape cancels; each applied value one step, and
// a double click on the slider still resets.
TEST_F(EditMenuTest, ATypedValueAppliesClampedEscapeCancelsAndUndoTakesItBack)
{
    using BoxModelControl::XPosition;
    s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(XPosition));
    const int numberX = kSliderColumn.x + 15, sliderY = kSliderColumn.y + 30;
    auto typeValue = [&](const char* text, KeySym end) {
        s.x().click(s.panel, numberX, sliderY);
        s.x().type(text);
        s.x().key(end);
    };
    Position typed, clamped;
    typed.controls[XPosition] = 1.25;
    clamped.controls[XPosition] = 5;  // the slider's maximum

    typeValue("1.25", XK_Return);
    EXPECT_EQ(saved(), typed.text());
    typeValue("99", XK_Return);
    EXPECT_EQ(saved(), clamped.text());
    typeValue("-2", XK_Escape);
    EXPECT_EQ(saved(), clamped.text()) << "Escape did not cancel";

    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    EXPECT_EQ(saved(), typed.text());
    ASSERT_TRUE(s.editMenu(EditItem::Undo));
    EXPECT_EQ(saved(), Position().text());

    // A double click on the slider itself resets it.
    typeValue("3", XK_Return);
    s.x().click(s.panel, kSliderColumn.x + 150, sliderY);
    s.x().click(s.panel, kSliderColumn.x + 150, sliderY);
    EXPECT_EQ(saved(), Position().text());
    expectCleanExit();
}

TEST_F(EditMenuTest, UndoWalksBackToTheStartAndRedoForwardToTheOpenedFile)
{
    const std::string start = Position().text();
    EXPECT_EQ(offered(), std::make_pair(false, false)) << "nothing to undo or redo at start-up";

    ASSERT_TRUE(dragSlider(100, 170));
    ASSERT_TRUE(s.dragInView(170, 150, 230, 190, 1));
    Position file;
    file.camera = {0.5f, 2.0f, -25.0f, 0.25f, 1.0f, 0.5f, -1.0f};
    file.controls[BoxModelControl::Scale] = 1.5;
    file.controls[BoxModelControl::LeftArmAngle] = 90;
    const std::string opened = s.work("opened.pos");
    writeFile(opened, file.text());
    Image view = s.settledView();
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, opened));
    ASSERT_TRUE(s.waitViewChange(view));
    EXPECT_EQ(saved(), file.text());
    EXPECT_EQ(offered(), std::make_pair(true, false));

    // Back step by step: before the file, the dragged camera; before that,
    // only the slider moved; then the start-up state.
    std::vector<std::string> back;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.editMenu(EditItem::Undo));
        back.push_back(saved());
    }
    std::vector<std::string> afterDrags = lines(back[0]), afterSlider = lines(back[1]), defaults = lines(start);
    ASSERT_EQ(afterDrags.size(), 35u);
    ASSERT_EQ(afterSlider.size(), 35u);
    EXPECT_NE(afterDrags[0], defaults[0]) << "the camera drag was undone with the file";
    EXPECT_NE(afterDrags[1], defaults[1]) << "the slider drag was undone with the file";
    EXPECT_EQ(afterSlider[0], defaults[0]) << "the camera drag is not undone";
    EXPECT_EQ(afterSlider[1], afterDrags[1]) << "the slider drag was undone with the camera drag";
    EXPECT_EQ(back[2], start) << "three undos do not give the start-up file";
    EXPECT_EQ(offered(), std::make_pair(false, true));

    // Redo from the keyboard, over both windows; Ctrl+Z then undoes once.
    chord(s.model, XK_y);
    chord(s.panel, XK_z, true);
    EXPECT_EQ(saved(), back[0]);
    chord(s.model, XK_z, true);
    EXPECT_EQ(saved(), file.text()) << "three redos do not give the opened file";
    EXPECT_EQ(offered(), std::make_pair(true, false));
    chord(s.model, XK_z);
    EXPECT_EQ(saved(), back[0]);
    expectCleanExit();
}

TEST_F(EditMenuTest, ANewActionAfterUndoDropsRedoButAClickThatMovesNothingDoesNot)
{
    ASSERT_TRUE(s.dragInView(170, 150, 230, 150, 1));
    ASSERT_TRUE(s.dragInView(170, 150, 170, 200, 1));
    const std::string twoDrags = saved();
    chord(s.model, XK_z);
    const std::string oneDrag = saved();
    ASSERT_NE(oneDrag, twoDrags);
    EXPECT_EQ(offered(), std::make_pair(true, true));

    // Press and release without moving: no step, so redo is still there.
    s.x().click(s.model, 100, 100);
    EXPECT_EQ(offered(), std::make_pair(true, true));

    // A slider drag drops redo; then one press of an arrow key on the
    // slider it left with the focus is a step of its own.
    ASSERT_TRUE(dragSlider(100, 150));
    s.x().key(XK_Right);
    const std::string keyed = saved();
    EXPECT_EQ(offered(), std::make_pair(true, false)) << "a slider drag after undo leaves redo";
    chord(s.panel, XK_z);
    const std::string dragged = saved();
    EXPECT_EQ(lines(dragged)[0], lines(keyed)[0]);
    EXPECT_NE(lines(dragged)[1], lines(keyed)[1]) << "the key press was not a step";
    chord(s.panel, XK_z);
    EXPECT_EQ(saved(), oneDrag) << "the slider drag was not a step";
    chord(s.model, XK_y);
    chord(s.model, XK_y);
    EXPECT_EQ(saved(), keyed);
    // Nothing left to redo: Ctrl+Y and Ctrl+Shift+Z change nothing.
    chord(s.model, XK_y);
    chord(s.panel, XK_z, true);
    EXPECT_EQ(saved(), keyed);
    EXPECT_EQ(offered(), std::make_pair(true, false));
    expectCleanExit();
}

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
        {XK_e, FileItem::ExportModel},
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
