// The still frame and the draft frame against the reference path (today's
// exact call sequence, DrawState::reference): frame time, triangles the
// renderer received, and the pixels that differ from the reference frame.
#define GL_GLEXT_PROTOTYPES 1
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <FL/gl.h>
#include <GL/glext.h>

#include "bench/harness.h"
#include "draw/draw_state.h"
#include "view/modeler_view.h"

namespace bench {
namespace {

enum class Path { Reference, Still, Draft };

// These words also form the case names: framePathPlotData puts "path_" before them to look results
// up, so they must match the prefixes used at registration.
const char* pathName(Path p)
{
    switch (p) {
    case Path::Reference: return "reference";
    case Path::Still: return "still";
    case Path::Draft: return "draft";
    }
    return "?";
}

// Sets both flags on each call, so nothing carries over from the path before. Still is the state
// with both flags false.
void choose(Path p)
{
    DrawState::current()->reference = p == Path::Reference;
    DrawState::current()->draft = p == Path::Draft;
}

double drawFrame(Path p)
{
    choose(p);
    auto start = std::chrono::steady_clock::now();
    view().draw();
    // GL calls may return before the rendering is done; glFinish keeps that work inside the timed
    // span.
    glFinish();
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Clears both flags again, so a later draw outside this function does not inherit the
    // reference or draft path.
    choose(Path::Still);
    return t;
}

// Triangles (and lines, in Wireframe) that reached the renderer's clipper:
// what the vertex stage fed on, whatever was culled after it.
double trianglesOf(Path p)
{
    // The time drawFrame returns is ignored here. Asking for GL_QUERY_RESULT waits until the count
    // is ready, so no polling is needed.
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    drawFrame(p);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint64 count = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return static_cast<double>(count);
}

std::vector<unsigned char> pixelsOf(Path p)
{
    drawFrame(p);
    int w = view().w(), h = view().h();
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glReadBuffer(GL_BACK);
    // Rows are packed without padding to fit the w * h * 3 buffer. With the default alignment of
    // 4, a width of 101 would take 304 bytes a row instead of 303 and run past the end. The push
    // and pop around it restore the pixel store settings.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPopClientAttrib();
    return rgb;
}

// Pixels with a channel more than 2 levels off, and the largest difference.
void difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, double* count,
                double* largest)
{
    *count = 0;
    *largest = 0;
    // Steps by whole pixels and stops at the shorter image. For (10, 20, 30) against (12, 20, 35)
    // the worst channel is 5 off, so the pixel counts once; a worst of 2 would not count, yet
    // still feeds the largest difference.
    for (std::size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(a[i + c]) - int(b[i + c])));
        *count += worst > 2;
        *largest = std::max<double>(*largest, worst);
    }
}

std::string caseName(const char* kind, Scene scene, Quality q)
{
    return std::string(kind) + "/" + sceneName(scene) + "/" + qualityName(q);
}

}  // namespace

// Registers one case per scene and quality, under the still path's name. That case measures all
// three paths and files the reference and draft results itself through record, so those two names
// have no case of their own.
void registerFramePathBenchmarks()
{
    for (Scene scene : scenes())
        for (Quality q : qualities) {
            std::string reference = caseName("path_reference", scene, q), still = caseName("path_still", scene, q),
                        draft = caseName("path_draft", scene, q);
            auto* b = add(still, [=](benchmark::State& state) {
                applyScene(scene);
                selectQuality(q);
                makeViewCurrent();
                Result results[3];
                const Path paths[3] = {Path::Reference, Path::Still, Path::Draft};
                std::vector<unsigned char> pixels[3];
                // Reference must come first, since pixels[0] is what the others are compared with;
                // its own comparison gives 0 and 0. These passes also draw each path twice before
                // timing starts.
                for (int k = 0; k < 3; ++k) {
                    results[k].counters["triangles"] = trianglesOf(paths[k]);
                    pixels[k] = pixelsOf(paths[k]);
                    difference(pixels[0], pixels[k], &results[k].counters["differing"],
                               &results[k].counters["largest"]);
                }
                // The three paths take turns, each timed on its own, so that
                // drift of the machine falls on all alike.
                double seconds[3] = {0, 0, 0};
                int turn = 0;
                for (auto _ : state) {
                    double t[3];
                    for (int k = 0; k < 3; ++k) {
                        // Rotates the order: turn 0 draws paths 0, 1, 2, turn 1 draws 1, 2, 0 and
                        // turn 2 draws 2, 0, 1. Times are stored by path, not by position.
                        int path = (k + turn) % 3;
                        t[path] = drawFrame(paths[path]);
                    }
                    ++turn;
                    for (int k = 0; k < 3; ++k)
                        seconds[k] += t[k];
                    // The iteration's time is the still frame's alone; the other two paths are
                    // averaged from the sums in seconds.
                    state.SetIterationTime(t[1]);
                }
                for (int k = 0; k < 3; ++k) {
                    results[k].seconds = seconds[k] / static_cast<double>(state.iterations());
                    // The still result is left out because the benchmark's own case reports it,
                    // with its counters copied to state below.
                    if (k != 1)
                        record(k == 0 ? reference : draft, results[k]);
                }
                for (const auto& c : results[1].counters)
                    state.counters[c.first] = c.second;
                state.counters["reference_ms"] = results[0].seconds * 1e3;
                state.counters["draft_ms"] = results[2].seconds * 1e3;
            }, true);
            bool heavy = scene == Scene::LargeTree || scene == Scene::BudgetTree;
            // Three iterations mean nine timed frames, three for each path. A smoke run sets
            // neither limit.
            if (!smoke && heavy && (q == Quality::High || q == Quality::Medium))
                b->Iterations(3);
            else if (!smoke)
                b->MinTime(2.0);
            std::string label = std::string(sceneName(scene)) + ", " + qualityName(q);
            pair({"Still frame", label, still, reference, ""});
            pair({"Draft frame", label, draft, reference, ""});
        }
}

// One line per case and path: triangles, milliseconds (for the plot).
std::string framePathPlotData()
{
    // Reads stored results, so it has to be called after the cases have run.
    std::string out = "# path scene quality triangles ms differing largest\n";
    char line[256];
    for (Scene scene : scenes())
        for (Quality q : qualities)
            for (Path p : {Path::Reference, Path::Still, Path::Draft}) {
                const Result* r = result(caseName((std::string("path_") + pathName(p)).c_str(), scene, q));
                // Skips cases that did not run or failed. The check for "triangles" matters
                // because at() below throws on a missing counter; the case sets the other two
                // along with it.
                if (!r || !r->error.empty() || !r->counters.count("triangles"))
                    continue;
                std::snprintf(line, sizeof line, "%s %s %s %.0f %.3f %.0f %.0f\n", pathName(p), sceneName(scene),
                              qualityName(q), r->counters.at("triangles"), r->seconds * 1e3,
                              r->counters.at("differing"), r->counters.at("largest"));
                out += line;
            }
    return out;
}

}  // namespace bench
