// The triangles the primitives draw, in the primitive's own frame, as GLU's
// quadrics (gluSphere, gluCylinder, gluDisk with GLU_FILL, smooth normals)
// and renderBox issue them: same slices, stacks and loops, same vertex
// positions and normals within float rounding, same orientation.
//
//   TriangleMesh           distinct positions and normals, vertices pairing
//                          them, triangles counter-clockwise from the front
//   sphereMesh / cylinderMesh / boxMesh
//                          one primitive; the cylinder with its side (none
//                          when height and radii make it a point) and a cap
//                          at each end whose radius is above zero
//   primitiveMesh(record)  the mesh of a recorded primitive call
//
// Quads with two coincident corners (at a sphere's poles, a cone's apex) are
// the one triangle the renderer draws of them; triangles with coincident
// corners are left out.
#pragma once

#include <cstdint>
#include <vector>

struct PrimitiveRecord;

struct TriangleMesh {
    std::vector<float> positions;  // x, y, z per distinct position
    std::vector<float> normals;    // x, y, z per distinct normal, unit length
    // Per vertex: its position and its normal (indices into the lists above).
    std::vector<std::uint32_t> vertexPosition, vertexNormal;
    // Three vertex indices per triangle.
    std::vector<std::uint32_t> triangles;

    std::size_t vertexCount() const { return vertexPosition.size(); }
    std::size_t triangleCount() const { return triangles.size() / 3; }
};

TriangleMesh sphereMesh(double radius, int slices, int stacks);
TriangleMesh cylinderMesh(double height, double bottomRadius, double topRadius, int slices, int stacks);
TriangleMesh boxMesh(double sizeX, double sizeY, double sizeZ);
TriangleMesh primitiveMesh(const PrimitiveRecord& record);
