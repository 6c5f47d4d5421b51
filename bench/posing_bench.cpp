// Posing in the view: a pick (the ID pass) against one still frame of the
// same scene; a step of a joint drag or a reach (the solve and the draft
// frame it shows) against the draft frame alone, on the budget tree and on
// DRC-Hubo; and the reach solvers themselves, a 7-joint chain followed in
// small steps as a drag moves it and the figure's closed-form arm.
#include <GL/gl.h>

#include <cmath>

#include "bench/harness.h"
#include "draw/draw_state.h"
#include "model/box_model.h"
#include "model/chain_solver.h"
#include "model/control_values.h"
#include "model/figure_reach.h"
#include "model/model.h"
#include "model/model_reach.h"
#include "model/part_controls.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

namespace bench {
namespace {

const char* const kHubo = "/usr/share/doc/dart/data/urdf/drchubo/drchubo.urdf";

void stillFrame()
{
    OrbitCamera camera;
    drawModelFrame(camera, view().w(), view().h());
    glFinish();
}

void draftFrame()
{
    DrawState::current()->draft = true;
    stillFrame();
    DrawState::current()->draft = false;
}

// A 7-joint arm: turns about z and y in turn, 0.3 to 0.4 long links.
Chain sevenJoints()
{
    Chain c;
    const std::array<double, 3> y{0, 1, 0}, z{0, 0, 1};
    const double lengths[] = {0.3, 0, 0.4, 0, 0.4, 0, 0.1};
    for (int i = 0; i < 7; ++i) {
        ChainJoint j;
        j.origin = RigidFrame::moved(0, 0, lengths[i]);
        j.axis = i % 2 ? y : z;
        j.lower = i % 2 ? -2.0 : -2.9;
        j.upper = -j.lower;
        c.joints.push_back(j);
    }
    c.tip = {0, 0.05, 0.1};
    return c;
}

// The target of a drag: a small circle, a step a frame.
std::array<double, 3> dragTarget(int step)
{
    double t = 0.05 * step;
    return {0.35 + 0.15 * std::cos(t), 0.15 * std::sin(t), 0.6 + 0.05 * std::sin(2 * t)};
}

bool showHubo()
{
    std::string cause;
    std::vector<std::string> notes;
    return loadModelFile(kHubo, ModelLoadOptions(), &cause, &notes);
}

}  // namespace

void registerPosingBenchmarks()
{
    for (Scene scene : scenes()) {
        std::string name = sceneName(scene);
        add("Posing/pick_" + name, [scene](benchmark::State& state) {
            makeViewCurrent();
            applyScene(scene);
            for (auto _ : state) {
                OrbitCamera camera;
                benchmark::DoNotOptimize(pickModel(camera, view().w(), view().h()));
            }
        })->Unit(benchmark::kMillisecond);
        add("Posing/still_" + name, [scene](benchmark::State& state) {
            makeViewCurrent();
            applyScene(scene);
            for (auto _ : state)
                stillFrame();
        })->Unit(benchmark::kMillisecond);
        pair({"Posing", "Pick, " + name, "Posing/pick_" + name, "Posing/still_" + name,
              "floor: one still frame of the scene; a pick reads a frame of part colours and depths"});
    }

    // A Ctrl drag on the budget tree turns no joint (its parts take the
    // placement): a step is the control written and the draft shown.
    add("Posing/drag_step_budget", [](benchmark::State& state) {
        makeViewCurrent();
        applyScene(Scene::BudgetTree);
        int n = 0;
        for (auto _ : state) {
            ControlValues::current()->setValue(0, 0.01 * (n++ % 50));
            draftFrame();
        }
    })->Unit(benchmark::kMillisecond);
    add("Posing/draft_budget", [](benchmark::State& state) {
        makeViewCurrent();
        applyScene(Scene::BudgetTree);
        for (auto _ : state)
            draftFrame();
    })->Unit(benchmark::kMillisecond);
    pair({"Posing", "Drag step, budget tree", "Posing/drag_step_budget", "Posing/draft_budget",
          "a control moved and the draft shown; 15 frames a second is 67 ms"});

    // A Shift drag of DRC-Hubo's left hand: its chain reaches a step further
    // and the draft is drawn.
    add("Posing/reach_step_hubo", [](benchmark::State& state) {
        makeViewCurrent();
        if (!showHubo()) {
            state.SkipWithError("DRC-Hubo is not installed (dart-doc)");
            return;
        }
        const Model& model = shownModel();
        int hand = linkOfPart(model, "Body_LWR");
        std::vector<double> controls = startControlValues();
        std::array<double, 16> start = model.linkWorld(controls)[static_cast<std::size_t>(hand)];
        int n = 0;
        for (auto _ : state) {
            double t = 0.05 * n++;
            std::array<double, 3> target{start[12] + 0.1 * std::sin(t), start[13] + 0.1 * (1 - std::cos(t)), start[14]};
            LinkReach r = reachLink(model, hand, {0, 0, 0}, target, ControlValues::current()->values());
            ControlValues::current()->assign(r.controls);
            draftFrame();
        }
        showBuiltInModel();
    })->Unit(benchmark::kMillisecond);
    add("Posing/draft_hubo", [](benchmark::State& state) {
        makeViewCurrent();
        if (!showHubo()) {
            state.SkipWithError("DRC-Hubo is not installed (dart-doc)");
            return;
        }
        for (auto _ : state)
            draftFrame();
        showBuiltInModel();
    })->Unit(benchmark::kMillisecond);
    pair({"Posing", "Reach step, DRC-Hubo", "Posing/reach_step_hubo", "Posing/draft_hubo",
          "the left hand's chain solved a step further and the draft shown; 15 frames a second is 67 ms"});

    add("Posing/solve_7_joints", [](benchmark::State& state) {
        Chain chain = sevenJoints();
        std::vector<double> q(7, 0.3);
        int n = 0;
        for (auto _ : state) {
            ReachSolution s = solveReach(chain, q, dragTarget(n++));
            q = s.values;
            benchmark::DoNotOptimize(q);
        }
    })->Unit(benchmark::kMicrosecond);
    add("Posing/kinematics_7_joints", [](benchmark::State& state) {
        Chain chain = sevenJoints();
        std::vector<double> q(7, 0.3);
        for (auto _ : state)
            benchmark::DoNotOptimize(chainTip(chain, q));
    })->Unit(benchmark::kMicrosecond);
    pair({"Posing", "Reach solve, 7 joints", "Posing/solve_7_joints", "Posing/kinematics_7_joints",
          "a drag's step: from the last pose to the next target; floor: one forward kinematics"});

    add("Posing/figure_arm_on_ray", [](benchmark::State& state) {
        std::vector<double> controls;
        for (const ModelControl& c : shownModel().controls())
            controls.push_back(c.start);
        FigureArm arm = figureArm(true, controls);
        std::array<double, 3> hand = arm.point(70, 100, kForearmLength);
        int n = 0;
        for (auto _ : state) {
            double t = 0.01 * (n++ % 100);
            std::array<double, 3> onPlane{hand[0] + t, hand[1], hand[2]};
            std::array<double, 3> eye{0, 2, 20};
            std::array<double, 3> d{onPlane[0] - eye[0], onPlane[1] - eye[1], onPlane[2] - eye[2]};
            double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            benchmark::DoNotOptimize(
                reachFigureArmOnRay(true, controls, kForearmLength, eye, {d[0] / l, d[1] / l, d[2] / l}, onPlane));
        }
    })->Unit(benchmark::kMicrosecond);
    add("Posing/figure_arm_closed_form", [](benchmark::State& state) {
        std::vector<double> controls;
        for (const ModelControl& c : shownModel().controls())
            controls.push_back(c.start);
        std::array<double, 3> hand = figureArm(true, controls).point(70, 100, kForearmLength);
        for (auto _ : state)
            benchmark::DoNotOptimize(reachFigureArm(true, controls, kForearmLength, hand));
    })->Unit(benchmark::kMicrosecond);
    pair({"Posing", "Figure's arm on the pointer's ray", "Posing/figure_arm_on_ray", "Posing/figure_arm_closed_form",
          "floor: one closed-form solve; the ray is scanned for the points the hand can reach"});
}

}  // namespace bench
