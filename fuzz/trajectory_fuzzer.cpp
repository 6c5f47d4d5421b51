// Feeds arbitrary bytes to the trajectory reader, against a robot whose
// joints' names need quoting (a quote, a tab, a comma, a newline). Refused:
// the animation given is unchanged and the cause is one line naming the
// file. Read: linear keys at increasing finite times, from 0, each a whole
// pose of finite numbers; written as rows and read back, the same keys to
// the bit, and written again the same text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/trajectory_file.h"
#include "model/animation.h"
#include "model/model.h"

namespace {

[[noreturn]] void violated(const char* what)
{
    std::fprintf(stderr, "trajectory fuzzer: invariant violated: %s\n", what);
    std::abort();
}

const Model& robot()
{
    static bool loaded = false;
    if (!loaded) {
        std::string cause;
        ModelLoadOptions options;
        options.useRosPackagePath = false;
        if (!loadModelFile(TALVEN_FUZZ_ROBOT, options, &cause))
            violated(("cannot read the fuzzed robot: " + cause).c_str());
        loaded = true;
    }
    return shownModel();
}

bool sameKeys(const Animation& a, const Animation& b)
{
    if (a.keyCount() != b.keyCount())
        return false;
    for (int i = 0; i < a.keyCount(); ++i) {
        const Key &x = a.key(i), &y = b.key(i);
        if (std::memcmp(&x.time, &y.time, sizeof x.time) != 0 || x.mode != y.mode ||
            x.state.controls.size() != y.state.controls.size() ||
            std::memcmp(x.state.controls.data(), y.state.controls.data(), x.state.controls.size() * sizeof(double)) !=
                0)
            return false;
    }
    return true;
}

std::string rowsOf(const Model& model, const Animation& a)
{
    std::string text = trajectoryHeader(model);
    for (const Key& k : a.keys())
        text += trajectoryRow(model, k.time, k.state.controls);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Model& model = robot();
    Pose base;
    base.controls = startControlValues();
    Animation a, sentinel;
    sentinel.setKey(0.5, base, Interpolation::Step);
    a = sentinel;
    std::string cause;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!parseTrajectoryText(text, "fuzz.csv", model, base, a, &cause)) {
        if (!sameKeys(a, sentinel))
            violated("a refused file changed the animation");
        if (cause.rfind("fuzz.csv: ", 0) != 0 || cause.find('\n') != std::string::npos)
            violated("the cause is not one line naming the file");
        return 0;
    }
    if (a.empty() || a.key(0).time != 0)
        violated("the keys do not start at 0");
    for (int i = 0; i < a.keyCount(); ++i) {
        const Key& k = a.key(i);
        if (k.mode != Interpolation::Linear || !std::isfinite(k.time) || (i > 0 && !(k.time > a.key(i - 1).time)))
            violated("a key that is not linear at an increasing finite time");
        if (k.state.controls.size() != base.controls.size())
            violated("a pose without every control");
        for (double c : k.state.controls)
            if (!std::isfinite(c))
                violated("a control that is not finite");
    }
    std::string written = rowsOf(model, a);
    Animation back;
    if (!parseTrajectoryText(written, "fuzz.csv", model, base, back, &cause))
        violated(("the rows written do not read back: " + cause).c_str());
    if (!sameKeys(a, back))
        violated("the rows written read back as other keys");
    if (rowsOf(model, back) != written)
        violated("written again, the rows differ");
    return 0;
}
