// File > Export Video through the real chooser, its dialog and its progress
// window: each filter writes the frames the command line writes for the same
// settings, a cancelled export leaves no file and the old one as it was, and
// a file that cannot be written says why.
#include <unistd.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "cli_run.h"
#include "e2e_support.h"
#include "video_tools.h"

namespace e2e {
namespace {

using namespace BoxModelControl;

// The dialog's fields and buttons, in its own pixels.
constexpr int kFieldX = 130, kWidthY = 27, kHeightY = 57, kCrfY = 117;
constexpr int kOkX = 115, kDialogCancelX = 200, kButtonY = 162;
// The progress window's Cancel.
constexpr int kCancelX = 280, kCancelY = 78;

// Keys at 0 and `seconds` (none after 0 when 0) at fps: the figure moving
// and turning, then the tree at the last key (the seed steps there).
std::string animationText(double fps, double seconds)
{
    Position a, b;
    b.controls[XPosition] = 2;
    b.controls[LeftArmAngle] = 90;
    b.controls[TorsoAngle] = 40;
    b.controls[TreeSeed] = 5;
    b.camera = {0.5f, 2.5f, -18.0f, 0, 0.5f, 0, 0};
    char head[96], second[48];
    std::snprintf(head, sizeof head, "talven-modeler animation 1\nfps %g\nkey 0 linear\n", fps);
    std::snprintf(second, sizeof second, "key %g linear\n", seconds);
    return head + a.text() + (seconds > 0 ? second + b.text() : "");
}

class ExportVideoTest : public E2eTest {
protected:
    // Opens an animation of keys at 0 and seconds.
    bool openAnimation(double fps, double seconds)
    {
        const std::string text = animationText(fps, seconds);
        writeFile(s.work("a.anim"), text);
        writeFile(cli.file("a.anim"), text);
        return s.runFileCommand(FileItem::OpenAnimation, s.work("a.anim"));
    }

    // Replaces what a field of the dialog holds.
    void setField(Window dialog, int y, const std::string& text)
    {
        s.x().click(dialog, kFieldX, y);
        s.x().key(XK_End);
        for (int i = 0; i < 8; ++i)
            s.x().key(XK_BackSpace);
        s.x().type(text);
    }

    // Export Video under path with the filter; the dialog's fields set as
    // given (the proposed values when empty), then OK.
    bool exportVideo(const std::string& path, int filter, const std::string& width = "",
                     const std::string& height = "", const std::string& crf = "")
    {
        if (!s.runFileCommand(FileItem::ExportVideo, path, filter))
            return false;
        auto dialog = s.x().findWindow("Export Video", 10);
        if (!dialog)
            return false;
        if (!width.empty())
            setField(*dialog, kWidthY, width);
        if (!height.empty())
            setField(*dialog, kHeightY, height);
        if (!crf.empty())
            setField(*dialog, kCrfY, crf);
        s.x().click(*dialog, kOkX, kButtonY);
        return s.x().waitUnmapped(*dialog, 10);
    }

    // The export's end: its progress window gone (if it came up at all).
    bool exportEnded()
    {
        return waitUntil([&] { return !s.x().findWindow("Exporting Video", 0); }, 120);
    }

    // Presses the alert's button. An alert has the program's title: a
    // progress window or the dialog still up is none.
    bool dismissAlert()
    {
        auto alert = s.x().findNewWindow({s.panel, s.model}, 20, [&](Window w) {
            return !s.x().overrideRedirect(w) && s.x().title(w) == "TALVEN Modeler";
        });
        if (!alert)
            return false;
        Rect r = s.x().geometry(*alert);
        s.x().movePointer(*alert, r.w / 2, r.h / 2);
        s.x().key(XK_Return);
        return s.x().waitUnmapped(*alert, 10);
    }

    // The work directory's files but the program's stderr log and the animation.
    std::vector<std::string> written() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(s.workPath())) {
            std::string name = entry.path().filename();
            if (name.rfind("stderr-", 0) != 0 && name != "a.anim")
                files.push_back(name);
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    TempDir cli;
};

// Each filter through the real chooser and dialog: the codec, size and
// frames ffprobe reads, and the very frames the command line writes for the
// same size, samples and CRF (both draw with Mesa's software rasteriser, in
// the view's GLX context and in a headless EGL one). The name's own
// extension wins over the filter; a name without one takes the filter's
// kind, under exactly the name typed.
TEST_F(ExportVideoTest, EachFilterWritesTheCommandLinesFrames)
{
    ASSERT_TRUE(openAnimation(6, 1));  // 7 frames
    // The view at the last key shows the tree, the first frame the figure:
    // a flat or wireframe frame takes the material of the first frame, as on
    // the command line, not the view's.
    chord(s.model, XK_bracketright);
    const std::string shown = saved();
    const struct {
        int filter;
        const char* name;
        const char* width;
        const char* height;
        const char* crf;
        const char* codec;
        std::vector<std::string> cli;  // the command line's settings
        std::vector<int> view = {};    // View menu items picked first
    } cases[] = {
        {Filter::Mp4, "clip", "64", "48", "", "h264", {"--size", "64x48", "-o", "x.mp4"}},
        {Filter::Gif, "clip.WebM", "64", "48", "40", "vp9", {"--size", "64x48", "--crf", "40", "-o", "x.webm"}},
        {Filter::Gif, "clip-gif", "", "", "", "gif",
         {"--size", std::to_string(kViewWidth) + "x" + std::to_string(kViewHeight), "-o", "x.gif"}},
        {Filter::WebM, "clip-webm", "48", "36", "30", "vp9", {"--size", "48x36", "--crf", "30", "-o", "x.webm"}},
        // The style and quality are the View menu's.
        {Filter::Mp4, "lines.mp4", "64", "48", "", "h264",
         {"--size", "64x48", "--style", "wireframe", "--quality", "low", "-o", "x.mp4"},
         {ViewItem::Wireframe, ViewItem::Low}},
        {Filter::Mp4, "flat.mp4", "64", "48", "", "h264",
         {"--size", "64x48", "--style", "flat", "--quality", "high", "-o", "x.mp4"},
         {ViewItem::FlatShaded, ViewItem::High}},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image old = s.settledView();
        for (int item : c.view)
            ASSERT_TRUE(s.menu(Menu::View, item));
        // A slow build may still show the old style for a moment.
        if (!c.view.empty()) {
            ASSERT_TRUE(s.waitViewChange(old));
            ASSERT_TRUE(s.roundTrip());
        }
        const Image view = s.settledView();
        ASSERT_TRUE(exportVideo(s.work(c.name), c.filter, c.width, c.height, c.crf));
        ASSERT_TRUE(exportEnded());
        ASSERT_TRUE(waitUntil([&] { return fileExists(s.work(c.name)); }, 10));
        names.push_back(c.name);

        // One drawing process, as the window draws its frames.
        std::vector<std::string> args{"-j", "1", "--samples", "4", "--animation", "a.anim"};
        args.insert(args.end(), c.cli.begin(), c.cli.end());
        CliRun r = runCli(args, cli.path());
        ASSERT_EQ(r.code, 0) << describe(r);
        const std::string cliFile = cli.file(args.back());

        std::map<std::string, std::string> p = probe(s.work(c.name)), q = probe(cliFile);
        EXPECT_EQ(p["codec_name"], c.codec);
        EXPECT_EQ(p["nb_read_frames"], "7");
        EXPECT_EQ(p["width"], q["width"]);
        EXPECT_EQ(p["height"], q["height"]);
        EXPECT_EQ(p["r_frame_rate"], q["r_frame_rate"]);
        const std::string gui = decodedFrames(s.work(c.name)), line = decodedFrames(cliFile);
        EXPECT_EQ(gui.size(), 7u * std::stoul(q["width"]) * std::stoul(q["height"]) * 3);
        EXPECT_TRUE(gui == line) << "the decoded frames differ from the command line's";
        EXPECT_TRUE(waitUntil([&] { return s.viewImage() == view; }, 10)) << "the view shows another frame";
    }
    EXPECT_EQ(saved(), shown) << "the export left another state behind";
    names.insert(names.end(), {"saved-1.pos", "saved-2.pos"});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(written(), names);
    expectCleanExit();
}

// Cancel in the progress window, early in a long export: the old file is as
// it was and nothing else is left, neither the video nor its temporary. While
// it ran the progress window moved on: the event loop kept running.
TEST_F(ExportVideoTest, CancelLeavesNoFileAndTheOldOneAsItWas)
{
    ASSERT_TRUE(openAnimation(30, 20));  // 601 frames
    writeFile(s.work("old.mp4"), "the old file\n");
    for (const char* name : {"old.mp4", "new.webm"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(exportVideo(s.work(name), Filter::Mp4));
        auto progress = s.x().findWindow("Exporting Video", 10);
        ASSERT_TRUE(progress);
        const Image first = s.x().grab(*progress);
        EXPECT_TRUE(waitUntil([&] { return s.x().grab(*progress) != first; }, 10)) << "the progress stood still";
        s.x().click(*progress, kCancelX, kCancelY);
        EXPECT_TRUE(s.x().waitUnmapped(*progress, 10));
        EXPECT_TRUE(readFile(s.work("old.mp4")) == "the old file\n");
        EXPECT_EQ(written(), std::vector<std::string>{"old.mp4"});
    }
    EXPECT_EQ(s.stderrText(), "");
    expectCleanExit();
}

// A video with no animation, or one frame of it, is refused before any
// dialog; a file that cannot be written says "Save failed!" and why; the
// dialog refuses what is out of range.
TEST_F(ExportVideoTest, NoAnimationAnUnwritableFileOrABadValueGetsAnAlert)
{
    for (bool oneKey : {false, true}) {
        SCOPED_TRACE(oneKey ? "one key" : "no key");
        if (oneKey) {
            ASSERT_TRUE(openAnimation(6, 0));
        }
        ASSERT_TRUE(s.menu(Menu::File, FileItem::ExportVideo));
        ASSERT_TRUE(dismissAlert());
        EXPECT_EQ(occurrences(s.stderrText(), "A video needs an animation of more than one frame"), oneKey ? 2 : 1)
            << s.stderrText();
        EXPECT_FALSE(s.x().findWindow("Export Video", 0));
    }

    ASSERT_TRUE(openAnimation(6, 1));
    ASSERT_EQ(symlink("/dev/full", s.work("full.gif").c_str()), 0);
    const struct {
        std::string path;
        const char* cause;
    } failures[] = {
        {"/nonexistent/x.mp4", "/nonexistent/x.mp4: No such file or directory"},
        {s.work("full.gif"), "No space left on device"},  // while the frames are written
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path);
        const std::size_t from = s.stderrText().size();
        ASSERT_TRUE(exportVideo(f.path, Filter::Gif, "32", "24"));
        ASSERT_TRUE(dismissAlert());
        const std::string err = s.stderrText().substr(from);
        EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
        EXPECT_NE(err.find(f.cause), std::string::npos) << err;
        EXPECT_EQ(err.substr(err.size() - std::strlen("\nSave failed!\n")), "\nSave failed!\n") << err;
        EXPECT_EQ(lines(err).size(), 2u) << err;
    }
    // A size or CRF out of range: the dialog says so and stays with what was
    // typed; Cancel then writes nothing.
    const struct {
        int filter;
        int field;
        const char* typed;
        const char* said;
    } refused[] = {
        {Filter::Mp4, kWidthY, "0", "The width and height are whole numbers from 1 to 8192."},
        {Filter::Gif, kHeightY, "9000", "The width and height are whole numbers from 1 to 8192."},
        {Filter::Mp4, kCrfY, "52", "The CRF of H.264 is a whole number from 0 to 51."},
        {Filter::WebM, kCrfY, "64", "The CRF of VP9 is a whole number from 0 to 63."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.typed);
        ASSERT_TRUE(s.runFileCommand(FileItem::ExportVideo, s.work("refused"), r.filter));
        auto dialog = s.x().findWindow("Export Video", 10);
        ASSERT_TRUE(dialog);
        setField(*dialog, r.field, r.typed);
        s.x().click(*dialog, kOkX, kButtonY);
        ASSERT_TRUE(dismissAlert());
        EXPECT_TRUE(s.waitStderr(std::string(r.said) + "\n")) << s.stderrText();
        EXPECT_TRUE(s.x().viewable(*dialog)) << "the dialog closed";
        s.x().click(*dialog, kDialogCancelX, kButtonY);
        ASSERT_TRUE(s.x().waitUnmapped(*dialog, 10));
    }
    EXPECT_EQ(written(), std::vector<std::string>{"full.gif"});

    // Ctrl+Shift+E opens the same chooser.
    chord(s.model, XK_e, true);
    auto chooser = s.x().findWindow("Export Video", 10);
    ASSERT_TRUE(chooser);
    Rect r = s.x().geometry(*chooser);
    s.x().click(*chooser, r.w - 47, r.h - 23);  // Cancel
    EXPECT_TRUE(s.x().waitUnmapped(*chooser, 10));
    EXPECT_EQ(written(), std::vector<std::string>{"full.gif"});
    expectCleanExit();
}

}  // namespace
}  // namespace e2e
