// Feeds arbitrary bytes to the readers of the files kept between runs: the
// session reader and the user preset's strict position reader. What either
// accepts must be whole (every control, finite numbers), and a session read
// and written again must read back to the same text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/session_store.h"
#include "app/user_presets.h"
#include "model/control_table.h"

namespace {

[[noreturn]] void violated(const char* what)
{
    std::fprintf(stderr, "state fuzzer: invariant violated: %s\n", what);
    std::abort();
}

void checkWhole(const float camera[7], const std::vector<double>& controls)
{
    if (controls.size() != static_cast<std::size_t>(BoxModelControl::NumControls))
        violated("accepted without every control");
    for (int i = 0; i < 7; ++i)
        if (!std::isfinite(camera[i]))
            violated("accepted a camera number that is not a finite float");
    for (double v : controls)
        if (!std::isfinite(v))
            violated("accepted a control value that is not finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SessionState state;
    std::string why;
    if (parseSessionText(text, &state, &why)) {
        checkWhole(state.pose.camera, state.pose.controls);
        std::string written = sessionText(state);
        SessionState again;
        if (!parseSessionText(written, &again, &why))
            violated("a written session does not read back");
        if (sessionText(again) != written)
            violated("a session read back writes other text");
    } else if (why.empty()) {
        violated("a refused session gives no reason");
    }

    float camera[7];
    std::vector<double> controls;
    why.clear();
    if (parsePositionText(text, camera, controls, &why))
        checkWhole(camera, controls);
    else if (why.empty())
        violated("a refused preset gives no reason");
    return 0;
}
