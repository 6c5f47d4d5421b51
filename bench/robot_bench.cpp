// Robots: DRC-Hubo (51 joints, 52 STL meshes through package://) read and
// its first PNG written with no display, against a process that reads the
// same meshes through assimp and reads one frame from the same headless
// context; and orbiting it in the view at Medium with full frames.
#include <chrono>
#include <cmath>
#include <string>

#include <GL/gl.h>

#include "bench/harness.h"
#include "model/model.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

namespace bench {
namespace {

const std::string kHubo = "/usr/share/doc/dart/data/urdf/drchubo";

void loadAndImage(benchmark::State& state, const std::vector<std::string>& argv)
{
    for (auto _ : state) {
        double seconds = runToExit(argv);
        if (seconds < 0) {
            state.SkipWithError((argv[0] + " failed").c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void orbit(benchmark::State& state)
{
    std::string cause;
    std::vector<std::string> notes;
    if (!loadModelFile(kHubo + "/drchubo.urdf", ModelLoadOptions(), &cause, &notes)) {
        state.SkipWithError(cause.c_str());
        return;
    }
    selectMode(DrawMode::Normal);
    selectQuality(Quality::Medium);
    makeViewCurrent();
    OrbitCamera saved = *view().camera;
    view().camera->setDolly(-4);
    float azimuth = view().camera->getAzimuth();
    view().draw();  // the meshes go to their GL buffers at the first frame
    glFinish();
    for (auto _ : state) {
        azimuth += 0.05f;
        view().camera->setAzimuth(azimuth);
        view().draw();
        glFinish();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    *view().camera = saved;
    showBuiltInModel();
}

}  // namespace

void registerRobotBenchmarks()
{
    auto* program = add("robot/drchubo_load_png",
                        [](benchmark::State& s) {
                            loadAndImage(s, {TALVEN_MODELER_PATH, "--model", kHubo + "/drchubo.urdf", "-o", "hubo.png"});
                        },
                        true);
    auto* floor = add("robot_floor/assimp-minimal-egl",
                      [](benchmark::State& s) { loadAndImage(s, {TALVEN_MINIMAL_ROBOT_PATH, kHubo + "/meshes"}); }, true);
    for (auto* b : {program, floor})
        if (!smoke)
            b->Iterations(10);
    auto* orbiting = add("robot/drchubo_orbit_medium", orbit);
    if (!smoke)
        orbiting->MinTime(2.0);
    pair({"Robot", "DRC-Hubo: exec to exit, --model + .png", "robot/drchubo_load_png", "robot_floor/assimp-minimal-egl",
          "no display; floor: its 52 STL meshes read by assimp, the same EGL context made, one frame read; goal <= 1.5"});
    pair({"Robot", "DRC-Hubo orbited in the view, Medium, full frames", "robot/drchubo_orbit_medium", "",
          "goal: at least 30 frames/s"});
}

}  // namespace bench
