// Feeds arbitrary bytes to the position-file reader and checks what reaches
// its sink: the camera at most once and first, seven finite numbers; control
// values finite, indices below the count; nothing at all after BadCamera.
// The same bytes are read again with a smaller control count: reading must
// stop at the first index not below it, so its writes are a prefix of the
// first run's. The camera values then go through the real camera setters.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/position_file.h"
#include "view/orbit_camera.h"

namespace {

[[noreturn]] void violated(const char* what)
{
    std::fprintf(stderr, "position fuzzer: invariant violated: %s\n", what);
    std::abort();
}

struct Trace {
    PositionReadResult result = PositionReadResult::CannotOpen;
    int cameraCalls = 0;
    float camera[7] = {};
    std::vector<std::pair<int, float>> writes;
};

Trace read(const std::uint8_t* data, std::size_t size, unsigned count)
{
    // fmemopen wants a writable buffer and refuses a zero size.
    std::vector<char> buffer(data, data + size);
    std::FILE* in = size ? fmemopen(buffer.data(), size, "r") : std::fopen("/dev/null", "r");
    if (!in)
        violated("cannot open the input as a stream");

    Trace t;
    PositionSink sink;
    sink.controlCount = count;
    sink.setCamera = [&t](const float c[7]) {
        if (t.cameraCalls++ != 0)
            violated("camera set twice");
        for (int i = 0; i < 7; ++i) {
            if (!std::isfinite(c[i]))
                violated("camera value not finite");
            t.camera[i] = c[i];
        }
    };
    sink.writeControl = [&t, count](int index, float value) {
        if (t.cameraCalls != 1)
            violated("control written before the camera");
        if (index < 0 || static_cast<unsigned>(index) >= count)
            violated("control index out of range");
        if (!std::isfinite(value))
            violated("control value not finite");
        t.writes.emplace_back(index, value);
    };
    t.result = readPositionStream(in, sink);
    std::fclose(in);

    switch (t.result) {
    case PositionReadResult::Applied:
        if (t.cameraCalls != 1)
            violated("Applied without the camera");
        break;
    case PositionReadResult::BadCamera:
        if (t.cameraCalls != 0 || !t.writes.empty())
            violated("something applied after BadCamera");
        break;
    case PositionReadResult::CannotOpen:
        violated("CannotOpen from an open stream");
    }
    return t;
}

bool sameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const unsigned fullCount = 34;
    Trace full = read(data, size, fullCount);

    unsigned fewer = static_cast<unsigned>(size % (fullCount + 1));
    Trace part = read(data, size, fewer);
    if (part.result != full.result)
        violated("the control count changed the result");
    for (int i = 0; i < 7; ++i)
        if (!sameFloat(part.camera[i], full.camera[i]))
            violated("the control count changed the camera");
    std::size_t expected = 0;
    while (expected < full.writes.size() && static_cast<unsigned>(full.writes[expected].first) < fewer)
        ++expected;
    if (part.writes.size() != expected)
        violated("reading went on past an index out of range");
    for (std::size_t i = 0; i < expected; ++i)
        if (part.writes[i].first != full.writes[i].first || !sameFloat(part.writes[i].second, full.writes[i].second))
            violated("the control count changed a control entry");

    if (full.cameraCalls) {
        OrbitCamera camera;
        camera.setElevation(full.camera[0]);
        camera.setAzimuth(full.camera[1]);
        camera.setDolly(full.camera[2]);
        camera.setTwist(full.camera[3]);
        camera.setLookAt(full.camera[4], full.camera[5], full.camera[6]);
        camera.recompute();
    }
    return 0;
}
