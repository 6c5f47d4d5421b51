// Feeds arbitrary bytes to the animation-file reader. Refused: the animation
// given is unchanged and the cause is one line naming the file. Read: keys
// at increasing finite times, each a whole pose of finite numbers, the rate
// in range; evaluation at and between keys stays finite and on a key is the
// key; and written then read back it has the same rate, times and modes to
// the bit, and written again the same bytes (a value with more digits than
// a position file keeps is rounded once, at the first write).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/animation_file.h"
#include "model/animation.h"
#include "model/control_table.h"

namespace {

[[noreturn]] void violated(const char* what)
{
    std::fprintf(stderr, "animation fuzzer: invariant violated: %s\n", what);
    std::abort();
}

bool sameBits(const Pose& a, const Pose& b)
{
    return std::memcmp(a.camera, b.camera, sizeof a.camera) == 0 && a.controls.size() == b.controls.size() &&
           std::memcmp(a.controls.data(), b.controls.data(), a.controls.size() * sizeof(double)) == 0;
}

bool sameTiming(const Animation& a, const Animation& b)
{
    if (a.fps() != b.fps() || a.keyCount() != b.keyCount())
        return false;
    for (int i = 0; i < a.keyCount(); ++i)
        if (std::memcmp(&a.key(i).time, &b.key(i).time, sizeof(double)) != 0 || a.key(i).mode != b.key(i).mode)
            return false;
    return true;
}

bool sameAnimation(const Animation& a, const Animation& b)
{
    if (!sameTiming(a, b))
        return false;
    for (int i = 0; i < a.keyCount(); ++i)
        if (!sameBits(a.key(i).state, b.key(i).state))
            return false;
    return true;
}

void checkPose(const Pose& p)
{
    if (p.controls.size() != BoxModelControl::NumControls)
        violated("a pose without every control");
    for (float c : p.camera)
        if (!std::isfinite(c))
            violated("camera value not finite");
    for (double c : p.controls)
        if (!std::isfinite(c))
            violated("control value not finite");
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of the process's own for the write-back checks, removed at exit.
const std::string& scratch()
{
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/talven-anim-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            violated("cannot make a scratch folder");
        dir = pattern;
        std::atexit([] {
            std::remove((dir + "/a.anim").c_str());
            rmdir(dir.c_str());
        });
    }
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // fmemopen wants a writable buffer and refuses a zero size.
    std::vector<char> buffer(data, data + size);
    std::FILE* in = size ? fmemopen(buffer.data(), size, "r") : std::fopen("/dev/null", "r");
    if (!in)
        violated("cannot open the input as a stream");
    Animation a, sentinel;
    sentinel.setFps(7);
    sentinel.setKey(0.5, Pose{{1, 2, 3, 4, 5, 6, 7}, std::vector<double>(BoxModelControl::NumControls, 0.25)},
                    Interpolation::Step);
    a = sentinel;
    std::string cause;
    bool ok = readAnimationStream(in, "fuzz.anim", a, &cause);
    std::fclose(in);

    if (!ok) {
        if (!sameAnimation(a, sentinel))
            violated("a refused file changed the animation");
        if (cause.rfind("fuzz.anim: ", 0) != 0 || cause.find('\n') != std::string::npos)
            violated("the cause is not one line naming the file");
        return 0;
    }
    if (a.empty() || !(a.fps() > 0 && a.fps() <= Animation::kMaxFps))
        violated("read without a key or with a rate out of range");
    for (int i = 0; i < a.keyCount(); ++i) {
        const Key& k = a.key(i);
        if (!std::isfinite(k.time) || k.time < 0 || (i > 0 && !(k.time > a.key(i - 1).time)))
            violated("key times not finite and increasing");
        checkPose(k.state);
        if (!sameBits(a.evaluate(k.time), k.state))
            violated("the pose on a key is not the key");
        if (i > 0)
            checkPose(a.evaluate((a.key(i - 1).time + k.time) / 2));
    }
    if (a.frameCount() < 1 || a.frameCount() > kMaxAnimationFrames)
        violated("frame count out of range");

    std::string path = scratch() + "/a.anim";
    if (!writeAnimationFile(path.c_str(), a))
        violated("cannot write what was read");
    std::string written = slurp(path);
    Animation back;
    if (!readAnimationFile(path.c_str(), back, &cause))
        violated("cannot read what was written");
    if (!sameTiming(back, a))
        violated("written and read back, the rate, a time or a mode changed");
    if (!writeAnimationFile(path.c_str(), back) || slurp(path) != written)
        violated("written again, the bytes changed");
    return 0;
}
