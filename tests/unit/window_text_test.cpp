// Text the windows take in (a drop) or show (tooltips, menu rows).
#include <gtest/gtest.h>

#include "app/file_drop.h"
#include "app/main_window.h"
#include "model/control_help.h"

// What file managers put in a drop, and what of it opens.
TEST(DroppedPaths, LocalPathsOfAUriListDecoded)
{
    struct Case {
        const char* text;
        std::vector<std::string> paths;
    } cases[] = {
        {"file:///home/u/pose.pos\r\n", {"/home/u/pose.pos"}},
        {"file:///tmp/my%20tree%20%231.pos", {"/tmp/my tree #1.pos"}},
        {"file://localhost/tmp/a.pos\r\nfile:///tmp/b.pos\r\n", {"/tmp/a.pos", "/tmp/b.pos"}},
        {"# comment\r\nfile:///tmp/a.pos\n", {"/tmp/a.pos"}},
        {"/tmp/plain path.pos\n", {"/tmp/plain path.pos"}},
        {"file:///tmp/100%.pos", {"/tmp/100%.pos"}},            // a lone '%' stays
        {"file:///tmp/%c3%a9t%C3%A9.pos", {"/tmp/\xc3\xa9t\xc3\xa9.pos"}},
        {"file://elsewhere.example/tmp/a.pos", {}},             // another machine's file
        {"https://example.com/a.pos\r\n", {}},
        {"file:///tmp/nul%00.pos", {}},                         // no path holds a NUL
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(droppedPaths(c.text), c.paths) << c.text;
}

// Every slider's tooltip says what it does, its unit and its range.
TEST(ControlHelp, EveryTooltipHasItsUnitAndRange)
{
    for (int i = 0; i < BoxModelControl::NumControls; ++i) {
        std::string tip = controlTooltip(i);
        EXPECT_NE(tip.find(std::string("Unit: ") + unitName(controlHelp[i].unit)), std::string::npos) << tip;
        EXPECT_NE(tip.find("Range: "), std::string::npos) << tip;
    }
    EXPECT_EQ(controlTooltip(BoxModelControl::BranchRadius1),
              "Tree: branch and trunk radius, first generation.\nUnit: scene units. Range: 0 to 0.25.");
    EXPECT_EQ(controlTooltip(BoxModelControl::LeftArmAngle).substr(controlTooltip(BoxModelControl::LeftArmAngle).find("Unit")),
              "Unit: degrees. Range: 35 to 120.");
}

// A menu row shows the text as it is: nothing read as a submenu, a divider,
// a shortcut or a symbol, and never more than the toolkit's parser holds.
TEST(MenuLabel, EscapesWhatTheMenuReadsAndCutsLongText)
{
    EXPECT_EQ(menuLabel("a/b & _c_ @d \\e"), "a\\/b && \\_c\\_ @@d \\\\e");
    std::string longName = std::string(300, 'n') + "\xc3\xa9" + std::string(300, 'e');
    std::string label = menuLabel(longName);
    EXPECT_LE(label.size(), 120u);
    EXPECT_EQ(label.substr(0, 10), std::string(10, 'n'));
    EXPECT_EQ(label.substr(label.size() - 10), std::string(10, 'e'));
    EXPECT_NE(label.find("..."), std::string::npos);
    // Cut at characters' starts: a two-byte character whole or not at all.
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += "\xc3\xa9";
    std::string cut = menuLabel(accents);
    std::size_t dots = cut.find("...");
    ASSERT_NE(dots, std::string::npos);
    EXPECT_EQ(dots % 2, 0u);
    EXPECT_EQ((cut.size() - dots - 3) % 2, 0u);
}
