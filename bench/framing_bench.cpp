// View > Frame Model on each scene: one frame recorded (not drawn) and the
// camera fitted to it, against the recording alone.
#include "bench/harness.h"
#include "view/framing.h"
#include "view/modeler_view.h"

namespace bench {

void registerFramingBenchmarks()
{
    for (Scene scene : scenes()) {
        std::string name = sceneName(scene);
        add("Framing/frame_model_" + name, [scene](benchmark::State& state) {
            makeViewCurrent();
            applyScene(scene);
            for (auto _ : state) {
                OrbitCamera camera;
                frameModel(camera, view().w(), view().h());
                benchmark::DoNotOptimize(camera);
            }
        })->Unit(benchmark::kMillisecond);
        add("Framing/record_only_" + name, [scene](benchmark::State& state) {
            makeViewCurrent();
            applyScene(scene);
            for (auto _ : state) {
                OrbitCamera camera;
                benchmark::DoNotOptimize(recordModel(camera, view().w(), view().h()));
            }
        })->Unit(benchmark::kMillisecond);
        pair({"Framing", "Frame Model, " + name, "Framing/frame_model_" + name, "Framing/record_only_" + name,
              "floor: the frame recorded, not drawn; the rest is the fit"});
    }
}

}  // namespace bench
