/*
 * Checks the reading and writing of position files at two levels. The reader tests hand text to
 * readPositionStream through a sink that records what it is told, so they need neither a camera
 * nor a control store. The PositionFiles tests write and read real paths with an OrbitCamera and
 * the shared control store, after startModel and inside a temporary directory made for the test.
 * Between them they pin down that a bad camera line applies nothing, that a bad control entry ends
 * the reading but keeps what came before, and that a failed save leaves the old file whole.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "commands/position_file.h"
#include "draw/output_file.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "view/orbit_camera.h"
#include "support/file_text.h"

namespace {

// What the sink received. The controls are a list of pairs in order of arrival, not a map, so a
// repeated index and the order of application stay visible.
struct Applied {
    bool cameraSet = false;
    float camera[7] = {};
    std::vector<std::pair<int, float>> controls;
};

// Runs the stream reader over text held in memory. The count is the number of controls the reader
// may address, so with 34 the last valid index is 33.
Applied readText(const std::string& text, unsigned count = 34)
{
    Applied a;
    // The length is passed explicitly, so NUL bytes inside the text reach the reader; mode "r"
    // never writes through the cast pointer.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (text.empty())
        f = std::fopen("/dev/null", "r");
    // The callbacks capture the local result by reference, so the sink must not outlive this call.
    PositionSink sink;
    sink.setCamera = [&a](const float c[7]) {
        a.cameraSet = true;
        std::copy(c, c + 7, a.camera);
    };
    sink.controlCount = count;
    sink.writeControl = [&a](int i, float v) { a.controls.emplace_back(i, v); };
    PositionReadResult r = readPositionStream(f, sink);
    std::fclose(f);
    // Checked for whatever text is passed: the result depends on the camera line alone, and a
    // control entry that ends the reading still leaves it Applied.
    EXPECT_EQ(r == PositionReadResult::Applied, a.cameraSet);
    return a;
}

// A valid camera line to put before control entries. Tests that declare their own camera hide this
// name.
const char* const camera = "0.2 3.14 -20 0 0 0 0\n";

}  // namespace

TEST(PositionReader, ControlEntries)
{
    using Entries = std::vector<std::pair<int, float>>;
    // The entries are a std::string because one case holds a NUL byte, at which a plain C string
    // would end.
    struct Case {
        const char* name;
        std::string entries;
        Entries expected;
    } cases[] = {
        {"camera only", "", {}},
        {"stops at index 34, keeps what came before", "3 2.0\n34 1.0\n4 0.0\n", {{3, 2.0f}}},
        {"negative index stops", "1 1\n-1 5\n2 2\n", {{1, 1.0f}}},
        {"repeated index: both applied in order", "7 1\n7 2\n", {{7, 1.0f}, {7, 2.0f}}},
        {"out of bounds value passes unchanged", "17 500\n", {{17, 500.0f}}},
        {"line breaks carry no meaning", "1\n\n2.5   2 \t 3", {{1, 2.5f}, {2, 3.0f}}},
        {"nan ends the reading", "1 1\n2 nan\n3 3\n", {{1, 1.0f}}},
        {"inf ends the reading", "1 inf\n", {}},
        {"beyond float range ends the reading", "1 1e39\n", {}},
        {"huge finite value passes", "1 3e38\n", {{1, 3e38f}}},
        {"garbage ends the reading", "1 1\nxyz\n", {{1, 1.0f}}},
        {"index without value", "1 1\n2", {{1, 1.0f}}},
        {"index overflow stops", "99999999999999999999 1\n", {}},
        {"a number ends where its token stops parsing", "1 2.5x 3 3", {{1, 2.5f}}},
        {"a NUL byte is not a number", std::string("1 1\n2 \0", 7), {{1, 1.0f}}},
        {"over-long token", "1 " + std::string(300, '1'), {}},
    };
    for (const Case& k : cases) {
        // The good camera line comes first, so whatever stops the reading lies in the control
        // entries.
        Applied a = readText(std::string(camera) + k.entries);
        EXPECT_TRUE(a.cameraSet) << k.name;
        EXPECT_EQ(a.controls, k.expected) << k.name;
    }
}

TEST(PositionReader, CameraLineMustHoldSevenNumbers)
{
    // The truncated line has six numbers. The nan line is followed by a well-formed "1 1", which
    // must not be applied either.
    const std::string bad[] = {
        "",
        "0.2 3.14 -20 0 0 0\n",          // truncated
        "0.2 nan -20 0 0 0 0\n1 1\n",    // nan in the camera
        "0.2 3.14 -20 inf 0 0 0\n",
        "\x7f" "ELF\x01\x02 binary",
        std::string(1000, '\0'),
    };
    for (const std::string& text : bad) {
        Applied a = readText(text);
        EXPECT_FALSE(a.cameraSet);
        EXPECT_TRUE(a.controls.empty());
    }
    // Seven numbers with no newline after them are enough: the end of the text closes the last
    // one.
    Applied a = readText("-1 0 0 0 1.5 -2 3e10");
    ASSERT_TRUE(a.cameraSet);
    EXPECT_EQ(a.camera[0], -1.0f);  // raw: the camera setter adds 2 pi
    EXPECT_EQ(a.camera[6], 3e10f);
}

TEST(PositionReader, NumbersStayInTheCLocaleWhateverTheProcessLocale)
{
    // Even if some library switches the numeric locale, "2.5" means 2.5.
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    std::string saved = previous ? previous : "C";
    // The French locale is tried only if the German one is not installed. Both use a decimal
    // comma, so a locale-dependent parse of "2.5" would stop at the point and give 2.
    bool switched = setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    Applied a = readText(std::string(camera) + "1 2.5\n");
    // Restored before the assertion, which leaves the function on failure and would carry the
    // comma locale into later tests.
    setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(a.controls.size(), 1u);
    EXPECT_EQ(a.controls[0].second, 2.5f);
    if (!switched)
        std::fprintf(stderr, "note: no decimal-comma locale installed; checked in the C locale only\n");
}

// The control store with the real control table; no window, no display.
class PositionFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any use of store() in the tests.
        startModel();
        char pattern[] = "/tmp/talven-pos-XXXXXX";
        // mkdtemp replaces the X's in place, hence a writable array rather than a literal.
        dir = mkdtemp(pattern);
    }

    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!std::system(cmd.c_str());
    }

    static ControlValues* store() { return ControlValues::current(); }

    // Names in the test directory, in whatever order readdir gives them. The tests compare the
    // list only where a single file is expected, so the order does not matter.
    std::vector<std::string> filesInDir() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string dir;
};

TEST_F(PositionFiles, DefaultFileText)
{
    OrbitCamera camera;
    std::string path = dir + "/start.pos";
    ASSERT_TRUE(writePositionFile(path.c_str(), camera, *store()));
    std::string text = slurp(path);
    // The +1 keeps the newline in the comparison. With no newline at all, npos + 1 wraps to 0 and
    // the empty string fails the check.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000\n");
    // The leading newline ties the match to the start of a line, so "10 0.000000" cannot pass for
    // index 0.
    EXPECT_NE(text.find("\n0 0.000000\n1 0.500000\n2 0.000000\n3 1.000000\n"), std::string::npos);
    EXPECT_NE(text.find("\n33 0.000000\n"), std::string::npos);
    // One camera line and 34 control lines, the last of them ended by a newline too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 35);
}

TEST_F(PositionFiles, RoundTripOfCameraAndEveryControl)
{
    OrbitCamera saved;
    saved.setElevation(1.25f);
    saved.setAzimuth(-3.5f);
    saved.setDolly(-12.5f);
    saved.setTwist(0.75f);
    saved.setLookAt(1, -2, 3.5f);
    // Offsets cycle through 0, 0.125, 0.25, 0.375 and 0.5 above the minimum; control 7, for
    // example, gets minimum + 0.25.
    for (int i = 0; i < BoxModelControl::NumControls; ++i)
        store()->setValue(i, controlTable[i].minimum + 0.125 * (i % 5));
    std::string path = dir + "/trip.pos";
    ASSERT_TRUE(writePositionFile(path.c_str(), saved, *store()));

    std::vector<double> expected;
    // The store is put back to its defaults after the values are noted, so what is compared later
    // has to come from the file.
    for (int i = 0; i < BoxModelControl::NumControls; ++i) {
        expected.push_back(store()->value(i));
        store()->setValue(i, controlTable[i].defaultValue);
    }
    OrbitCamera loaded;
    ASSERT_EQ(readPositionFile(path.c_str(), loaded, *store()), PositionReadResult::Applied);
    // Exact comparison works for the camera because these values have few decimals and are exact
    // in binary, so six printed decimals lose nothing.
    EXPECT_EQ(loaded.getElevation(), 1.25f);
    EXPECT_EQ(loaded.getAzimuth(), -3.5f);
    EXPECT_EQ(loaded.getDolly(), -12.5f);
    EXPECT_EQ(loaded.getTwist(), 0.75f);
    EXPECT_EQ(loaded.getLookAt().z, 3.5f);
    EXPECT_TRUE(loaded.isDirty());
    // Half a unit in the sixth decimal, the most that rounding to six places can change a value.
    for (int i = 0; i < BoxModelControl::NumControls; ++i)
        EXPECT_NEAR(store()->value(i), expected[i], 5e-7) << "control " << i;
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"trip.pos"});  // no temporary left
}

TEST_F(PositionFiles, OpeningAppliesElevationCorrectionAndOutOfRangeValues)
{
    std::string path = dir + "/edit.pos";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << "-1.0 0 -20 0 0 0 0\n3 2.0\n34 1.0\n4 0.0\n";
    OrbitCamera camera;
    ASSERT_EQ(readPositionFile(path.c_str(), camera, *store()), PositionReadResult::Applied);
    // -1.0 + 2 pi = 5.283185.
    EXPECT_NEAR(camera.getElevation(), 5.283185f, 1e-6f);
    EXPECT_EQ(store()->value(3), 2.0);
    EXPECT_EQ(store()->value(4), 5.0);  // after index 34 nothing is applied

    std::ofstream(path) << "-7.0 0 -20 0 0 0 0\n17 500\n";
    ASSERT_EQ(readPositionFile(path.c_str(), camera, *store()), PositionReadResult::Applied);
    // Only one turn is added, even if the result stays negative: -7.0 + 6.283185 = -0.716815.
    EXPECT_NEAR(camera.getElevation(), -0.716815f, 1e-6f);
    EXPECT_EQ(store()->value(17), 500.0);
}

TEST_F(PositionFiles, UnreadableInputsChangeNothing)
{
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string bad = dir + "/bad.pos";
    std::ofstream(bad) << "not a position file";
    struct Case { std::string path; PositionReadResult result; } cases[] = {
        {dir + "/missing.pos", PositionReadResult::CannotOpen},
        {dir, PositionReadResult::CannotOpen},          // a directory
        {fifo, PositionReadResult::BadCamera},          // no writer: empty, never blocks
        {"/dev/zero", PositionReadResult::BadCamera},   // endless NULs: stops at once
        {bad, PositionReadResult::BadCamera},
    };
    for (const Case& k : cases) {
        // A new camera for each path, so a dirty flag can only come from this reading.
        OrbitCamera camera;
        // A marker value: if a failed reading touched or reset control 5, it would no longer be
        // 42.
        store()->setValue(5, 42);
        std::string cause;
        EXPECT_EQ(readPositionFile(k.path.c_str(), camera, *store(), &cause), k.result) << k.path;
        EXPECT_FALSE(cause.empty()) << k.path;
        EXPECT_FALSE(camera.isDirty()) << k.path;
        EXPECT_EQ(store()->value(5), 42.0) << k.path;
    }
}

// A program that writes the camera line now and the controls a little later
// through a FIFO: a pause in the stream is not its end.
TEST_F(PositionFiles, FifoWhoseWriterPausesIsReadWhole)
{
    std::string fifo = dir + "/slow.pos";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for both directions, the writer is there before the reader opens.
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // The writer needs its own thread because the reading below goes on until the FIFO is closed.
    // Writing sizeof - 1 bytes leaves out the literal's closing NUL, which would not parse as a
    // number.
    std::thread sender([writer] {
        const char first[] = "0.5 1 -15 0 0 0 0\n";
        (void)!write(writer, first, sizeof first - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const char rest[] = "5 2.5\n6 3.5\n";
        (void)!write(writer, rest, sizeof rest - 1);
        ::close(writer);
    });
    OrbitCamera camera;
    PositionReadResult result = readPositionFile(fifo.c_str(), camera, *store());
    // Joined before the checks; a thread still joinable when destroyed would terminate the
    // program.
    sender.join();
    EXPECT_EQ(result, PositionReadResult::Applied);
    EXPECT_EQ(camera.getDolly(), -15.0f);
    EXPECT_EQ(store()->value(5), 2.5);
    EXPECT_EQ(store()->value(6), 3.5);
}

TEST_F(PositionFiles, FailedSavesAreReportedAndKeepThePreviousFile)
{
    OrbitCamera camera;
    // /dev/full accepts being opened and fails writes with ENOSPC, so this failure comes from the
    // writing and not from the opening.
    CommandResult full = writePositionFile("/dev/full", camera, *store());
    EXPECT_FALSE(full);
    EXPECT_EQ(full.message, "Save failed!");
    EXPECT_NE(full.cause.find("No space left"), std::string::npos) << full.cause;
    for (const char* path : {"/nonexistent-dir/x.pos", dir.c_str()}) {  // no such folder; a directory
        CommandResult r = writePositionFile(path, camera, *store());
        EXPECT_FALSE(r) << path;
        EXPECT_FALSE(r.cause.empty()) << path;
    }

    // A disk that fills up mid-save: the good file must survive whole.
    std::string path = dir + "/good.pos";
    ASSERT_TRUE(writePositionFile(path.c_str(), camera, *store()));
    std::string before = slurp(path);
    // Makes the new text differ from the old, so a save that went through would show in the
    // comparison with the earlier contents.
    store()->setValue(0, 3);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit drops, so it can be raised again afterwards. The camera line alone takes
    // 65 bytes and 34 control lines follow, so the save must cross 100.
    small.rlim_cur = 100;
    // Passing the file size limit raises SIGXFSZ, which by default ends the process, so this comes
    // before the limit is lowered.
    handleSaveSignals(-1);  // as the program starts
    setrlimit(RLIMIT_FSIZE, &small);
    bool ok = static_cast<bool>(writePositionFile(path.c_str(), camera, *store()));
    // The limit holds for the whole process, so it is lifted before the checks write any output.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(ok);
    EXPECT_EQ(slurp(path), before);
    // The failed save must also clear away its partial temporary file.
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"good.pos"});
}

// The safe save writes a temporary file first; the result must still carry
// the permissions a plain save would give it.
TEST_F(PositionFiles, SavedFilesGetTheUsualPermissions)
{
    OrbitCamera camera;
    // With a mask of 022 a plain new file gets 0666 less 022, that is 0644. The mask is fixed here
    // so the result does not depend on the caller's shell.
    mode_t mask = umask(022);
    std::string fresh = dir + "/fresh.pos", kept = dir + "/kept.pos";
    ASSERT_TRUE(writePositionFile(fresh.c_str(), camera, *store()));
    std::ofstream(kept) << "old";
    // 0640 differs from the 0644 a new file would get, so the check shows that the mode comes from
    // the replaced file. chmod ignores the mask.
    chmod(kept.c_str(), 0640);
    ASSERT_TRUE(writePositionFile(kept.c_str(), camera, *store()));
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // 07777 drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}
