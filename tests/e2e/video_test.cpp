// Videos, smooth edges, drawing processes and frame ranges from the command
// line, with no display: what ffprobe and ffmpeg read from each video, the
// frames against the PNGs of the same run, the same bytes whatever -j is,
// ranges through GNU Parallel, and failures that leave no file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <regex>
#include <thread>

#include "cli_run.h"
#include "e2e_support.h"
#include "video_tools.h"

namespace e2e {
namespace {

// A GIF's delays in hundredths of a second, as its demuxer reads them.
std::vector<int> gifDelays(const std::string& path)
{
    std::vector<int> delays;
    // ffprobe prints one duration per packet and a GIF packet is one frame, so the result has one
    // entry per frame in playing order. atoi turns text that is not a number, such as N/A, into 0,
    // so a missing duration shows as a wrong delay and is not skipped.
    for (const std::string& line :
         lines(toolOutput("ffprobe -v error -show_entries packet=duration -of csv=p=0 '" + path + "'")))
        delays.push_back(std::atoi(line.c_str()));
    return delays;
}

// The luma PSNR in dB (BT.601 weights, the usual measure of a video's
// frames) of the PNG's w x h at the top left of a video frame `fw` pixels wide.
double psnr(const std::string& frame, int fw, const Decoded& png)
{
    auto luma = [](const unsigned char* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
    double squared = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            // The frame's row length is fw and the PNG's its own width, since a padded frame is
            // wider: the first pixel of row 1 is at byte 102 in a frame 34 wide but at byte 99 in
            // a PNG 33 wide. The cast to unsigned char matters because plain char may be signed,
            // which would make bytes above 127 negative.
            double d = luma(reinterpret_cast<const unsigned char*>(&frame[(static_cast<std::size_t>(y) * fw + x) * 3])) -
                       luma(&png.rgb[(static_cast<std::size_t>(y) * png.width + x) * 3]);
            squared += d * d;
        }
    // The mean is over the PNG's pixels, so padding in a wider frame does not count.
    double mse = squared / (png.width * png.height);
    // Equal pictures would divide by zero; 99 is a finite value above every threshold used here. A
    // mean squared error of about 20.6 gives 35 dB, and one of about 65 gives 30 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Joins argument lists. The left list is taken by value and the right one is only read, so a list
// shared by several runs stays as it was.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fixture of the command-line video tests. GoogleTest makes a new object for each test, so each
// one starts in its own temporary directory with just the two position files that SetUp writes.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two positions to move between. The usage error test expects exactly these two names in
        // the directory after every case, so another file written here would fail it.
        writeFile(work("a.pos"), Position().text());
        writeFile(work("b.pos"), Position::seededTree().text());
    }

    std::string work(const std::string& name) const { return dir.file(name); }
    // Runs the program to its end in the temporary directory, or in its subfolder `in` when one is
    // named. Relative output names land there, which is why runs in a subfolder name their inputs
    // ../a.pos and ../b.pos.
    CliRun run(const std::vector<std::string>& args, const RunOptions& options = {}, const std::string& in = "")
    {
        return runCli(args, in.empty() ? dir.path() : work(in), options);
    }
    // Gives the name back unchanged, so that the call can stand as the `in` argument of run: the
    // folder exists before the program starts in it.
    std::string folder(const std::string& name)
    {
        mkdir(work(name).c_str(), 0755);
        return name;
    }
    // Picks out names holding the .talven-save mark. The tests of failed and interrupted runs
    // expect none of them once the program has ended.
    std::vector<std::string> leftovers(const std::string& in)
    {
        std::vector<std::string> names;
        for (const std::string& f : filesIn(in))
            if (f.find(".talven-save") != std::string::npos)
                names.push_back(f);
        return names;
    }

    TempDir dir;
};

TEST_F(VideoTest, EachKindHasItsCodecSizeFramesAndRateAndShowsTheFramesOfThePngs)
{
    // All four outputs come from one run, so the videos' frames can be compared with PNGs of the
    // same frames. The %d is the frame number from 1, giving f1.png to f6.png.
    CliRun r = run({"--frames", "6", "--fps", "12", "--size", "64x48", "-o", "v.mp4", "-o", "v.webm", "-o",
                    "v.gif", "-o", "f%d.png", "a.pos", "b.pos"});
    ASSERT_EQ(r.code, 0) << describe(r);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    // A null field is not checked: the GIF's timing is tested through its delays below instead of
    // through a rate.
    const struct {
        const char* name;
        const char* codec;
        const char* pixels;
        const char* rate;
    } kinds[] = {{"v.mp4", "h264", "yuv420p", "12/1"}, {"v.webm", "vp9", "yuv420p", "12/1"},
                 {"v.gif", "gif", nullptr, nullptr}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        // A field ffprobe did not report reads as an empty string from the map, so it fails the
        // comparison and does not crash the test.
        std::map<std::string, std::string> p = probe(work(k.name));
        EXPECT_EQ(p["codec_name"], k.codec);
        EXPECT_EQ(p["width"], "64");
        EXPECT_EQ(p["height"], "48");
        EXPECT_EQ(p["nb_read_frames"], "6");
        if (k.pixels) {
            EXPECT_EQ(p["pix_fmt"], k.pixels);
        }
        if (k.rate) {
            EXPECT_EQ(p["r_frame_rate"], k.rate);
        }
    }
    // Six frames at 12 a second: 50 hundredths, spread 8, 9, 8, 8, 9, 8.
    std::vector<int> delays = gifDelays(work("v.gif"));
    // These are the steps between frame ends rounded to whole hundredths: 8.33, 16.67, 25, 33.33,
    // 41.67 and 50 become 8, 17, 25, 33, 42 and 50. Rounding each delay by itself would give six
    // eights, 48 in all, and a video that runs short.
    EXPECT_EQ(delays, (std::vector<int>{8, 9, 8, 8, 9, 8}));

    const std::size_t frame = 64 * 48 * 3;
    std::string mp4 = decodedFrames(work("v.mp4")), gif = decodedFrames(work("v.gif"));
    // The sizes are asserted before the frames are cut out, because substr throws when its start
    // lies past the end of the string.
    ASSERT_EQ(mp4.size(), 6 * frame);
    ASSERT_EQ(gif.size(), 6 * frame);
    Decoded first = decodePng(readFile(work("f1.png"))), last = decodePng(readFile(work("f6.png")));
    // H.264 is lossy here and a GIF has few colours, so closeness is tested and not equality.
    // Taking the first and the last frame also ties the video's order to the PNGs' numbers.
    EXPECT_GT(psnr(mp4.substr(0, frame), 64, first), 35);
    EXPECT_GT(psnr(mp4.substr(5 * frame), 64, last), 35);
    EXPECT_GT(psnr(gif.substr(0, frame), 64, first), 30) << "one palette for the whole video, dithered";
}

// Players stretch a GIF delay under 2 hundredths: above 50 frames a second
// frames are dropped to 50 a second, with one line, and the length is right.
// The progress line counts each frame once per pass and names the pass.
TEST_F(VideoTest, AFastGifDropsFramesTo50ASecondAndTheProgressNamesItsPass)
{
    const struct {
        const char* fps;
        const char* duration;  // ffprobe's, of 61 frames at 60 or 101 at 100
        const char* keyTime;
        // Frames left after dropping. One second at 50 a second has frames at 0, 0.02 and so on to
        // 1.00, which makes 51; at 2 hundredths each they last 1.02 s, whatever rate was asked
        // for.
        std::size_t kept;
    } cases[] = {{"60", "1.020000", "1", 51}, {"100", "1.020000", "1", 51}, {"50", "1.020000", "1", 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        CliRun r = run({"--key-times", std::string("0,") + c.keyTime, "--fps", c.fps, "--size", "32x24", "-o", "v.gif",
                        "a.pos", "b.pos"});
        ASSERT_EQ(r.code, 0) << describe(r);
        const std::string note = "talven-modeler: v.gif: a GIF plays at most 50 frames a second: frames are dropped from " +
                                 std::string(c.fps) + " a second to 50\n";
        // 50 is the limit itself: a frame lasts exactly 2 hundredths, nothing is dropped and so
        // nothing is said.
        EXPECT_EQ(r.err, std::string(c.fps) == "50" ? "" : note);
        std::vector<int> delays = gifDelays(work("v.gif"));
        EXPECT_EQ(delays, std::vector<int>(c.kept, 2));
        std::string duration = toolOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + work("v.gif") + "'");
        EXPECT_EQ(duration, std::string(c.duration) + "\n");
    }

    // This is the run whose progress line is tested, switched on by the true in its options. No
    // --fps is given: 61 frames over 2.5 s means the default of 24 a second, 60 steps and the
    // frame at 0.
    CliRun shown = run({"--key-times", "0,2.5", "--size", "32x24", "-o", "w.gif", "a.pos", "b.pos"}, RunOptions{-1, true, ""});
    ASSERT_EQ(shown.code, 0) << describe(shown);
    // Two passes of 61 frames make 122, which would appear if the count ran on from one pass into
    // the next.
    EXPECT_EQ(shown.err.find("of 122"), std::string::npos) << shown.err;
    // The carriage return is part of the expected text: each update starts again at the left of
    // the same terminal line.
    EXPECT_NE(shown.err.find("\rtalven-modeler: the GIF's palette (pass 1 of 2), frame 61 of 61, "), std::string::npos)
        << shown.err;
    EXPECT_NE(shown.err.find("\rtalven-modeler: the frames (pass 2 of 2), frame 61 of 61, "), std::string::npos);
    EXPECT_NE(shown.err.find(" 0:00 left"), std::string::npos);
}

// A video written into a FIFO streams (an MP4 in fragments, WebM's live
// form): the reader gets every frame of a playable video, and the run exits 0.
TEST_F(VideoTest, AVideoIntoAFifoStreamsAndTheReaderGetsEveryFrame)
{
    for (const char* kind : {"mp4", "webm", "gif"}) {
        SCOPED_TRACE(kind);
        const std::string name = std::string("p.") + kind;
        ASSERT_EQ(mkfifo(work(name).c_str(), 0600), 0);
        // The reader first, so that the program finds one.
        int fd = open(work(name).c_str(), O_RDONLY | O_NONBLOCK);
        // Opening a FIFO for reading with O_NONBLOCK succeeds at once with no writer. A blocking
        // open would wait for a writer that this same thread starts only further down, and the
        // test would hang.
        ASSERT_GE(fd, 0);
        // Shared between the two threads, hence atomic. The result r needs no such care because it
        // is read after the join.
        std::atomic<bool> done{false};
        CliRun r;
        // The program runs in a second thread because a pipe holds only a limited amount: unless
        // this thread keeps reading, the writer blocks once the pipe is full and the run does not
        // end.
        std::thread writer([&] {
            r = run({"--key-times", "0,2.5", "--size", "64x48", "-o", name, "a.pos", "b.pos"});
            done = true;
        });
        std::string got;
        char buffer[1 << 16];
        // read gives 0 while no writer has the FIFO open and -1 while one has it open but it is
        // empty. Both mean just "nothing now", so the end is told by the finished run and not by
        // an empty read.
        for (bool last = false;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (last)
                break;
            // Bytes may arrive between the empty read above and this look at the flag. Leaving at
            // once would lose them, so the loop goes on until a read that comes up empty after the
            // run was seen to be done.
            last = done;  // once it is done, what is left is read once more
            if (!last)
                usleep(2000);
        }
        writer.join();
        close(fd);
        EXPECT_EQ(r.code, 0) << describe(r);
        EXPECT_EQ(r.err, "");
        // The bytes go into a regular file because the FIFO has been emptied and cannot be read a
        // second time.
        writeFile(work(std::string("got.") + kind), got);
        std::map<std::string, std::string> p = probe(work(std::string("got.") + kind));
        EXPECT_EQ(p["nb_read_frames"], "61");
        EXPECT_EQ(p["width"], "64");
    }
}

TEST_F(VideoTest, AnOddSizeIsPaddedForH264OnlyAndSaysSo)
{
    CliRun r = run({"--frames", "3", "--size", "33x25", "-o", "v.mp4", "-o", "v.webm", "-o", "v.gif", "-o",
                    "f%d.png", "a.pos", "b.pos"});
    ASSERT_EQ(r.code, 0) << describe(r);
    // The whole of stderr is compared, so it also holds that the WebM and the GIF, of the same odd
    // size, cause no line.
    EXPECT_EQ(r.err,
              "talven-modeler: v.mp4: H.264 takes even sizes only: 33x25 is padded to 34x26 with the background on "
              "the right and bottom\n");
    std::map<std::string, std::string> mp4 = probe(work("v.mp4")), webm = probe(work("v.webm")),
                                        gif = probe(work("v.gif"));
    EXPECT_EQ(mp4["width"] + "x" + mp4["height"], "34x26");
    EXPECT_EQ(webm["width"] + "x" + webm["height"], "33x25");
    EXPECT_EQ(gif["width"] + "x" + gif["height"], "33x25");
    EXPECT_EQ(webm["nb_read_frames"], "3");

    // The picture at the top left, the background beside and below it.
    std::string frames = decodedFrames(work("v.mp4"));
    ASSERT_EQ(frames.size(), 3u * 34 * 26 * 3);
    std::string first = frames.substr(0, 34 * 26 * 3);
    // 34 is the padded frame's width; psnr then steps over the extra column and looks at the 33x25
    // picture alone.
    EXPECT_GT(psnr(first, 34, decodePng(readFile(work("f1.png")))), 35);
    // Counts padding pixels, column 33 and row 25, whose red byte is over 40. The margin is there
    // because lossy coding need not give back exact black.
    int bright = 0;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 34; ++x)
            if (x == 33 || y == 25)
                bright += static_cast<unsigned char>(first[(y * 34 + x) * 3]) > 40;
    EXPECT_EQ(bright, 0) << "the padding is the black background";
}

TEST_F(VideoTest, AnyNumberOfJobsGivesTheSameBytesAndLines)
{
    // Seven frames do not divide evenly among four processes, so the shares are unequal. The
    // inputs are one level up because each run has its own folder.
    const std::vector<std::string> outputs{"--frames", "7",        "--size", "48x36", "--samples", "4",
                                           "-o",       "f%d.ray",  "-o",     "f%d.png", "-o",      "v.mp4",
                                           "-o",       "v.webm",   "-o",     "v.gif",   "../a.pos", "../b.pos"};
    const std::string jobs[] = {"1", "4"};
    CliRun runs[2];
    for (int i = 0; i < 2; ++i) {
        runs[i] = run(std::vector<std::string>{"-j", jobs[i]} + outputs, {}, folder("j" + jobs[i]));
        ASSERT_EQ(runs[i].code, 0) << describe(runs[i]);
    }
    // The scene file's warning and the sample count once, as one process prints them.
    EXPECT_EQ(runs[0].err, "Warning: Ray file may render differently.\n");
    // With four processes a warning could come out four times; equal text shows that it is printed
    // once.
    EXPECT_EQ(runs[1].err, runs[0].err);
    std::vector<std::string> names = filesIn(work("j1"));
    // Seven .ray files, seven PNGs and three videos.
    EXPECT_EQ(names.size(), 17u);
    EXPECT_EQ(filesIn(work("j4")), names);
    // The comparison sits inside EXPECT_TRUE so that a failure prints the file's name and not the
    // binary contents of both files.
    for (const std::string& name : names)
        EXPECT_TRUE(readFile(work("j1/" + name)) == readFile(work("j4/" + name))) << name << " differs";
    // Decoding as well shows that the equal files hold all seven frames: two equally broken videos
    // would have passed the byte comparison.
    for (const char* video : {"v.mp4", "v.webm", "v.gif"}) {
        std::string one = decodedFrames(work(std::string("j1/") + video));
        EXPECT_EQ(one.size(), 7u * 48 * 36 * 3) << video;
        EXPECT_TRUE(one == decodedFrames(work(std::string("j4/") + video))) << video << ": decoded frames differ";
    }
}

TEST_F(VideoTest, RangesRunThroughGnuParallelMakeTheFilesOfOneWholeRun)
{
    const std::vector<std::string> outputs{"--frames", "9", "--size", "40x30", "-o", "f%02d.png",
                                           "-o",       "f%02d.pos"};
    CliRun whole = run(std::vector<std::string>{"-j", "1"} + outputs + std::vector<std::string>{"../a.pos", "../b.pos"},
                       {}, folder("whole"));
    ASSERT_EQ(whole.code, 0) << describe(whole);

    // Three tasks of one range each, as the README runs them on three machines.
    folder("shared");
    // The -j 3 before the program's name is Parallel's and the -j 1 after it is the program's.
    // --will-cite keeps Parallel's citation notice out of the compared output, --halt now,fail=1
    // stops the other tasks at the first failure, and {} becomes one of the ranges listed after
    // the triple colon.
    std::string command = "cd '" + work("shared") + "' && env -u DISPLAY LIBGL_ALWAYS_SOFTWARE=1 parallel --will-cite "
                          "--halt now,fail=1 -j 3 '" TALVEN_MODELER_BINARY "' -j 1 --frame-range {}";
    for (const std::string& a : outputs)
        command += " '" + a + "'";
    // stderr is folded into the output and the exit status is printed as text, so the single
    // comparison with "exit 0" checks both that the tasks succeeded and that they said nothing.
    command += " ../a.pos ../b.pos ::: 1-3 4-6 7-9 2>&1; echo \"exit $?\"";
    std::string said = toolOutput(command);
    ASSERT_EQ(said, "exit 0\n") << said;
    EXPECT_EQ(filesIn(work("shared")), filesIn(work("whole")));
    for (const std::string& name : filesIn(work("whole")))
        EXPECT_TRUE(readFile(work("whole/" + name)) == readFile(work("shared/" + name))) << name << " differs";
    // Nine PNGs and nine positions. Without this count, two empty folders would compare as equal.
    EXPECT_EQ(filesIn(work("whole")).size(), 18u);

    // A range writes its frames only, numbered as in the whole run.
    CliRun part = run(std::vector<std::string>{"--frame-range", "8-9"} + outputs +
                          std::vector<std::string>{"../a.pos", "../b.pos"},
                      {}, folder("part"));
    ASSERT_EQ(part.code, 0) << describe(part);
    // Numbers 08 and 09, not 01 and 02: the name follows the frame's place in the whole run and
    // not in the range.
    EXPECT_EQ(filesIn(work("part")), (std::vector<std::string>{"f08.png", "f08.pos", "f09.png", "f09.pos"}));
}

TEST_F(VideoTest, SamplesSmoothEdgesAndLeaveTheRestAsItWas)
{
    CliRun one = run({"-o", "one.png"});
    CliRun four = run({"--samples", "4", "-o", "four.png"});
    CliRun two = run({"--samples", "2", "-o", "two.png"});
    for (const CliRun* r : {&one, &four, &two})
        ASSERT_EQ(r->code, 0) << describe(*r);
    EXPECT_EQ(four.err, "");
    // Mesa's software renderer gives 4 samples for any of 2 to 8.
    EXPECT_EQ(two.err, "talven-modeler: --samples 2: the renderer draws 4 samples a pixel\n");

    Decoded a = decodePng(readFile(work("one.png"))), b = decodePng(readFile(work("four.png")));
    ASSERT_EQ(a.width, 340);
    ASSERT_EQ(b.width, 340);
    // Offset of a pixel's first byte, three bytes to a pixel and rows from the top.
    auto at = [&](const Decoded& d, int x, int y) { return (static_cast<std::size_t>(y) * d.width + x) * 3; };
    int changed = 0, inside = 0;
    // The outermost pixels are left out so that the 3x3 neighbourhood read below stays within the
    // picture.
    for (int y = 1; y + 1 < a.height; ++y)
        for (int x = 1; x + 1 < a.width; ++x) {
            std::size_t i = at(a, x, y);
            if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) == 0)
                continue;
            ++changed;
            // An edge: some neighbour of the single-sample pixel has another colour.
            bool edge = false;
            // The centre is compared with itself too, which is harmless as it is equal. What
            // counts is whether one of the other eight differs.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    edge = edge || std::memcmp(&a.rgb[i], &a.rgb[at(a, x + dx, y + dy)], 3) != 0;
            // Adds one for a changed pixel whose whole neighbourhood had a single colour before,
            // that is, one with no edge beside it.
            inside += !edge;
        }
    // Without this, two identical pictures would pass, since the check for changes inside areas
    // would have nothing to look at.
    EXPECT_GT(changed, 100) << "the edges are smoothed";
    EXPECT_EQ(inside, 0) << "pixels away from any edge (the plate's inside) changed";
}

TEST_F(VideoTest, UsageErrorsOfTheNewOptions)
{
    const std::string hint = "Try 'talven-modeler --help' for more information.\n";
    // The messages are kept without the program's name and the closing hint, which the loop adds.
    // Several values lie just past their limit, such as a CRF of 52 where 51 is the highest, or 0
    // jobs where 1 is the lowest.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-o", "v.mp4", "a.pos"}, "output 'v.mp4' is a video of the whole run: it needs two or more frames"},
        {{"--frame-range", "1-2", "-o", "v.webm", "-o", "f%d.png", "a.pos", "b.pos"},
         "--frame-range writes part of the per-frame outputs only; output 'v.webm' is of the whole run"},
        {{"--frame-range", "2-3", "-o", "f%d.png", "a.pos", "b.pos"},
         "--frame-range ends at frame 3, but the run has 2 frames"},
        {{"--frame-range", "3-2", "-o", "f%d.png", "a.pos", "b.pos"},
         "--frame-range needs FIRST-LAST, frames from 1 with FIRST no later than LAST, not '3-2'"},
        {{"--samples", "3", "-o", "x.png"}, "--samples is 1, 2, 4 or 8, not '3'"},
        {{"-j", "0", "-o", "x.png"}, "--jobs needs a number of processes from 1 to 256, not '0'"},
        {{"--crf", "52", "-o", "v.mp4", "a.pos", "b.pos"},
         "output 'v.mp4' cannot be written: the CRF of H.264 is 0 to 51"},
        {{"--fps", "120", "-o", "v.gif", "a.pos", "b.pos"},
         "output 'v.gif' cannot be written: a GIF's frame rate is at most 100 frames a second"},
        {{"--samples", "4"}, "--samples needs an output to write (-o FILE)"},
    };
    for (const auto& c : cases) {
        CliRun r = run(c.args);
        // 2 is the status for a mistake in the arguments; a run that fails while writing ends with
        // 1, as the later tests expect.
        EXPECT_EQ(r.code, 2) << c.err;
        EXPECT_EQ(r.err, "talven-modeler: " + c.err + "\n" + hint);
        // No output may have been started. The cases share one directory, so a file left by one
        // would fail the following ones as well.
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.pos", "b.pos"})) << c.err;
    }
}

TEST_F(VideoTest, AnAnimationsVideoHasItsFramesAndRateCheckedOnceItIsRead)
{
    // The program writes the animations itself: one with keys at 0 and 2 s, and one with a single
    // key, which makes a single frame.
    ASSERT_EQ(run({"--key-times", "0,2", "-o", "walk.anim", "a.pos", "b.pos"}).code, 0);
    ASSERT_EQ(run({"--key-times", "0", "-o", "still.anim", "a.pos"}).code, 0);
    CliRun r = run({"--animation", "walk.anim", "--fps", "10", "--size", "32x24", "-o", "walk.mp4"});
    ASSERT_EQ(r.code, 0) << describe(r);
    std::map<std::string, std::string> p = probe(work("walk.mp4"));
    // 2 s at 10 a second is 20 steps, and the frame at 0 makes 21.
    EXPECT_EQ(p["nb_read_frames"], "21") << "0 to 2 s at 10 frames a second";
    EXPECT_EQ(p["r_frame_rate"], "10/1");

    const std::string hint = "Try 'talven-modeler --help' for more information.\n";
    // The arguments alone do not tell how many frames an animation has, yet these two errors still
    // end with 2 and the hint, as mistakes in the arguments do.
    CliRun fast = run({"--animation", "walk.anim", "--fps", "150", "-o", "fast.gif"});
    EXPECT_EQ(fast.code, 2);
    EXPECT_EQ(fast.err, "talven-modeler: output 'fast.gif' cannot be written: a GIF's frame rate is at most 100 "
                        "frames a second\n" + hint);
    CliRun still = run({"--animation", "still.anim", "-o", "still.webm"});
    EXPECT_EQ(still.code, 2);
    EXPECT_EQ(still.err,
              "talven-modeler: output 'still.webm' is a video of the whole run: it needs two or more frames\n" + hint);
    EXPECT_FALSE(fileExists(work("fast.gif")));
    EXPECT_FALSE(fileExists(work("still.webm")));
}

TEST_F(VideoTest, AFailedVideoOrFrameLeavesNoFileAndTheOldOneAsItWas)
{
    // On Linux every write to /dev/full fails with "No space left on device", so the link stands
    // in for a full disk.
    symlink("/dev/full", work("full.mp4").c_str());
    // Only out1 and out2 are made. The case that writes out%d/x.png can therefore write its first
    // two frames and fails on the third.
    folder("out1");
    folder("out2");
    const struct {
        std::vector<std::string> args;
        // In bytes, with -1 where the case sets none. The MP4 and WebM cases add --crf 0, the
        // least lossy setting, to make the output outgrow 4000.
        long fileSizeLimit;
        std::vector<std::string> lastLineHas;
    } cases[] = {
        {{"-o", "nowhere/v.mp4"}, -1, {"nowhere/v.mp4", "No such file or directory"}},
        {{"-o", "full.mp4"}, -1, {"full.mp4", "No space left on device"}},
        // Each kind outgrowing the file size limit, over an old file.
        {{"-o", "old.mp4", "--crf", "0"}, 4000, {"old.mp4", "File too large"}},
        {{"-o", "old.webm", "--crf", "0"}, 4000, {"old.webm", "File too large"}},
        {{"-o", "old.gif"}, 4000, {"old.gif", "File too large"}},
        // A frame that cannot be written in one of the drawing processes stops them all.
        {{"-j", "3", "-o", "v.gif", "-o", "out%d/x.png"}, -1, {"out3/x.png", "No such file or directory"}},
    };
    for (const char* old : {"old.mp4", "old.webm", "old.gif"})
        writeFile(work(old), "the old file\n");
    // Taken after the link, the folders and the old files are in place, so a new name found later
    // comes from a run.
    std::vector<std::string> before = filesIn(dir.path());
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += " " + a;
        CliRun r = run(c.args + std::vector<std::string>{"--frames", "12", "--size", "160x120", "a.pos", "b.pos"},
                       RunOptions{c.fileSizeLimit, false, ""});
        EXPECT_EQ(r.code, 1) << joined << "\n" << describe(r);
        // rfind with position 0 tests whether the text starts with the prefix. Together with the
        // count of newlines it holds the whole report to one line.
        EXPECT_EQ(r.err.rfind("talven-modeler: ", 0), 0u) << joined << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << "\n" << r.err;
        for (const std::string& part : c.lastLineHas)
            EXPECT_NE(r.err.find(part), std::string::npos) << joined << "\n" << r.err;
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << joined;
        for (const char* old : {"old.mp4", "old.webm", "old.gif"})
            EXPECT_TRUE(readFile(work(old)) == "the old file\n") << joined << ": " << old << " changed";
        // Frames before the failure may be whole; no video is.
        std::vector<std::string> now = filesIn(dir.path());
        for (const std::string& name : now) {
            // Frames under out1 and out2 may have been finished before the failure, so they are
            // exempt here and removed below before the next case.
            if (name.rfind("out", 0) != 0) {
                EXPECT_TRUE(std::count(before.begin(), before.end(), name)) << joined << ": " << name << " was left";
            }
        }
        for (const std::string& name : now)
            if (name.rfind("out", 0) == 0)
                std::remove(work(name).c_str());
    }
}

// FFmpeg's libraries are loaded by the first video only: when one cannot be
// (here a broken libavcodec found first on the library path), a video fails as
// any save does and the other outputs never needed it.
TEST_F(VideoTest, AVideoWithoutFfmpegFailsInOneLineAndOtherOutputsNeedNone)
{
    folder("broken");
    // The loader searches LD_LIBRARY_PATH before the system's directories, so it meets this text
    // file first and cannot load it as a library.
    writeFile(work("broken/libavcodec.so.59"), "not a library\n");
    RunOptions options;
    options.environment = {{"LD_LIBRARY_PATH", work("broken")}};
    const std::vector<std::string> frames = {"--frames", "4", "--size", "64x48", "a.pos", "b.pos"};
    for (const char* video : {"v.mp4", "v.gif"}) {
        CliRun r = run(std::vector<std::string>{"-j", "2", "-o", "f%d.png", "-o", video} + frames, options);
        EXPECT_EQ(r.code, 1) << video << "\n" << describe(r);
        // Only the start is compared, because the reason after the last colon is not fixed by this
        // test.
        EXPECT_EQ(r.err.rfind(std::string("talven-modeler: ") + video + ": cannot load FFmpeg's libavcodec.so.59: ", 0),
                  0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fileExists(work(video))) << video;
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << video;
    }
    // The same broken library path but no video asked for: success here shows that drawing PNGs
    // does not load the library.
    CliRun pngs = run(std::vector<std::string>{"-j", "2", "-o", "f%d.png"} + frames, options);
    EXPECT_EQ(pngs.code, 0) << describe(pngs);
    EXPECT_TRUE(fileExists(work("f4.png")));
}

TEST_F(VideoTest, AnInterruptedRunLeavesNoHalfFileAndEndsByItsSignal)
{
    writeFile(work("old.mp4"), "the old file\n");
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        std::string err = work("err.txt");
        // Forked here and not started through run, because the test needs the process id while the
        // program is still drawing.
        pid_t pid = fork();
        if (pid == 0) {
            // The child leaves with _exit on failure so that it does not run the test program's
            // exit handlers or flush its copied buffers. 126 and 127 follow the shell's statuses
            // for a command that cannot be run or is not found.
            if (chdir(dir.path().c_str()) != 0 || !freopen(err.c_str(), "w", stderr))
                _exit(126);
            unsetenv("DISPLAY");
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            // 400 frames at high quality keep the program busy long enough to be interrupted. The
            // relative names count from the directory entered above.
            execl(TALVEN_MODELER_BINARY, TALVEN_MODELER_BINARY, "-j", jobs, "--frames", "400", "--quality", "high",
                  "--set", "Tree Seed=1", "-o", "old.mp4", "-o", "f%03d.png", "a.pos", "b.pos", nullptr);
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // Interrupted once some frames are written, well before the end.
        ASSERT_TRUE(waitUntil([&] { return fileExists(work("f002.png")); }, 60));
        // The signal goes to the started process alone, unlike Ctrl-C in a terminal, which reaches
        // the whole foreground group.
        kill(pid, SIGINT);
        int status = 0;
        // The files are looked at only once the process has ended; before that, an unfinished one
        // could be normal.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The process must die of SIGINT itself. Exiting with a status such as 130 would not
        // count, since a calling program can tell the two apart.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
        EXPECT_EQ(readFile(err), "");
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
        EXPECT_TRUE(readFile(work("old.mp4")) == "the old file\n");
        // Proves that the signal came before the end; after a complete run the other checks would
        // say nothing about interruption.
        EXPECT_FALSE(fileExists(work("f400.png")));
        for (const std::string& name : filesIn(dir.path())) {
            if (name[0] == 'f') {
                // Frames written before the signal may stay, but each must decode as a full
                // picture of the default width.
                EXPECT_TRUE(decodePng(readFile(work(name))).width == 340) << name << " is not a whole PNG";
            }
        }
        // The second round waits for f002.png to appear. One left from the first round would end
        // that wait at once, and the signal would be sent before the new run had drawn anything.
        for (const std::string& name : filesIn(dir.path()))
            if (name[0] == 'f')
                std::remove(work(name).c_str());
    }
}

}  // namespace
}  // namespace e2e
