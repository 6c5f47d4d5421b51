/*
 * Checks how the program's arguments become a CommandLine: an action, the values of the options,
 * and an error text when the arguments are wrong. A small helper supplies the program name and
 * calls the real parser, so each test is a list of arguments and the expected fields. Tables cover
 * usage errors, number formats and the numbering of output names by frame. The last tests compare
 * the help text and the man page with the tables of output formats and controls, so that a new
 * entry cannot go undocumented.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/output_formats.h"
#include "model/control_table.h"

namespace {

// The argument strings are gone once the caller's statement ends, so a CommandLine has to own
// every text it keeps.
CommandLine parse(std::vector<std::string> args)
{
    // Element 0 is the program name, as in main. The array has no closing null pointer, so the
    // parser must go by the count.
    std::vector<const char*> argv{"talven-modeler"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

using Action = CommandLine::Action;

TEST(CommandLineTest, WindowRunsTakeAtMostOnePositionFile)
{
    CommandLine none = parse({});
    EXPECT_EQ(none.action, Action::OpenWindows);
    EXPECT_TRUE(none.positionFiles.empty());

    CommandLine one = parse({"pose.pos"});
    EXPECT_EQ(one.action, Action::OpenWindows);
    EXPECT_EQ(one.positionFiles, std::vector<std::string>{"pose.pos"});

    // After "--" a name that looks like an option is a file; "-" alone is a name.
    EXPECT_EQ(parse({"--", "-o"}).positionFiles, std::vector<std::string>{"-o"});
    // A lone hyphen is not an option without a letter; it is kept as an ordinary file name.
    EXPECT_EQ(parse({"-"}).positionFiles, std::vector<std::string>{"-"});
}

TEST(CommandLineTest, OutputRunsReadEveryOptionInBothSpellings)
{
    // One command line mixes a separate value, a value after =, and a value joined to the short
    // option, so the parser must take the right number of arguments for each. The space in Tree
    // Seed belongs to the control's name.
    CommandLine c = parse({"-o", "a.ray", "--output=b.PNG", "-oc.jpeg", "--output", "d.pos", "--set", "3=1.5",
                           "--set=Tree Seed=7", "--size", "640x480", "--jpeg-quality=40", "--style", "wireframe",
                           "--quality=poor", "--preset", "Bush", "--frame-model", "pose.pos"});
    // The checks below index into outputs and settings, so the test stops here on failure and
    // prints the parser's own message.
    ASSERT_EQ(c.action, Action::WriteOutputs) << c.error;
    EXPECT_EQ(c.preset, "Bush");
    EXPECT_TRUE(c.frameModel);
    EXPECT_EQ(parse({"-o", "a.png", "--preset=My Oak"}).preset, "My Oak");
    ASSERT_EQ(c.outputs.size(), 4u);
    const char* kinds[] = {".ray", ".png", ".jpeg", ".pos"};
    const char* names[] = {"a.ray", "b.PNG", "c.jpeg", "d.pos"};
    for (int i = 0; i < 4; ++i) {
        // The format is found without regard to case, so b.PNG is a .png, yet the file name keeps
        // the capitals it was given.
        EXPECT_STREQ(c.outputs[i].format->extension, kinds[i]);
        EXPECT_EQ(c.outputs[i].name.forFrame(1), names[i]);
    }
    ASSERT_EQ(c.settings.size(), 2u);
    // The same option accepts a table index or a control name; both end up as an index, in the
    // order given.
    EXPECT_EQ(c.settings[0].index, 3);
    EXPECT_EQ(c.settings[0].value, 1.5f);
    EXPECT_EQ(c.settings[1].index, BoxModelControl::TreeSeed);
    EXPECT_EQ(c.settings[1].value, 7.0f);
    EXPECT_EQ(c.width, 640);
    EXPECT_EQ(c.height, 480);
    EXPECT_EQ(c.jpegQuality, 40);
    EXPECT_EQ(c.style, DrawMode::Wireframe);
    EXPECT_EQ(c.quality, Quality::Poor);
    // One position file and no --frames make a single frame.
    EXPECT_EQ(c.frameCount(), 1);
}

TEST(CommandLineTest, DefaultsAreTheViewsAndTheDialogs)
{
    CommandLine c = parse({"-o", "a.png"});
    ASSERT_EQ(c.action, Action::WriteOutputs);
    // 340 by 296 is also the size the application test expects of the model's view.
    EXPECT_EQ(c.width, 340);
    EXPECT_EQ(c.height, 296);
    EXPECT_EQ(c.jpegQuality, 95);
    EXPECT_EQ(c.style, DrawMode::Normal);
    EXPECT_EQ(c.quality, Quality::Medium);
    EXPECT_TRUE(c.positionFiles.empty());
    EXPECT_EQ(c.preset, "");
    // Framing the model is opt-in; without the option the flag stays off.
    EXPECT_FALSE(c.frameModel);
}

TEST(CommandLineTest, JpegQualityTakesOneToOneHundred)
{
    EXPECT_EQ(parse({"-o", "a.jpg", "--jpeg-quality", "1"}).jpegQuality, 1);
    // A leading plus sign is accepted here, although --size refuses one.
    EXPECT_EQ(parse({"-o", "a.jpg", "--jpeg-quality", "+100"}).jpegQuality, 100);
}

TEST(CommandLineTest, SetValuesAreReadWholeAsStrtofReadsThem)
{
    // The values sit at the edges of float. 1.17549435e-38 is the smallest normal number, 2 to the
    // power -126, and 3.4e38 lies just below the largest. Underflow is not an error: 1e-50 becomes
    // 0. Overflow is one, as 1e39 shows in the table of usage errors.
    struct Case {
        const char* value;
        float read;
    } cases[] = {
        {"1e-45", 1e-45f},  // the smallest subnormal
        {"-1e-40", -1e-40f},
        {"1e-50", 0.0f},  // below every subnormal: zero, as a position file reads it
        {"1.17549435e-38", 0x1p-126f},
        {"3.4e38", 3.4e38f},
    };
    for (const Case& c : cases) {
        CommandLine r = parse({"-o", "a.png", "--set", std::string("0=") + c.value});
        // The action is asserted first because settings[0] exists only if the value was accepted.
        ASSERT_EQ(r.action, Action::WriteOutputs) << c.value << ": " << r.error;
        EXPECT_EQ(r.settings[0].value, c.read) << c.value;
    }
}

TEST(CommandLineTest, HelpAndVersionWinOverWhatFollows)
{
    // Arguments are judged from left to right, so the unknown option after -h raises no error.
    EXPECT_EQ(parse({"-h", "--bogus"}).action, Action::Help);
    EXPECT_EQ(parse({"-o", "a.png", "--help"}).action, Action::Help);
    EXPECT_EQ(parse({"--version", "x.pos", "y.pos"}).action, Action::Version);
    EXPECT_EQ(parse({"--list-presets", "--bogus"}).action, Action::ListPresets);
    EXPECT_EQ(parse({"-o", "a.png", "--list-presets"}).action, Action::ListPresets);
    // Whose presets: a --model before it or after it.
    EXPECT_EQ(parse({"--list-presets", "--bogus", "--model", "r.urdf"}).model, "r.urdf");
    // Listing presets does not stop the search for --model, since the model decides which presets
    // there are to list.
    EXPECT_EQ(parse({"--list-presets", "--model=r.urdf"}).model, "r.urdf");
    // An error before them is still the error.
    EXPECT_EQ(parse({"--bogus", "--help"}).action, Action::UsageError);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(versionText().rfind("talven-modeler ", 0), 0u);
    // The text must be longer than the prefix, so something has to follow the program name.
    EXPECT_GT(versionText().size(), std::string("talven-modeler ").size());
}

TEST(CommandLineTest, UsageErrorsNameWhatIsWrong)
{
    // Each row gives a fragment the message must contain, not the whole message. Several rows
    // guard a boundary: indexes end at 33, so 34 fails; a twenty-digit number must not wrap round
    // to a valid one; dir.png/scene has no extension because the dot is in the directory; and 0x10
    // as a size reads as width 0 and height 10.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"-o", "scene.txt"}, "'scene.txt'"},
        {{"-o", "scene"}, "must end in one of .ray, .png, .jpg, .jpeg, .pos, .glb, .obj"},
        {{"-o", "dir.png/scene"}, "'dir.png/scene'"},
        {{"-o"}, "-o needs a file name"},
        {{"--output"}, "--output needs a value"},
        {{"-x"}, "unknown option '-x'"},
        {{"--sizes=1x1", "-o", "a.png"}, "unknown option '--sizes'"},
        {{"--help=1"}, "--help takes no value"},
        {{"-o", "a.png", "--set", "Tree Seed"}, "INDEX=VALUE or NAME=VALUE"},
        {{"-o", "a.png", "--set", "=3"}, "INDEX=VALUE or NAME=VALUE"},
        {{"-o", "a.png", "--set", "34=1"}, "no control has the index 34"},
        {{"-o", "a.png", "--set", "99999999999999999999=1"}, "no control has the index"},
        {{"-o", "a.png", "--set", "tree seed=1"}, "no control is named 'tree seed'"},
        {{"-o", "a.png", "--set", "Scale="}, "must be a finite number"},
        {{"-o", "a.png", "--set", "Scale=1,5"}, "not '1,5'"},
        {{"-o", "a.png", "--set", "Scale=nan"}, "must be a finite number"},
        {{"-o", "a.png", "--set", "Scale=1e39"}, "must be a finite number"},
        {{"-o", "a.png", "--size", "340"}, "WIDTHxHEIGHT"},
        {{"-o", "a.png", "--size", "0x10"}, "each 1 to 8192"},
        {{"-o", "a.png", "--size", "8193x10"}, "each 1 to 8192"},
        {{"-o", "a.png", "--size", "+5x10"}, "WIDTHxHEIGHT"},
        {{"-o", "a.png", "--size", "10x10x"}, "WIDTHxHEIGHT"},
        {{"-o", "a.jpg", "--jpeg-quality", "9x"}, "whole number from 1 to 100, not '9x'"},
        {{"-o", "a.jpg", "--jpeg-quality", "0"}, "from 1 to 100, not '0'"},
        {{"-o", "a.jpg", "--jpeg-quality", "-1"}, "from 1 to 100, not '-1'"},
        {{"-o", "a.jpg", "--jpeg-quality", "101"}, "from 1 to 100, not '101'"},
        {{"-o", "a.jpg", "--jpeg-quality", "99999999999999999999"}, "from 1 to 100"},
        {{"-o", "a.png", "--set", "Scale=-inf"}, "must be a finite number"},
        {{"-o", "a.png", "--set", "Scale=1e-45x"}, "not '1e-45x'"},
        {{"-o", "a.png", "--style", "Flat"}, "normal, flat or wireframe"},
        {{"-o", "a.png", "--quality", "best"}, "high, medium, low or poor"},
        {{"-o", "a%d.png", "--frames", "1", "a.pos", "b.pos"}, "from 2 to"},
        {{"-o", "a%d.png", "--frames", "5", "a.pos"}, "two or more position files"},
        {{"--size", "10x10"}, "--size needs an output"},
        {{"--style", "flat", "a.pos"}, "--style needs an output"},
        {{"a.pos", "b.pos"}, "the windows open one position file"},
        {{"--preset", "Bush"}, "--preset needs an output"},
        {{"--frame-model", "a.pos"}, "--frame-model needs an output"},
        {{"-o", "a.png", "--frame-model=yes"}, "--frame-model takes no value"},
        {{"--list-presets=all"}, "--list-presets takes no value"},
        {{"-o", "a.png", "--preset"}, "--preset needs a value"},
        {{"-o", "a.png", "--preset", ""}, "--preset needs a preset's name"},
        {{"-o", "frame.png", "a.pos", "b.pos"}, "'frame.png' needs a frame number field"},
        {{"-o", "f-%d-%d.png", "a.pos", "b.pos"}, "more than one frame number field"},
        {{"-o", "f-%s.png", "a.pos", "b.pos"}, "not a frame number field"},
        {{"-o", "f-%n.png", "--frames", "3", "a.pos", "b.pos"}, "not a frame number field"},
        {{"-o", "f-%123d.png", "a.pos", "b.pos"}, "not a frame number field"},
        {{"-o", "f-%-4d.png", "a.pos", "b.pos"}, "not a frame number field"},
        {{"-o", "f-%.png", "a.pos", "b.pos"}, "not a frame number field"},
        {{"-o", "f%d.png", "--animation", "a.anim", "a.pos"}, "--animation cannot be given with position files"},
        {{"-o", "f%d.png", "--animation", "a.anim", "--animation", "b.anim"}, "more than once"},
        {{"-o", "f%d.png", "--animation", "a.anim", "--key-times", "0"}, "--key-times is for position files"},
        {{"-o", "f%d.png", "--animation", "a.anim", "--interpolation", "step"}, "--interpolation is for position"},
        {{"-o", "f.png", "--animation", "a.anim"}, "'f.png' needs a frame number field"},
        {{"-o", "f%d.png", "--key-times", "0,1", "a.pos"}, "one time per position file (2 times, 1 files)"},
        {{"-o", "f%d.png", "--key-times", "0", "a.pos", "b.pos"}, "one time per position file"},
        {{"-o", "f%d.png", "--key-times", "0,1,1", "a", "b", "c"}, "must increase"},
        {{"-o", "f%d.png", "--key-times", "1,0.5", "a", "b"}, "must increase"},
        {{"-o", "f%d.png", "--key-times", "-1,2", "a", "b"}, "seconds, 0 or more"},
        {{"-o", "f%d.png", "--key-times", "0,,2", "a", "b", "c"}, "seconds, 0 or more"},
        {{"-o", "f%d.png", "--key-times", "0,inf", "a", "b"}, "seconds, 0 or more"},
        {{"-o", "f%d.png", "--key-times", "0,50000", "a", "b"}, "more than 1000000 frames at 24 per second"},
        // The limit holds for the keys made, whatever --frames picks, at --fps.
        {{"-o", "big.anim", "--frames", "3", "--key-times", "0,50000", "a", "b"}, "more than 1000000 frames"},
        {{"-o", "f%d.png", "--fps", "1000", "--key-times", "0,1000", "a", "b"}, "frames at 1000 per second"},
        {{"-o", "f%d.png", "--key-times", "0,41666.667", "a", "b"}, "more than 1000000 frames"},
        // Numbers are decimal only.
        {{"-o", "f%d.png", "--fps", "0x10", "a.pos"}, "not '0x10'"},
        {{"-o", "f%d.png", "--fps", " 24", "a.pos"}, "not ' 24'"},
        {{"-o", "f%d.png", "--key-times", "0,0x1", "a", "b"}, "seconds, 0 or more"},
        {{"-o", "f.png", "--set", "0=0x1p3"}, "must be a finite number, not '0x1p3'"},
        {{"-o", "f.png", "--set", "0=nan"}, "must be a finite number"},
        {{"-o", "f%d.png", "--interpolation", "cubic", "a.pos"}, "linear, smooth or step, not 'cubic'"},
        {{"-o", "f%d.png", "--fps", "0", "a.pos"}, "above 0 and at most 1000, not '0'"},
        {{"-o", "f%d.png", "--fps", "24fps", "a.pos"}, "not '24fps'"},
        {{"-o", "f%d.png", "--fps", "1001", "a.pos"}, "at most 1000"},
        {{"--animation", "a.anim"}, "--animation needs an output"},
        {{"--fps", "30", "a.pos"}, "--fps needs an output"},
    };
    // The last key of a million frames exactly is taken.
    EXPECT_EQ(parse({"-o", "f%d.png", "--key-times", "0,41666.625", "a", "b"}).action, Action::WriteOutputs);
    // The key time 41666.667 fails where 41666.625 passes: times 24 it reaches frame 1000000, one
    // past the last allowed, as counting starts at 0.
    for (const Case& c : cases) {
        CommandLine r = parse(c.args);
        // The arguments are joined only to show in a failure which row it came from.
        std::string joined;
        for (const std::string& a : c.args)
            joined += " " + a;
        EXPECT_EQ(r.action, Action::UsageError) << joined;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << joined << "\n  said: " << r.error;
        // Every message must fit on one line, also when it quotes what the user typed.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << joined;
    }
}

TEST(CommandLineTest, OneFrameUsesTheNameAsGivenSeveralNumberIt)
{
    // With a single frame the name is not read as a pattern, so the %- in it, which would be an
    // error with several frames, stays as typed.
    CommandLine single = parse({"-o", "100%-%d.png", "pose.pos"});
    ASSERT_EQ(single.action, Action::WriteOutputs) << single.error;
    EXPECT_EQ(single.outputs[0].name.forFrame(1), "100%-%d.png");

    // The width is a minimum: 7 becomes 0007, but 12345 keeps all five digits. A leading zero in
    // the width pads with zeros, otherwise spaces are used, and %% gives one percent sign.
    struct Case {
        const char* pattern;
        int frame;
        const char* name;
    } cases[] = {
        {"frame-%04d.png", 7, "frame-0007.png"},
        {"frame-%04d.png", 12345, "frame-12345.png"},
        {"%d.ray", 3, "3.ray"},
        {"f%3i.pos", 5, "f  5.pos"},
        {"100%%/%02d%%.png", 9, "100%/09%.png"},
        {"out/%d/x.jpg", 10, "out/10/x.jpg"},
    };
    for (const Case& c : cases) {
        // Two position files make the run several frames long, which is what turns the name into a
        // pattern.
        CommandLine r = parse({"-o", c.pattern, "a.pos", "b.pos"});
        ASSERT_EQ(r.action, Action::WriteOutputs) << c.pattern << ": " << r.error;
        EXPECT_EQ(r.frameCount(), 2);
        // The name is made for any number asked for; 12345 works although this run has only two
        // frames.
        EXPECT_EQ(r.outputs[0].name.forFrame(c.frame), c.name) << c.pattern;
    }
    // The --frames value decides the count, not the number of position files: nine frames from
    // three files.
    EXPECT_EQ(parse({"-o", "%d.png", "--frames", "9", "a.pos", "b.pos", "c.pos"}).frameCount(), 9);
}

// Keys come from an animation file or from position files at key times; the
// animation's own frame count is known only once its file is read, so every
// per-frame output is numbered, and a whole-run output never is.
TEST(CommandLineTest, AnimationRunsNumberEveryPerFrameOutput)
{
    // The two outputs behave differently in the same run: the images are numbered, while the
    // animation is written once.
    CommandLine file = parse({"--animation=walk.anim", "-o", "f%03d.png", "-o", "copy%d.anim", "--fps", "12.5"});
    ASSERT_EQ(file.action, Action::WriteOutputs) << file.error;
    EXPECT_TRUE(file.animates());
    EXPECT_EQ(file.animation, "walk.anim");
    EXPECT_EQ(file.fps, 12.5);
    EXPECT_EQ(file.outputs[0].name.forFrame(4), "f004.png");
    // A whole-run name is taken literally, so its %d is neither replaced nor refused.
    EXPECT_EQ(file.outputs[1].name.forFrame(4), "copy%d.anim");
    EXPECT_TRUE(file.outputs[1].format->wholeRun());

    CommandLine keys =
        parse({"--key-times", "0,0.5,2.25", "--interpolation", "smooth", "-o", "f%d.pos", "a", "b", "c"});
    ASSERT_EQ(keys.action, Action::WriteOutputs) << keys.error;
    EXPECT_EQ(keys.keyTimes, (std::vector<double>{0, 0.5, 2.25}));
    EXPECT_EQ(keys.interpolation, Interpolation::Smooth);
    // Key times alone make the run an animation, with no animation file given.
    EXPECT_TRUE(keys.animates());

    // An animation file alone: keys at 0, 1, 2 of the files, frames as before.
    CommandLine plain = parse({"-o", "all.anim", "-o", "f%d.png", "a.pos", "b.pos", "c.pos"});
    ASSERT_EQ(plain.action, Action::WriteOutputs) << plain.error;
    // Writing an .anim file does not make the run an animation; that takes --animation or
    // --key-times. The count therefore stays at one frame per position file.
    EXPECT_FALSE(plain.animates());
    EXPECT_EQ(plain.frameCount(), 3);
    CommandLine one = parse({"-o", "one.anim"});
    ASSERT_EQ(one.action, Action::WriteOutputs) << one.error;
    // No position file is needed either: the run still has one output under its plain name.
    EXPECT_EQ(one.outputs[0].name.forFrame(1), "one.anim");
    // --frames spreads frames over an animation of any number of keys.
    EXPECT_EQ(parse({"--frames", "10", "--animation", "a.anim", "-o", "f%d.png"}).action, Action::WriteOutputs);
}

// A .glb output of an animation is one animated file unless its name holds
// a frame number field; outside an animation it is a file per frame.
TEST(CommandLineTest, AGlbOfAnAnimationIsOneFileUnlessItsNameHasAFrameField)
{
    // Frame 3 shows how the name was read: a whole-run file keeps its text, even the doubled
    // percent sign, and a numbered one gets the 3. The flag depends on both the run and the name,
    // so .glb appears with either value, and a single still is not a whole-run output.
    const struct {
        std::vector<std::string> args;
        bool wholeRun;
        const char* third;  // the name of frame 3
    } cases[] = {
        {{"--animation", "a.anim", "-o", "all.glb"}, true, "all.glb"},
        {{"--key-times", "0,2", "-o", "all.glb", "a.pos", "b.pos"}, true, "all.glb"},
        {{"--animation", "a.anim", "-o", "100%%.glb"}, true, "100%%.glb"},
        {{"--animation", "a.anim", "-o", "f%02d.glb"}, false, "f03.glb"},
        {{"-o", "f%d.glb", "a.pos", "b.pos", "c.pos"}, false, "f3.glb"},
        {{"-o", "one.glb"}, false, "one.glb"},
    };
    for (const auto& c : cases) {
        CommandLine r = parse(c.args);
        // The last argument labels a failure; in some rows that is a position file and not the
        // output.
        ASSERT_EQ(r.action, Action::WriteOutputs) << c.args.back() << ": " << r.error;
        EXPECT_EQ(r.outputs[0].wholeRun, c.wholeRun) << r.outputs[0].name.text();
        EXPECT_EQ(r.outputs[0].name.forFrame(3), c.third);
    }
    // A malformed field is not mistaken for a plain name: the run stops with an error instead of
    // writing one file called f%x.glb.
    CommandLine bad = parse({"--animation", "a.anim", "-o", "f%x.glb"});
    EXPECT_EQ(bad.action, Action::UsageError);
    EXPECT_NE(bad.error.find("frame number field"), std::string::npos) << bad.error;
}

TEST(CommandLineTest, HelpListsEveryOutputKindAndControl)
{
    std::string help = helpText();
    // This loop and the next follow the program's own tables, so a new format or control fails
    // here until the help mentions it.
    for (const OutputFormat& f : outputFormats())
        EXPECT_NE(help.find(f.extension), std::string::npos) << f.extension;
    for (const ControlTableRow& row : controlTable)
        EXPECT_NE(help.find(row.name), std::string::npos) << row.name;
    // The options have no such table in this test; a new one is checked only once it is added to
    // this list.
    for (const char* option : {"--output", "--set", "--size", "--jpeg-quality", "--style", "--quality", "--frames",
                               "--animation", "--key-times", "--interpolation", "--fps", "--preset", "--frame-model",
                               "--list-presets", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace

namespace {

// The man page is written by hand: it must not fall behind --help.
TEST(CommandLineTest, ManPageNamesEveryOptionOutputKindAndControl)
{
    // The path starts at the source directory fixed at build time, so the test does not depend on
    // where it is run.
    std::ifstream in(std::string(TALVEN_SOURCE_DIR) + "/packaging/talven-modeler.1");
    // Without the file every search below would fail, so the test ends here with one clear
    // message.
    ASSERT_TRUE(in) << "packaging/talven-modeler.1 not found";
    std::stringstream text;
    text << in.rdbuf();
    std::string man = text.str();

    // The options are taken from the help text itself, so one added there is looked for in the man
    // page with no change to this test.
    std::string help = helpText();
    // Each search resumes just after the two hyphens found, so an option that the help mentions
    // twice is simply checked twice.
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        std::size_t end = at + 2;
        // A name ends at the first character that is neither a lowercase letter nor a hyphen, such
        // as a space, = or comma. The cast is needed because islower is undefined for negative
        // char values, which bytes outside ASCII can be.
        while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) || help[end] == '-'))
            ++end;
        std::string option = help.substr(at, end - at);
        // The man page's source writes a hyphen as a backslash and a hyphen, so --key-times has to
        // be searched for as \-\-key\-times.
        std::string roff;
        for (char c : option)
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(roff), std::string::npos) << option << " is missing from the man page";
    }
    // Extensions and control names are searched for as they stand, without the hyphen escaping
    // used for options.
    for (const OutputFormat& f : outputFormats())
        EXPECT_NE(man.find(f.extension), std::string::npos) << f.extension;
    for (const ControlTableRow& row : controlTable)
        EXPECT_NE(man.find(row.name), std::string::npos) << row.name;
}

}  // namespace
