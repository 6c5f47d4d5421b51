// A triangle mesh read from a file (a robot's STL, Collada or OBJ part),
// the fourth primitive beside sphere, box and cylinder (renderMesh in
// draw/primitives.h).
//
//   DrawMesh(name, triangles)   the mesh in its own frame, kept for the
//                               exports, the scene file and framing
//   drawBuffers()               issues it: uploaded to one GL buffer at the
//                               first draw in a context, drawn from it after
//                               (never re-sent each frame); the buffer goes
//                               with the mesh when its context is current
//   uploads()                   how many times it was uploaded (tests)
#pragma once

#include <string>

#include "draw/tessellation.h"

class DrawMesh {
public:
    DrawMesh(std::string name, TriangleMesh triangles);
    ~DrawMesh();
    DrawMesh(const DrawMesh&) = delete;
    DrawMesh& operator=(const DrawMesh&) = delete;

    const std::string& name() const { return label; }
    const TriangleMesh& triangles() const { return mesh; }
    void drawBuffers() const;
    unsigned uploads() const { return uploadCount; }

private:
    std::string label;
    TriangleMesh mesh;
    mutable unsigned buffer = 0;            // GL name; 0 before the first upload
    mutable const void* context = nullptr;  // the context the buffer belongs to
    mutable unsigned uploadCount = 0;
};
