/*
 * Exercises the animation file reader and writer by round trips, by broken texts and by awkward
 * files. A small two-key text, built from per-pose blocks, is the common input: tests read it as
 * it is, or with one line swapped, cut off or added, through an in-memory stream or a real path.
 * Refusal tests start from an animation that differs from that text in rate, key count and time,
 * so a partly applied read would show. Expected messages carry exact line numbers, so the layout
 * of the built text and the numbers in the tests must change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "commands/animation_file.h"
#include "commands/position_file.h"
#include "model/animation.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "view/orbit_camera.h"
#include "support/file_text.h"

namespace {

const std::string kHeader = "talven-modeler animation 1\nfps 24\n";

// The 35 lines of a position file: the camera, then every control.
std::string poseLines(double base)
{
    // Seven camera numbers that binary floats hold exactly, so the tests can compare them with ==
    // after a trip through decimal text.
    std::string text = "0.500000 2.250000 -15.000000 0.000000 0.250000 0.500000 -0.500000\n";
    // std::to_string prints six decimals, which the byte comparison with the writer's output
    // relies on. With base 2, control 33 becomes "33 35.000000".
    for (int i = 0; i < BoxModelControl::NumControls; ++i)
        text += std::to_string(i) + " " + std::to_string(base + i) + "\n";
    return text;
}

// Two keys, at 0 and 1.5 s: key lines 3 and 39, controls 0..33 on lines 5..38.
std::string validText()
{
    return kHeader + "key 0 smooth\n" + poseLines(1) + "key 1.5 step\n" + poseLines(2);
}

// Runs the stream reader on a text without touching the disk. The name "f.anim" passed here is the
// prefix that expected causes start with.
bool readText(const std::string& text, Animation& animation, std::string* cause)
{
    // fmemopen wants a writable buffer and does not copy it, so the bytes live in a vector that
    // outlasts the stream. A zero-length buffer may be refused by fmemopen, hence /dev/null for
    // the empty text.
    std::vector<char> buffer(text.begin(), text.end());
    std::FILE* in = text.empty() ? std::fopen("/dev/null", "r") : fmemopen(buffer.data(), buffer.size(), "r");
    bool ok = readAnimationStream(in, "f.anim", animation, cause);
    std::fclose(in);
    return ok;
}

// One line of the valid text replaced (numbered from 1), or dropped when empty.
std::string withLine(int number, const std::string& line)
{
    std::string text = validText(), out;
    std::istringstream in(text);
    std::string l;
    for (int n = 1; std::getline(in, l); ++n)
        if (n != number)
            out += l + "\n";
        else if (!line.empty())
            out += line + "\n";
    return out;
}

// Gives each test its own temporary directory and calls startModel() before the test body runs.
class AnimationFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        startModel();
        // A local array, not a pointer to a literal: mkdtemp overwrites the X's in place with the
        // name it picked.
        char pattern[] = "/tmp/talven-anim-XXXXXX";
        dir = mkdtemp(pattern);
    }
    // Runs even when an ASSERT_ left the test early, so FIFOs and large files do not stay behind.
    // The "!" before the system call uses its result, since a bare cast to void does not silence
    // GCC's unused-result warning.
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!std::system(cmd.c_str());
    }

    // An animation to find unchanged after a refusal.
    static Animation before()
    {
        // One key at 0.25 s and 12 frames per second, against two keys and 24 in the valid text: a
        // reader that set the rate before finding a bad key would be noticed.
        Animation a;
        a.setFps(12);
        Pose p = Pose::of(OrbitCamera(), ControlValues::current()->values());
        a.setKey(0.25, p, Interpolation::Step);
        return a;
    }

    std::string dir;
};

}  // namespace

TEST_F(AnimationFiles, ReadsWhatItWritesAndWritesWhatItRead)
{
    Animation a;
    ASSERT_TRUE(readText(validText(), a, nullptr));
    ASSERT_EQ(a.keyCount(), 2);
    EXPECT_EQ(a.fps(), 24);
    EXPECT_EQ(a.key(1).time, 1.5);
    EXPECT_EQ(a.key(0).mode, Interpolation::Smooth);
    EXPECT_EQ(a.key(1).mode, Interpolation::Step);
    EXPECT_EQ(a.key(0).state.camera[2], -15.0f);
    EXPECT_EQ(a.key(1).state.controls[33], 35.0);

    std::string path = dir + "/a.anim";
    ASSERT_TRUE(writeAnimationFile(path.c_str(), a));
    // Holds only while the built text has the writer's own number format: "1.5" for a time, six
    // decimals for camera and controls.
    EXPECT_EQ(slurp(path), validText());

    // Times and rates that have no short decimal come back to the same double.
    Animation odd;
    // 29.97002997..., a rate whose digits do not end.
    ASSERT_TRUE(odd.setFps(30000.0 / 1001));
    odd.setKey(1.0 / 3, a.key(0).state, Interpolation::Linear);
    // Set after the key at 1/3 although it comes earlier. The reader refuses times that do not
    // increase, so the successful read below also shows that the keys were written in time order.
    odd.setKey(0.1 + 0.2, a.key(1).state, Interpolation::Smooth);  // not 0.3
    odd.setKey(7, a.key(1).state, Interpolation::Linear);
    ASSERT_TRUE(writeAnimationFile(path.c_str(), odd));
    Animation back;
    ASSERT_TRUE(readAnimationFile(path.c_str(), back));
    EXPECT_EQ(back.fps(), odd.fps());
    ASSERT_EQ(back.keyCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.key(i).time, odd.key(i).time) << i;
    std::string first = slurp(path);
    EXPECT_NE(first.find("\nkey 0.30000000000000004 smooth\n"), std::string::npos) << first;
    // Writing what was read must give the same bytes, so repeated open and save does not drift.
    ASSERT_TRUE(writeAnimationFile(path.c_str(), back));
    EXPECT_EQ(slurp(path), first);
}

// A key's lines are Save Position File's, from the same writer, for any state.
TEST_F(AnimationFiles, AKeyHoldsExactlyAPositionFile)
{
    OrbitCamera camera;
    camera.setElevation(-0.25f);
    camera.setDolly(-12.125f);
    ControlValues& store = *ControlValues::current();
    store.setValue(BoxModelControl::TreeSeed, 7);
    // One third does not survive six decimals. That is why the key read back is compared with the
    // reopened position file further down, not with the values set here.
    store.setValue(BoxModelControl::Scale, 1.0 / 3);
    std::string pos = dir + "/k.pos", anim = dir + "/k.anim";
    ASSERT_TRUE(writePositionFile(pos.c_str(), camera, store));
    Animation a;
    a.setKey(2, Pose::of(camera, store.values()), Interpolation::Smooth);
    ASSERT_TRUE(writeAnimationFile(anim.c_str(), a));
    EXPECT_EQ(slurp(anim), kHeader + "key 2 smooth\n" + slurp(pos));

    // Read back, the key is what opening the position file gives.
    Animation back;
    ASSERT_TRUE(readAnimationFile(anim.c_str(), back));
    OrbitCamera opened;
    // Resets the store so that the values compared below come from the position file and are not
    // left over from the setValue calls above.
    setDefaultControlValues(store);
    ASSERT_EQ(readPositionFile(pos.c_str(), opened, store), PositionReadResult::Applied);
    Pose want = Pose::of(opened, store.values());
    // The camera is a plain array, and comparing two of those would compare addresses; the vectors
    // make it element by element.
    EXPECT_EQ(std::vector<float>(back.key(0).state.camera, back.key(0).state.camera + 7),
              std::vector<float>(want.camera, want.camera + 7));
    EXPECT_EQ(back.key(0).state.controls, want.controls);

    // The directory is writable; what is refused is an animation with no keys, which the reader
    // would not accept either.
    EXPECT_FALSE(writeAnimationFile((dir + "/none.anim").c_str(), Animation()));
    // On Linux, writes to /dev/full fail with ENOSPC. A short text can sit in the stdio buffer
    // until flush or close, so the writer has to notice an error that late to report it.
    CommandResult full = writeAnimationFile("/dev/full", a);
    EXPECT_EQ(full.message, "Save failed!");
    EXPECT_NE(full.cause.find("No space left"), std::string::npos) << full.cause;
}

TEST_F(AnimationFiles, HostileTextIsRefusedWithItsLineAndChangesNothing)
{
    const std::string valid = validText();
    // 2012 characters: the start is a well-formed key line, so length alone is what gets refused.
    std::string longLine = "key 0 linear" + std::string(2000, ' ');
    struct Case {
        std::string text;
        std::string cause;  // after "f.anim: "
    } cases[] = {
        {"", "the file is empty"},
        {"hello\n", "line 1: not an animation file (\"talven-modeler animation 1\" expected)"},
        {withLine(1, "talven-modeler animation 2"), "line 1: version '2' is not known (1 is)"},
        {"talven-modeler animation 1", "line 1: the line does not end (the file is cut short)"},
        {"talven-modeler animation 1\r\nfps 24\r\n", "line 1: the line ends in a carriage return"},
        {"talven-modeler animation 1\n", "line 2: the file ends where the frame rate line \"fps RATE\" is expected"},
        {withLine(2, "rate 24"), "line 2: the frame rate line \"fps RATE\" expected"},
        {withLine(2, "fps 0"), "line 2: the frame rate must be a number above 0 and at most 1000, not '0'"},
        {withLine(2, "fps nan"), "line 2: the frame rate must be a number above 0 and at most 1000, not 'nan'"},
        {withLine(2, "fps 24x"), "line 2: the frame rate must be a number above 0 and at most 1000, not '24x'"},
        {kHeader, "line 3: the file ends where the first key line \"key TIME MODE\" is expected"},
        {withLine(3, "key  0 smooth"), "line 3: a key line \"key TIME MODE\" expected"},
        {withLine(3, "key -1 smooth"), "line 3: the key's time must be a finite number of seconds, 0 or more, not '-1'"},
        {withLine(3, "key 1e999 smooth"),
         "line 3: the key's time must be a finite number of seconds, 0 or more, not '1e999'"},
        {withLine(3, "key inf smooth"), "line 3: the key's time must be a finite number of seconds, 0 or more, not 'inf'"},
        {withLine(3, "key 0 bouncy"), "line 3: the mode 'bouncy' is not known (linear, smooth or step)"},
        {withLine(39, "key 0 step"), "line 39: the key's time 0 does not come after the previous key's, 0"},
        {withLine(39, "key 50000 step"), "line 39: the key's time 50000 makes more than 1000000 frames at 24 per second"},
        {withLine(4, "0.5 2.25 -15 0 0.25 0.5"), "line 4: the camera line of key 1 needs seven finite numbers"},
        {withLine(4, "0.5 2.25 -15 0 0.25 0.5 nan"), "line 4: the camera line of key 1 needs seven finite numbers"},
        {withLine(4, "0.5 2.25 -15 0 0.25 0.5 1e39"), "line 4: the camera line of key 1 needs seven finite numbers"},
        {withLine(4, "0x1p1 2.25 -15 0 0.25 0.5 0"), "line 4: the camera line of key 1 needs seven finite numbers"},
        {withLine(5, "1 0.5"), "line 5: control 0 of key 1 expected (\"0 VALUE\")"},
        {withLine(5, "0 inf"), "line 5: the value of control 0 must be a finite number, not 'inf'"},
        {withLine(5, "0 1 2"), "line 5: control 0 of key 1 expected (\"0 VALUE\")"},
        {withLine(20, ""), "line 20: control 15 of key 1 expected (\"15 VALUE\")"},
        {valid.substr(0, valid.find("\n16 ") + 1), "line 21: the file ends where control 16 of key 1 is expected"},
        {valid.substr(0, valid.size() - 1), "line 74: the line does not end (the file is cut short)"},
        {valid + "34 1.000000\n",
         "line 75: text after the last key (a key line \"key TIME MODE\" or the end of the file expected)"},
        {valid + "\n", "line 75: text after the last key (a key line \"key TIME MODE\" or the end of the file expected)"},
        {valid + "key 9 linear\n", "line 76: the file ends where the camera line of key 3 is expected"},
        {withLine(6, std::string("1 2.0\0", 6)), "line 6: the line holds a NUL byte"},
        {withLine(3, longLine), "line 3: the line is too long"},
    };
    // The whole cause is compared, not a part of it, so rewording a message in the reader means
    // changing its row above.
    for (const Case& c : cases) {
        Animation a = before();
        std::string cause;
        EXPECT_FALSE(readText(c.text, a, &cause)) << c.cause;
        EXPECT_EQ(cause, "f.anim: " + c.cause);
        EXPECT_EQ(a.keyCount(), 1) << c.cause;
        EXPECT_EQ(a.fps(), 12) << c.cause;
        EXPECT_EQ(a.key(0).time, 0.25) << c.cause;
    }
}

// The keys are checked at the rate the run will use: a file at 24 per second
// with a key at 50000 s is one at --fps 1 (50001 frames), and none at 30.
TEST_F(AnimationFiles, TheFrameLimitIsCheckedAtTheRateInUse)
{
    const std::string path = dir + "/big.anim";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << withLine(39, "key 50000 step");
    Animation a;
    std::string cause;
    EXPECT_TRUE(readAnimationFile(path.c_str(), a, &cause, false, 1)) << cause;
    EXPECT_EQ(a.duration(), 50000);
    EXPECT_FALSE(readAnimationFile(path.c_str(), a, &cause, false, 30));
    // The message names 30, the rate passed in, not the 24 in the file: 50000 s at 30 makes
    // 1500000 frames.
    EXPECT_EQ(cause, path + ": line 39: the key's time 50000 makes more than 1000000 frames at 30 per second");
}

// Exact numbers come back bit for bit (the session's keys), and still read
// as an animation file does, rounded as a position file's.
TEST_F(AnimationFiles, ExactKeysComeBackBitForBit)
{
    Pose p;
    // Values that six decimals would damage: 1e-7 would become zero, and -20.000002 has digits a
    // shorter form could lose.
    const float camera[7] = {0.43333333730697632f, 3.1f, -20.000002f, 1e-7f, -0.1f, 2.5f, 7};
    std::copy(camera, camera + 7, p.camera);
    // The added 1e-12 is far below six decimals. Control 5 is 1/8 + 1e-12, which rounds to 0.125,
    // so exact and rounded reading give different doubles.
    for (int i = 0; i < BoxModelControl::NumControls; ++i)
        p.controls.push_back(1.0 / (i + 3) + 1e-12);
    Animation a;
    a.putKey(Key{1.0 / 3, Interpolation::Smooth, p});
    a.putKey(Key{2, Interpolation::Linear, p});
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    writeAnimationStream(out, a, KeyNumbers::Exact);
    // open_memstream sets the pointer and size only on flush or close, so the stream is closed
    // before they are used. The buffer then belongs to the caller, who frees it.
    std::fclose(out);
    const std::string text(bytes, size);
    std::free(bytes);

    std::vector<char> buffer(text.begin(), text.end());
    // The same exact text is read both ways, so any difference comes from the reader's mode and
    // not from the writing.
    for (KeyNumbers numbers : {KeyNumbers::Exact, KeyNumbers::AsPositionFile}) {
        std::FILE* in = fmemopen(buffer.data(), buffer.size(), "r");
        Animation back;
        std::string cause;
        ASSERT_TRUE(readAnimationStream(in, "session", back, &cause, numbers)) << cause;
        std::fclose(in);
        ASSERT_EQ(back.keyCount(), 2);
        const Pose& k = back.key(0).state;
        const bool exact = numbers == KeyNumbers::Exact;
        EXPECT_EQ(back.key(0).time, 1.0 / 3);
        if (exact) {
            EXPECT_EQ(std::memcmp(k.camera, p.camera, sizeof p.camera), 0);
        }
        // Checks both directions: equal in exact mode, and different otherwise, which proves that
        // the rounding takes place. Key times are exact in both modes.
        EXPECT_EQ(k.controls == p.controls, exact);
        EXPECT_NEAR(k.controls[5], p.controls[5], 1e-6);
    }
}

TEST_F(AnimationFiles, FilesThatCannotBeReadChangeNothing)
{
    std::string fifo = dir + "/fifo.anim", big = dir + "/big.anim";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: 64 MB and one byte of nothing, made at once.
    std::ofstream(big) << validText();
    // Extends the file to one byte past the limit, the smallest size that must be refused.
    ASSERT_EQ(truncate(big.c_str(), kMaxAnimationFileBytes + 1), 0);
    // On Linux a directory can be opened for reading and fails only when read, yet its cause must
    // still say "cannot open". A FIFO with no writer would block an ordinary open.
    struct Case {
        std::string path, cause;
    } cases[] = {
        {dir + "/missing.anim", "cannot open " + dir + "/missing.anim: No such file or directory"},
        {dir, "cannot open " + dir + ": Is a directory"},
        {fifo, fifo + ": the file is empty"},  // no writer: empty, never blocks
        {big, big + ": the file is larger than 64 MB"},
        {"/dev/zero", "/dev/zero: the file is larger than 64 MB"},  // endless: read to the bound only
    };
    for (const Case& c : cases) {
        Animation a = before();
        std::string cause;
        EXPECT_FALSE(readAnimationFile(c.path.c_str(), a, &cause)) << c.path;
        EXPECT_EQ(cause, c.cause);
        EXPECT_EQ(a.keyCount(), 1) << c.path;
    }
}

// A program that writes half the file now and the rest a little later
// through a FIFO: a pause in the stream is not its end.
TEST_F(AnimationFiles, FifoWhoseWriterPausesIsReadWhole)
{
    std::string fifo = dir + "/slow.anim";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for both directions, the writer is there before the reader opens.
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::string text = validText();
    // The text is captured by reference, so it must outlive the thread; the join below sees to
    // that. At about a kilobyte, each half fits in the pipe and the writes do not wait for the
    // reader.
    std::thread sender([writer, &text] {
        std::size_t half = text.size() / 2;
        (void)!write(writer, text.data(), half);
        // Long enough for the reader to drain the first half and find nothing more while the
        // writer is still open. Only the close after the second half marks the end of the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        (void)!write(writer, text.data() + half, text.size() - half);
        ::close(writer);
    });
    Animation a;
    std::string cause;
    bool ok = readAnimationFile(fifo.c_str(), a, &cause);
    // Joined before any check, since destroying a std::thread that is still joinable ends the
    // process.
    sender.join();
    EXPECT_TRUE(ok) << cause;
    // The cut falls inside the first key's controls, so a reader that stopped at the pause could
    // not have two keys.
    EXPECT_EQ(a.keyCount(), 2);
}
