// The glTF 2.0 binary writer: the model's parts as nested nodes, each
// primitive a node of its part, one mesh per geometry and material,
// geometries stored once; the view's camera as a camera node and its two
// lights as light nodes.
//
// A node's local transform is its frame relative to the parent's frame as
// the file holds it (rounded), so rounding never adds up down a deep tree.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <charconv>
#include <array>
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>

#include <tiny_gltf.h>

#include "commands/export_model.h"
#include "draw/c_locale.h"
#include "draw/model_mesh.h"
#include "draw/output_file.h"
#include "view/frame.h"

namespace {

const int ArrayBuffer = 34962, ElementArrayBuffer = 34963;

struct Trs {
    double translation[3], rotation[4], scale[3];  // rotation as x, y, z, w
};

// m = T R S with R a rotation and S a scale along the axes, which is all a
// glTF node can hold; false for a shear.
bool decompose(const double m[16], Trs* out)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1)
        return false;
    double det = determinant3(m);
    if (!(std::fabs(det) > 0) || !std::isfinite(det))
        return false;
    double r[9];
    for (int c = 0; c < 3; ++c) {
        const double* col = m + 4 * c;
        double s = std::sqrt(col[0] * col[0] + col[1] * col[1] + col[2] * col[2]);
        if (c == 0 && determinant3(m) < 0)
            s = -s;  // a mirror: one negative scale keeps R a rotation
        out->scale[c] = s;
        for (int k = 0; k < 3; ++k)
            r[3 * c + k] = col[k] / s;
        out->translation[c] = m[12 + c];
    }
    // The matrices are GL's, in float: orthonormal within float rounding.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            double d = r[3 * a] * r[3 * b] + r[3 * a + 1] * r[3 * b + 1] + r[3 * a + 2] * r[3 * b + 2];
            if (std::fabs(d - (a == b ? 1 : 0)) > 1e-5)
                return false;
        }
    // Rotation matrix to quaternion (Shepperd): from the largest of the four
    // squared components, so that no division is by a small number.
    auto e = [&](int row, int col) { return r[3 * col + row]; };
    double trace = e(0, 0) + e(1, 1) + e(2, 2);
    double* q = out->rotation;
    if (trace > 0) {
        double s = std::sqrt(trace + 1) * 2;
        q[3] = s / 4;
        q[0] = (e(2, 1) - e(1, 2)) / s;
        q[1] = (e(0, 2) - e(2, 0)) / s;
        q[2] = (e(1, 0) - e(0, 1)) / s;
    } else if (e(0, 0) > e(1, 1) && e(0, 0) > e(2, 2)) {
        double s = std::sqrt(1 + e(0, 0) - e(1, 1) - e(2, 2)) * 2;
        q[3] = (e(2, 1) - e(1, 2)) / s;
        q[0] = s / 4;
        q[1] = (e(0, 1) + e(1, 0)) / s;
        q[2] = (e(0, 2) + e(2, 0)) / s;
    } else if (e(1, 1) > e(2, 2)) {
        double s = std::sqrt(1 + e(1, 1) - e(0, 0) - e(2, 2)) * 2;
        q[3] = (e(0, 2) - e(2, 0)) / s;
        q[0] = (e(0, 1) + e(1, 0)) / s;
        q[1] = s / 4;
        q[2] = (e(1, 2) + e(2, 1)) / s;
    } else {
        double s = std::sqrt(1 + e(2, 2) - e(0, 0) - e(1, 1)) * 2;
        q[3] = (e(1, 0) - e(0, 1)) / s;
        q[0] = (e(0, 2) + e(2, 0)) / s;
        q[1] = (e(1, 2) + e(2, 1)) / s;
        q[2] = s / 4;
    }
    double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int k = 0; k < 4; ++k)
        q[k] /= n;
    return true;
}

// Column-major 4x4 products and inverses, in double.
void multiply(const double a[16], const double b[16], double out[16])
{
    double m[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m[4 * c + r] = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] + a[12 + r] * b[4 * c + 3];
    std::memcpy(out, m, sizeof m);
}

// The inverse of an affine matrix (last row 0 0 0 1); false when singular.
bool invertAffine(const double m[16], double out[16])
{
    double det = determinant3(m);
    if (!(std::fabs(det) > 0) || !std::isfinite(det))
        return false;
    double inv[16] = {};
    // The upper 3x3's inverse: the transposed cofactors over the determinant.
    inv[0] = (m[5] * m[10] - m[6] * m[9]) / det;
    inv[1] = (m[2] * m[9] - m[1] * m[10]) / det;
    inv[2] = (m[1] * m[6] - m[2] * m[5]) / det;
    inv[4] = (m[6] * m[8] - m[4] * m[10]) / det;
    inv[5] = (m[0] * m[10] - m[2] * m[8]) / det;
    inv[6] = (m[2] * m[4] - m[0] * m[6]) / det;
    inv[8] = (m[4] * m[9] - m[5] * m[8]) / det;
    inv[9] = (m[1] * m[8] - m[0] * m[9]) / det;
    inv[10] = (m[0] * m[5] - m[1] * m[4]) / det;
    for (int r = 0; r < 3; ++r)
        inv[12 + r] = -(inv[r] * m[12] + inv[4 + r] * m[13] + inv[8 + r] * m[14]);
    inv[15] = 1;
    for (double v : inv)
        if (!std::isfinite(v))
            return false;
    std::memcpy(out, inv, sizeof inv);
    return true;
}

void identity(double m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1 : 0;
}

// T * R * S, as a glTF reader composes a node's properties.
void compose(const Trs& t, double m[16])
{
    const double x = t.rotation[0], y = t.rotation[1], z = t.rotation[2], w = t.rotation[3];
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
                         2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                         2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k)
            m[4 * c + k] = r[3 * c + k] * t.scale[c];
        m[4 * c + 3] = 0;
        m[12 + c] = t.translation[c];
    }
    m[15] = 1;
}

// The value as the file keeps it: nine significant digits, float's
// precision, which is all the draw's matrices hold (and the JSON's numbers
// stay short). to_chars and from_chars know no locale.
double rounded(double v)
{
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 9).ptr;
    double r = v;
    std::from_chars(text, end, r);
    return r;
}

// What float rounding of the draw's matrices leaves near an identity part
// (a translation of 1e-8, a scale of 0.99999994) becomes that identity, so
// that a node moved by nothing has no such property; then every value is
// rounded.
void tidy(Trs* t)
{
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(t->translation[k]) <= 1e-6)
            t->translation[k] = 0;
        if (std::fabs(std::fabs(t->scale[k]) - 1) <= 1e-6)
            t->scale[k] = t->scale[k] < 0 ? -1 : 1;
        t->translation[k] = rounded(t->translation[k]) + 0.0;  // + 0.0: no -0
        t->scale[k] = rounded(t->scale[k]);
    }
    double* q = t->rotation;
    for (int k = 0; k < 3; ++k)
        if (std::fabs(q[k]) <= 1e-7)
            q[k] = 0;
    double sign = q[3] < 0 ? -1 : 1;  // w >= 0: the same rotation, one way to write it
    double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int k = 0; k < 4; ++k)
        q[k] = rounded(sign * q[k] / n) + 0.0;
}

// The node's properties, each left out where it is the identity's.
void setTransform(tinygltf::Node* node, const Trs& t)
{
    const double* p = t.translation;
    const double* q = t.rotation;
    const double* s = t.scale;
    if (p[0] != 0 || p[1] != 0 || p[2] != 0)
        node->translation.assign(p, p + 3);
    if (q[0] != 0 || q[1] != 0 || q[2] != 0)
        node->rotation.assign(q, q + 4);
    if (s[0] != 1 || s[1] != 1 || s[2] != 1)
        node->scale.assign(s, s + 3);
}

// A glTF directional light shines down its node's -z: the rotation that
// turns -z onto the direction from a light-table position toward the origin.
std::vector<double> lightRotation(const float position[4])
{
    double d[3] = {-position[0], -position[1], -position[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d)
        c /= length;
    // From a = (0, 0, -1) to d: axis a x d, half the angle through w = 1 + a . d.
    double q[4] = {d[1], -d[0], 0, 1 - d[2]};
    if (q[3] < 1e-9)
        return {1, 0, 0, 0};  // d is +z: half a turn about x
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[3] * q[3]);
    return {q[0] / n, q[1] / n, q[2] / n, q[3] / n};
}

// The view's two lights (view/frame.h), directional and white, each a node
// at the top of the scene beside the camera (KHR_lights_punctual).
void addLights(tinygltf::Model& model, tinygltf::Scene& scene)
{
    const float* positions[2] = {lightPosition0, lightPosition1};
    const float* colours[2] = {lightDiffuse0, lightDiffuse1};
    for (int k = 0; k < 2; ++k) {
        tinygltf::Light light;
        light.name = "Light " + std::to_string(k + 1);
        light.type = "directional";
        light.color = {colours[k][0], colours[k][1], colours[k][2]};
        tinygltf::Node node;
        node.name = light.name;
        node.rotation = lightRotation(positions[k]);
        tinygltf::Value::Object use;
        use["light"] = tinygltf::Value(static_cast<int>(model.lights.size()));
        node.extensions["KHR_lights_punctual"] = tinygltf::Value(use);
        model.lights.push_back(light);
        scene.nodes.push_back(static_cast<int>(model.nodes.size()));
        model.nodes.push_back(node);
    }
}

// The mesh moved by m, for an instance no node can place.
TriangleMesh transformed(const TriangleMesh& mesh, const double m[16])
{
    TriangleMesh out = mesh;
    for (std::size_t i = 0; i < out.positions.size(); i += 3) {
        const float* p = &mesh.positions[i];
        for (int k = 0; k < 3; ++k)
            out.positions[i + k] = static_cast<float>(m[k] * p[0] + m[4 + k] * p[1] + m[8 + k] * p[2] + m[12 + k]);
    }
    double nm[9];
    normalMatrix(m, nm);
    for (std::size_t i = 0; i < out.normals.size(); i += 3) {
        const float* n = &mesh.normals[i];
        double v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = nm[k] * n[0] + nm[3 + k] * n[1] + nm[6 + k] * n[2];
        double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int k = 0; k < 3; ++k)
            out.normals[i + k] = static_cast<float>(v[k] / length);
    }
    if (determinant3(m) < 0)
        for (std::size_t t = 0; t < out.triangles.size(); t += 3)
            std::swap(out.triangles[t + 1], out.triangles[t + 2]);
    return out;
}

class GltfBuilder {
public:
    GltfBuilder()
    {
        model.asset.version = "2.0";
        model.asset.generator = "TALVEN Modeler";
        model.buffers.resize(1);
        model.bufferViews.resize(ViewCount);
        for (tinygltf::BufferView& v : model.bufferViews)
            v.buffer = 0;
        model.bufferViews[VertexView].target = ArrayBuffer;
        model.bufferViews[VertexView].byteStride = 12;  // float x, y, z: shared by every position and normal accessor
        model.bufferViews[IndexView].target = ElementArrayBuffer;
        // Animation data is read by the player, never by the GPU: no target.
    }

    // An animation's keys or values: floats, `components` per element.
    int addAnimationData(const std::vector<float>& values, int components)
    {
        static const int types[5] = {0, TINYGLTF_TYPE_SCALAR, 0, TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4};
        return addAccessor(AnimationView, values.data(), values.size() * sizeof(float), TINYGLTF_COMPONENT_TYPE_FLOAT,
                           types[components], values.size() / static_cast<std::size_t>(components));
    }

    void setRange(int accessor, const std::vector<double>& low, const std::vector<double>& high)
    {
        model.accessors[static_cast<std::size_t>(accessor)].minValues = low;
        model.accessors[static_cast<std::size_t>(accessor)].maxValues = high;
    }

    // The accessors of a geometry: position, normal, indices.
    struct Geometry {
        int position, normal, indices;
    };

    Geometry addGeometry(const TriangleMesh& mesh)
    {
        std::size_t n = mesh.vertexCount();
        std::vector<float> positions(3 * n), normals(3 * n);
        double low[3], high[3];
        for (int k = 0; k < 3; ++k) {
            low[k] = INFINITY;
            high[k] = -INFINITY;
        }
        for (std::size_t v = 0; v < n; ++v)
            for (int k = 0; k < 3; ++k) {
                float p = mesh.positions[3 * mesh.vertexPosition[v] + k];
                positions[3 * v + k] = p;
                normals[3 * v + k] = mesh.normals[3 * mesh.vertexNormal[v] + k];
                low[k] = std::fmin(low[k], p);
                high[k] = std::fmax(high[k], p);
            }
        Geometry g;
        g.position = addAccessor(VertexView, positions.data(), positions.size() * sizeof(float),
                                 TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
        model.accessors[g.position].minValues.assign(low, low + 3);
        model.accessors[g.position].maxValues.assign(high, high + 3);
        g.normal = addAccessor(VertexView, normals.data(), normals.size() * sizeof(float),
                               TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
        // 65535 is the restart index of 16-bit indices: never a vertex.
        if (n < 65535) {
            std::vector<std::uint16_t> shorts(mesh.triangles.begin(), mesh.triangles.end());
            g.indices = addAccessor(IndexView, shorts.data(), shorts.size() * 2, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                    TINYGLTF_TYPE_SCALAR, shorts.size());
        } else {
            g.indices = addAccessor(IndexView, mesh.triangles.data(), mesh.triangles.size() * 4,
                                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, mesh.triangles.size());
        }
        return g;
    }

    int addMesh(const Geometry& g, int material, const std::string& name)
    {
        tinygltf::Primitive p;
        p.attributes["POSITION"] = g.position;
        p.attributes["NORMAL"] = g.normal;
        p.indices = g.indices;
        p.material = material;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        tinygltf::Mesh m;
        m.name = name;
        m.primitives.push_back(p);
        model.meshes.push_back(m);
        return static_cast<int>(model.meshes.size()) - 1;
    }

    void addMaterial(const ModelMaterial& colours)
    {
        tinygltf::Material m;
        char name[160];
        std::snprintf(name, sizeof name, "ambient %g %g %g, diffuse %g %g %g", colours.ambient[0], colours.ambient[1],
                      colours.ambient[2], colours.diffuse[0], colours.diffuse[1], colours.diffuse[2]);
        m.name = name;
        m.pbrMetallicRoughness.baseColorFactor = {srgbToLinear(colours.diffuse[0]), srgbToLinear(colours.diffuse[1]),
                                                  srgbToLinear(colours.diffuse[2]), 1.0};
        // The view lights with no specular term: a rough dielectric.
        m.pbrMetallicRoughness.metallicFactor = 0;
        m.pbrMetallicRoughness.roughnessFactor = 1;
        model.materials.push_back(m);
    }

    void addNode(const tinygltf::Node& node) { model.nodes.push_back(node); }
    void addCamera(const tinygltf::Camera& camera) { model.cameras.push_back(camera); }
    void addAnimation(const tinygltf::Animation& animation) { model.animations.push_back(animation); }

    // Lays the views out one after the other in the one buffer and returns
    // the model. Views without accessors are left out (an empty view is
    // invalid), and the accessors renumbered to match.
    tinygltf::Model& finish()
    {
        std::vector<unsigned char>& data = model.buffers[0].data;
        std::vector<tinygltf::BufferView> views;
        int number[ViewCount];
        for (int v = 0; v < ViewCount; ++v) {
            number[v] = static_cast<int>(views.size());
            if (viewData[v].empty())
                continue;
            tinygltf::BufferView view = model.bufferViews[static_cast<std::size_t>(v)];
            view.byteOffset = data.size();
            view.byteLength = viewData[v].size();
            data.insert(data.end(), viewData[v].begin(), viewData[v].end());
            views.push_back(view);
        }
        model.bufferViews = views;
        for (tinygltf::Accessor& a : model.accessors)
            a.bufferView = number[a.bufferView];
        if (data.empty())
            model.buffers.clear();
        return model;
    }

private:
    int addAccessor(int view, const void* bytes, std::size_t size, int componentType, int type, std::size_t count)
    {
        std::vector<unsigned char>& data = viewData[view];
        tinygltf::Accessor a;
        a.bufferView = view;
        a.byteOffset = data.size();
        a.componentType = componentType;
        a.type = type;
        a.count = count;
        const unsigned char* b = static_cast<const unsigned char*>(bytes);
        data.insert(data.end(), b, b + size);
        data.resize((data.size() + 3) & ~std::size_t(3), 0);  // every accessor starts on 4 bytes
        model.accessors.push_back(a);
        return static_cast<int>(model.accessors.size()) - 1;
    }

    enum { VertexView, IndexView, AnimationView, ViewCount };
    tinygltf::Model model;
    std::vector<unsigned char> viewData[ViewCount];
};

std::string meshName(const ModelMesh& m)
{
    char name[160];
    switch (m.kind) {
    case PrimitiveRecord::Sphere: std::snprintf(name, sizeof name, "Sphere %g", m.args[0]); break;
    case PrimitiveRecord::Box: std::snprintf(name, sizeof name, "Box %g %g %g", m.args[0], m.args[1], m.args[2]); break;
    case PrimitiveRecord::Cylinder:
        std::snprintf(name, sizeof name, "Cylinder %g %g %g", m.args[0], m.args[1], m.args[2]);
        break;
    case PrimitiveRecord::Mesh: return m.name;
    }
    return name;
}

// Where each part and instance of one collected frame goes in the file:
// its local transform relative to its parent's frame as the file holds it.
// A part or instance whose local transform no node holds (a shear: glTF
// node matrices must be translation, rotation and scale too) gets no
// transform; the parts within it are placed relative to its parent, and
// the instance's mesh is moved by that transform into the parent's frame.
struct Placed {
    bool held;  // by the node's translation, rotation and scale
    Trs local;
    double baked[16];  // when not held: parent frame from primitive frame
};

struct FramePlacement {
    std::vector<Placed> parts, instances;
    bool camera = false;  // a camera that can be placed
    Trs view;             // its place in the world
};

Placed placeIn(const double parentFrame[16], const double world[16])
{
    Placed p;
    double inverse[16], local[16];
    identity(p.baked);
    p.held = invertAffine(parentFrame, inverse);
    if (p.held) {
        multiply(inverse, world, local);
        p.held = decompose(local, &p.local);
        std::memcpy(p.baked, local, sizeof local);
    }
    if (p.held)
        tidy(&p.local);
    return p;
}

FramePlacement placeFrame(const ModelMeshes& meshes)
{
    FramePlacement out;
    std::vector<std::array<double, 16>> frames(meshes.parts.size());  // each part's frame as the file holds it
    double root[16];
    identity(root);
    for (std::size_t i = 0; i < meshes.parts.size(); ++i) {
        const ModelPart& part = meshes.parts[i];
        const double* parent = part.parent >= 0 ? frames[static_cast<std::size_t>(part.parent)].data() : root;
        Placed p = placeIn(parent, part.transform);
        if (p.held) {
            double local[16];
            compose(p.local, local);
            multiply(parent, local, frames[i].data());
        } else {
            std::memcpy(frames[i].data(), parent, sizeof root);
        }
        out.parts.push_back(p);
    }
    for (const ModelInstance& instance : meshes.instances) {
        const double* parent = instance.part >= 0 ? frames[static_cast<std::size_t>(instance.part)].data() : root;
        out.instances.push_back(placeIn(parent, instance.transform));
    }
    // The camera's frame holds a rotation and a place only.
    if (meshes.camera.present && decompose(meshes.camera.transform, &out.view)) {
        tidy(&out.view);
        const double* s = out.view.scale;
        out.camera = s[0] == 1 && s[1] == 1 && s[2] == 1;
    }
    return out;
}

// What an animated file adds to the first frame's: per frame its time and
// each node's translation, rotation and scale, nodes in the file's order
// after the root (parts, instances, the camera).
struct GltfAnimation {
    std::string name;
    bool stepped;
    std::vector<float> times;
    std::vector<std::vector<float>> values;  // per frame: ValuesPerNode per node
};

const std::size_t ValuesPerNode = 10;  // translation x y z, rotation x y z w, scale x y z

void appendValues(const Trs& t, std::vector<float>* out)
{
    for (int k = 0; k < 3; ++k)
        out->push_back(static_cast<float>(t.translation[k]));
    for (int k = 0; k < 4; ++k)
        out->push_back(static_cast<float>(t.rotation[k]));
    for (int k = 0; k < 3; ++k)
        out->push_back(static_cast<float>(t.scale[k]));
}

// The nodes' values of one frame; a node no TRS holds keeps the identity's.
std::vector<float> frameValues(const FramePlacement& placed)
{
    const Trs none = {{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
    std::vector<float> values;
    for (const Placed& p : placed.parts)
        appendValues(p.held ? p.local : none, &values);
    for (const Placed& p : placed.instances)
        appendValues(p.held ? p.local : none, &values);
    if (placed.camera)
        appendValues(placed.view, &values);
    return values;
}

// The frames' values of one node property (offset 0, 3 or 7 in a node's
// values, `width` components) as a sampler's output; empty when no frame
// differs from the first. Rotations keep the sign nearest the frame
// before's, so that a player's interpolation turns the short way.
std::vector<float> channelValues(const GltfAnimation& a, std::size_t node, std::size_t offset, std::size_t width)
{
    std::vector<float> out;
    bool changes = false;
    for (const std::vector<float>& frame : a.values) {
        const float* v = &frame[node * ValuesPerNode + offset];
        float sign = 1;
        if (width == 4 && !out.empty()) {
            const float* last = &out[out.size() - 4];
            if (last[0] * v[0] + last[1] * v[1] + last[2] * v[2] + last[3] * v[3] < 0)
                sign = -1;
        }
        for (std::size_t k = 0; k < width; ++k) {
            out.push_back(sign * v[k]);
            if (std::fabs(out.back() - out[k]) > 1e-5f * (1 + std::fabs(out[k])))  // float rounding of the draw's matrices (deep in a tree) is no change
                changes = true;
        }
    }
    if (!changes)
        out.clear();
    return out;
}

}  // namespace

double srgbToLinear(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 1)
        return 1;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

namespace {

// The animation's samplers and channels, all keyed by one input: every
// frame's time.
void addAnimation(GltfBuilder* builder, const GltfAnimation& a)
{
    std::size_t nodes = a.values.empty() ? 0 : a.values[0].size() / ValuesPerNode;
    if (nodes == 0)
        return;
    tinygltf::Animation animation;
    animation.name = a.name;
    int input = builder->addAnimationData(a.times, 1);
    builder->setRange(input, {a.times.front()}, {a.times.back()});
    const struct {
        const char* path;
        std::size_t offset, width;
    } properties[] = {{"translation", 0, 3}, {"rotation", 3, 4}, {"scale", 7, 3}};
    auto addChannel = [&](std::size_t node, std::size_t property, const std::vector<float>& values) {
        tinygltf::AnimationSampler sampler;
        sampler.input = input;
        sampler.output = builder->addAnimationData(values, static_cast<int>(properties[property].width));
        sampler.interpolation = a.stepped ? "STEP" : "LINEAR";
        tinygltf::AnimationChannel channel;
        channel.sampler = static_cast<int>(animation.samplers.size());
        channel.target_node = 1 + static_cast<int>(node);  // after the root
        channel.target_path = properties[property].path;
        animation.samplers.push_back(sampler);
        animation.channels.push_back(channel);
    };
    for (std::size_t node = 0; node < nodes; ++node)
        for (std::size_t property = 0; property < 3; ++property) {
            std::vector<float> values = channelValues(a, node, properties[property].offset, properties[property].width);
            if (!values.empty())
                addChannel(node, property, values);
        }
    // A still animation keeps its name and length: one channel that holds
    // the first node in place.
    if (animation.channels.empty()) {
        std::vector<float> values;
        for (const std::vector<float>& frame : a.values)
            values.insert(values.end(), frame.begin(), frame.begin() + 3);
        addChannel(0, 0, values);
    }
    builder->addAnimation(animation);
}

bool writeModelFile(const std::string& path, const ModelMeshes& meshes, const FramePlacement& placed,
                    const GltfAnimation* animation, std::string* cause)
{
    CNumericLocale locale;  // names format their sizes with "%g"
    GltfBuilder builder;
    for (const ModelMaterial& m : meshes.materials)
        builder.addMaterial(m);

    // Node 0 is the root; then the parts, the instances and the camera.
    tinygltf::Node root;
    root.name = "TALVEN Model";
    builder.addNode(root);
    const int firstPart = 1;
    const int firstInstance = firstPart + static_cast<int>(meshes.parts.size());
    // Per node (root first, then the parts): its children with their place in the draw.
    std::vector<std::vector<std::pair<std::size_t, int>>> children(1 + meshes.parts.size());

    for (std::size_t i = 0; i < meshes.parts.size(); ++i) {
        const ModelPart& part = meshes.parts[i];
        tinygltf::Node node;
        node.name = part.name;
        if (placed.parts[i].held)
            setTransform(&node, placed.parts[i].local);
        builder.addNode(node);
        children[static_cast<std::size_t>(part.parent + 1)].emplace_back(part.order, firstPart + static_cast<int>(i));
    }

    std::map<std::uint32_t, GltfBuilder::Geometry> geometries;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> meshOf;  // (geometry, material) -> mesh
    for (std::size_t i = 0; i < meshes.instances.size(); ++i) {
        const ModelInstance& instance = meshes.instances[i];
        const ModelMesh& source = meshes.meshes[instance.mesh];
        const Placed& p = placed.instances[i];
        tinygltf::Node node;
        if (p.held) {
            auto g = geometries.find(instance.mesh);
            if (g == geometries.end())
                g = geometries.emplace(instance.mesh, builder.addGeometry(source.mesh)).first;
            auto key = std::make_pair(instance.mesh, instance.material);
            auto m = meshOf.find(key);
            if (m == meshOf.end())
                m = meshOf.emplace(key, builder.addMesh(g->second, static_cast<int>(instance.material), meshName(source)))
                        .first;
            node.mesh = m->second;
            setTransform(&node, p.local);
        } else {
            // A shear: the instance gets its own copy, already in its parent's frame.
            GltfBuilder::Geometry g = builder.addGeometry(transformed(source.mesh, p.baked));
            node.mesh = builder.addMesh(g, static_cast<int>(instance.material), meshName(source));
        }
        // Named as the OBJ names its objects: kind and place in the draw.
        node.name = std::string(kindName(source.kind)) + "_" + std::to_string(i);
        builder.addNode(node);
        children[static_cast<std::size_t>(instance.part + 1)].emplace_back(instance.order,
                                                                            firstInstance + static_cast<int>(i));
    }

    tinygltf::Scene scene;
    scene.nodes.push_back(0);
    if (placed.camera) {
        tinygltf::Camera camera;
        camera.name = "Camera";
        camera.type = "perspective";
        camera.perspective.yfov = meshes.camera.yfov;
        camera.perspective.aspectRatio = meshes.camera.aspect;
        camera.perspective.znear = meshes.camera.znear;
        camera.perspective.zfar = meshes.camera.zfar;
        tinygltf::Node node;
        node.name = "Camera";
        node.camera = 0;
        setTransform(&node, placed.view);
        scene.nodes.push_back(firstInstance + static_cast<int>(meshes.instances.size()));
        builder.addNode(node);
        builder.addCamera(camera);
    }

    if (animation)
        addAnimation(&builder, *animation);

    tinygltf::Model& model = builder.finish();
    for (std::size_t n = 0; n < children.size(); ++n) {
        std::stable_sort(children[n].begin(), children[n].end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& child : children[n])
            model.nodes[n].children.push_back(child.second);
    }
    addLights(model, scene);
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    std::ostringstream bytes;
    tinygltf::TinyGLTF gltf;
    if (!gltf.WriteGltfSceneToStream(&model, bytes, false, true)) {
        if (cause)
            *cause = "the glTF writer failed";
        return false;
    }
    std::string data = bytes.str();

    OutputFile file;
    if (file.open(path.c_str())) {
        std::fwrite(data.data(), 1, data.size(), file.stream());  // a failed write fails the commit
        if (file.commit())
            return true;
    }
    if (cause)
        *cause = file.errorText();
    return false;
}

}  // namespace

bool writeGltfBinary(const std::string& path, const ModelMeshes& meshes, std::string* cause)
{
    return writeModelFile(path, meshes, placeFrame(meshes), nullptr, cause);
}

// The frames of an animated file: the first one whole, then every frame's
// node values.
struct AnimatedGltf::Frames {
    ModelMeshes first;
    FramePlacement placed;  // the first frame's
    GltfAnimation animation;
};

AnimatedGltf::AnimatedGltf() : frames(new Frames) {}
AnimatedGltf::~AnimatedGltf() = default;

std::size_t AnimatedGltf::frameCount() const
{
    return frames->animation.times.size();
}

namespace {

// What of the frame differs from the first beyond its parts' places; ""
// when nothing does.
std::string difference(const ModelMeshes& first, const ModelMeshes& frame)
{
    const char* structure = "the model's structure differs from the first frame's (parts or primitives added, "
                            "left out or moved to other parts: a count, a level or the seed changed)";
    if (frame.parts.size() != first.parts.size() || frame.instances.size() != first.instances.size())
        return structure;
    for (std::size_t i = 0; i < first.parts.size(); ++i)
        if (frame.parts[i].name != first.parts[i].name || frame.parts[i].parent != first.parts[i].parent)
            return structure;
    for (std::size_t i = 0; i < first.instances.size(); ++i) {
        const ModelInstance &a = first.instances[i], &b = frame.instances[i];
        if (a.part != b.part || first.meshes[a.mesh].kind != frame.meshes[b.mesh].kind)
            return structure;
    }
    for (std::size_t i = 0; i < first.instances.size(); ++i) {
        const ModelMesh &a = first.meshes[first.instances[i].mesh], &b = frame.meshes[frame.instances[i].mesh];
        if (std::memcmp(a.args, b.args, sizeof a.args) != 0 || a.mesh.triangleCount() != b.mesh.triangleCount())
            return "a primitive's size differs from the first frame's";
    }
    for (std::size_t i = 0; i < first.instances.size(); ++i) {
        const ModelMaterial &a = first.materials[first.instances[i].material],
                            &b = frame.materials[frame.instances[i].material];
        if (std::memcmp(a.ambient, b.ambient, sizeof a.ambient) != 0 ||
            std::memcmp(a.diffuse, b.diffuse, sizeof a.diffuse) != 0)
            return "a colour differs from the first frame's";
    }
    return "";
}

// A frame's placements that no node's translation, rotation and scale can
// follow: a part that is one in one frame and not in another, a sheared
// primitive that moves; "" when there is none.
std::string unanimatable(const FramePlacement& first, const FramePlacement& frame)
{
    if (frame.camera != first.camera)
        return "the camera can be placed in one frame and not in the other";
    for (std::size_t i = 0; i < first.parts.size(); ++i)
        if (frame.parts[i].held != first.parts[i].held)
            return "a part's placement becomes one that no glTF node holds (a shear)";
    for (std::size_t i = 0; i < first.instances.size(); ++i) {
        const Placed &a = first.instances[i], &b = frame.instances[i];
        if (a.held != b.held)
            return "a primitive's placement becomes one that no glTF node holds (a shear)";
        if (!a.held)
            for (int k = 0; k < 16; ++k)
                if (!(std::fabs(a.baked[k] - b.baked[k]) <= 1e-6 * (1 + std::fabs(a.baked[k]))))
                    return "a primitive that no glTF node holds (a shear) moves";
    }
    return "";
}

}  // namespace

bool AnimatedGltf::addFrame(const ModelMeshes& frame, double time, int number, std::string* cause)
{
    GltfAnimation& a = frames->animation;
    auto refuse = [&](const std::string& why) {
        if (cause)
            *cause = "frame " + std::to_string(number) + ": " + why + "; one animated glTF file cannot hold that";
        return false;
    };
    const float at = static_cast<float>(time);
    if (!a.times.empty() && !(at > a.times.back()))
        return refuse("its time is not after the frame before's");
    FramePlacement placed = placeFrame(frame);
    if (a.times.empty()) {
        frames->first = frame;
        frames->placed = placed;
    } else {
        std::string why = difference(frames->first, frame);
        if (why.empty())
            why = unanimatable(frames->placed, placed);
        if (!why.empty())
            return refuse(why);
    }
    a.times.push_back(at);
    a.values.push_back(frameValues(placed));
    return true;
}

CommandResult AnimatedGltf::write(const char* path, const std::string& name, bool stepped) const
{
    GltfAnimation animation = frames->animation;
    animation.name = name;
    animation.stepped = stepped;
    std::string cause;
    if (animation.times.empty())
        return CommandResult::failure("Save failed!", "the animation has no frame");
    if (!writeModelFile(path, frames->first, frames->placed, &animation, &cause))
        return CommandResult::failure("Save failed!", cause);
    return CommandResult::success();
}
