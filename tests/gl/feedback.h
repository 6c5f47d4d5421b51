// GL feedback of what a draw issues: its polygons in object coordinates,
// each vertex with the normal lighting used, read back from the real
// renderer (GLU's quadrics included).
//
//   litPolygons(draw)   the polygons of one draw under an identity
//                       modelview; vertices must lie within [-8, 8]^3
//   areaVector          the signed area vector: along the normal
//                       for which the polygon runs counter-clockwise
#pragma once

#include <functional>
#include <vector>

#include "gl_fixture.h"

struct Polygon {
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;  // per vertex, as lighting saw it
};

inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 areaVector(const Polygon& p);
std::vector<Polygon> litPolygons(const std::function<void()>& draw);
