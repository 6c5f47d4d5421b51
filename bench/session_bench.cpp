// The session kept on disk as the user works: what one undo step costs the
// UI thread (a snapshot of the state handed to the writer thread) against
// the save itself, which the writer does off that thread.
#include <string>

#include "app/session_store.h"
#include "bench/harness.h"
#include "draw/draw_state.h"
#include "model/control_values.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

namespace bench {
namespace {

// The snapshot as the program takes it after an undo step.
SessionState snapshot(const OrbitCamera& camera)
{
    return SessionState::of(camera, ControlValues::current()->values(), DrawMode::Normal, Quality::Medium);
}

}  // namespace

void registerSessionBenchmarks()
{
    // Every step submits while the writer may still be saving an earlier
    // one: the UI thread only copies and hands over.
    add("Session/submit_per_step", [](benchmark::State& state) {
        SessionStore store(scratchDir() + "/session-submit");
        SessionWriter writer(store);
        OrbitCamera camera;
        double v = 0;
        for (auto _ : state) {
            ControlValues::current()->setValue(0, v += 0.5);
            writer.submit(snapshot(camera));
        }
        writer.flush();  // after the timed loop
        state.counters["written"] = static_cast<double>(writer.written());
    })->Unit(benchmark::kMicrosecond);
    add("Session/save_on_the_calling_thread", [](benchmark::State& state) {
        SessionStore store(scratchDir() + "/session-save");
        OrbitCamera camera;
        for (auto _ : state)
            store.save(snapshot(camera));
    })->Unit(benchmark::kMicrosecond);
    pair({"Session", "Session kept after an undo step: the UI thread's part", "Session/submit_per_step",
          "Session/save_on_the_calling_thread",
          "floor: the whole safe save (write, sync, rename), which the writer thread does instead"});
}

}  // namespace bench
