/*
 * Exports scenes as binary glTF and OBJ and checks the files by reading them back with separate
 * code. loadGlbFile walks the node tree, composes the local transforms and yields primitives in
 * world coordinates, which the tests compare with the recorded draw, the OBJ text and three.js.
 * Draw order ties the sides together: the nth recorded primitive that has triangles must be the
 * nth mesh node of a depth-first walk. The 4x4 matrices are column-major, as in OpenGL and glTF,
 * so entry (row, column) sits at 4 * column + row.
 */
#include "gl_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include <FL/gl.h>
#include <tiny_gltf.h>

#include "app/startup.h"
#include "commands/export_model.h"
#include "commands/save_scene.h"
#include "draw/draw_mesh.h"
#include "draw/model_mesh.h"
#include "model/control_table.h"
#include "support/gltf_validator.h"
#include "support/three_client.h"
#include "view/frame.h"

using namespace BoxModelControl;

namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: x cross y gives z. The winding checks rely on this, since a triangle that runs
// counter-clockwise from outside then gets an outward face vector.
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

// One primitive of an exported file, in world coordinates.
struct Placed {
    std::string kind;  // "sphere", "box" or "cylinder"
    std::string path;  // its node's
    std::vector<Vec3> positions, normals;  // per vertex
    std::vector<unsigned> triangles;       // counter-clockwise from outside
    std::vector<double> baseColour;
};

struct Bounds {
    // Starts inverted, so the first point added sets both corners. With no point added, low stays
    // above high.
    Vec3 low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
    void add(const Vec3& p)
    {
        low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
        high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
    }
};

std::string lower(std::string s)
{
    // The cast to unsigned char matters because std::tolower is undefined for negative values
    // other than EOF, which a plain char may hold.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The values of an accessor, as doubles, components per element in a row.
std::vector<double> accessorValues(const tinygltf::Model& m, int index)
{
    // The at() calls throw on a bad index, so a broken reference in the file ends the test instead
    // of reading stray memory.
    const tinygltf::Accessor& a = m.accessors.at(index);
    const tinygltf::BufferView& v = m.bufferViews.at(a.bufferView);
    const std::vector<unsigned char>& data = m.buffers.at(v.buffer).data;
    int components = tinygltf::GetNumComponentsInType(a.type);
    int size = tinygltf::GetComponentSizeInBytes(a.componentType);
    // A byteStride of 0 means tightly packed elements: three floats per element give 3 * 4 = 12
    // bytes.
    std::size_t stride = v.byteStride ? v.byteStride : static_cast<std::size_t>(components * size);
    std::vector<double> out;
    for (std::size_t i = 0; i < a.count; ++i)
        for (int c = 0; c < components; ++c) {
            // With a stride of 12, component 1 of element 2 starts 2 * 12 + 1 * 4 = 28 bytes after
            // the two offsets.
            const unsigned char* p = &data.at(v.byteOffset + a.byteOffset + i * stride + c * size);
            switch (a.componentType) {
            // memcpy avoids reading a float or integer through a pointer into a byte vector, which
            // would break the aliasing rules and perhaps alignment.
            case TINYGLTF_COMPONENT_TYPE_FLOAT: { float f; std::memcpy(&f, p, 4); out.push_back(f); break; }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: { std::uint16_t s; std::memcpy(&s, p, 2); out.push_back(s); break; }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: { std::uint32_t u; std::memcpy(&u, p, 4); out.push_back(u); break; }
            default: ADD_FAILURE() << "component type " << a.componentType; return out;
            }
        }
    return out;
}

// A node's local transform as a column-major matrix: its matrix, or T * R * S.
void localMatrix(const tinygltf::Node& node, double m[16])
{
    // TinyGLTF leaves the vector empty when a node has no matrix property, so the size tells the
    // two forms apart.
    if (node.matrix.size() == 16) {
        for (int k = 0; k < 16; ++k)
            m[k] = node.matrix[k];
        return;
    }
    // A property missing from the file keeps its glTF default: no translation, the identity
    // quaternion and unit scale.
    double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
    for (std::size_t k = 0; k < node.translation.size(); ++k) t[k] = node.translation[k];
    for (std::size_t k = 0; k < node.rotation.size(); ++k) q[k] = node.rotation[k];
    for (std::size_t k = 0; k < node.scale.size(); ++k) s[k] = node.scale[k];
    // Rows of the rotation matrix of the unit quaternion (x, y, z, w).
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // For a quarter turn about x, x = w = sqrt(0.5): the middle diagonal entry becomes 0 and
    // r[2][1] becomes 1, so the y axis turns onto z.
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    // Scaling column c by s[c] forms R * S, so scale acts first along the node's own axes, then
    // rotation, then translation.
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row)
            m[4 * c + row] = r[row][c] * s[c];
        m[4 * c + 3] = 0;
        m[12 + c] = t[c];
    }
    m[15] = 1;
}

// Writes a * b, which applies b first; for nodes, a is the parent's world matrix and b the local
// one. out must be a separate array, since the inputs are still read while it is filled.
void multiply(const double a[16], const double b[16], double out[16])
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] + a[12 + r] * b[4 * c + 3];
}

// Determinant of the upper-left 3x3 part. A negative value means the transform mirrors, which
// decides the sign of the normals and the winding in loadGlbFile.
double det3(const double m[16])
{
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// Transforms a point, so translation is included. For a direction, callers subtract the image of
// the origin from the image of the vector's tip.
Vec3 apply(const double m[16], double x, double y, double z)
{
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// One node of an exported file, in the order a depth-first walk from the
// scene's first node meets them.
struct FileNode {
    std::string name, path;  // path: the names from below the root, "/"-joined
    int depth;               // 1 for the root's children
    int index;               // in the file
    double world[16];
};

struct Glb {
    tinygltf::Model model;
    std::vector<FileNode> nodes;  // every node below the root
    std::vector<Placed> placed;   // the mesh nodes, in the same order
    std::vector<FileNode> others; // the scene's nodes after the root (the camera)
    // Returns the first node with this path, or null when there is none. The pointer refers into
    // nodes, so it is good only while this Glb lives and the vector is unchanged.
    const FileNode* node(const std::string& path) const
    {
        for (const FileNode& n : nodes)
            if (n.path == path)
                return &n;
        return nullptr;
    }
};

// Loads a .glb through TinyGLTF and places every mesh node of the scene's
// root in the world through its ancestors' transforms: each a mesh of one
// primitive.
Glb loadGlbFile(const std::string& path)
{
    Glb glb;
    tinygltf::TinyGLTF loader;
    tinygltf::Model& m = glb.model;
    std::string err, warn;
    bool loaded = loader.LoadBinaryFromFile(&m, &err, &warn, path);
    EXPECT_TRUE(loaded) << err;
    // Parser warnings count as failures too, so a file that merely loads is not enough.
    EXPECT_EQ(warn, "");
    // After a failed load the model may have no scenes, so the caller gets a Glb with empty lists
    // and the at() calls below are not reached.
    if (!loaded)
        return glb;
    EXPECT_EQ(m.scenes.size(), 1u);
    EXPECT_GE(m.scenes.at(0).nodes.size(), 1u);
    const tinygltf::Node& root = m.nodes.at(m.scenes[0].nodes.at(0));
    EXPECT_EQ(root.name, "TALVEN Model");
    // The walk gives the root's children an identity parent matrix, so a transform on the root
    // itself would be missing from the world positions.
    EXPECT_TRUE(root.matrix.empty() && root.translation.empty() && root.rotation.empty() && root.scale.empty());

    // Work item of the walk: a node still to be visited, with what it inherits from its parent.
    struct Visit {
        int index, depth;
        std::string parentPath;
        double parentWorld[16];
    };
    std::vector<Visit> stack;
    // Pushed in reverse so that the first child is popped first. For children A and B, A comes off
    // the stack, its own children go on top of B, and A's whole subtree is finished before B.
    for (auto c = root.children.rbegin(); c != root.children.rend(); ++c)
        stack.push_back({*c, 1, "", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    for (std::size_t i = 1; i < m.scenes[0].nodes.size(); ++i) {
        const tinygltf::Node& node = m.nodes.at(m.scenes[0].nodes[i]);
        // These nodes have no parent, so their local transform is already their world transform.
        // Depth 0 sets them apart from nodes below the root.
        FileNode f{node.name, node.name, 0, m.scenes[0].nodes[i], {}};
        localMatrix(node, f.world);
        EXPECT_TRUE(node.children.empty() && node.mesh < 0) << node.name;
        glb.others.push_back(f);
    }
    while (!stack.empty()) {
        // Copied, not referenced: the pop destroys the element, and the pushes further down may
        // reallocate the stack.
        Visit v = stack.back();
        stack.pop_back();
        const tinygltf::Node& node = m.nodes.at(v.index);
        FileNode f;
        f.name = node.name;
        f.path = v.parentPath.empty() ? node.name : v.parentPath + "/" + node.name;
        f.depth = v.depth;
        f.index = v.index;
        double local[16];
        localMatrix(node, local);
        multiply(v.parentWorld, local, f.world);
        glb.nodes.push_back(f);
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) {
            // The matrix is copied in a second step because an array member cannot be initialised
            // from another array.
            stack.push_back({*c, v.depth + 1, f.path, {}});
            std::memcpy(stack.back().parentWorld, f.world, sizeof f.world);
        }
        if (node.mesh < 0)
            continue;
        const double* w = f.world;
        const tinygltf::Mesh& mesh = m.meshes.at(node.mesh);
        EXPECT_EQ(mesh.primitives.size(), 1u);
        const tinygltf::Primitive& prim = mesh.primitives.at(0);
        EXPECT_EQ(prim.mode, TINYGLTF_MODE_TRIANGLES);
        Placed p;
        // Keeps the mesh name up to its first space, so "Box 3" gives "box". A name without a
        // space is kept whole, since find then returns npos.
        p.kind = lower(mesh.name.substr(0, mesh.name.find(' ')));
        p.path = f.path;
        p.baseColour = m.materials.at(prim.material).pbrMetallicRoughness.baseColorFactor;
        std::vector<double> pos = accessorValues(m, prim.attributes.at("POSITION"));
        std::vector<double> nor = accessorValues(m, prim.attributes.at("NORMAL"));
        std::vector<double> idx = accessorValues(m, prim.indices);
        // Normals go by the inverse transpose: the cofactors, as the sign of the determinant keeps them outward.
        const double* col[3] = {w, w + 4, w + 8};
        // For a scale of (2, 1, 1) the cofactors are (1, 2, 2), the same direction rule as the
        // inverse (0.5, 1, 1). No division by the determinant is needed, because the result is
        // normalised afterwards.
        double n3[3][3];
        for (int c = 0; c < 3; ++c) {
            const double* a = col[(c + 1) % 3];
            const double* b = col[(c + 2) % 3];
            n3[c][0] = a[1] * b[2] - a[2] * b[1];
            n3[c][1] = a[2] * b[0] - a[0] * b[2];
            n3[c][2] = a[0] * b[1] - a[1] * b[0];
        }
        // A mirror (-1, 1, 1) has cofactors (1, -1, -1); times -1 that is (-1, 1, 1), the true
        // inverse transpose. Without the sign, normals of mirrored parts would point inward.
        double sign = det3(w) < 0 ? -1 : 1;
        for (std::size_t i = 0; i + 2 < pos.size(); i += 3) {
            p.positions.push_back(apply(w, pos[i], pos[i + 1], pos[i + 2]));
            EXPECT_NEAR(std::sqrt(nor[i] * nor[i] + nor[i + 1] * nor[i + 1] + nor[i + 2] * nor[i + 2]), 1, 1e-6)
                << "stored normal not of unit length";
            Vec3 n{0, 0, 0};
            for (int c = 0; c < 3; ++c) {
                n.x += sign * n3[c][0] * nor[i + c];
                n.y += sign * n3[c][1] * nor[i + c];
                n.z += sign * n3[c][2] * nor[i + c];
            }
            // The cofactors carry the areas of the scaled axes, so length must be restored. A zero
            // vector gives NaN here, which expectOutwardNormals counts as an inward normal.
            double l = length(n);
            p.normals.push_back({n.x / l, n.y / l, n.z / l});
        }
        bool mirrored = sign < 0;  // glTF turns the winding over then
        // Under a negative determinant the corners 0, 1, 2 are stored as 0, 2, 1, so that Placed
        // keeps counter-clockwise triangles in world space.
        for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
            p.triangles.push_back(static_cast<unsigned>(idx[i]));
            p.triangles.push_back(static_cast<unsigned>(idx[mirrored ? i + 2 : i + 1]));
            p.triangles.push_back(static_cast<unsigned>(idx[mirrored ? i + 1 : i + 2]));
        }
        glb.placed.push_back(p);
    }
    return glb;
}

std::vector<Placed> loadGlb(const std::string& path)
{
    return loadGlbFile(path).placed;
}

// Triangles a primitive draws, counted from its slices alone: n slices and
// n stacks make n * n quads of two triangles, less the one of each quad at a
// point (a pole, an apex); a cap of n loops is a fan of n and n - 1 rings.
std::size_t expectedTriangles(const PrimitiveRecord& r)
{
    // With n = 4 a sphere has 2 * 16 quad halves less 4 at each pole, which is 24 triangles.
    std::size_t n = static_cast<std::size_t>(r.subdivisions);
    switch (r.kind) {
    case PrimitiveRecord::Box: return 12;
    case PrimitiveRecord::Sphere: return r.args[0] > 0 ? 2 * n * n - 2 * n : 0;
    case PrimitiveRecord::Cylinder: {
        double h = r.args[0], bottom = r.args[1], top = r.args[2];
        // For n = 4 a cap is a fan of 4 and 3 rings of 8 triangles: 28, which equals 2 * 16 - 4.
        std::size_t cap = 2 * n * n - n, t = 0;
        // The side needs height and at least one open end. With n = 4, two positive radii give 32
        // triangles, and a cone gives 28 because the quads at its apex lose one triangle each.
        if (h > 0 && (bottom > 0 || top > 0))
            t += 2 * n * n - (bottom > 0 ? 0 : n) - (top > 0 ? 0 : n);
        // Caps depend only on their radius, so a cylinder of height 0 still counts its discs.
        return t + (bottom > 0 ? cap : 0) + (top > 0 ? cap : 0);
    }
    case PrimitiveRecord::Mesh: return r.mesh ? r.mesh->triangles().triangleCount() : 0;
    }
    return 0;
}

struct Counts {
    std::map<std::string, std::size_t> nodes, triangles;
};

Counts expectedCounts(const std::vector<PrimitiveRecord>& records)
{
    Counts c;
    for (const PrimitiveRecord& r : records) {
        std::size_t t = expectedTriangles(r);
        // A record without triangles is expected to have no node in the file, so it must not add
        // to the node count either.
        if (t == 0)
            continue;
        // The key from kindName must be spelled as fileCounts spells it, which is the lower-cased
        // first word of the mesh name; otherwise the maps differ even when the numbers agree.
        c.nodes[kindName(r.kind)]++;
        c.triangles[kindName(r.kind)] += t;
    }
    return c;
}

Counts fileCounts(const std::vector<Placed>& placed)
{
    Counts c;
    for (const Placed& p : placed) {
        c.nodes[p.kind]++;
        c.triangles[p.kind] += p.triangles.size() / 3;
    }
    return c;
}

// Each primitive is convex: every vertex normal points away from the
// middle of its vertices, and every triangle runs counter-clockwise seen
// from the side its normals face.
void expectOutwardNormals(const Placed& p, const char* what)
{
    // The mean of the vertices lies inside a convex shape even if some vertices are repeated, so
    // it serves as the reference point for "outward".
    Vec3 middle{0, 0, 0};
    for (const Vec3& v : p.positions)
        middle = {middle.x + v.x, middle.y + v.y, middle.z + v.z};
    double n = static_cast<double>(p.positions.size());
    middle = {middle.x / n, middle.y / n, middle.z / n};
    int inward = 0, clockwise = 0;
    // Written as !(x > 0) so that a NaN is counted as well as a zero or negative product; x <= 0
    // would let a NaN normal pass.
    for (std::size_t v = 0; v < p.positions.size(); ++v)
        if (!(dot(p.normals[v], sub(p.positions[v], middle)) > 0))
            ++inward;
    for (std::size_t t = 0; t + 2 < p.triangles.size(); t += 3) {
        const Vec3 &a = p.positions[p.triangles[t]], &b = p.positions[p.triangles[t + 1]],
                   &c = p.positions[p.triangles[t + 2]];
        Vec3 face = cross(sub(b, a), sub(c, a));
        // The face vector is tested against the normals at all three corners, so one reversed
        // triangle adds up to 3 to the count. A triangle without area has a zero face vector and
        // is counted too.
        for (int k = 0; k < 3; ++k)
            if (!(dot(face, p.normals[p.triangles[t + k]]) > 0))
                ++clockwise;
    }
    EXPECT_EQ(inward, 0) << what << " (" << p.kind << "): vertex normals pointing in";
    EXPECT_EQ(clockwise, 0) << what << " (" << p.kind << "): corners winding against their normals";
}

struct Obj {
    std::size_t triangles = 0;
    Bounds bounds;
    std::vector<std::string> materialsUsed;
    std::string library;
    double worstNormal = 0;  // largest | |n| - 1 |
};

// Reads just the line types the tests compare and passes over the others. A file that cannot be
// opened gives a result with no triangles and inverted bounds.
Obj readObj(const std::string& path)
{
    Obj o;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "v") {
            Vec3 p;
            words >> p.x >> p.y >> p.z;
            o.bounds.add(p);
        } else if (key == "vn") {
            Vec3 n;
            words >> n.x >> n.y >> n.z;
            // Keeps the worst deviation instead of checking each line, so the caller makes one
            // comparison with its own tolerance.
            o.worstNormal = std::fmax(o.worstNormal, std::fabs(length(n) - 1));
        } else if (key == "f") {
            int corners = 0;
            std::string corner;
            // Corners are counted as words, so the index form, such as v//vn, does not matter; the
            // test needs only that each face is a triangle.
            while (words >> corner)
                ++corners;
            EXPECT_EQ(corners, 3) << line;
            ++o.triangles;
        } else if (key == "usemtl") {
            std::string name;
            words >> name;
            o.materialsUsed.push_back(name);
        } else if (key == "mtllib") {
            // Extraction stops at white space, as in other OBJ readers, so a library name with a
            // space would come back cut short.
            words >> o.library;
        }
    }
    return o;
}


// A node's own properties, identity filled in.
struct Local {
    double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
};

Local localOf(const tinygltf::Node& node)
{
    Local l;
    // Unlike localMatrix, this accepts only the translation, rotation and scale form, because a
    // comparison by property has no meaning for a node that stores a matrix.
    EXPECT_TRUE(node.matrix.empty()) << node.name;
    for (std::size_t k = 0; k < node.translation.size(); ++k) l.t[k] = node.translation[k];
    for (std::size_t k = 0; k < node.rotation.size(); ++k) l.q[k] = node.rotation[k];
    for (std::size_t k = 0; k < node.scale.size(); ++k) l.s[k] = node.scale[k];
    return l;
}

// The largest difference between two local transforms (q and -q are one rotation).
double difference(const Local& a, const Local& b)
{
    // Both signs of the quaternion are measured and the smaller result counts. For (0, 0, 0, 1)
    // against (0, 0, 0, -1), same is 2 and opposite is 0, so the rotations are equal.
    double d = 0, same = 0, opposite = 0;
    for (int k = 0; k < 3; ++k)
        d = std::fmax(d, std::fmax(std::fabs(a.t[k] - b.t[k]), std::fabs(a.s[k] - b.s[k])));
    for (int k = 0; k < 4; ++k) {
        same = std::fmax(same, std::fabs(a.q[k] - b.q[k]));
        opposite = std::fmax(opposite, std::fabs(a.q[k] + b.q[k]));
    }
    return std::fmax(d, std::fmin(same, opposite));
}

std::vector<std::string> objObjectNames(const std::string& path)
{
    std::vector<std::string> names;
    std::ifstream in(path);
    std::string line;
    // Takes the rest of the line, so spaces inside a name survive, and keeps file order, which the
    // caller compares with draw order.
    while (std::getline(in, line))
        if (line.compare(0, 2, "o ") == 0)
            names.push_back(line.substr(2));
    return names;
}


// Where three.js puts the file's primitives and camera against where the
// file's own transforms, composed, put them.
void expectThreeAgrees(const Glb& glb, const ThreeWorld& three)
{
    // A fatal assertion leaves only this helper, and the calling test goes on.
    ASSERT_EQ(three.status, 0) << three.report;
    std::vector<const FileNode*> nodes;
    // Only nodes with a mesh are compared here; part nodes are covered indirectly, since their
    // transforms are already multiplied into those below them.
    for (const FileNode& n : glb.nodes)
        if (glb.model.nodes.at(static_cast<std::size_t>(n.index)).mesh >= 0)
            nodes.push_back(&n);
    for (const FileNode& n : glb.others)
        nodes.push_back(&n);
    std::size_t misplaced = 0;
    for (const FileNode* n : nodes) {
        // three.js writes a name's spaces as '_'.
        std::string name = n->name;
        std::replace(name.begin(), name.end(), ' ', '_');
        // Found by bare name, not by path, so the check relies on mesh nodes having names of their
        // own, such as the numbered "box_0".
        auto found = three.objects.find(name);
        if (found == three.objects.end()) {
            ADD_FAILURE() << n->path << " is not in three.js's scene";
            continue;
        }
        // The tolerance grows with the entry: 1e-6 around zero and about 1e-4 for an entry of 100.
        // The negated <= also counts a NaN as misplaced.
        for (int k = 0; k < 16; ++k)
            if (!(std::fabs(found->second[static_cast<std::size_t>(k)] - n->world[k]) <= 1e-6 * (1 + std::fabs(n->world[k]))))
                ++misplaced;
    }
    EXPECT_EQ(misplaced, 0u) << "world matrix entries where three.js and the file's transforms disagree";
}

}  // namespace

class ExportTest : public GlTest {
protected:
    // Exports the current scene into this test's directory.
    std::string exportAs(const char* name, ModelFormat format)
    {
        std::string path = tempPath(name);
        // Uses the view's own camera and size. A failed export is reported without stopping, and
        // the path is still returned, so the caller's next checks run against whatever is there.
        CommandResult r = exportModel(path.c_str(), format, *view()->camera, view()->w(), view()->h());
        EXPECT_TRUE(r) << r.cause;
        return path;
    }

    void setTree(double seed) { setControl(TreeSeed, seed); }

    // The file against the scene's own records: nodes and triangles per
    // kind, every vertex where the draw puts it, normals unit and outward.
    void expectFileIsTheScene(const std::string& glb)
    {
        // Records a frame now, so the scene must not be changed between the export and this call.
        std::vector<PrimitiveRecord> records = recordFrame();
        std::vector<Placed> placed = loadGlb(glb);
        Counts expected = expectedCounts(records), got = fileCounts(placed);
        EXPECT_EQ(got.nodes, expected.nodes);
        EXPECT_EQ(got.triangles, expected.triangles);

        // next advances only for records that draw something, which keeps record and file node in
        // step without matching names.
        std::size_t next = 0, misplaced = 0;
        for (const PrimitiveRecord& r : records) {
            // The bound on next keeps a file with too few nodes from being read past its end; the
            // count comparison above has already reported the difference.
            if (expectedTriangles(r) == 0 || next >= placed.size())
                continue;
            const Placed& p = placed[next++];
            TriangleMesh local = primitiveMesh(r);
            ASSERT_EQ(p.positions.size(), local.vertexCount());
            for (std::size_t v = 0; v < local.vertexCount(); ++v) {
                // Positions are shared between vertices: vertexPosition maps a vertex to its
                // position, and each position takes three floats. The file's list is per vertex,
                // hence the lookup.
                const float* l = &local.positions[3 * local.vertexPosition[v]];
                if (length(sub(worldPoint(r, l[0], l[1], l[2]), p.positions[v])) > 1e-5)
                    ++misplaced;
            }
        }
        EXPECT_EQ(misplaced, 0u) << "vertices more than 1e-5 from where the draw puts them";
        for (const Placed& p : placed)
            expectOutwardNormals(p, glb.c_str());
    }
};

TEST_F(ExportTest, FigureIsAValidGltfOfTheSceneWithTheHipAndPlateInPlace)
{
    for (int quality : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        DrawState::current()->quality = quality;
        std::string glb = exportAs("figure.glb", ModelFormat::GltfBinary);
        EXPECT_VALID_GLTF(glb);
        expectFileIsTheScene(glb);

        // Fixed indices below rest on draw order: 0 is the plate, 1 to 4 the legs' cylinders, and
        // 5 the sphere at the hip.
        std::vector<Placed> placed = loadGlb(glb);
        ASSERT_EQ(placed.size(), 18u);  // the plate and the figure's seventeen
        // Independent of the draw: the plate's corners and the hip's centre.
        Bounds plate;
        for (const Vec3& v : placed[0].positions)
            plate.add(v);
        EXPECT_EQ(placed[0].kind, "box");
        for (double c : {plate.low.x, plate.low.z})
            EXPECT_NEAR(c, -2.5, 1e-5);
        for (double c : {plate.high.x, plate.high.z})
            EXPECT_NEAR(c, 2.5, 1e-5);
        EXPECT_NEAR(plate.low.y, 0, 1e-5);
        EXPECT_NEAR(plate.high.y, 0.01, 1e-5);
        // Every vertex of the hip's sphere lies 0.25 from its centre, 0.5 above the plate.
        EXPECT_EQ(placed[5].kind, "sphere");
        double worst = 0;
        // Measures from a centre written here by hand, so a wrong placement shared by the draw and
        // the export would still be found.
        for (const Vec3& v : placed[5].positions)
            worst = std::fmax(worst, std::fabs(length(sub(v, Vec3{0, 0.5, 0})) - 0.25));
        EXPECT_LT(worst, 1e-5);

        // The figure's green (0, 1, 0.5) in linear terms; the plate white.
        ASSERT_EQ(placed[5].baseColour.size(), 4u);
        // glTF base colours are linear while GL's are taken as sRGB: 0 and 1 stay as they are, and
        // 0.5 becomes ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214.
        const double linear[4] = {0, 1, 0.21404114048223255, 1};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(placed[5].baseColour[k], linear[k], 1e-9);
            EXPECT_NEAR(placed[0].baseColour[k], 1, 1e-9);
        }
    }
}

TEST_F(ExportTest, SeededTreeIsAValidGltfOfTheSceneSharingMeshes)
{
    setTree(7);
    // Moves and scales the model away from its start-up placement, so a transform lost in the
    // export shows up in the vertex comparison.
    setControl(XPosition, 1.5);
    setControl(Scale, 1.25);
    std::string glb = exportAs("tree.glb", ModelFormat::GltfBinary);
    EXPECT_VALID_GLTF(glb);
    expectFileIsTheScene(glb);

    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&m, &err, &warn, glb)) << err;
    EXPECT_GT(m.nodes.size(), 100u);
    // Instances share geometry: far fewer accessors than primitives.
    EXPECT_LT(m.accessors.size(), m.nodes.size() / 4);
}

TEST_F(ExportTest, ObjHasTheTrianglesAndBoundsOfTheGltf)
{
    for (double seed : {0.0, 3.0}) {
        SCOPED_TRACE(testing::Message() << "tree seed " << seed);
        setTree(seed);
        DrawState::current()->quality = static_cast<int>(seed == 0 ? Quality::Medium : Quality::Poor);
        std::vector<Placed> placed = loadGlb(exportAs("scene.glb", ModelFormat::GltfBinary));
        // Each object named by its node's last two names: its part and its primitive.
        std::vector<std::string> names;
        for (const Placed& p : placed) {
            // "Figure/Legs/Left Leg/cylinder_1" becomes "Left Leg/cylinder_1", while "Plate/box_0"
            // has no second slash and stays whole. The test for 0 keeps last - 1 from wrapping
            // round to npos, which would search the whole string.
            std::size_t last = p.path.rfind('/');
            std::size_t part = last == std::string::npos || last == 0 ? std::string::npos : p.path.rfind('/', last - 1);
            names.push_back(part == std::string::npos ? p.path : p.path.substr(part + 1));
        }
        const std::vector<std::string> written = objObjectNames(exportAs("scene.obj", ModelFormat::Obj));
        EXPECT_EQ(written, names) << "objects named by part and primitive";
        // A set drops duplicates, so equal sizes prove that no object name is used twice.
        EXPECT_EQ(std::set<std::string>(written.begin(), written.end()).size(), written.size()) << "names repeat";
        for (const std::string& n : written)
            EXPECT_LE(n.size(), kObjNameBytes) << n;
        std::size_t triangles = 0;
        Bounds bounds;
        for (const Placed& p : placed) {
            triangles += p.triangles.size() / 3;
            for (const Vec3& v : p.positions)
                bounds.add(v);
        }
        std::string path = exportAs("scene.obj", ModelFormat::Obj);
        Obj obj = readObj(path);
        EXPECT_EQ(obj.triangles, triangles);
        const double e = 1e-6;  // the glTF's floats placed in doubles, the OBJ's placed then rounded
        EXPECT_NEAR(obj.bounds.low.x, bounds.low.x, e);
        EXPECT_NEAR(obj.bounds.low.y, bounds.low.y, e);
        EXPECT_NEAR(obj.bounds.low.z, bounds.low.z, e);
        EXPECT_NEAR(obj.bounds.high.x, bounds.high.x, e);
        EXPECT_NEAR(obj.bounds.high.y, bounds.high.y, e);
        EXPECT_NEAR(obj.bounds.high.z, bounds.high.z, e);
        EXPECT_LT(obj.worstNormal, 1e-5);

        EXPECT_EQ(obj.library, "scene.mtl");
        std::string mtl = readFile(tempPath("scene.mtl"));
        // One usemtl line is expected per primitive, even where neighbours share a colour.
        EXPECT_EQ(obj.materialsUsed.size(), placed.size());
        // The newline in the search text makes it match a whole name: looking for "a1" must not
        // succeed on "newmtl a12".
        for (const std::string& name : obj.materialsUsed)
            EXPECT_NE(mtl.find("newmtl " + name + "\n"), std::string::npos) << name;
    }
}

// Each number is the shortest text that reads back as the float the model
// holds: a model a millimetre or 1e-30 across keeps its vertices apart.
TEST_F(ExportTest, ObjVerticesReadBackAsTheModelsFloats)
{
    // Two scales far apart in one file: the sphere's coordinates are near 1e-30 and the box's near
    // 1e-3. Text with a fixed number of decimals would turn the sphere into zeros.
    auto draw = [] {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glPushMatrix();
        glScaled(1e-30, 1e-30, 1e-30);
        renderSphere(1);
        glPopMatrix();
        glTranslated(1e-3, 0, 2e-3);
        glScaled(1e-3, 1e-3, 1e-3);
        renderBox(1, 2, 0.5);
    };
    ModelMeshes model = collectModel(draw);
    ASSERT_EQ(model.instances.size(), 2u);
    std::vector<float> expected;
    std::size_t sphereVertices = 0;
    for (const ModelInstance& instance : model.instances) {
        // Uses the shared positions, not the per-vertex list, because the OBJ is expected to have
        // one v line per position of each instance, in this order.
        const std::vector<float>& local = model.meshes[instance.mesh].mesh.positions;
        const double* m = instance.transform;
        // Each coordinate is computed in double and rounded to float once at the end. Rounding
        // earlier could change the last bit, and the comparison below is exact.
        for (std::size_t p = 0; p < local.size(); p += 3)
            for (int k = 0; k < 3; ++k)
                expected.push_back(
                    static_cast<float>(m[k] * local[p] + m[4 + k] * local[p + 1] + m[8 + k] * local[p + 2] + m[12 + k]));
        // Set by the first instance only, which is the sphere because it is drawn first.
        if (!sphereVertices)
            sphereVertices = local.size() / 3;
    }
    std::string path = tempPath("small.obj"), cause;
    ASSERT_TRUE(writeObj(path, model, &cause)) << cause;

    std::ifstream in(path);
    std::vector<float> read;
    std::map<std::vector<float>, int> sphere;
    for (std::string line; std::getline(in, line);) {
        // The space after v keeps out the vn lines, which would otherwise be read as positions.
        if (line.rfind("v ", 0) != 0)
            continue;
        const char* at = line.c_str() + 2;
        std::vector<float> v;
        for (int k = 0; k < 3; ++k) {
            char* end = nullptr;
            v.push_back(std::strtof(at, &end));
            // strtof leaves end where it started when it finds no number, so this catches a line
            // with fewer than three coordinates.
            ASSERT_NE(end, at) << line;
            at = end;
        }
        read.insert(read.end(), v.begin(), v.end());
        // The count already includes the vertex just added, so the comparison is true for exactly
        // the first sphereVertices lines.
        if (read.size() / 3 <= sphereVertices)
            ++sphere[v];
    }
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i], expected[i]) << "number " << i;
    // Some positions may coincide, so the test asks for more than half to be distinct instead of
    // all of them. Coordinates flushed to zero would leave hardly any.
    EXPECT_GT(sphere.size(), sphereVertices / 2) << "the tiny sphere's vertices collapsed";
}

// An OBJ names its material file on an mtllib line that readers split at
// white space: such a name is refused before anything is written.
TEST_F(ExportTest, AnObjWhoseMaterialFileNameHoldsWhiteSpaceIsRefused)
{
    ModelMeshes model = collectModel([] { renderSphere(1); });
    // One name for each kind of white space that would split or end the mtllib line: a space, a
    // tab and a newline.
    for (const char* name : {"my model.obj", "tab\there.obj", "line\nend.obj"}) {
        SCOPED_TRACE(name);
        std::string path = tempPath(name), cause;
        EXPECT_FALSE(writeObj(path, model, &cause));
        EXPECT_NE(cause.find("white space"), std::string::npos) << cause;
        EXPECT_NE(cause.find(materialFileName(name)), std::string::npos) << cause;
        // The directory must be empty, which rules out a temporary file as well as the model and
        // its material file.
        EXPECT_TRUE(listDir(tempDir()).empty());
    }
    // White space in a directory's name is no part of mtllib.
    std::string dir = tempPath("a folder");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string cause;
    EXPECT_TRUE(writeObj(dir + "/model.obj", model, &cause)) << cause;
    EXPECT_EQ(readObj(dir + "/model.obj").library, "model.mtl");
}

// Placements no glTF node holds as translation, rotation and scale (a
// shear), mirrors, and primitives that draw nothing or that no float holds.
TEST_F(ExportTest, AnyPlacementKeepsItsPlaceAndPrimitivesThatDrawNothingAreLeftOut)
{
    // Column-major, so the second column (0.5, 1, 0) adds half of y to x, and the last column
    // moves by (0.25, 1, 0).
    const double shear[16] = {1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0, 0.25, 1, 0, 1};
    auto draw = [&] {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glPushMatrix();
        glMultMatrixd(shear);
        renderSphere(0.5);
        renderCylinder(1, 0.25, 0.5);
        glPopMatrix();
        glPushMatrix();
        glScaled(-1, 1, 1);  // a mirror
        glTranslated(1, 0, 0);
        renderBox(1, 2, 0.5);
        renderCylinder(0.5, 0.5, 0);
        glPopMatrix();
        glPushMatrix();
        glScaled(0, 0, 0);  // flattened to a point
        renderSphere(1);
        glPopMatrix();
        renderSphere(0);
        // With both radii 0 there is neither a side nor a cap, so no triangles result in spite of
        // the height.
        renderCylinder(1, 0, 0);
        renderSphere(1e300);  // beyond float's range
        glPushMatrix();
        // 1e10 fits a float by itself, but times 1e30 it is 1e40, above the float maximum of about
        // 3.4e38.
        glScaled(1e30, 1e30, 1e30);
        renderSphere(1e10);  // within it, but not once placed
        glPopMatrix();
    };
    std::vector<PrimitiveRecord> records;
    // The recorder keeps a pointer to the local vector, so it must be cleared before collectModel
    // draws again and before the vector goes out of scope.
    setPrimitiveRecorder(&records);
    draw();
    setPrimitiveRecorder(nullptr);
    ModelMeshes meshes = collectModel(draw);
    // Nine primitives are drawn: the four sheared or mirrored ones stay, and the flattened, the
    // two empty and the two oversized ones are left out.
    EXPECT_EQ(meshes.instances.size(), 4u);
    EXPECT_EQ(meshes.leftOut, 5u);

    std::string glb = tempPath("placements.glb"), cause;
    ASSERT_TRUE(writeGltfBinary(glb, meshes, &cause)) << cause;
    EXPECT_VALID_GLTF(glb);
    std::vector<Placed> placed = loadGlb(glb);
    ASSERT_EQ(placed.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "primitive " << i);
        // records also holds the five left-out primitives, but those are drawn last, so the first
        // four indices match those of the file.
        TriangleMesh local = primitiveMesh(records[i]);
        ASSERT_EQ(placed[i].positions.size(), local.vertexCount());
        for (std::size_t v = 0; v < local.vertexCount(); ++v) {
            const float* l = &local.positions[3 * local.vertexPosition[v]];
            Vec3 w = worldPoint(records[i], l[0], l[1], l[2]);
            ASSERT_LT(length(sub(w, placed[i].positions[v])), 1e-5) << "vertex " << v;
        }
        expectOutwardNormals(placed[i], "placements");
    }
}

TEST_F(ExportTest, FigureNodesNestAsTheModelsPartsInDrawOrder)
{
    Glb glb = loadGlbFile(exportAs("figure.glb", ModelFormat::GltfBinary));
    std::vector<std::string> parts, meshes;
    // Splits one walk into two lists, each still in draw order: nodes with a mesh are primitives
    // and the others are parts.
    for (const FileNode& n : glb.nodes)
        (glb.model.nodes[static_cast<std::size_t>(n.index)].mesh >= 0 ? meshes : parts).push_back(n.path);
    const std::string arm[2] = {"Figure/Upper Body/Torso/Left Upper Arm", "Figure/Upper Body/Torso/Right Upper Arm"};
    std::vector<std::string> expected = {
        "Plate", "Figure", "Figure/Legs", "Figure/Legs/Left Leg", "Figure/Legs/Left Leg/Left Foot",
        "Figure/Legs/Right Leg", "Figure/Legs/Right Leg/Right Foot", "Figure/Upper Body", "Figure/Upper Body/Torso"};
    for (int side = 0; side < 2; ++side) {
        const char* name = side == 0 ? "Left" : "Right";
        expected.push_back(arm[side]);
        expected.push_back(arm[side] + "/" + name + " Forearm");
        expected.push_back(arm[side] + "/" + name + " Forearm/" + name + " Hand");
    }
    expected.push_back("Figure/Upper Body/Torso/Head");
    EXPECT_EQ(parts, expected);
    // Each primitive under its part, in draw order: the plate, two per leg, the
    // torso's two, five per arm, the head.
    const std::vector<std::string> owners = {
        "Plate", "Figure/Legs/Left Leg", "Figure/Legs/Left Leg/Left Foot", "Figure/Legs/Right Leg",
        "Figure/Legs/Right Leg/Right Foot", "Figure/Upper Body/Torso", "Figure/Upper Body/Torso",
        arm[0], arm[0], arm[0], arm[0] + "/Left Forearm", arm[0] + "/Left Forearm/Left Hand",
        arm[1], arm[1], arm[1], arm[1] + "/Right Forearm", arm[1] + "/Right Forearm/Right Hand",
        "Figure/Upper Body/Torso/Head"};
    ASSERT_EQ(meshes.size(), owners.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        // The numbers are the draw positions of the cylinders: 1 to 4 in the legs, 6 in the torso,
        // then 8 and 10 in the left arm and 13 and 15 in the right.
        const char* kind = i == 0 ? "box" : (i <= 4 || i == 6 || i == 8 || i == 10 || i == 13 || i == 15) ? "cylinder" : "sphere";
        // The number is the primitive's place in the whole draw, not within its part, so the
        // head's sphere is "sphere_17".
        EXPECT_EQ(meshes[i], owners[i] + "/" + kind + "_" + std::to_string(i));
    }
    const FileNode* hand = glb.node(arm[1] + "/Right Forearm/Right Hand");
    ASSERT_TRUE(hand);
    EXPECT_EQ(hand->depth, 6);  // Figure, Upper Body, Torso, arm, forearm, hand

    // The model's root carries the placement: position, scale, and the body frame's quarter turn about x.
    const tinygltf::Node& figure = glb.model.nodes.at(static_cast<std::size_t>(glb.node("Figure")->index));
    Local placement;
    placement.t[1] = 0.5;  // Y Position's start-up value
    // A quarter turn has sine and cosine of 45 degrees for x and w, both sqrt(0.5). The scale
    // stays 1.
    placement.q[0] = placement.q[3] = std::sqrt(0.5);
    EXPECT_LT(difference(localOf(figure), placement), 1e-7);
    // The camera and the two lights are nodes of the scene beside the model.
    const tinygltf::Scene& scene = glb.model.scenes.at(0);
    ASSERT_EQ(scene.nodes.size(), 4u);
    EXPECT_EQ(glb.model.nodes.at(static_cast<std::size_t>(scene.nodes[1])).name, "Camera");
    EXPECT_EQ(glb.model.nodes.at(static_cast<std::size_t>(scene.nodes[2])).name, "Light 1");
    EXPECT_EQ(glb.model.nodes.at(static_cast<std::size_t>(scene.nodes[3])).name, "Light 2");
}

// One control of a joint or of the placement changes the local transform
// of its node alone, and no mesh, accessor or byte of geometry.
TEST_F(ExportTest, OneControlChangesOneNodesLocalTransformAndNoMesh)
{
    const struct {
        int control;
        double value;
        const char* node;
    } cases[] = {
        {TorsoAngle, 35, "Figure/Upper Body"},
        {LeftArmAngle, 70, "Figure/Upper Body/Torso/Left Upper Arm"},
        {LeftArmBend, 10, "Figure/Upper Body/Torso/Left Upper Arm/Left Forearm"},
        {RightArmAngle, -40, "Figure/Upper Body/Torso/Right Upper Arm"},
        {RightArmBend, 120, "Figure/Upper Body/Torso/Right Upper Arm/Right Forearm"},
        {XPosition, -1.5, "Figure"},
        {Scale, 1.75, "Figure"},
    };
    Glb before = loadGlbFile(exportAs("before.glb", ModelFormat::GltfBinary));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        // Clears the previous case's control, so that each file differs from before.glb by one
        // control only.
        resetControls();
        setControl(c.control, c.value);
        std::string path = exportAs("after.glb", ModelFormat::GltfBinary);
        EXPECT_VALID_GLTF(path);
        Glb after = loadGlbFile(path);
        ASSERT_EQ(after.nodes.size(), before.nodes.size());
        std::vector<std::string> changed;
        for (std::size_t i = 0; i < before.nodes.size(); ++i) {
            // Fatal because the comparison pairs nodes by index, which means nothing once the two
            // walks differ.
            ASSERT_EQ(after.nodes[i].path, before.nodes[i].path);
            const tinygltf::Node& a = before.model.nodes.at(static_cast<std::size_t>(before.nodes[i].index));
            const tinygltf::Node& b = after.model.nodes.at(static_cast<std::size_t>(after.nodes[i].index));
            EXPECT_EQ(a.mesh, b.mesh);
            // Lists whatever moved instead of checking only the expected node, so an unwanted
            // change elsewhere makes the list too long.
            if (difference(localOf(a), localOf(b)) > 1e-6)
                changed.push_back(before.nodes[i].path);
        }
        EXPECT_EQ(changed, std::vector<std::string>{c.node});
        // TinyGLTF compares these by value, so identical meshes, accessors and bytes are required,
        // not just equal counts.
        EXPECT_TRUE(after.model.meshes == before.model.meshes);
        EXPECT_TRUE(after.model.accessors == before.model.accessors);
        EXPECT_TRUE(after.model.buffers == before.model.buffers);
    }
}

// The nodes' transforms composed put every vertex where the draw does, for
// placements that mirror the model as well.
TEST_F(ExportTest, MirroredAndPosedModelsKeepTheirWorldTriangles)
{
    // A uniform scale below zero flips three axes, which gives a negative determinant and so a
    // mirrored model.
    const struct {
        double seed, scale, torso, arm;
    } cases[] = {{0, -1, 20, 50}, {0, 0.5, -30, 200}, {5, -0.8, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", scale " << c.scale);
        resetControls();
        setTree(c.seed);
        setControl(Scale, c.scale);
        setControl(TorsoAngle, c.torso);
        setControl(LeftArmAngle, c.arm);
        setControl(ZPosition, 0.75);
        std::string glb = exportAs("mirrored.glb", ModelFormat::GltfBinary);
        EXPECT_VALID_GLTF(glb);
        expectFileIsTheScene(glb);
        // The three.js comparison is optional where Node is not installed; where it is, a client
        // that is not ready fails the test instead of being passed over.
        if (!nodeInstalled())
            continue;
        ASSERT_EQ(threeClientMissing(), "");
        expectThreeAgrees(loadGlbFile(glb), threeWorld(glb));
    }
}

// Trunk segments nest one in the next; branches are numbered by trunk
// level and their place among the branches grown at each fork.
TEST_F(ExportTest, TreeNodesAreNamedByTheirPlaceInTheTree)
{
    setTree(7);
    Glb glb = loadGlbFile(exportAs("tree.glb", ModelFormat::GltfBinary));
    std::map<std::string, std::vector<std::string>> childParts;  // parent path -> part names
    int trunks = 0, branches = 0;
    for (const FileNode& n : glb.nodes) {
        if (glb.model.nodes.at(static_cast<std::size_t>(n.index)).mesh >= 0)
            continue;
        // Takes the node's name off its path and then the slash: "Tree/Trunk 1" leaves "Tree/" and
        // then "Tree". A node directly below the root leaves an empty string, which has no slash
        // to remove.
        std::string parentPath = n.path.substr(0, n.path.size() - n.name.size());
        if (!parentPath.empty())
            parentPath.pop_back();
        // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole string is
        // taken as the parent's name.
        std::string parent = parentPath.substr(parentPath.rfind('/') + 1);
        childParts[parentPath].push_back(n.name);
        if (n.name == "Plate" || n.name == "Tree") {
            EXPECT_EQ(n.depth, 1);
        } else if (n.name.compare(0, 6, "Trunk ") == 0) {
            ++trunks;
            int number = std::stoi(n.name.substr(6));
            // The first trunk segment hangs from the tree and segment k from segment k - 1, so the
            // trunk is a chain and not a list of siblings.
            EXPECT_EQ(parent, number == 1 ? "Tree" : "Trunk " + std::to_string(number - 1)) << n.path;
        } else {
            ++branches;
            ASSERT_EQ(n.name.compare(0, 7, "Branch "), 0) << n.path;
            // The prefix is all but the last number: "Branch 2.1.3" has prefix "2.1" and belongs
            // under "Branch 2.1", while "Branch 2.1" has prefix "2" and belongs under "Trunk 2".
            std::string numbers = n.name.substr(7), prefix = numbers.substr(0, numbers.rfind('.'));
            EXPECT_NE(numbers.find('.'), std::string::npos) << n.path;
            EXPECT_TRUE(parent == "Trunk " + prefix || parent == "Branch " + prefix) << n.path;
        }
    }
    EXPECT_GT(trunks, 2);
    EXPECT_GT(branches, 20);
    // Siblings' branch numbers run 1, 2, 3, ... in draw order.
    for (const auto& [parent, names] : childParts) {
        // Restarts for each parent, since the last number counts only the branches at that fork.
        // Trunk segments among the children do not advance it.
        int next = 1;
        for (const std::string& name : names) {
            if (name.compare(0, 7, "Branch ") == 0) {
                EXPECT_EQ(name.substr(name.rfind('.') + 1), std::to_string(next++)) << parent;
            }
        }
    }
}

// The glTF camera shows what the view and the ray tracer's file show: its
// place and direction those of the .ray camera, its projection times its
// view the frame's projection matrix.
TEST_F(ExportTest, TheCameraNodeIsTheViewsCamera)
{
    const struct {
        float elevation, azimuth, dolly, lookAt[3];
        int width, height;
    } cases[] = {
        {0.2f, 3.1415927f, -20, {0, 0, 0}, 340, 296},
        {2.5f, 1, -7, {1, 0.5f, -2}, 400, 200},  // over the top: the view is upside down
        {-0.7f, -2, 12, {0, 3, 0}, 150, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "elevation " << c.elevation);
        OrbitCamera& camera = *view()->camera;
        camera.setElevation(c.elevation);
        camera.setAzimuth(c.azimuth);
        camera.setDolly(c.dolly);
        camera.setLookAt(c.lookAt[0], c.lookAt[1], c.lookAt[2]);
        std::string ray = tempPath("view.ray"), glbPath = tempPath("view.glb");
        // Both files are written from the same camera and size, so the .ray text can serve as the
        // reference for the glTF.
        ASSERT_TRUE(writeSceneFile(ray.c_str(), camera, c.width, c.height));
        ASSERT_TRUE(exportModel(glbPath.c_str(), ModelFormat::GltfBinary, camera, c.width, c.height));
        double projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);  // as the export's frame left it
        EXPECT_VALID_GLTF(glbPath);

        Vec3 position, at;
        double aspect = 0, fov = 0;
        std::string text = readFile(ray);
        // Eight conversions are required: two points of three numbers, the aspect ratio and the
        // field of view. White space in the format matches any run of it, but other characters
        // must match exactly.
        ASSERT_EQ(std::sscanf(text.c_str() + text.find("camera {"),
                              "camera {\n\tposition = (%lf, %lf, %lf);\n\tlook_at = (%lf, %lf, %lf);\n\taspectratio = "
                              "%lf\n\tfov = %lf;",
                              &position.x, &position.y, &position.z, &at.x, &at.y, &at.z, &aspect, &fov),
                  8);
        Glb glb = loadGlbFile(glbPath);
        ASSERT_EQ(glb.model.cameras.size(), 1u);
        const tinygltf::Camera& lens = glb.model.cameras[0];
        EXPECT_EQ(lens.type, "perspective");
        // The .ray file gives the vertical angle in degrees and glTF in radians.
        EXPECT_NEAR(lens.perspective.yfov, fov * M_PI / 180, 1e-12);
        EXPECT_NEAR(lens.perspective.aspectRatio, aspect, 1e-5);
        EXPECT_EQ(lens.perspective.znear, 1);
        EXPECT_EQ(lens.perspective.zfar, 100);
        // Beside the camera, the view's two lights: directional, white, each
        // shining from its light-table position toward the origin.
        ASSERT_EQ(glb.others.size(), 3u);
        const FileNode* node = &glb.others[0];
        EXPECT_EQ(node->name, "Camera");
        ASSERT_EQ(glb.model.lights.size(), 2u);
        const float* table[2] = {lightPosition0, lightPosition1};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const tinygltf::Light& light = glb.model.lights[static_cast<std::size_t>(k)];
            EXPECT_EQ(light.type, "directional");
            EXPECT_EQ(light.color, (std::vector<double>{1, 1, 1}));
            const FileNode& lit = glb.others[static_cast<std::size_t>(k) + 1];
            const tinygltf::Node& n = glb.model.nodes.at(static_cast<std::size_t>(lit.index));
            ASSERT_TRUE(n.extensions.count("KHR_lights_punctual"));
            EXPECT_EQ(n.extensions.at("KHR_lights_punctual").Get("light").GetNumberAsInt(), k);
            // glTF lights shine along their node's -z axis. Taking the difference of two
            // transformed points removes the translation.
            Vec3 shines = sub(apply(lit.world, 0, 0, -1), apply(lit.world, 0, 0, 0));
            Vec3 toward{-table[k][0], -table[k][1], -table[k][2]};
            // Together with the unit length checked next, this dot product equals the length of
            // toward only if both directions agree.
            EXPECT_NEAR(dot(shines, toward), length(toward), 1e-9);
            EXPECT_NEAR(length(shines), 1, 1e-9);
        }
        double eye[16];
        std::memcpy(eye, node->world, sizeof eye);
        EXPECT_EQ(glb.model.nodes.at(static_cast<std::size_t>(node->index)).camera, 0);
        EXPECT_LT(length(sub(apply(eye, 0, 0, 0), position)), 2e-6);
        Vec3 forward = sub(apply(eye, 0, 0, -1), apply(eye, 0, 0, 0)), toward = sub(at, position);
        // The same test as for the lights: a product as large as the distance means that the view
        // direction and the look-at direction coincide.
        EXPECT_NEAR(dot(forward, toward), length(toward), 1e-5) << "looks at the look-at point";

        // glTF's perspective projection (that of gluPerspective) times the
        // inverse of the camera's frame, a rotation and a place.
        double f = 1 / std::tan(lens.perspective.yfov / 2), n = lens.perspective.znear, z = lens.perspective.zfar;
        // Column-major. With a near plane of 1 and a far plane of 100, the depth entries are 101 /
        // -99, about -1.02, and 200 / -99, about -2.02.
        const double p[16] = {f / lens.perspective.aspectRatio, 0, 0, 0, 0, f, 0, 0, 0, 0, (z + n) / (n - z), -1,
                              0, 0, 2 * z * n / (n - z), 0};
        // For a rotation R and a place t, the inverse is R transposed with -(R transposed * t) as
        // its translation. This holds only if the camera node has no scale.
        double inverse[16] = {};
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k)
                inverse[4 * k + r] = eye[4 * r + k];
            inverse[12 + r] = -(eye[4 * r] * eye[12] + eye[4 * r + 1] * eye[13] + eye[4 * r + 2] * eye[14]);
        }
        inverse[15] = 1;
        double product[16];
        multiply(p, inverse, product);
        // Compares the product and not the single matrices, because GL's projection matrix is
        // expected to hold the view transform as well.
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(product[k], projection[k], 1e-5 * (1 + std::fabs(projection[k]))) << "entry " << k;
    }
}

// Parts whose frame no node holds (a shear) and mirrored parts keep every
// vertex in place; parts that hold nothing drawn are left out.
TEST_F(ExportTest, PartsNoNodeCanHoldKeepTheirTrianglesInPlace)
{
    const double shear[16] = {1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0, 0.25, 1, 0, 1};
    std::vector<PrimitiveRecord> records;
    std::vector<PartRecord> parts;
    // Parts are recorded beside the primitives, and both vectors must outlive the recording, which
    // ends with the null recorder below.
    setPrimitiveRecorder(&records, RecordMode::Only, &parts);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    {
        // The scopes follow C++ lifetimes: each part ends with its enclosing block, in reverse
        // order of declaration, which gives the nesting the expected paths show.
        PushedPart mirrored("Mirrored");
        glScaled(-1, 1, 1);
        glTranslated(1, 0, 0);
        renderBox(1, 2, 0.5);
        {
            PushedPart sheared("Sheared");
            glMultMatrixd(shear);
            renderSphere(0.5);
            PushedPart turned("Turned");
            glRotated(30, 0, 0, 1);
            renderCylinder(1, 0.25, 0.5);
        }
        // Both scopes last to the end of the block, so the second part lies inside the first.
        // Neither holds a primitive with triangles, and neither may appear in partPaths.
        PartScope empty("Empty");
        PartScope nothingDrawn("Nothing Drawn");
        renderSphere(0);
    }
    // The three numbers are joined by dots in the path, as "Branch 2.1.3". The temporary vector
    // lasts only until the constructor has returned.
    PartScope numbered("Branch", std::vector<unsigned>{2, 1, 3}.data(), 3);
    renderSphere(1);
    setPrimitiveRecorder(nullptr);
    ModelMeshes meshes = modelMeshes(records, parts);
    EXPECT_EQ(meshes.partPaths(),
              (std::vector<std::string>{"Mirrored", "Mirrored/Sheared", "Mirrored/Sheared/Turned", "Branch 2.1.3"}));

    std::string path = tempPath("parts.glb"), cause;
    ASSERT_TRUE(writeGltfBinary(path, meshes, &cause)) << cause;
    EXPECT_VALID_GLTF(path);
    Glb glb = loadGlbFile(path);
    ASSERT_EQ(glb.placed.size(), 4u);
    const tinygltf::Node& mirror = glb.model.nodes.at(static_cast<std::size_t>(glb.node("Mirrored")->index));
    ASSERT_EQ(mirror.scale.size(), 3u);
    // A mirror shows as a negative product of the scales. Which axis carries the sign is left
    // open, since a rotation can make up for the difference.
    EXPECT_LT(mirror.scale[0] * mirror.scale[1] * mirror.scale[2], 0);
    std::size_t placed = 0;
    for (const PrimitiveRecord& r : records) {
        if (expectedTriangles(r) == 0)
            continue;
        SCOPED_TRACE(testing::Message() << "primitive " << placed);
        // placed counts only the records with triangles, so the empty sphere does not shift the
        // pairing. at() throws if the file has too few primitives.
        const Placed& p = glb.placed.at(placed++);
        TriangleMesh local = primitiveMesh(r);
        ASSERT_EQ(p.positions.size(), local.vertexCount());
        for (std::size_t v = 0; v < local.vertexCount(); ++v) {
            const float* l = &local.positions[3 * local.vertexPosition[v]];
            ASSERT_LT(length(sub(worldPoint(r, l[0], l[1], l[2]), p.positions[v])), 1e-5) << "vertex " << v;
        }
        expectOutwardNormals(p, "parts");
    }
}

// The animated file's core: a channel for what moves and nothing else, a
// shear that stays put is kept, and one that moves, or a frame out of time
// order, is refused with its frame named.
TEST_F(ExportTest, AnAnimationMovesWhatMovesAndRefusesWhatNoNodeCanFollow)
{
    // Builds the same two parts for each frame, so that only the arm's angle and the amount of
    // shear can differ between frames.
    auto frame = [](double angle, double shearing) {
        return collectModel([&] {
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            {
                PushedPart arm("Arm");
                glRotated(angle, 0, 0, 1);
                renderCylinder(1, 0.25, 0.25);
            }
            PushedPart sheared("Sheared");
            const double shear[16] = {1, 0, 0, 0, shearing, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            glMultMatrixd(shear);
            renderBox(1, 1, 1);
        });
    };
    AnimatedGltf moving;
    std::string cause;
    // Gives angles 0, 30 and 60 at times 0, 0.5 and 1, numbered from 1. The shear stays 0.5, so it
    // can be stored once without a channel.
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(moving.addFrame(frame(30 * f, 0.5), 0.5 * f, f + 1, &cause)) << cause;
    std::string path = tempPath("moving.glb");
    CommandResult r = moving.write(path.c_str(), "Swing", false);
    ASSERT_TRUE(r) << r.cause;
    EXPECT_VALID_GLTF(path);
    Glb glb = loadGlbFile(path);
    ASSERT_EQ(glb.model.animations.size(), 1u);
    const tinygltf::Animation& a = glb.model.animations[0];
    EXPECT_EQ(a.name, "Swing");
    ASSERT_EQ(a.channels.size(), 1u);
    EXPECT_EQ(glb.model.nodes.at(static_cast<std::size_t>(a.channels[0].target_node)).name, "Arm");
    EXPECT_EQ(a.channels[0].target_path, "rotation");
    // Exact comparison holds because 0, 0.5 and 1 have exact float forms.
    EXPECT_EQ(accessorValues(glb.model, a.samplers.at(0).input), (std::vector<double>{0, 0.5, 1}));

    // The first case changes the shear from 0.5 to 0.75 at a valid time. The second keeps the
    // shear but repeats time 0.5, which shows that times must strictly increase.
    const struct {
        double time, shearing;
        const char* why;
    } refusals[] = {
        {1.5, 0.75, "frame 3: a primitive that no glTF node holds (a shear) moves"},
        {0.5, 0.5, "frame 3: its time is not after the frame before's"},
    };
    for (const auto& c : refusals) {
        AnimatedGltf refused;
        ASSERT_TRUE(refused.addFrame(frame(0, 0.5), 0, 1, &cause)) << cause;
        ASSERT_TRUE(refused.addFrame(frame(10, 0.5), 0.5, 2, &cause)) << cause;
        EXPECT_FALSE(refused.addFrame(frame(20, c.shearing), c.time, 3, &cause));
        // Compares only the beginning, so the message may go on with further detail.
        EXPECT_EQ(cause.compare(0, std::strlen(c.why), c.why), 0) << cause;
        // The refused frame must not be kept: the two frames added before it remain.
        EXPECT_EQ(refused.frameCount(), 2u);
    }
}

TEST_F(ExportTest, AFailedExportLeavesTheOldFilesAsTheyWere)
{
    for (ModelFormat format : {ModelFormat::GltfBinary, ModelFormat::Obj}) {
        const bool obj = format == ModelFormat::Obj;
        SCOPED_TRACE(obj ? "OBJ" : "glTF");
        std::string path = tempPath(obj ? "old.obj" : "old.glb"), mtl = tempPath("old.mtl");
        // The temporary stream closes at the end of the statement, so the old text is on disk
        // before the export starts.
        std::ofstream(path) << "old model\n";
        if (obj)
            std::ofstream(mtl) << "old materials\n";
        CommandResult r;
        {
            // The limit makes the export's writes fail midway. It covers only this block, so the
            // checks below run without it.
            FileSizeLimit limit(4096);
            r = exportModel(path.c_str(), format, *view()->camera, view()->w(), view()->h());
        }
        EXPECT_FALSE(r);
        EXPECT_EQ(r.message, "Save failed!");
        EXPECT_NE(r.cause, "");
        EXPECT_EQ(readFile(path), "old model\n");
        if (obj) {
            EXPECT_EQ(readFile(mtl), "old materials\n");
        }
        // Only the old files may remain: model and material file for OBJ, the model alone for
        // glTF.
        EXPECT_EQ(listDir(tempDir()).size(), obj ? 2u : 1u) << "a temporary file was left behind";
        // Empties the directory for the next format, whose check counts its files.
        std::remove(path.c_str());
        std::remove(mtl.c_str());
    }
}

TEST_F(ExportTest, FilesAreTheSameInALocaleWithADecimalComma)
{
    setTree(3);
    DrawState::current()->quality = static_cast<int>(Quality::Poor);
    const char* names[] = {"c.glb", "c.obj", "c.mtl"};
    std::vector<std::string> reference;
    exportAs("c.glb", ModelFormat::GltfBinary);
    exportAs("c.obj", ModelFormat::Obj);
    for (const char* name : names)
        reference.push_back(readFile(tempPath(name)));

    const char* found = useDecimalCommaLocale(tempPath("locales"));
    ASSERT_TRUE(found) << "no locale with a decimal comma is installed and none could be built";
    // Proves that the locale really changes number formatting; otherwise the comparison below
    // would pass without testing anything.
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5") << "the locale " << found << " is in effect";
    exportAs("c.glb", ModelFormat::GltfBinary);
    exportAs("c.obj", ModelFormat::Obj);
    // The C locale is process-wide, so it is put back before the results are checked and other
    // tests run.
    restoreCLocale();
    // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not its whole
    // content, which is binary for the .glb.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(readFile(tempPath(names[i])) == reference[i]) << names[i] << " differs";
}

TEST_F(ExportTest, GlColoursBecomeLinearBaseColours)
{
    const double nan = std::nan("");
    // The sRGB curve is linear up to 0.04045, where it divides by 12.92, and a power above that,
    // so both the joint and a value below it are tested. Input outside 0 to 1 is clamped, and NaN
    // becomes 0.
    const std::pair<double, double> cases[] = {
        {0, 0}, {1, 1}, {0.5, 0.21404114048223255}, {0.04045, 0.04045 / 12.92}, {0.02, 0.02 / 12.92},
        {0.8, 0.6038273388553378}, {-0.5, 0}, {1.5, 1}, {nan, 0},
    };
    for (auto [gl, linear] : cases)
        EXPECT_NEAR(srgbToLinear(gl), linear, 1e-12) << gl;
}
