// The model as triangle meshes placed in the world, collected from one draw:
// the primitives are recorded instead of drawn, so what is exported is what
// the view draws.
//
//   collectModel(draw)       runs draw with every primitive recorded only
//   modelMeshes(records)     one mesh per primitive kind, size and
//                            subdivision, shared by its instances; one
//                            material per pair of ambient and diffuse colours
//   ModelMeshes::leftOut     primitives that draw nothing and are not placed:
//                            no triangles (a radius of 0, say), a placement
//                            that is not finite or flattens them, or a size
//                            or place beyond float's range (which is all the
//                            files hold, and which the view cannot draw)
//   normalMatrix / determinant3   what a placement does to normals and winding
//   kindName                 "sphere", "box", "cylinder": the files' names
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "draw/primitives.h"
#include "draw/tessellation.h"

struct ModelMaterial {
    float ambient[3], diffuse[3];  // GL colours, as the draw set them
};

struct ModelMesh {
    PrimitiveRecord::Kind kind;
    double args[3];
    TriangleMesh mesh;  // in the primitive's frame
};

struct ModelInstance {
    std::uint32_t mesh, material;
    double transform[16];  // primitive frame to world, column-major
};

struct ModelMeshes {
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelInstance> instances;  // in draw order
    unsigned leftOut = 0;

    std::size_t triangleCount() const;  // over all instances
};

ModelMeshes modelMeshes(const std::vector<PrimitiveRecord>& records);
ModelMeshes collectModel(const std::function<void()>& draw);

// The upper 3x3 of a column-major 4x4 matrix: its determinant, and the
// matrix that takes normals along, column-major: the inverse transpose
// times |determinant|, which needs no division (normals are normalised
// after it, as GL_NORMALIZE does).
double determinant3(const double m[16]);
void normalMatrix(const double m[16], double out[9]);

const char* kindName(PrimitiveRecord::Kind kind);
