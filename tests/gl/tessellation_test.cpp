#include "gl_fixture.h"
#include "feedback.h"

#include <cmath>
#include <functional>
#include <string>

#include "draw/tessellation.h"

namespace {

struct Triangle {
    Vec3 p[3], n[3];
};

double distance(const Vec3& a, const Vec3& b) { return std::sqrt(dot(sub(a, b), sub(a, b))); }

// The renderer's triangles of a draw, without those of no area (the second
// half of a quad whose corners meet at a pole or an apex).
std::vector<Triangle> drawnTriangles(const std::function<void()>& draw)
{
    std::vector<Triangle> out;
    for (const Polygon& polygon : litPolygons(draw)) {
        for (std::size_t k = 1; k + 1 < polygon.vertices.size(); ++k) {
            Polygon t;
            const std::size_t corners[3] = {0, k, k + 1};
            Triangle tri;
            for (int c = 0; c < 3; ++c) {
                t.vertices.push_back(polygon.vertices[corners[c]]);
                tri.p[c] = polygon.vertices[corners[c]];
                tri.n[c] = polygon.normals[corners[c]];
            }
            Vec3 a = areaVector(t);
            if (std::sqrt(dot(a, a)) > 1e-9)
                out.push_back(tri);
        }
    }
    return out;
}

std::vector<Triangle> meshTriangles(const TriangleMesh& m)
{
    std::vector<Triangle> out;
    for (std::size_t t = 0; t < m.triangleCount(); ++t) {
        Triangle tri;
        for (int c = 0; c < 3; ++c) {
            std::uint32_t v = m.triangles[3 * t + c];
            const float* p = &m.positions[3 * m.vertexPosition[v]];
            const float* n = &m.normals[3 * m.vertexNormal[v]];
            tri.p[c] = {p[0], p[1], p[2]};
            tri.n[c] = {n[0], n[1], n[2]};
        }
        out.push_back(tri);
    }
    return out;
}

// True when b is a with its corners in the same cyclic order (so the same
// orientation), each at the same place with the same normal.
bool sameTriangle(const Triangle& a, const Triangle& b, double tolerance)
{
    for (int r = 0; r < 3; ++r) {
        bool all = true;
        for (int c = 0; c < 3 && all; ++c)
            all = distance(a.p[c], b.p[(c + r) % 3]) < tolerance && distance(a.n[c], b.n[(c + r) % 3]) < 2e-3;
        if (all)
            return true;
    }
    return false;
}

}  // namespace

using TessellationTest = GlTest;

// The mesh of each recorded primitive is what GL draws of it on the
// reference path, triangle for triangle: same corners in the same order,
// same normals at them.
TEST_F(TessellationTest, MeshesAreTheTrianglesTheRendererDraws)
{
    struct Case {
        const char* name;
        std::function<void()> draw;
        int quality;
        bool mirrored = false;  // the mesh keeps its fronts outward where GL's draw turns them in
    };
    const Case cases[] = {
        {"sphere, Poor", [] { renderSphere(1); }, 3},
        {"sphere, Medium", [] { renderSphere(0.25); }, 1},
        {"sphere, High", [] { renderSphere(2); }, 0},
        {"sphere of radius 0", [] { renderSphere(0); }, 1},
        {"sphere of negative radius", [] { renderSphere(-1); }, 3},
        {"capped cylinder, Poor", [] { renderCylinder(2, 0.5, 0.25); }, 3},
        {"capped cylinder, Low", [] { renderCylinder(0.75, 0.125, 0.25); }, 2},
        {"capped cylinder, High", [] { renderCylinder(3, 1, 1); }, 0},
        {"cone to the top", [] { renderCylinder(2, 0.5, 0); }, 3},
        {"cone to the bottom", [] { renderCylinder(2, 0, 0.5); }, 1},
        {"line", [] { renderCylinder(2, 0, 0); }, 3},
        {"flat ring", [] { renderCylinder(0, 0.5, 0.25); }, 3},
        {"flat disk pair", [] { renderCylinder(0, 0.5, 0.5); }, 3},
        {"negative bottom radius", [] { renderCylinder(2, -0.5, 0.5); }, 3},
        {"negative height", [] { renderCylinder(-1, 0.5, 0.5); }, 3},
        {"box", [] { renderBox(2, 3, 4); }, 1},
        {"plate", [] { renderBox(5, 0.01f, 5); }, 1},
        {"mirrored box", [] { renderBox(-1, 2, 3); }, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawState::current()->quality = c.quality;
        DrawState::current()->reference = true;  // GLU's calls as they are, with every loop of a cap
        std::vector<PrimitiveRecord> records;
        setPrimitiveRecorder(&records, RecordMode::Only);
        c.draw();
        setPrimitiveRecorder(nullptr);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].subdivisions, subdivisionCount(c.quality));

        std::vector<Triangle> drawn = drawnTriangles(c.draw);
        if (c.mirrored)
            for (Triangle& t : drawn) {
                std::swap(t.p[1], t.p[2]);
                std::swap(t.n[1], t.n[2]);
            }
        std::vector<Triangle> mesh = meshTriangles(primitiveMesh(records[0]));
        EXPECT_EQ(mesh.size(), drawn.size());
        std::vector<bool> used(mesh.size(), false);
        std::size_t unmatched = 0;
        for (const Triangle& d : drawn) {
            bool found = false;
            for (std::size_t k = 0; k < mesh.size() && !found; ++k)
                if (!used[k] && sameTriangle(d, mesh[k], 2e-5)) {
                    used[k] = found = true;
                }
            if (!found && ++unmatched <= 3)
                ADD_FAILURE() << "drawn triangle (" << d.p[0].x << " " << d.p[0].y << " " << d.p[0].z << ") ("
                              << d.p[1].x << " " << d.p[1].y << " " << d.p[1].z << ") (" << d.p[2].x << " "
                              << d.p[2].y << " " << d.p[2].z << ") normal0 (" << d.n[0].x << " " << d.n[0].y << " "
                              << d.n[0].z << ") not in the mesh";
        }
        EXPECT_EQ(unmatched, 0u);
    }
}
