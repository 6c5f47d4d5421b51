// Start-up, the controls list and slider column, the ways out, the mouse in
// the view and the View menu, all through the real program.
#include <X11/keysym.h>

#include "e2e_support.h"

namespace e2e {
namespace {

// The slider column, cut out of a screenshot of the control panel.
Image sliderColumn(ModelerSession& s)
{
    return s.panelImage().crop(kSliderColumn);
}

bool uniform(const Image& img)
{
    const Rgb first = img.at(0, 0);
    return img.count([&](const Rgb& p) { return p != first; }) == 0;
}

// One shown control: its 20-pixel label and 20-pixel slider.
constexpr int kControlBlock = 40;

Image block(const Image& column, int slot)
{
    return column.crop(Rect{0, slot * kControlBlock, column.w(), kControlBlock});
}

// The column shows the one line of its hint, and nothing below it.
bool showsHint(const Image& column)
{
    return !uniform(column.crop(Rect{0, 0, column.w(), 20})) &&
           uniform(column.crop(Rect{0, 20, column.w(), column.h() - 20}));
}

// The column holds exactly n control blocks and nothing below them.
bool showsBlocks(const Image& column, int n)
{
    if (n * kControlBlock > column.h())
        return false;
    for (int i = 0; i < n; ++i)
        if (uniform(block(column, i)))
            return false;
    return uniform(column.crop(Rect{0, n * kControlBlock, column.w(), column.h() - n * kControlBlock}));
}

using FoundationTest = E2eTest;

TEST_F(FoundationTest, BothWindowsAppearWithTheirTitlesAndSizes)
{
    Rect panel = s.x().geometry(s.panel);
    Rect model = s.x().geometry(s.model);
    EXPECT_EQ(s.x().title(s.panel), "TALVEN Modeler");
    EXPECT_EQ(panel.w, kPanelWidth);
    EXPECT_EQ(panel.h, kPanelHeight);
    EXPECT_EQ(s.x().title(s.model), "Model");
    EXPECT_EQ(model.w, kViewWidth);
    EXPECT_EQ(model.h, kViewHeight);
    // The view fills its window and draws the model on black.
    Image view = s.viewImage();
    EXPECT_GT(view.count([](const Rgb& p) { return p == Rgb{}; }), view.w() * view.h() / 2);
    EXPECT_GT(view.count([](const Rgb& p) { return p.g > 100 && p.r < 100; }), 100) << "no green figure";
    expectCleanExit();
}

TEST_F(FoundationTest, ControlsListShowsOneDistinctControlPerLine)
{
    Image column = sliderColumn(s);
    EXPECT_TRUE(showsHint(column)) << "the slider column shows more or less than its hint at start-up";

    // The list shows as many lines as fit and scrolls for the rest.
    Image list = s.panelImage().crop(Rect{0, 25, 140, 300});
    int textRows = 0;
    for (int y = 0; y < list.h(); ++y) {
        bool ink = false;
        for (int x = 2; x < 120 && !ink; ++x)
            ink = list.at(x, y).r < 100;
        textRows += ink ? 1 : 0;
    }
    EXPECT_GT(textRows, 150) << "the visible lines of the list hold text";

    // Each visible line alone shows one label and slider, each a different one.
    std::vector<Image> labels;
    for (int control = 0; control < 22; ++control) {
        SCOPED_TRACE("control " + std::to_string(control));
        s.x().click(s.panel, ModelerSession::kControlLineX, ModelerSession::controlLineY(control));
        ASSERT_TRUE(waitUntil(
            [&] {
                column = sliderColumn(s);
                return showsBlocks(column, 1) && (labels.empty() || block(column, 0) != labels.back());
            },
            5));
        Image label = column.crop(Rect{0, 0, column.w(), 20});
        for (const Image& other : labels)
            EXPECT_NE(label, other);
        labels.push_back(label);
    }
    expectCleanExit();
}

TEST_F(FoundationTest, SelectedControlsShowInTableOrderWhateverThePickOrder)
{
    auto line = [](int control) { return ModelerSession::controlLineY(control); };
    const int x = ModelerSession::kControlLineX;
    Image column;
    auto waitBlocks = [&](int n) {
        return waitUntil(
            [&] {
                column = sliderColumn(s);
                return showsBlocks(column, n);
            },
            5);
    };

    s.x().click(s.panel, x, line(2));
    ASSERT_TRUE(waitBlocks(1));
    Image two = block(column, 0);
    s.x().click(s.panel, x, line(5));
    ASSERT_TRUE(waitUntil([&] { return waitBlocks(1) && block(column, 0) != two; }, 5));
    Image five = block(column, 0);

    // Control 5 picked first, then control 2: 2 still shows above 5.
    s.x().clickWith(XK_Control_L, s.panel, x, line(2));
    ASSERT_TRUE(waitBlocks(2));
    EXPECT_EQ(block(column, 0), two);
    EXPECT_EQ(block(column, 1), five);

    // A range picked from the bottom up: controls 1 to 5, in table order.
    s.x().click(s.panel, x, line(5));
    s.x().clickWith(XK_Shift_L, s.panel, x, line(1));
    ASSERT_TRUE(waitBlocks(5));
    EXPECT_EQ(block(column, 1), two);
    EXPECT_EQ(block(column, 4), five);

    // Ctrl-click takes lines away one by one; none left brings the hint back.
    for (int control = 1; control <= 5; ++control)
        s.x().clickWith(XK_Control_L, s.panel, x, line(control));
    EXPECT_TRUE(waitUntil([&] { return showsHint(sliderColumn(s)); }, 5));
    expectCleanExit();
}

TEST_F(FoundationTest, EscapeInEitherWindowClosesNothing)
{
    for (Window w : {s.panel, s.model}) {
        s.x().movePointer(w, 200, 150);
        s.x().key(XK_Escape);
    }
    // The menu opens only after both key presses were handled.
    ASSERT_TRUE(s.roundTrip());
    EXPECT_TRUE(s.x().viewable(s.panel));
    EXPECT_TRUE(s.x().viewable(s.model));
    EXPECT_TRUE(s.program().running());
    expectCleanExit();
}

TEST_F(FoundationTest, LeftDragInTheViewTurnsTheCamera)
{
    EXPECT_TRUE(s.dragInView(170, 150, 240, 190, 1));
    expectCleanExit();
}

TEST_F(FoundationTest, WireframeShowsTheBackgroundBetweenOutlines)
{
    auto black = [](const Image& img) { return img.count([](const Rgb& p) { return p == Rgb{}; }); };
    int normal = black(s.settledView());
    Image before = s.settledView();
    ASSERT_TRUE(s.menu(Menu::View, ViewItem::Wireframe));
    ASSERT_TRUE(s.waitViewChange(before));
    int wireframe = black(s.settledView());
    // The plate and figure are outlines now: clearly more background shows.
    EXPECT_GT(wireframe, normal + 2000) << "normal " << normal << ", wireframe " << wireframe;

    before = s.settledView();
    ASSERT_TRUE(s.menu(Menu::View, ViewItem::Normal));
    ASSERT_TRUE(s.waitViewChange(before));
    EXPECT_NEAR(black(s.settledView()), normal, 50);
    expectCleanExit();
}

// The ways out: each ends the program with exit code 0.
enum class Way { MenuExit, ClosePanel, CloseModel };

class ExitTest : public E2eTest, public ::testing::WithParamInterface<Way> {};

TEST_P(ExitTest, EndsWithExitCodeZero)
{
    switch (GetParam()) {
    case Way::MenuExit: ASSERT_TRUE(s.menu(Menu::File, FileItem::Exit)); break;
    case Way::ClosePanel: s.x().closeRequest(s.panel); break;
    case Way::CloseModel: s.x().closeRequest(s.model); break;
    }
    ExitStatus status = s.program().waitExit(20);
    ASSERT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(s.stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitTest, ::testing::Values(Way::MenuExit, Way::ClosePanel, Way::CloseModel),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             switch (info.param) {
                             case Way::MenuExit: return "FileExit";
                             case Way::ClosePanel: return "CloseControlPanel";
                             case Way::CloseModel: return "CloseModelWindow";
                             }
                             return "Unknown";
                         });

TEST(NoDisplayTest, PrintsOneClearLineAndFails)
{
    TempDir home;
    Program::Options o;
    o.binary = TALVEN_MODELER_BINARY;
    o.home = home.path();  // and no DISPLAY
    Program program(o);
    ExitStatus status = program.waitExit(20);
    ASSERT_TRUE(status.exited);
    EXPECT_NE(status.code, 0);
    std::vector<std::string> said = lines(program.stderrText());
    ASSERT_EQ(said.size(), 1u) << program.stderrText();
    EXPECT_NE(said[0].find("display"), std::string::npos) << said[0];
}

}  // namespace
}  // namespace e2e
