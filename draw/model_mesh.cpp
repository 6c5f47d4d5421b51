#include "draw/model_mesh.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "draw/draw_mesh.h"

namespace {

bool finite(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Exact bit patterns, so that only primitives of identical sizes share a mesh.
std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::uint32_t bits(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The largest magnitude of any coordinate of the mesh; infinite when one
// is not finite in float (a size beyond float's range).
double extentOf(const TriangleMesh& mesh)
{
    double extent = 0;
    for (float c : mesh.positions) {
        if (!std::isfinite(c))
            return INFINITY;
        extent = std::fmax(extent, std::fabs(c));
    }
    return extent;
}

// Whether every vertex of a mesh of that extent lands within float's range
// in the world, as both files store it.
bool placeable(const double m[16], double extent)
{
    for (int i = 0; i < 3; ++i) {
        double bound = std::fabs(m[12 + i]) + extent * (std::fabs(m[i]) + std::fabs(m[4 + i]) + std::fabs(m[8 + i]));
        if (!(bound <= FLT_MAX))
            return false;
    }
    return true;
}

}  // namespace

double determinant3(const double m[16])
{
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

void normalMatrix(const double m[16], double out[9])
{
    // Column c of the cofactor matrix is the cross product of the other two
    // columns of m.
    const double* col[3] = {m, m + 4, m + 8};
    double sign = determinant3(m) < 0 ? -1 : 1;
    for (int c = 0; c < 3; ++c) {
        const double* a = col[(c + 1) % 3];
        const double* b = col[(c + 2) % 3];
        out[3 * c + 0] = sign * (a[1] * b[2] - a[2] * b[1]);
        out[3 * c + 1] = sign * (a[2] * b[0] - a[0] * b[2]);
        out[3 * c + 2] = sign * (a[0] * b[1] - a[1] * b[0]);
    }
}

const char* kindName(PrimitiveRecord::Kind kind)
{
    switch (kind) {
    case PrimitiveRecord::Sphere: return "sphere";
    case PrimitiveRecord::Box: return "box";
    case PrimitiveRecord::Cylinder: return "cylinder";
    case PrimitiveRecord::Mesh: return "mesh";
    }
    return "primitive";
}

std::size_t ModelMeshes::triangleCount() const
{
    std::size_t n = 0;
    for (const ModelInstance& i : instances)
        n += meshes[i.mesh].mesh.triangleCount();
    return n;
}

std::vector<std::string> ModelMeshes::partPaths() const
{
    std::vector<std::string> paths;
    for (const ModelPart& p : parts)
        paths.push_back(p.parent < 0 ? p.name : paths[static_cast<std::size_t>(p.parent)] + "/" + p.name);
    return paths;
}

ModelMeshes modelMeshes(const std::vector<PrimitiveRecord>& records, const std::vector<PartRecord>& parts)
{
    ModelMeshes out;
    using MeshKey = std::tuple<int, std::uint64_t, std::uint64_t, std::uint64_t, int, const DrawMesh*>;
    using MaterialKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
    std::map<MeshKey, std::uint32_t> meshIndex;
    std::map<MaterialKey, std::uint32_t> materialIndex;
    std::vector<double> extent;  // per mesh: extentOf, infinite for a mesh of no triangles

    std::vector<bool> holds(parts.size(), false);  // per recorded part: it or a part within holds an instance
    std::vector<int> instancePart;                  // per instance: its recorded part
    for (std::size_t index = 0; index < records.size(); ++index) {
        const PrimitiveRecord& r = records[index];
        double det = determinant3(r.modelview);
        if (!finite(r.args, 3) || !finite(r.modelview, 16) || !(std::fabs(det) > 0) || !std::isfinite(det)) {
            ++out.leftOut;
            continue;
        }
        // A box and a mesh are drawn the same at every quality.
        int subdivisions = r.kind == PrimitiveRecord::Box || r.kind == PrimitiveRecord::Mesh ? 0 : r.subdivisions;
        MeshKey key{r.kind, bits(r.args[0]), bits(r.args[1]), bits(r.args[2]), subdivisions, r.mesh};
        auto found = meshIndex.find(key);
        if (found == meshIndex.end()) {
            ModelMesh m{r.kind, {r.args[0], r.args[1], r.args[2]}, primitiveMesh(r), {}};
            if (r.mesh)
                m.name = r.mesh->name();
            extent.push_back(m.mesh.triangleCount() == 0 ? INFINITY : extentOf(m.mesh));
            found = meshIndex.emplace(key, static_cast<std::uint32_t>(out.meshes.size())).first;
            out.meshes.push_back(std::move(m));
        }
        if (!placeable(r.modelview, extent[found->second])) {
            ++out.leftOut;
            continue;
        }

        MaterialKey colours{bits(r.ambient[0]), bits(r.ambient[1]), bits(r.ambient[2]),
                            bits(r.diffuse[0]), bits(r.diffuse[1]), bits(r.diffuse[2])};
        auto material = materialIndex.find(colours);
        if (material == materialIndex.end()) {
            ModelMaterial m;
            std::memcpy(m.ambient, r.ambient, sizeof m.ambient);
            std::memcpy(m.diffuse, r.diffuse, sizeof m.diffuse);
            material = materialIndex.emplace(colours, static_cast<std::uint32_t>(out.materials.size())).first;
            out.materials.push_back(m);
        }

        ModelInstance instance;
        instance.mesh = found->second;
        instance.material = material->second;
        std::memcpy(instance.transform, r.modelview, sizeof instance.transform);
        instance.part = -1;
        instance.order = 2 * index + 1;  // after the parts opened before it, which take 2 * index
        out.instances.push_back(instance);
        bool known = r.part >= 0 && static_cast<std::size_t>(r.part) < parts.size();
        instancePart.push_back(known ? r.part : -1);
        for (int p = instancePart.back(); p >= 0 && !holds[static_cast<std::size_t>(p)]; p = parts[static_cast<std::size_t>(p)].parent)
            holds[static_cast<std::size_t>(p)] = true;
    }

    // Parents open before their parts, so one pass in order keeps them first.
    std::vector<int> kept(parts.size(), -1);
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (!holds[p])
            continue;
        const PartRecord& r = parts[p];
        ModelPart part;
        part.name = r.name;
        part.parent = r.parent >= 0 ? kept[static_cast<std::size_t>(r.parent)] : -1;
        std::memcpy(part.transform, r.modelview, sizeof part.transform);
        part.order = 2 * r.opened;
        kept[p] = static_cast<int>(out.parts.size());
        out.parts.push_back(part);
    }
    for (std::size_t i = 0; i < out.instances.size(); ++i)
        if (instancePart[i] >= 0)
            out.instances[i].part = kept[static_cast<std::size_t>(instancePart[i])];
    return out;
}

ModelMeshes collectModel(const std::function<void()>& draw)
{
    std::vector<PrimitiveRecord> records;
    std::vector<PartRecord> parts;
    setPrimitiveRecorder(&records, RecordMode::Only, &parts);
    draw();
    setPrimitiveRecorder(nullptr);
    return modelMeshes(records, parts);
}
