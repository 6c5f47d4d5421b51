// Text the windows take in (a drop) or show (tooltips, menu rows).
#include <gtest/gtest.h>

#include "app/file_drop.h"
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Bar.H>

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
        {"FILE:///tmp/a.pos", {"/tmp/a.pos"}},                  // the scheme and host in any case
        {"File://LocalHost/tmp/a.pos", {"/tmp/a.pos"}},
        {"file:///tmp/a%2Fb.pos\r\nfile:///tmp/c%2fd.pos\r\nfile:///tmp/e.pos", {"/tmp/e.pos"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(droppedPaths(c.text), c.paths) << c.text;
    // An escaped '/' would name another file: refused, with a line.
    std::vector<std::string> refused;
    EXPECT_TRUE(droppedPaths("file:///tmp/a%2Fb.pos\r\n", &refused).empty());
    EXPECT_EQ(refused, (std::vector<std::string>{"Cannot open the dropped file:///tmp/a%2Fb.pos: a name in it holds an "
                                                 "escaped '/' (%2F), which no file's name holds."}));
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

// A menu row shows the text as it is: nothing read as a shortcut or a
// symbol, and long text cut in the middle.
TEST(MenuLabel, EscapesWhatTheMenuDrawsAndCutsLongText)
{
    EXPECT_EQ(menuLabel("a/b & _c_ @d \\e"), "a/b && _c_ @@d \\e");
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

// One row per entry, whatever the toolkit would read in its text: labels
// equal but for '&' stay apart, '/', '\\' and '_' stay in the row, and each
// row keeps its own entry.
TEST(MenuLabel, EveryEntryIsItsOwnRow)
{
    const std::vector<std::string> names = {"Conifer", "C&onifer", "a&b", "ab", "b", "x/y", "_u", "\\z", "m@n",
                                            "Save Preset&...", "Save Preset..."};
    Fl_Menu_Bar bar(0, 0, 100, 20);
    bar.add("Presets/Mirror", 0, nullptr, nullptr, 0);
    Fl_Choice choice(0, 0, 100, 20);
    for (std::size_t i = 0; i < names.size(); ++i) {
        void* data = reinterpret_cast<void*>(static_cast<fl_intptr_t>(i + 1));
        addLiteralRow(&bar, "Presets", names[i], nullptr, data, 0);
        addLiteralRow(&choice, "", names[i], nullptr, data, 0);
    }
    const Fl_Menu_Item* presets = bar.find_item("Presets");
    ASSERT_TRUE(presets);
    std::vector<std::string> barRows, choiceRows;
    for (const Fl_Menu_Item* m = presets + 1; m->label(); m = m->next())
        if (m->user_data())
            barRows.push_back(m->label());
    for (const Fl_Menu_Item* m = choice.menu(); m && m->label(); m = m->next())
        choiceRows.push_back(m->label());
    std::vector<std::string> shown;
    for (const std::string& n : names)
        shown.push_back(menuLabel(n));
    EXPECT_EQ(barRows, shown);
    EXPECT_EQ(choiceRows, shown);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(choice.menu()[i].argument(), static_cast<long>(i + 1)) << names[i];
}
