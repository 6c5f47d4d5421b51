#include "draw/tessellation.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "draw/draw_mesh.h"
#include "draw/primitives.h"

namespace {

const double Pi = 3.14159265358979323846;

struct FloatTriple {
    float v[3];
    bool operator==(const FloatTriple& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};

struct TripleHash {
    std::size_t operator()(const FloatTriple& t) const
    {
        std::uint32_t b[3];
        std::memcpy(b, t.v, sizeof b);
        return (static_cast<std::size_t>(b[0]) * 0x9E3779B97F4A7C15ull) ^ (static_cast<std::size_t>(b[1]) * 0xC2B2AE3D27D4EB4Full) ^ b[2];
    }
};

// Collects vertices with their positions and normals merged where equal, and
// triangles without those whose corners coincide.
class MeshBuilder {
public:
    std::uint32_t vertex(double x, double y, double z, double nx, double ny, double nz)
    {
        double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length > 0) {
            nx /= length;
            ny /= length;
            nz /= length;
        }
        std::uint32_t p = index(positions, mesh.positions, x, y, z);
        std::uint32_t n = index(normals, mesh.normals, nx, ny, nz);
        std::uint64_t key = (static_cast<std::uint64_t>(p) << 32) | n;
        auto found = vertices.find(key);
        if (found != vertices.end())
            return found->second;
        std::uint32_t v = static_cast<std::uint32_t>(mesh.vertexPosition.size());
        mesh.vertexPosition.push_back(p);
        mesh.vertexNormal.push_back(n);
        vertices.emplace(key, v);
        return v;
    }

    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        std::uint32_t pa = mesh.vertexPosition[a], pb = mesh.vertexPosition[b], pc = mesh.vertexPosition[c];
        if (pa == pb || pb == pc || pc == pa)
            return;
        if (reversed)
            std::swap(b, c);
        mesh.triangles.insert(mesh.triangles.end(), {a, b, c});
    }

    // A quad of a GL_QUAD_STRIP, corners in GL's order (a and b the first
    // pair of the strip), split as the renderer splits it (measured through
    // GL feedback): where two corners meet, the one triangle left takes its
    // normal from the corner this split keeps.
    void stripQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
    {
        triangle(a, b, c);
        triangle(a, c, d);
    }

    // Triangles added from now on run the other way round.
    void reverseWinding(bool on) { reversed = on; }

    TriangleMesh take() { return std::move(mesh); }

private:
    using Index = std::unordered_map<FloatTriple, std::uint32_t, TripleHash>;

    static std::uint32_t index(Index& map, std::vector<float>& list, double x, double y, double z)
    {
        // + 0.0f turns -0 into +0, so that the two merge.
        FloatTriple t{{static_cast<float>(x) + 0.0f, static_cast<float>(y) + 0.0f, static_cast<float>(z) + 0.0f}};
        auto found = map.find(t);
        if (found != map.end())
            return found->second;
        std::uint32_t i = static_cast<std::uint32_t>(list.size() / 3);
        list.insert(list.end(), t.v, t.v + 3);
        map.emplace(t, i);
        return i;
    }

    TriangleMesh mesh;
    Index positions, normals;
    std::unordered_map<std::uint64_t, std::uint32_t> vertices;
    bool reversed = false;
};

// GLU's angle of slice i: measured from +y towards +x.
double sliceAngle(int i, int slices)
{
    return 2 * Pi * (i % slices) / slices;
}

// gluDisk(0, radius, slices, loops) in the plane z, facing +z (up) or -z.
void addDisk(MeshBuilder& m, double z, double radius, int slices, int loops, bool up)
{
    double nz = up ? 1 : -1;
    // Ring j of radius radius * (1 - j / loops): ring 0 is the rim; the
    // centre closes the innermost ring with a fan.
    auto ring = [&](int i, int j) {
        double r = radius - radius * (static_cast<double>(j) / loops);
        double a = sliceAngle(i, slices);
        return m.vertex(r * std::sin(a), r * std::cos(a), z, 0, 0, nz);
    };
    std::uint32_t centre = m.vertex(0, 0, z, 0, 0, nz);
    for (int i = 0; i < slices; ++i) {
        if (up)
            m.triangle(centre, ring(i + 1, loops - 1), ring(i, loops - 1));
        else
            m.triangle(centre, ring(i, loops - 1), ring(i + 1, loops - 1));
    }
    for (int j = 0; j + 1 < loops; ++j)
        for (int i = 0; i < slices; ++i) {
            if (up)
                m.stripQuad(ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j));
            else
                m.stripQuad(ring(i, j + 1), ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
        }
}

}  // namespace

TriangleMesh sphereMesh(double radius, int slices, int stacks)
{
    MeshBuilder m;
    if (radius < 0)
        return m.take();  // GLU refuses it
    // Stack j at polar angle pi j / stacks from +z; the poles are points.
    auto at = [&](int i, int j) {
        double b = Pi * j / stacks, a = sliceAngle(i, slices);
        double s = (j == 0 || j == stacks) ? 0 : std::sin(b);
        return m.vertex(radius * s * std::sin(a), radius * s * std::cos(a), radius * std::cos(b),
                        s * std::sin(a), s * std::cos(a), std::cos(b));
    };
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i)
            m.stripQuad(at(i, j + 1), at(i, j), at(i + 1, j), at(i + 1, j + 1));
    return m.take();
}

TriangleMesh cylinderMesh(double height, double bottomRadius, double topRadius, int slices, int stacks)
{
    MeshBuilder m;
    double delta = bottomRadius - topRadius;
    double length = std::sqrt(delta * delta + height * height);
    // GLU refuses a negative radius or height; a side of no length has no normals.
    bool side = !(bottomRadius < 0 || topRadius < 0 || height < 0) && length > 0;
    if (side) {
        auto at = [&](int i, int j) {
            double r = bottomRadius - delta * (static_cast<double>(j) / stacks);
            double a = sliceAngle(i, slices);
            return m.vertex(r * std::sin(a), r * std::cos(a), height * j / stacks,
                            height / length * std::sin(a), height / length * std::cos(a), delta / length);
        };
        for (int j = 0; j < stacks; ++j)
            for (int i = 0; i < slices; ++i)
                m.stripQuad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
    }
    // "r > 0" is false for 0, negatives and NaN alike, as in the draw.
    if (bottomRadius > 0)
        addDisk(m, 0, bottomRadius, slices, stacks, false);
    if (topRadius > 0)
        addDisk(m, height, topRadius, slices, stacks, true);
    return m.take();
}

TriangleMesh boxMesh(double sizeX, double sizeY, double sizeZ)
{
    const double size[3] = {sizeX, sizeY, sizeZ};
    // renderBox's faces: normal, then the corners of the unit cube in order.
    static const int faces[6][5][3] = {
        {{0, 0, -1}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},
        {{0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
        {{-1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
        {{0, 0, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    MeshBuilder m;
    // A mirroring scale turns each face's normal and winding over.
    double sign[3];
    for (int k = 0; k < 3; ++k)
        sign[k] = size[k] < 0 ? -1 : 1;
    m.reverseWinding(sign[0] * sign[1] * sign[2] < 0);
    for (const auto& f : faces) {
        std::uint32_t v[4];
        for (int c = 0; c < 4; ++c)
            v[c] = m.vertex(f[c + 1][0] * sizeX, f[c + 1][1] * sizeY, f[c + 1][2] * sizeZ, f[0][0] * sign[0],
                            f[0][1] * sign[1], f[0][2] * sign[2]);
        // A GL_QUADS quad: the renderer splits it along the other diagonal.
        m.triangle(v[0], v[1], v[3]);
        m.triangle(v[1], v[2], v[3]);
    }
    return m.take();
}

TriangleMesh primitiveMesh(const PrimitiveRecord& r)
{
    switch (r.kind) {
    case PrimitiveRecord::Sphere: return sphereMesh(r.args[0], r.subdivisions, r.subdivisions);
    case PrimitiveRecord::Box: return boxMesh(r.args[0], r.args[1], r.args[2]);
    case PrimitiveRecord::Cylinder:
        return cylinderMesh(r.args[0], r.args[1], r.args[2], r.subdivisions, r.subdivisions);
    case PrimitiveRecord::Mesh: return r.mesh ? r.mesh->triangles() : TriangleMesh();
    }
    return TriangleMesh();
}
