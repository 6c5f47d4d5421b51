// Hostile inputs through the real program: position files that are not what
// they claim, sources that never end or never answer, and saves that cannot
// succeed. After every case the program still runs and answers; each test
// ends with File > Exit and exit code 0.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "e2e_support.h"

namespace e2e {
namespace {

constexpr const char* kCouldNotRead = "Error: couldn't read position file ";
constexpr const char* kSaveFailed = "Save failed!\n";

// One position file to open: how to make it, and what it does to the state
// the program had before (nothing, when apply is empty).
struct OpenCase {
    const char* name;
    std::function<std::string(const std::string& dir)> make;  // returns the path
    bool reported;                                             // the "couldn't read" line
    std::function<void(Position&)> apply;
};

std::function<std::string(const std::string&)> content(const char* file, std::string text)
{
    return [file, text](const std::string& dir) {
        std::string path = dir + "/" + file;
        writeFile(path, text);
        return path;
    };
}

std::function<void(Position&)> camera(std::array<float, 7> values)
{
    return [values](Position& p) { p.camera = values; };
}

const std::array<float, 7> kPlainCamera{0.5f, 1.0f, -10.0f, 0, 0, 0, 0};
const std::string kPlainCameraLine = "0.5 1 -10 0 0 0 0\n";

std::string binaryGarbage()
{
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>(0x80 + (i * 37) % 0x80);  // no digit, no space
    return bytes;
}

// A camera line, then 100 MB of NUL bytes (a sparse file, made at once).
const std::array<float, 7> kHugeFileCamera{0.25f, 2.0f, -12.0f, 0, 0, 0, 0};

std::string hugeFile(const std::string& dir)
{
    std::string path = dir + "/huge.pos";
    writeFile(path, "0.25 2 -12 0 0 0 0\n");
    if (truncate(path.c_str(), 100L * 1024 * 1024) != 0)
        throw std::runtime_error("truncate failed");
    return path;
}

void runOpenCases(ModelerSession& s, const std::vector<OpenCase>& cases)
{
    Position expected;
    int saves = 0;
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.make(s.workPath());
        int reports = occurrences(s.stderrText(), kCouldNotRead);
        ASSERT_TRUE(s.runFileCommand(FileItem::OpenPosition, path)) << "the dialog did not take " << path;
        if (c.reported) {
            EXPECT_TRUE(s.waitStderr(kCouldNotRead + path + "\n"));
        }
        if (c.apply)
            c.apply(expected);

        // Still answering, and holding exactly the expected state.
        std::string saved = s.work("state-" + std::to_string(++saves) + ".pos");
        ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, saved));
        ASSERT_TRUE(waitUntil([&] { return fileExists(saved); }, 10));
        EXPECT_EQ(readFile(saved), expected.text());
        EXPECT_EQ(occurrences(s.stderrText(), kCouldNotRead), reports + (c.reported ? 1 : 0));
    }
}

using HostileInputTest = E2eTest;

const float kHuge = 1e30f;

TEST_F(HostileInputTest, PositionFileCameraLines)
{
    std::vector<OpenCase> cases = {
        {"nan in the camera", content("nan.pos", "nan 3 -20 0 0 0 0\n0 1\n"), true, nullptr},
        {"inf in the camera", content("inf.pos", "0.2 inf -20 0 0 0 0\n0 1\n"), true, nullptr},
        {"camera number beyond float range", content("big.pos", "0.2 3 -1e39 0 0 0 0\n"), true, nullptr},
        {"huge camera numbers", content("huge-camera.pos", "0.2 3 -1e30 0 1e30 -1e30 0\n"), false,
         camera({0.2f, 3.0f, -kHuge, 0, kHuge, -kHuge, 0})},
        {"negative elevation", content("neg.pos", "-1 3.141593 -20 0 0 0 0\n"), false,
         camera({-1.0f + 6.2831855f, 3.141593f, -20, 0, 0, 0, 0})},
        {"elevation below minus two pi", content("neg7.pos", "-7 3.141593 -20 0 0 0 0\n"), false,
         camera({-7.0f + 6.2831855f, 3.141593f, -20, 0, 0, 0, 0})},
    };
    runOpenCases(s, cases);
    expectCleanExit();
}

TEST_F(HostileInputTest, PositionFileControlEntriesAndShapes)
{
    std::vector<OpenCase> cases = {
        {"nan control value stops the reading", content("nan-control.pos", kPlainCameraLine + "0 1\n1 nan\n2 2\n"),
         false,
         [&](Position& p) {
             p.camera = kPlainCamera;
             p.controls[0] = 1;
         }},
        {"huge and negative control values", content("wild.pos", kPlainCameraLine + "3 1e30\n4 -500\n33 -0.5\n"),
         false,
         [&](Position& p) {
             p.controls[3] = kHuge;
             p.controls[4] = -500;
             p.controls[33] = -0.5;
         }},
        {"negative index stops the reading", content("neg-index.pos", kPlainCameraLine + "-1 3\n0 4\n"), false,
         nullptr},
        {"index past the last control", content("index34.pos", kPlainCameraLine + "1 2\n34 1\n0 4\n"), false,
         [&](Position& p) { p.controls[1] = 2; }},
        {"binary garbage", content("garbage.pos", binaryGarbage()), true, nullptr},
        {"empty file", content("empty.pos", ""), true, nullptr},
        {"100 MB file", hugeFile, false, camera(kHugeFileCamera)},
    };
    runOpenCases(s, cases);
    expectCleanExit();
}

// Tree values no slider can reach: level counts of four billion, endless
// slot counts, a negative range. The tree is cut at its budget, the user is
// told once, and the program keeps answering.
TEST_F(HostileInputTest, PositionFileWithHostileTreeValues)
{
    const std::string entries = "33 7\n9 4e9\n13 4e9\n15 4e9\n10 -5\n19 1e30\n20 1e30\n17 100\n18 100\n";
    std::vector<OpenCase> cases = {
        {"hostile tree values", content("tree.pos", kPlainCameraLine + entries), false,
         [&](Position& p) {
             p.camera = kPlainCamera;
             p.controls[33] = 7;
             p.controls[9] = p.controls[13] = p.controls[15] = 4e9f;
             p.controls[10] = -5;
             p.controls[19] = p.controls[20] = kHuge;
             p.controls[17] = p.controls[18] = 100;
         }},
    };
    runOpenCases(s, cases);
    EXPECT_TRUE(s.waitStderr("Tree too large: drawn with its first"));
    EXPECT_EQ(occurrences(s.stderrText(), "Tree too large"), 1) << "told once, not once per frame";
    expectCleanExit();
}

TEST_F(HostileInputTest, PositionFileSourcesThatAreNotFiles)
{
    std::vector<OpenCase> cases = {
        {"FIFO nobody writes to",
         [](const std::string& dir) {
             std::string path = dir + "/fifo.pos";
             if (mkfifo(path.c_str(), 0600) != 0)
                 throw std::runtime_error("mkfifo failed");
             return path;
         },
         true, nullptr},
        {"/dev/zero", [](const std::string&) { return std::string("/dev/zero"); }, true, nullptr},
    };
    runOpenCases(s, cases);

    // The chooser does not hand a directory over: Enter opens it, OK stays
    // inactive. Cancel leaves everything as it was.
    std::string dir = s.work("a-directory");
    mkdir(dir.c_str(), 0700);
    auto dialog = s.openDialog(FileItem::OpenPosition);
    ASSERT_TRUE(dialog);
    Rect r = s.x().geometry(*dialog);
    s.typeFileName(*dialog, dir);
    s.x().key(XK_Return);
    s.x().click(*dialog, r.w - 147, r.h - 23);  // OK
    sleepSeconds(0.5);
    EXPECT_TRUE(s.x().viewable(*dialog));
    s.x().click(*dialog, r.w - 47, r.h - 23);  // Cancel
    EXPECT_TRUE(s.x().waitUnmapped(*dialog, 5));
    EXPECT_EQ(occurrences(s.stderrText(), kCouldNotRead), 2);
    expectCleanExit();
}

// One save of each kind, by the dialog's filter where there is one.
struct SaveKind {
    const char* name;
    int fileItem;
    std::optional<int> filter;
};
const SaveKind kSaveKinds[] = {
    {"position file", FileItem::SavePosition, std::nullopt},
    {"ray scene file", FileItem::SaveRaytracer, std::nullopt},
    {"image", FileItem::SaveImage, Filter::Png},
    {"glTF export", FileItem::ExportModel, Filter::Glb},
    {"OBJ export", FileItem::ExportModel, Filter::Obj},
};

// Saves that must fail with an alert; each leaves a count of one more
// "Save failed!" line and the program running.
void expectFailedSave(ModelerSession& s, const SaveKind& kind, const std::string& path)
{
    SCOPED_TRACE(std::string(kind.name) + " to " + path);
    int failures = occurrences(s.stderrText(), kSaveFailed);
    ASSERT_TRUE(s.runFileCommand(kind.fileItem, path, kind.filter));
    ASSERT_TRUE(s.dismissAlert()) << "no alert";
    EXPECT_TRUE(waitUntil([&] { return occurrences(s.stderrText(), kSaveFailed) == failures + 1; }, 5));
}

TEST_F(HostileInputTest, SavesToAFullDevice)
{
    for (const SaveKind& kind : kSaveKinds)
        expectFailedSave(s, kind, "/dev/full");
    expectCleanExit();
}

TEST_F(HostileInputTest, FailedSavesLeaveTheOldFileIntact)
{
    // Under this file-size limit no new file can be written.
    ModelerSession::Options limited;
    limited.fileSizeLimit = 64;
    ASSERT_TRUE(s.exitByMenu().exited);
    ASSERT_TRUE(s.start(limited)) << s.failure();
    const std::string good = "GOOD: an earlier save\n";
    for (const SaveKind& kind : kSaveKinds) {
        std::string path = s.work(std::string("good-") + std::to_string(kind.fileItem));
        writeFile(path, good);
        expectFailedSave(s, kind, path);
        EXPECT_EQ(readFile(path), good);
    }
    // No temporary file is left behind.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(s.workPath()))
        entries += entry.path().filename().string().rfind(".", 0) == 0 ? 1 : 0;
    EXPECT_EQ(entries, 0);
    expectCleanExit();
}

// Names longer than the dialog can hold (2047 bytes), typed into it key by
// key: the dialog says the name is too long, stays open with the name as it
// can be held, and keeps working. Directories that exist make the chooser
// complete each name from its listing as it is typed.
constexpr int kNameHeld = 2047;
constexpr const char* kNameTooLong = "The file name is too long: at most 2047 characters.\n";

std::string longPath(const std::string& from, bool create)
{
    std::string path = from;
    while (path.size() < 2300) {
        path += "/" + std::string(200, 'n');
        if (create)
            std::filesystem::create_directory(path);
    }
    return path + "/x.pos";
}

// Types a name past what the dialog holds; the alert comes at the first key
// it cannot hold and takes the keys after it.
void typeTooLongName(ModelerSession& s, Window dialog, const std::string& path)
{
    int told = occurrences(s.stderrText(), kNameTooLong);
    s.typeFileName(dialog, path);
    ASSERT_TRUE(s.program().running()) << "the program ended while the name was typed";
    ASSERT_TRUE(s.dismissAlert(dialog)) << "no alert";
    EXPECT_EQ(occurrences(s.stderrText(), kNameTooLong), told + 1);
    EXPECT_TRUE(s.x().viewable(dialog)) << "the dialog closed";
}

TEST_F(HostileInputTest, AVeryLongNameOfDirectoriesThatExist)
{
    auto dialog = s.openDialog(FileItem::SavePosition);
    ASSERT_TRUE(dialog);
    typeTooLongName(s, *dialog, longPath(s.workPath(), true));
    Rect r = s.x().geometry(*dialog);
    s.x().click(*dialog, r.w - 47, r.h - 23);  // Cancel
    ASSERT_TRUE(s.x().waitUnmapped(*dialog, 10));
    // The dialog still works.
    std::string path = s.work("after.pos");
    ASSERT_TRUE(s.runFileCommand(FileItem::SavePosition, path));
    EXPECT_TRUE(waitUntil([&] { return fileExists(path); }, 10));
    expectCleanExit();
}

TEST_F(HostileInputTest, AVeryLongNameOfDirectoriesThatDoNotExist)
{
    auto dialog = s.openDialog(FileItem::SavePosition);
    ASSERT_TRUE(dialog);
    typeTooLongName(s, *dialog, longPath(s.workPath(), false));
    s.x().key(XK_Return);
    ASSERT_TRUE(s.x().waitUnmapped(*dialog, 10));
    ASSERT_TRUE(s.dismissAlert()) << "no alert";
    EXPECT_TRUE(s.waitStderr("Save failed!\n"));
    EXPECT_NE(s.stderrText().find("No such file or directory"), std::string::npos) << s.stderrText();
    expectCleanExit();
}

// What the dialog holds of a name typed past its bound is what OK saves to.
TEST_F(HostileInputTest, OkAfterATooLongNameSavesToTheNameAsHeld)
{
    std::string held = s.workPath();
    while (held.size() + 201 <= kNameHeld - 51) {
        held += "/" + std::string(200, 'n');
        std::filesystem::create_directory(held);
    }
    held += "/" + std::string(kNameHeld - 1 - held.size(), 'k');  // 50 to 250 bytes
    ASSERT_EQ(held.size(), static_cast<std::size_t>(kNameHeld));
    auto dialog = s.openDialog(FileItem::SavePosition);
    ASSERT_TRUE(dialog);
    typeTooLongName(s, *dialog, held + "-beyond.pos");
    Rect r = s.x().geometry(*dialog);
    s.x().click(*dialog, r.w - 147, r.h - 23);  // OK
    ASSERT_TRUE(s.x().waitUnmapped(*dialog, 10));
    EXPECT_TRUE(waitUntil([&] { return fileExists(held); }, 10)) << s.stderrText();
    EXPECT_FALSE(fileExists(held + "-"));
    expectCleanExit();
}

TEST_F(HostileInputTest, NamesWithoutAnExtensionAreUsedAsTyped)
{
    const std::pair<SaveKind, std::string> cases[] = {
        {kSaveKinds[0], "0.200000 3.141593 -20.000000"},
        {kSaveKinds[1], "KEP-raytracer 1.0\n"},
        {kSaveKinds[2], "\x89PNG"},
        {kSaveKinds[3], "glTF"},
        {kSaveKinds[4], "# TALVEN Modeler"},
    };
    for (const auto& [kind, start] : cases) {
        SCOPED_TRACE(kind.name);
        std::string path = s.work(std::string("plain") + std::to_string(kind.fileItem) +
                                  (kind.filter ? std::to_string(*kind.filter) : ""));
        ASSERT_TRUE(s.runFileCommand(kind.fileItem, path, kind.filter));
        ASSERT_TRUE(waitUntil([&] { return fileExists(path); }, 10));
        EXPECT_EQ(readFile(path).rfind(start, 0), 0u);
    }
    expectCleanExit();
}

}  // namespace
}  // namespace e2e
