// One frame of the view against its floor: the same GL and GLU calls
// replayed from a recording, with none of the program's code around them.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <FL/gl.h>
#include <GL/glu.h>

#include "bench/harness.h"
#include "draw/draw_mesh.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "view/frame.h"
#include "view/modeler_view.h"

namespace bench {
namespace {

struct Recording {
    std::vector<PrimitiveRecord> primitives;
    GLdouble projection[16];
};

// Matrices and arguments do not depend on quality; record at the cheapest.
const Recording& recording(Scene scene)
{
    static std::map<Scene, Recording> cache;
    auto it = cache.find(scene);
    if (it != cache.end())
        return it->second;
    Recording& r = cache[scene];
    makeViewCurrent();
    applyScene(scene);
    selectQuality(Quality::Poor);
    setPrimitiveRecorder(&r.primitives);
    view().draw();
    setPrimitiveRecorder(nullptr);
    glGetDoublev(GL_PROJECTION_MATRIX, r.projection);
    glFinish();
    return r;
}

// Triangles as GLU tessellates with texture coordinates on: every stack of
// a sphere and of a cylinder is a quad strip; a disk from radius 0 is a fan
// and then quad strips.
double triangles(const std::vector<PrimitiveRecord>& primitives, int n)
{
    double quadric = 2.0 * n * n, disk = 2.0 * n * n - n, total = 0;
    for (const PrimitiveRecord& p : primitives) {
        switch (p.kind) {
        case PrimitiveRecord::Box: total += 12; break;
        case PrimitiveRecord::Sphere: total += quadric; break;
        case PrimitiveRecord::Cylinder:
            total += quadric + (p.args[1] > 0 ? disk : 0) + (p.args[2] > 0 ? disk : 0);
            break;
        case PrimitiveRecord::Mesh: total += p.mesh ? static_cast<double>(p.mesh->triangles().triangleCount()) : 0; break;
        }
    }
    return total;
}

// The unit cube of the box, face by face as the program issues it.
struct CubeFace {
    double normal[3];
    double corners[4][3];
};
const CubeFace cubeFaces[6] = {
    {{0, 0, -1}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
    {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
    {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
    {{0, 1, 0}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
    {{1, 0, 0}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
};

GLUquadric* newQuadric(GLenum orientation)
{
    GLUquadric* q = gluNewQuadric();
    gluQuadricDrawStyle(q, GLU_FILL);
    gluQuadricTexture(q, GL_TRUE);
    gluQuadricOrientation(q, orientation);
    return q;
}

void sameColour(GLenum which, const float rgb[3], float last[4])
{
    if (last[0] == rgb[0] && last[1] == rgb[1] && last[2] == rgb[2] && last[3] == 1)
        return;
    last[0] = rgb[0];
    last[1] = rgb[1];
    last[2] = rgb[2];
    last[3] = 1;
    glMaterialfv(GL_FRONT_AND_BACK, which, last);
}

// The frame as bare GL: the view's preparation, then each primitive under its
// recorded matrix, a material call only where the colour changes.
void replay(const Recording& r, int n, int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(r.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse0);
    glLightfv(GL_LIGHT1, GL_POSITION, lightPosition1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, lightDiffuse1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);

    float ambient[4] = {-1, -1, -1, -1}, diffuse[4] = {-1, -1, -1, -1};
    for (const PrimitiveRecord& p : r.primitives) {
        sameColour(GL_AMBIENT, p.ambient, ambient);
        sameColour(GL_DIFFUSE, p.diffuse, diffuse);
        glLoadMatrixd(p.modelview);
        switch (p.kind) {
        case PrimitiveRecord::Sphere: {
            GLUquadric* q = newQuadric(GLU_OUTSIDE);
            gluSphere(q, p.args[0], n, n);
            gluDeleteQuadric(q);
            break;
        }
        case PrimitiveRecord::Box:
            glScaled(p.args[0], p.args[1], p.args[2]);
            glBegin(GL_QUADS);
            for (const CubeFace& face : cubeFaces) {
                glNormal3d(face.normal[0], face.normal[1], face.normal[2]);
                for (const auto& v : face.corners)
                    glVertex3d(v[0], v[1], v[2]);
            }
            glEnd();
            break;
        case PrimitiveRecord::Cylinder: {
            double height = p.args[0], bottom = p.args[1], top = p.args[2];
            GLUquadric* q = newQuadric(GLU_OUTSIDE);
            gluCylinder(q, bottom, top, height, n, n);
            gluDeleteQuadric(q);
            if (bottom > 0) {
                q = newQuadric(GLU_INSIDE);
                gluDisk(q, 0, bottom, n, n);
                gluDeleteQuadric(q);
            }
            if (top > 0) {
                glTranslated(0, 0, height);
                q = newQuadric(GLU_OUTSIDE);
                gluDisk(q, 0, top, n, n);
                gluDeleteQuadric(q);
            }
            break;
        }
        case PrimitiveRecord::Mesh:
            if (p.mesh)
                p.mesh->drawBuffers();
            break;
        }
    }
}

std::string frameName(const char* kind, Scene scene, Quality q)
{
    return std::string(kind) + "/" + sceneName(scene) + "/" + qualityName(q);
}

void countPerFrame(benchmark::State& state, const Recording& r, Quality q)
{
    state.counters["primitives"] = static_cast<double>(r.primitives.size());
    state.counters["triangles"] = triangles(r.primitives, subdivisionCount(static_cast<int>(q)));
}

}  // namespace

void registerFrameBenchmarks()
{
    for (Scene scene : scenes()) {
        for (Quality q : qualities) {
            std::string program = frameName("frame", scene, q), floor = frameName("frame_floor", scene, q);
            // Program and floor frames alternate within one case, each timed on
            // its own, so that drift of the machine falls on both alike.
            auto* frame = add(program, [scene, q, floor](benchmark::State& state) {
                const Recording& r = recording(scene);
                applyScene(scene);
                selectQuality(q);
                makeViewCurrent();
                int n = subdivisionCount(static_cast<int>(q)), w = view().w(), h = view().h();
                auto programFrame = [] {
                    view().draw();
                    glFinish();
                };
                auto floorFrame = [&] {
                    replay(r, n, w, h);
                    glFinish();
                };
                if (!smoke) {  // the renderer builds its code for new state on first use
                    programFrame();
                    floorFrame();
                }
                double floorSeconds = 0;
                bool programFirst = true;
                for (auto _ : state) {
                    double programTime = 0, floorTime = 0;
                    for (int k = 0; k < 2; ++k) {
                        bool isProgram = (k == 0) == programFirst;
                        auto start = std::chrono::steady_clock::now();
                        isProgram ? programFrame() : floorFrame();
                        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                        (isProgram ? programTime : floorTime) = t;
                    }
                    programFirst = !programFirst;
                    state.SetIterationTime(programTime);
                    floorSeconds += floorTime;
                }
                countPerFrame(state, r, q);
                Result f;
                f.seconds = floorSeconds / static_cast<double>(state.iterations());
                for (const auto& c : state.counters)
                    f.counters[c.first] = c.second.value;
                record(floor, f);
                state.counters["floor_ms"] = f.seconds * 1e3;
            }, true);
            // Frames vary more than the other cases: at least two seconds, and
            // three pairs where one frame takes longer than that.
            bool heavy = scene == Scene::LargeTree || scene == Scene::BudgetTree;
            if (!smoke && heavy && q != Quality::Poor && q != Quality::Low)
                frame->Iterations(3);
            else if (!smoke)
                frame->MinTime(2.0);
            pair({"Frame", std::string(sceneName(scene)) + ", " + qualityName(q), program, floor, ""});
        }
    }
}

std::string frameGrowthSummary()
{
    // Least squares of frame time against primitives per frame, per quality.
    std::string out;
    char line[256];
    for (Quality q : qualities) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (Scene scene : scenes()) {
            const Result* r = result(frameName("frame", scene, q));
            if (!r || !r->error.empty())
                continue;
            double x = r->counters.at("primitives"), y = r->seconds * 1e3;
            n += 1; sx += x; sy += y; sxx += x * x; sxy += x * y;
        }
        if (n < 2 || n * sxx - sx * sx == 0)
            continue;
        double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), base = (sy - slope * sx) / n;
        std::snprintf(line, sizeof line, "- %s: frame ≈ %.3f ms + %.2f µs per primitive\n", qualityName(q), base,
                      slope * 1e3);
        out += line;
    }
    return out;
}

}  // namespace bench
