// The Wavefront OBJ writer: every instance as an object of world-space
// vertices (OBJ has no instancing or nesting), named by its innermost part
// and its primitive, its material in the .mtl beside it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "commands/export_model.h"
#include "draw/model_mesh.h"
#include "draw/output_file.h"

namespace {

// Buffers text and writes it in large blocks. Numbers are written by
// to_chars, which no locale affects, as the shortest text that reads back
// as the same float.
class TextWriter {
public:
    explicit TextWriter(std::FILE* f) : file(f) {}
    ~TextWriter() { flush(); }
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    TextWriter& operator<<(const char* text) { return write(text, std::strlen(text)); }
    TextWriter& operator<<(const std::string& text) { return write(text.data(), text.size()); }

    TextWriter& operator<<(float value)
    {
        room(32);  // the longest is "-1.1754942e-38": 14 characters
        char* start = buffer + used;
        char* end = std::to_chars(start, buffer + sizeof buffer, value).ptr;
        if (end - start == 2 && start[0] == '-' && start[1] == '0')
            *start = '0', end = start + 1;  // no "-0"
        used = static_cast<std::size_t>(end - buffer);
        return *this;
    }

    TextWriter& operator<<(unsigned long long value)
    {
        room(24);
        used = static_cast<std::size_t>(std::to_chars(buffer + used, buffer + sizeof buffer, value).ptr - buffer);
        return *this;
    }

    TextWriter& operator<<(char c)
    {
        room(1);
        buffer[used++] = c;
        return *this;
    }

    void flush()
    {
        if (used > 0)
            std::fwrite(buffer, 1, used, file);  // a failed write fails the commit
        used = 0;
    }

private:
    TextWriter& write(const char* text, std::size_t n)
    {
        if (n > sizeof buffer - used) {
            flush();
            if (n > sizeof buffer) {
                std::fwrite(text, 1, n, file);
                return *this;
            }
        }
        std::memcpy(buffer + used, text, n);
        used += n;
        return *this;
    }

    void room(std::size_t n)
    {
        if (sizeof buffer - used < n)
            flush();
    }

    std::FILE* file;
    char buffer[1 << 16];
    std::size_t used = 0;
};

// What the screen can show of a GL colour component: 0..1, NaN as 0.
float shown(float c)
{
    return c > 0 ? (c < 1 ? c : 1.0f) : 0.0f;
}

void writeMaterials(TextWriter& out, const ModelMeshes& model)
{
    out << "# TALVEN Modeler\n";
    for (std::size_t i = 0; i < model.materials.size(); ++i) {
        const ModelMaterial& m = model.materials[i];
        out << "newmtl material_" << static_cast<unsigned long long>(i) << '\n';
        out << "Ka " << shown(m.ambient[0]) << ' ' << shown(m.ambient[1]) << ' ' << shown(m.ambient[2]) << '\n';
        out << "Kd " << shown(m.diffuse[0]) << ' ' << shown(m.diffuse[1]) << ' ' << shown(m.diffuse[2]) << '\n';
        // The view lights with no specular term.
        out << "Ks 0 0 0\nillum 1\n";
    }
}

void writeObjects(TextWriter& out, const ModelMeshes& model, const std::string& materialFile)
{
    out << "# TALVEN Modeler: one unit is one metre, y up\nmtllib " << materialFile << '\n';
    unsigned long long positionBase = 1, normalBase = 1;  // OBJ counts from 1
    for (std::size_t i = 0; i < model.instances.size(); ++i) {
        const ModelInstance& instance = model.instances[i];
        const ModelMesh& source = model.meshes[instance.mesh];
        const TriangleMesh& mesh = source.mesh;
        const double* m = instance.transform;
        // Named by its part and its node in the glTF file: "Torso/sphere_5".
        const std::string primitive = std::string(kindName(source.kind)) + "_" + std::to_string(i);
        out << "o "
            << objObjectName(instance.part >= 0 ? model.parts[static_cast<std::size_t>(instance.part)].name : "",
                             primitive)
            << "\nusemtl material_" << static_cast<unsigned long long>(instance.material) << '\n';
        for (std::size_t p = 0; p < mesh.positions.size(); p += 3) {
            const float* v = &mesh.positions[p];
            out << "v";
            for (int k = 0; k < 3; ++k)
                out << ' ' << static_cast<float>(m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2] + m[12 + k]);
            out << '\n';
        }
        double nm[9];
        normalMatrix(m, nm);
        for (std::size_t p = 0; p < mesh.normals.size(); p += 3) {
            const float* n = &mesh.normals[p];
            double w[3];
            for (int k = 0; k < 3; ++k)
                w[k] = nm[k] * n[0] + nm[3 + k] * n[1] + nm[6 + k] * n[2];
            double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            out << "vn";
            for (int k = 0; k < 3; ++k)
                out << ' ' << static_cast<float>(w[k] / length);
            out << '\n';
        }
        // A mirroring placement turns the winding over: keep fronts outward.
        bool mirrored = determinant3(m) < 0;
        for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
            out << "f";
            for (int c = 0; c < 3; ++c) {
                std::uint32_t v = mesh.triangles[t + (mirrored && c > 0 ? 3 - c : c)];
                out << ' ' << positionBase + mesh.vertexPosition[v] << "//" << normalBase + mesh.vertexNormal[v];
            }
            out << '\n';
        }
        positionBase += mesh.positions.size() / 3;
        normalBase += mesh.normals.size() / 3;
    }
}

}  // namespace

std::string objObjectName(const std::string& partName, const std::string& primitive)
{
    if (partName.empty())
        return primitive;
    std::size_t room = kObjNameBytes > primitive.size() + 1 ? kObjNameBytes - primitive.size() - 1 : 0;
    std::size_t keep = std::min(room, partName.size());
    while (keep > 0 && keep < partName.size() && (static_cast<unsigned char>(partName[keep]) & 0xC0) == 0x80)
        --keep;  // not inside a UTF-8 character
    return keep == 0 ? primitive : partName.substr(0, keep) + "/" + primitive;
}

std::string materialFileName(const std::string& objPath)
{
    std::size_t n = objPath.size();
    if (n >= 4 && strcasecmp(objPath.c_str() + n - 4, ".obj") == 0)
        return objPath.substr(0, n - 4) + ".mtl";
    return objPath + ".mtl";
}

bool writeObj(const std::string& path, const ModelMeshes& model, std::string* cause)
{
    std::string materialPath = materialFileName(path);
    std::string::size_type slash = materialPath.rfind('/');
    std::string materialFile = slash == std::string::npos ? materialPath : materialPath.substr(slash + 1);
    // mtllib names its file to the end of the line, but readers split it at
    // white space into several names.
    for (char c : materialFile)
        if (std::strchr(" \t\n\v\f\r", c)) {
            if (cause)
                *cause = "cannot export " + path + ": the name of its material file, '" + materialFile +
                         "', holds white space, which an OBJ cannot name";
            return false;
        }

    auto failed = [&](const OutputFile& f) {
        if (cause)
            *cause = f.errorText();
        return false;
    };
    OutputFile obj, mtl;
    if (!obj.open(path.c_str()))
        return failed(obj);
    {
        TextWriter out(obj.stream());
        writeObjects(out, model, materialFile);
    }
    // A write that failed (a full disk) is reported while errno holds its cause.
    if (std::ferror(obj.stream())) {
        obj.commit();
        return failed(obj);
    }
    if (!mtl.open(materialPath.c_str()))
        return failed(mtl);
    {
        TextWriter out(mtl.stream());
        writeMaterials(out, model);
    }
    // Both files or neither: a new .mtl never sits beside an old .obj.
    if (!OutputFile::commitBoth(mtl, obj))
        return failed(obj.errorText().empty() ? mtl : obj);
    return true;
}
