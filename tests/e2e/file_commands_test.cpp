// The File commands through the real file dialog: ray scene files, position
// files, images and model exports, their cancels and their failures.
#include <algorithm>
#include <cstdint>

#include "e2e_support.h"

namespace e2e {
namespace {

// Each test drives the running modeler through a menu command and its file dialog, then judges it
// by what it leaves behind: files in the work directory, text on stderr and pixels in its windows.
// The program works in its own process, so a result is polled for up to a time limit before it is
// read. Where a test expects nothing to happen, it usually completes a round trip first, so that
// the absence means something. A test ends with a clean exit, and one of them starts the program
// again afterwards to prove that state survives in the file alone.
bool waitFile(const std::string& path)
{
    return waitUntil([&] { return fileExists(path); }, 10);
}

// Nothing but the stderr logs of the session in the work directory.
std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // A search from position 0 can match only at the start, so just the names beginning with
        // "stderr-" are left out. Directory order is unspecified: sort the result before comparing
        // more than one name.
        if (name.rfind("stderr-", 0) != 0)
            out.push_back(name);
    }
    return out;
}

// The caller must make sure that at + 3 is inside the string. Each byte goes through uint8_t
// because a plain char may be signed, and 0x90 would then widen to 0xFFFFFF90 and spoil the higher
// bytes. The bytes 00 00 01 90 give 256 + 144 = 400.
uint32_t bigEndian32(const std::string& bytes, size_t at)
{
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

using SceneFileTest = E2eTest;

TEST_F(SceneFileTest, SavesTheWholeDefaultScene)
{
    const std::string path = s.work("scene.ray");
    ASSERT_TRUE(s.runFileCommand(FileItem::SaveRaytracer, path));
    ASSERT_TRUE(waitFile(path));
    std::string ray = readFile(path);
    EXPECT_EQ(ray.rfind("KEP-raytracer 1.0\n\n", 0), 0u) << ray.substr(0, 40);
    EXPECT_EQ(occurrences(ray, "camera {"), 1);
    EXPECT_EQ(occurrences(ray, "point_light {"), 2);
    EXPECT_EQ(occurrences(ray, "transform("), 18);
    EXPECT_EQ(occurrences(ray, "material={"), 18);
    // The file can be complete before the warning line has come through the pipe.
    EXPECT_TRUE(s.waitStderr("Warning: Ray file may render differently.\n"));
    // After the wait, the whole text is compared, so any further message fails the test.
    EXPECT_EQ(s.stderrText(), "Warning: Ray file may render differently.\n");
    expectCleanExit();
}

TEST_F(SceneFileTest, CancelWritesNothingAndSaysNothing)
{
    ASSERT_TRUE(s.cancelFileCommand(FileItem::SaveRaytracer));
    // The round trip shows that the program has got past the cancel; without it, an empty
    // directory could just mean that it had not acted yet.
    ASSERT_TRUE(s.roundTrip());
    EXPECT_TRUE(filesIn(s.workPath()).empty());
    EXPECT_EQ(s.stderrText(), "");
    expectCleanExit();
}

TEST_F(SceneFileTest, UnopenablePathShowsAnAlertAndTheProgramGoesOn)
{
    for (const char* path : {"/proc/x.ray", "/nonexistent/x.ray"}) {
        SCOPED_TRACE(path);
        // Both paths run in one session and stderr accumulates, so the count is taken relative to
        // the start of each pass: 0 to 1, then 1 to 2.
        size_t before = occurrences(s.stderrText(), "Error opening file.\n");
        ASSERT_TRUE(s.runFileCommand(FileItem::SaveRaytracer, path));
        ASSERT_TRUE(s.dismissAlert());
        EXPECT_EQ(size_t(occurrences(s.stderrText(), "Error opening file.\n")), before + 1);
        EXPECT_FALSE(fileExists(path));
    }
    // Later saves and draws are unaffected.
    const std::string good = s.work("after.ray");
    ASSERT_TRUE(s.runFileCommand(FileItem::SaveRaytracer, good));
    ASSERT_TRUE(waitFile(good));
    EXPECT_EQ(occurrences(readFile(good), "transform("), 18);
    expectCleanExit();
}

using PositionFileTest = E2eTest;

// The line at the panel's foot says what the last command did, and what it
// refused; the same command says the same again.
TEST_F(PositionFileTest, TheStatusLineSaysWhatTheLastCommandDidOrRefused)
{
    // The crop is 3 pixels in from the top and 6 pixels smaller each way, which keeps the edge of
    // the line out of the ink count and the comparisons.
    auto status = [&] { return s.settledPanel().crop(Rect{3, kStatusLine.y + 3, kStatusLine.w - 6, kStatusLine.h - 6}); };
    // A pixel counts as text when its red value is below 100, so a blank line on a light ground
    // gives 0.
    auto ink = [](const Image& line) { return line.count([](const Rgb& p) { return p.r < 100; }); };
    EXPECT_EQ(ink(status()), 0) << "the status line says something at start-up";

    const std::string good = s.work("good.pos");
    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, good));
    ASSERT_TRUE(waitFile(good));
    const Image saved = status();
    EXPECT_GT(ink(saved), 20) << "nothing said after a save";

    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, "/nonexistent/x.pos"));
    // The alert is found as a window that is neither the panel nor the model. Override-redirect
    // windows, such as menus and tooltips, are passed over. Its title has to be read before the
    // alert is dismissed.
    std::optional<Window> alert =
        s.x().findNewWindow({s.panel, s.model}, 10, [&](Window w) { return !s.x().overrideRedirect(w); });
    ASSERT_TRUE(alert);
    EXPECT_EQ(s.x().title(*alert), "TALVEN Modeler") << "the alert's title";
    ASSERT_TRUE(s.dismissAlert());
    const Image refused = status();
    EXPECT_GT(ink(refused), 20);
    EXPECT_NE(refused, saved) << "the refusal is not said";

    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, good));
    EXPECT_EQ(status(), saved);
    expectCleanExit();
}

// Each chooser opens in the folder last chosen for its kind of file, with
// the name of the file last opened: Enter alone saves over it.
TEST_F(PositionFileTest, AChooserOpensInTheLastFolderWithTheSuggestedName)
{
    std::filesystem::create_directory(s.work("poses"));
    std::filesystem::create_directory(s.work("moves"));
    Position pose;
    // A value other than the default shows later that the saved pose is the one that was opened.
    pose.controls[BoxModelControl::Scale] = 1.5;
    const std::string posePath = s.work("poses/pose.pos"), animationPath = s.work("moves/walk.anim");
    writeFile(posePath, "  " + pose.text());  // read alike, written otherwise
    writeFile(animationPath, "talven-modeler animation 1\nfps 24.0\nkey 0 linear\n" + pose.text());
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, posePath));
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenAnimation, animationPath));
    const std::string animation = readFile(animationPath);

    for (int item : {FileItem::SavePosition, FileItem::SaveAnimation}) {
        SCOPED_TRACE(dialogTitle(item));
        std::optional<Window> dialog = s.openDialog(item);
        ASSERT_TRUE(dialog);
        Rect r = s.x().geometry(*dialog);
        // The key press names no window, so the pointer is put inside the dialog first.
        s.x().movePointer(*dialog, 300, r.h - 58);
        s.x().key(XK_Return);
        ASSERT_TRUE(s.x().waitUnmapped(*dialog, 10));
    }
    // The file began with two extra spaces, so it equals pose.text() only once it has really been
    // written again.
    EXPECT_TRUE(waitUntil([&] { return readFile(posePath) == pose.text(); }, 10)) << readFile(posePath);
    EXPECT_TRUE(waitUntil([&] { return readFile(animationPath) != animation; }, 10)) << "walk.anim not saved over";
    // Only the top level is listed: the two folders make 2, and a file saved beside them would
    // make 3.
    EXPECT_EQ(filesIn(s.workPath()).size(), 2u) << "a file saved elsewhere: " << testing::PrintToString(filesIn(s.workPath()));
    expectCleanExit();
}

TEST_F(PositionFileTest, SavedAtStartUpGivesTheDefaults)
{
    const std::string path = s.work("start.pos");
    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, path));
    ASSERT_TRUE(waitFile(path));
    std::string text = readFile(path);
    // One camera line and one line for each of the controls 0 to 33 make 35; control i is on line
    // i + 1.
    EXPECT_EQ(lines(text).size(), 35u);
    EXPECT_EQ(lines(text)[0], "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ(text, Position().text());
    expectCleanExit();
}

TEST_F(PositionFileTest, RoundTripsCameraAndSlidersAcrossARestart)
{
    // Controls 0 and 3 shown, the camera turned, both sliders moved.
    const int x = ModelerSession::kControlLineX;
    s.x().click(s.panel, x, ModelerSession::controlLineY(0));
    // The plain click selects control 0 alone; the Ctrl-click adds control 3 to it.
    s.x().clickWith(XK_Control_L, s.panel, x, ModelerSession::controlLineY(3));
    ASSERT_TRUE(s.dragInView(150, 120, 200, 160, 1));
    Image column = s.panelImage().crop(kSliderColumn);
    // Each shown control takes 40 pixels, a label above a slider. So y = 30 falls on the first
    // slider (20 to 39) and y = 70 on the second (60 to 79).
    s.x().click(s.panel, kSliderColumn.x + 150, kSliderColumn.y + 30);
    s.x().click(s.panel, kSliderColumn.x + 200, kSliderColumn.y + 70);
    Image moved;
    ASSERT_TRUE(waitUntil(
        [&] {
            moved = s.panelImage().crop(kSliderColumn);
            // One moved slider is enough to end this wait. That both moved is checked below, in
            // the saved file.
            return moved.differences(column) > 0;
        },
        5));

    const std::string first = s.work("moved.pos");
    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, first));
    ASSERT_TRUE(waitFile(first));
    std::vector<std::string> saved = lines(readFile(first));
    ASSERT_EQ(saved.size(), 35u);
    std::vector<std::string> defaults = lines(Position().text());
    EXPECT_NE(saved[0], defaults[0]) << "the camera did not move";
    EXPECT_NE(saved[1], defaults[1]) << "control 0 did not move";
    EXPECT_NE(saved[4], defaults[4]) << "control 3 did not move";
    // Taken again once the panel has settled, because the image from the wait may show only the
    // first slider moved.
    moved = s.settledPanel().crop(kSliderColumn);
    expectCleanExit();

    ASSERT_TRUE(s.start()) << s.failure();
    Image view = s.settledView();
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, first));
    // The view must change before the panel is used, which shows that the file has been loaded and
    // the camera applied.
    ASSERT_TRUE(s.waitViewChange(view));
    s.x().click(s.panel, x, ModelerSession::controlLineY(0));
    s.x().clickWith(XK_Control_L, s.panel, x, ModelerSession::controlLineY(3));
    // The value boxes of both sliders show the values that were saved.
    auto valueBoxes = [](const Image& c) {
        // The two boxes are the left 40 pixels of each slider row; labels and tracks are not
        // compared.
        return std::make_pair(c.crop(Rect{0, 20, 40, 20}), c.crop(Rect{0, 60, 40, 20}));
    };
    EXPECT_TRUE(waitUntil([&] { return valueBoxes(s.panelImage().crop(kSliderColumn)) == valueBoxes(moved); }, 5));

    const std::string second = s.work("again.pos");
    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, second));
    ASSERT_TRUE(waitFile(second));
    // Reading and saving again must not alter a single digit of the text.
    EXPECT_EQ(readFile(second), readFile(first));
    expectCleanExit();
}

TEST_F(PositionFileTest, MissingFileIsReportedOnStderr)
{
    // The chooser only offers files that exist: this one goes away between
    // the typing and the OK.
    const std::string path = s.work("missing.pos");
    writeFile(path, Position().text());
    ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, path, std::nullopt, ModelerSession::Accept::OkButton,
                                 [&] { std::remove(path.c_str()); }));
    EXPECT_TRUE(s.waitStderr("Error: couldn't read position file " + path + "\n"));
    ASSERT_TRUE(s.roundTrip());
    EXPECT_EQ(s.stderrText(), "Error: couldn't read position file " + path + "\n");
    expectCleanExit();
}

// The helper stops while the quality window is still open, so that a test can accept it or close
// it. It returns nothing both when the dialog fails and when no window appears within 10 seconds,
// so check the result before using it.
class SaveImageTest : public E2eTest {
protected:
    // Save Image with the JPEG filter, up to the quality window it opens.
    std::optional<Window> askForJpeg(const std::string& path)
    {
        if (!s.runFileCommand(FileItem::SaveImage, path, Filter::Jpeg))
            return std::nullopt;
        return s.x().findWindow("Enter JPEG quality setting", 10);
    }
};

TEST_F(SaveImageTest, PngFilterWritesAPngUnderExactlyTheTypedName)
{
    const std::string path = s.work("shot");
    ASSERT_TRUE(s.runFileCommand(FileItem::SaveImage, path, Filter::Png));
    ASSERT_TRUE(waitFile(path));
    std::string png = readFile(path);
    // A PNG has an 8-byte signature, a 4-byte chunk length and the type IHDR at 12, then the width
    // at 16 and the height at 20. More than 24 bytes are required so that both reads stay inside
    // the string.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(bigEndian32(png, 16), uint32_t(kViewWidth));
    EXPECT_EQ(bigEndian32(png, 20), uint32_t(kViewHeight));
    EXPECT_EQ(filesIn(s.workPath()), std::vector<std::string>{"shot"});
    expectCleanExit();
}

TEST_F(SaveImageTest, JpegFilterAsksForTheQualityThenWritesAJpeg)
{
    const std::string path = s.work("shot.jpg");
    auto quality = askForJpeg(path);
    ASSERT_TRUE(quality) << "no quality window";
    // Nothing may be written until the quality has been accepted.
    EXPECT_FALSE(fileExists(path));
    s.x().click(*quality, 100, 70);  // Ok
    ASSERT_TRUE(waitFile(path));
    std::string jpeg = readFile(path);
    ASSERT_GT(jpeg.size(), 2u);
    // FF D8 is the marker that starts every JPEG stream.
    EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8");
    EXPECT_TRUE(s.x().waitUnmapped(*quality, 5));
    expectCleanExit();
}

TEST_F(SaveImageTest, ClosingTheQualityWindowWritesNothing)
{
    const std::string path = s.work("never.jpg");
    auto quality = askForJpeg(path);
    ASSERT_TRUE(quality) << "no quality window";
    s.x().closeRequest(*quality);
    EXPECT_TRUE(s.x().waitUnmapped(*quality, 5));
    // Gives a late write the chance to show before the file is looked for.
    ASSERT_TRUE(s.roundTrip());
    EXPECT_FALSE(fileExists(path));
    // The program keeps working: the next save goes through.
    const std::string next = s.work("next.png");
    ASSERT_TRUE(s.runFileCommand(FileItem::SaveImage, next, Filter::Png));
    EXPECT_TRUE(waitFile(next));
    expectCleanExit();
}

TEST_F(SaveImageTest, FailingPathShowsSaveFailed)
{
    ASSERT_TRUE(s.runFileCommand(FileItem::SaveImage, "/nonexistent/x.png", Filter::Png));
    ASSERT_TRUE(s.dismissAlert());
    EXPECT_NE(s.stderrText().find("Save failed!\n"), std::string::npos);
    expectCleanExit();
}

// A save that cannot replace the file (it has another link) tells the
// user in the windows too, not only on standard error.
TEST_F(PositionFileTest, AFileWrittenInPlaceSaysSoInAnAlert)
{
    const std::string path = s.work("linked.pos"), other = s.work("other.pos");
    writeFile(path, "old\n");
    // A second hard link gives both names the same file. Replacing path by a rename would leave
    // "old" under the other name, so the new text found there below proves the write in place.
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, path));
    ASSERT_TRUE(s.dismissAlert());
    EXPECT_NE(s.stderrText().find("Warning: " + path + " was written in place because it has other links: the save "
                                  "was not atomic\n"),
              std::string::npos)
        << s.stderrText();
    EXPECT_EQ(readFile(other), Position().text());
    expectCleanExit();
}

using ExportModelTest = E2eTest;

// The filter decides the format whatever the name says; "All Files" goes by
// the extension. The view still shows the model after each export.
TEST_F(ExportModelTest, EachFilterWritesItsFormatUnderExactlyTheTypedName)
{
    struct Case {
        int filter;
        const char* name;
        bool obj;
        const char* materials;  // the .mtl beside an OBJ
    };
    // The material file's name follows the typed one: "shape.OBJ" loses its extension, whatever
    // its case, and gives "shape.mtl", while "model.x" keeps its own and gives "model.x.mtl".
    const Case cases[] = {
        {Filter::Glb, "model", false, nullptr},
        {Filter::Obj, "model.x", true, "model.x.mtl"},
        {Filter::AllFiles, "shape.OBJ", true, "shape.mtl"},
        {Filter::AllFiles, "other.glb", false, nullptr},
    };
    Image before = s.settledView();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = s.work(c.name);
        ASSERT_TRUE(s.runFileCommand(FileItem::ExportModel, path, c.filter));
        ASSERT_TRUE(waitFile(path));
        std::string bytes = readFile(path);
        if (c.obj) {
            // The leading newline ties the match to the start of a line, so the same word inside a
            // comment or a name does not count.
            EXPECT_NE(bytes.find("\nmtllib " + std::string(c.materials) + "\n"), std::string::npos);
            EXPECT_NE(bytes.find("\nf "), std::string::npos);
            EXPECT_NE(readFile(s.work(c.materials)).find("newmtl "), std::string::npos);
            expected.push_back(c.materials);
        } else {
            // A binary glTF file opens with a 12-byte header: the magic "glTF", the version and
            // the total length. The version is little-endian, so its low byte is at 4.
            ASSERT_GT(bytes.size(), 12u);
            EXPECT_EQ(bytes.substr(0, 4), "glTF");
            EXPECT_EQ(bytes[4], 2);  // version 2
        }
        expected.push_back(c.name);
        // Once the closed dialog's area is repainted.
        EXPECT_TRUE(waitUntil([&] { return s.viewImage() == before; }, 10)) << "the view changed";
    }
    std::vector<std::string> files = filesIn(s.workPath());
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    // The exact list also rules out an added extension, a stray material file or a leftover
    // temporary file.
    EXPECT_EQ(files, expected);
    expectCleanExit();
}

TEST_F(ExportModelTest, FailingPathShowsSaveFailed)
{
    ASSERT_TRUE(s.runFileCommand(FileItem::ExportModel, "/nonexistent/x.glb", Filter::Glb));
    ASSERT_TRUE(s.dismissAlert());
    // Both the reason and the general failure line must be present; other text around them is
    // allowed.
    std::string err = s.stderrText();
    EXPECT_NE(err.find("Error: "), std::string::npos) << err;
    EXPECT_NE(err.find("Save failed!\n"), std::string::npos) << err;
    expectCleanExit();
}

}  // namespace
}  // namespace e2e
