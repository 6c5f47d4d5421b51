#include "gl_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include <FL/gl.h>
#include <tiny_gltf.h>

#include "commands/export_model.h"
#include "draw/model_mesh.h"
#include "model/control_table.h"
#include "support/gltf_validator.h"

using namespace BoxModelControl;

namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

// One primitive of an exported file, in world coordinates.
struct Placed {
    std::string kind;  // "sphere", "box" or "cylinder"
    std::vector<Vec3> positions, normals;  // per vertex
    std::vector<unsigned> triangles;       // counter-clockwise from outside
    std::vector<double> baseColour;
};

struct Bounds {
    Vec3 low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
    void add(const Vec3& p)
    {
        low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
        high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
    }
};

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The values of an accessor, as doubles, components per element in a row.
std::vector<double> accessorValues(const tinygltf::Model& m, int index)
{
    const tinygltf::Accessor& a = m.accessors.at(index);
    const tinygltf::BufferView& v = m.bufferViews.at(a.bufferView);
    const std::vector<unsigned char>& data = m.buffers.at(v.buffer).data;
    int components = tinygltf::GetNumComponentsInType(a.type);
    int size = tinygltf::GetComponentSizeInBytes(a.componentType);
    std::size_t stride = v.byteStride ? v.byteStride : static_cast<std::size_t>(components * size);
    std::vector<double> out;
    for (std::size_t i = 0; i < a.count; ++i)
        for (int c = 0; c < components; ++c) {
            const unsigned char* p = &data.at(v.byteOffset + a.byteOffset + i * stride + c * size);
            switch (a.componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: { float f; std::memcpy(&f, p, 4); out.push_back(f); break; }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: { std::uint16_t s; std::memcpy(&s, p, 2); out.push_back(s); break; }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: { std::uint32_t u; std::memcpy(&u, p, 4); out.push_back(u); break; }
            default: ADD_FAILURE() << "component type " << a.componentType; return out;
            }
        }
    return out;
}

// Loads a .glb through TinyGLTF and places every node of the scene's root
// in the world: the root's children, each a mesh of one primitive.
std::vector<Placed> loadGlb(const std::string& path)
{
    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string err, warn;
    bool loaded = loader.LoadBinaryFromFile(&m, &err, &warn, path);
    EXPECT_TRUE(loaded) << err;
    EXPECT_EQ(warn, "");
    std::vector<Placed> out;
    if (!loaded)
        return out;
    EXPECT_EQ(m.scenes.size(), 1u);
    EXPECT_EQ(m.scenes.at(0).nodes.size(), 1u);
    const tinygltf::Node& root = m.nodes.at(m.scenes[0].nodes.at(0));
    EXPECT_TRUE(root.matrix.empty() && root.translation.empty() && root.rotation.empty() && root.scale.empty());
    for (int child : root.children) {
        const tinygltf::Node& node = m.nodes.at(child);
        EXPECT_TRUE(node.children.empty());
        EXPECT_TRUE(node.matrix.empty());
        double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
        for (std::size_t k = 0; k < node.translation.size(); ++k) t[k] = node.translation[k];
        for (std::size_t k = 0; k < node.rotation.size(); ++k) q[k] = node.rotation[k];
        for (std::size_t k = 0; k < node.scale.size(); ++k) s[k] = node.scale[k];
        // Rows of the rotation matrix of the unit quaternion (x, y, z, w).
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                                {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                                {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
        auto rotate = [&](double a, double b, double c) {
            return Vec3{r[0][0] * a + r[0][1] * b + r[0][2] * c, r[1][0] * a + r[1][1] * b + r[1][2] * c,
                        r[2][0] * a + r[2][1] * b + r[2][2] * c};
        };
        const tinygltf::Mesh& mesh = m.meshes.at(node.mesh);
        EXPECT_EQ(mesh.primitives.size(), 1u);
        const tinygltf::Primitive& prim = mesh.primitives.at(0);
        EXPECT_EQ(prim.mode, TINYGLTF_MODE_TRIANGLES);
        Placed p;
        p.kind = lower(mesh.name.substr(0, mesh.name.find(' ')));
        p.baseColour = m.materials.at(prim.material).pbrMetallicRoughness.baseColorFactor;
        std::vector<double> pos = accessorValues(m, prim.attributes.at("POSITION"));
        std::vector<double> nor = accessorValues(m, prim.attributes.at("NORMAL"));
        std::vector<double> idx = accessorValues(m, prim.indices);
        for (std::size_t i = 0; i + 2 < pos.size(); i += 3) {
            Vec3 v = rotate(s[0] * pos[i], s[1] * pos[i + 1], s[2] * pos[i + 2]);
            p.positions.push_back({v.x + t[0], v.y + t[1], v.z + t[2]});
            EXPECT_NEAR(std::sqrt(nor[i] * nor[i] + nor[i + 1] * nor[i + 1] + nor[i + 2] * nor[i + 2]), 1, 1e-6)
                << "stored normal not of unit length";
            Vec3 n = rotate(nor[i] / s[0], nor[i + 1] / s[1], nor[i + 2] / s[2]);  // inverse transpose
            double l = length(n);
            p.normals.push_back({n.x / l, n.y / l, n.z / l});
        }
        bool mirrored = s[0] * s[1] * s[2] < 0;  // glTF turns the winding over then
        for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
            p.triangles.push_back(static_cast<unsigned>(idx[i]));
            p.triangles.push_back(static_cast<unsigned>(idx[mirrored ? i + 2 : i + 1]));
            p.triangles.push_back(static_cast<unsigned>(idx[mirrored ? i + 1 : i + 2]));
        }
        out.push_back(p);
    }
    return out;
}

// Triangles a primitive draws, counted from its slices alone: n slices and
// n stacks make n * n quads of two triangles, less the one of each quad at a
// point (a pole, an apex); a cap of n loops is a fan of n and n - 1 rings.
std::size_t expectedTriangles(const PrimitiveRecord& r)
{
    std::size_t n = static_cast<std::size_t>(r.subdivisions);
    switch (r.kind) {
    case PrimitiveRecord::Box: return 12;
    case PrimitiveRecord::Sphere: return r.args[0] > 0 ? 2 * n * n - 2 * n : 0;
    case PrimitiveRecord::Cylinder: {
        double h = r.args[0], bottom = r.args[1], top = r.args[2];
        std::size_t cap = 2 * n * n - n, t = 0;
        if (h > 0 && (bottom > 0 || top > 0))
            t += 2 * n * n - (bottom > 0 ? 0 : n) - (top > 0 ? 0 : n);
        return t + (bottom > 0 ? cap : 0) + (top > 0 ? cap : 0);
    }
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
        if (t == 0)
            continue;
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
    Vec3 middle{0, 0, 0};
    for (const Vec3& v : p.positions)
        middle = {middle.x + v.x, middle.y + v.y, middle.z + v.z};
    double n = static_cast<double>(p.positions.size());
    middle = {middle.x / n, middle.y / n, middle.z / n};
    int inward = 0, clockwise = 0;
    for (std::size_t v = 0; v < p.positions.size(); ++v)
        if (!(dot(p.normals[v], sub(p.positions[v], middle)) > 0))
            ++inward;
    for (std::size_t t = 0; t + 2 < p.triangles.size(); t += 3) {
        const Vec3 &a = p.positions[p.triangles[t]], &b = p.positions[p.triangles[t + 1]],
                   &c = p.positions[p.triangles[t + 2]];
        Vec3 face = cross(sub(b, a), sub(c, a));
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
            o.worstNormal = std::fmax(o.worstNormal, std::fabs(length(n) - 1));
        } else if (key == "f") {
            int corners = 0;
            std::string corner;
            while (words >> corner)
                ++corners;
            EXPECT_EQ(corners, 3) << line;
            ++o.triangles;
        } else if (key == "usemtl") {
            std::string name;
            words >> name;
            o.materialsUsed.push_back(name);
        } else if (key == "mtllib") {
            words >> o.library;
        }
    }
    return o;
}

}  // namespace

class ExportTest : public GlTest {
protected:
    // Exports the current scene into this test's directory.
    std::string exportAs(const char* name, ModelFormat format)
    {
        std::string path = tempPath(name);
        CommandResult r = exportModel(path.c_str(), format, *view()->camera, view()->w(), view()->h());
        EXPECT_TRUE(r) << r.cause;
        return path;
    }

    void setTree(double seed) { setControl(TreeSeed, seed); }

    // The file against the scene's own records: nodes and triangles per
    // kind, every vertex where the draw puts it, normals unit and outward.
    void expectFileIsTheScene(const std::string& glb)
    {
        std::vector<PrimitiveRecord> records = recordFrame();
        std::vector<Placed> placed = loadGlb(glb);
        Counts expected = expectedCounts(records), got = fileCounts(placed);
        EXPECT_EQ(got.nodes, expected.nodes);
        EXPECT_EQ(got.triangles, expected.triangles);

        std::size_t next = 0, misplaced = 0;
        for (const PrimitiveRecord& r : records) {
            if (expectedTriangles(r) == 0 || next >= placed.size())
                continue;
            const Placed& p = placed[next++];
            TriangleMesh local = primitiveMesh(r);
            ASSERT_EQ(p.positions.size(), local.vertexCount());
            for (std::size_t v = 0; v < local.vertexCount(); ++v) {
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
        for (const Vec3& v : placed[5].positions)
            worst = std::fmax(worst, std::fabs(length(sub(v, Vec3{0, 0.5, 0})) - 0.25));
        EXPECT_LT(worst, 1e-5);

        // The figure's green (0, 1, 0.5) in linear terms; the plate white.
        ASSERT_EQ(placed[5].baseColour.size(), 4u);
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
        EXPECT_EQ(obj.materialsUsed.size(), placed.size());
        for (const std::string& name : obj.materialsUsed)
            EXPECT_NE(mtl.find("newmtl " + name + "\n"), std::string::npos) << name;
    }
}

// Each number is the shortest text that reads back as the float the model
// holds: a model a millimetre or 1e-30 across keeps its vertices apart.
TEST_F(ExportTest, ObjVerticesReadBackAsTheModelsFloats)
{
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
        const std::vector<float>& local = model.meshes[instance.mesh].mesh.positions;
        const double* m = instance.transform;
        for (std::size_t p = 0; p < local.size(); p += 3)
            for (int k = 0; k < 3; ++k)
                expected.push_back(
                    static_cast<float>(m[k] * local[p] + m[4 + k] * local[p + 1] + m[8 + k] * local[p + 2] + m[12 + k]));
        if (!sphereVertices)
            sphereVertices = local.size() / 3;
    }
    std::string path = tempPath("small.obj"), cause;
    ASSERT_TRUE(writeObj(path, model, &cause)) << cause;

    std::ifstream in(path);
    std::vector<float> read;
    std::map<std::vector<float>, int> sphere;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("v ", 0) != 0)
            continue;
        const char* at = line.c_str() + 2;
        std::vector<float> v;
        for (int k = 0; k < 3; ++k) {
            char* end = nullptr;
            v.push_back(std::strtof(at, &end));
            ASSERT_NE(end, at) << line;
            at = end;
        }
        read.insert(read.end(), v.begin(), v.end());
        if (read.size() / 3 <= sphereVertices)
            ++sphere[v];
    }
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i], expected[i]) << "number " << i;
    EXPECT_GT(sphere.size(), sphereVertices / 2) << "the tiny sphere's vertices collapsed";
}

// An OBJ names its material file on an mtllib line that readers split at
// white space: such a name is refused before anything is written.
TEST_F(ExportTest, AnObjWhoseMaterialFileNameHoldsWhiteSpaceIsRefused)
{
    ModelMeshes model = collectModel([] { renderSphere(1); });
    for (const char* name : {"my model.obj", "tab\there.obj", "line\nend.obj"}) {
        SCOPED_TRACE(name);
        std::string path = tempPath(name), cause;
        EXPECT_FALSE(writeObj(path, model, &cause));
        EXPECT_NE(cause.find("white space"), std::string::npos) << cause;
        EXPECT_NE(cause.find(materialFileName(name)), std::string::npos) << cause;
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
        renderCylinder(1, 0, 0);
        renderSphere(1e300);  // beyond float's range
        glPushMatrix();
        glScaled(1e30, 1e30, 1e30);
        renderSphere(1e10);  // within it, but not once placed
        glPopMatrix();
    };
    std::vector<PrimitiveRecord> records;
    setPrimitiveRecorder(&records);
    draw();
    setPrimitiveRecorder(nullptr);
    ModelMeshes meshes = collectModel(draw);
    EXPECT_EQ(meshes.instances.size(), 4u);
    EXPECT_EQ(meshes.leftOut, 5u);

    std::string glb = tempPath("placements.glb"), cause;
    ASSERT_TRUE(writeGltfBinary(glb, meshes, &cause)) << cause;
    EXPECT_VALID_GLTF(glb);
    std::vector<Placed> placed = loadGlb(glb);
    ASSERT_EQ(placed.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "primitive " << i);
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

TEST_F(ExportTest, AFailedExportLeavesTheOldFilesAsTheyWere)
{
    for (ModelFormat format : {ModelFormat::GltfBinary, ModelFormat::Obj}) {
        const bool obj = format == ModelFormat::Obj;
        SCOPED_TRACE(obj ? "OBJ" : "glTF");
        std::string path = tempPath(obj ? "old.obj" : "old.glb"), mtl = tempPath("old.mtl");
        std::ofstream(path) << "old model\n";
        if (obj)
            std::ofstream(mtl) << "old materials\n";
        CommandResult r;
        {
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
        EXPECT_EQ(listDir(tempDir()).size(), obj ? 2u : 1u) << "a temporary file was left behind";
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
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5") << "the locale " << found << " is in effect";
    exportAs("c.glb", ModelFormat::GltfBinary);
    exportAs("c.obj", ModelFormat::Obj);
    restoreCLocale();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(readFile(tempPath(names[i])) == reference[i]) << names[i] << " differs";
}

TEST_F(ExportTest, GlColoursBecomeLinearBaseColours)
{
    const double nan = std::nan("");
    const std::pair<double, double> cases[] = {
        {0, 0}, {1, 1}, {0.5, 0.21404114048223255}, {0.04045, 0.04045 / 12.92}, {0.02, 0.02 / 12.92},
        {0.8, 0.6038273388553378}, {-0.5, 0}, {1.5, 1}, {nan, 0},
    };
    for (auto [gl, linear] : cases)
        EXPECT_NEAR(srgbToLinear(gl), linear, 1e-12) << gl;
}
