// The model as triangle meshes placed in the world, collected from one draw:
// the primitives are recorded instead of drawn, so what is exported is what
// the view draws.
//
//   collectModel(draw)       runs draw with every primitive and part
//                            recorded only
//   modelMeshes(records, parts)
//                            one mesh per primitive kind, size and
//                            subdivision, shared by its instances; one
//                            material per pair of ambient and diffuse
//                            colours; the parts that hold an instance
//   ModelMeshes::partPaths   per part "Figure/Upper Body/Torso": its name
//                            after those of the parts it is nested in
//   ModelCamera              the view's camera, which the glTF file carries
//   ModelMeshes::leftOut     primitives that draw nothing and are not placed:
//                            no triangles (a radius of 0, say), a placement
//                            that is not finite or flattens them, or a size
//                            or place beyond float's range (which is all the
//                            files hold, and which the view cannot draw)
//   normalMatrix / determinant3   what a placement does to normals and winding
//   kindName                 "sphere", "box", "cylinder", "mesh": the files' names
#pragma once

#include <cstdint>
#include <functional>
#include <string>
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
    std::string name;   // a mesh read from a file: its name; else empty
};

struct ModelInstance {
    std::uint32_t mesh, material;
    double transform[16];  // primitive frame to world, column-major
    int part;              // index in ModelMeshes::parts; -1 for none
    std::size_t order;     // place in the draw among instances and parts
};

// A part of the model (draw/primitives.h) that holds an instance, itself or
// in a part within it.
struct ModelPart {
    std::string name;
    int parent;            // an earlier index in ModelMeshes::parts; -1 for none
    double transform[16];  // the part's frame in the world, column-major
    std::size_t order;
};

// A perspective camera looking down its frame's -z with +y up, as glTF's.
struct ModelCamera {
    bool present = false;
    double transform[16];  // camera frame to world, column-major
    double yfov, aspect, znear, zfar;  // radians; width over height; distances
};

struct ModelMeshes {
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelInstance> instances;  // in draw order
    std::vector<ModelPart> parts;          // in the order they opened
    ModelCamera camera;
    unsigned leftOut = 0;

    std::size_t triangleCount() const;  // over all instances
    std::vector<std::string> partPaths() const;
};

ModelMeshes modelMeshes(const std::vector<PrimitiveRecord>& records, const std::vector<PartRecord>& parts = {});
ModelMeshes collectModel(const std::function<void()>& draw);

// The upper 3x3 of a column-major 4x4 matrix: its determinant, and the
// matrix that takes normals along, column-major: the inverse transpose
// times |determinant|, which needs no division (normals are normalised
// after it, as GL_NORMALIZE does).
double determinant3(const double m[16]);
void normalMatrix(const double m[16], double out[9]);

const char* kindName(PrimitiveRecord::Kind kind);
