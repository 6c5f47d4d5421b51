/*
 * Writes a scene as nested text blocks into the stream held by the current DrawState.
 * openSceneFile takes that stream from the single OutputFile, the emitters append to it, and
 * closeSceneFile clears the pointer and commits. Each nest emitter opens a transform, adds its
 * shape, puts the material inside the braces and then writes the closing brackets. BlockWriter and
 * direct stdio calls share the stream, so a writer must be destroyed before the next part is
 * written.
 */
#include "draw/scene_file.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <FL/gl.h>

#include "draw/c_locale.h"
#include "draw/draw_state.h"
#include "draw/message_line.h"
#include "draw/output_file.h"
#include "draw/tessellation.h"

namespace {

OutputFile& output()
{
    static OutputFile* file = new OutputFile();  // lives until the process ends
    return *file;
}

std::string& lastError()
{
    static std::string* text = new std::string();
    return *text;
}

// Collects a block's text and writes it with one stdio call. Numbers come
// out as "%f" prints them in the C locale: to_chars rounds every double the
// same way (ties to even, exact) and takes a fraction of printf's time, which
// dominated the export.
class BlockWriter {
public:
    explicit BlockWriter(std::FILE* f) : file(f) {}
    ~BlockWriter() { flush(); }
    // A copy would hold the same pending text, and both destructors would write it.
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    BlockWriter& operator<<(const char* text)
    {
        for (; *text; ++text) {
            if (used == sizeof buffer)
                flush();
            buffer[used++] = *text;
        }
        return *this;
    }

    BlockWriter& operator<<(double value)
    {
        // With 1800 bytes used, 248 remain, fewer than 320, so the buffer is emptied first. A
        // flush frees all 2048, so to_chars always has room.
        if (sizeof buffer - used < longestNumber)
            flush();
        used = static_cast<std::size_t>(
            std::to_chars(buffer + used, buffer + sizeof buffer, value, std::chars_format::fixed, 6).ptr - buffer);
        return *this;
    }

private:
    // -DBL_MAX in fixed point: 309 digits, a sign, a point and 6 decimals.
    static constexpr std::size_t longestNumber = 320;

    void flush()
    {
        std::fwrite(buffer, 1, used, file);
        used = 0;
    }

    std::FILE* file;
    char buffer[2048];
    std::size_t used = 0;
};

// Nest emitters arrive here through writeTransform, so their callers must know that a file is
// open.
std::FILE* requireSceneFile()
{
    std::FILE* f = DrawState::current()->sceneFile;
    if (!f) {
        printLine("No .ray file opened for writing, bailing out.\n");
        std::exit(-1);
    }
    return f;
}

double aspectRatio = 1;
bool warnOnce = false;
bool warned = false;

}  // namespace

void setSceneFileAspect(double aspect)
{
    // The comparisons are false for NaN, and the upper bound turns away infinity along with finite
    // values from 1e30 up.
    aspectRatio = aspect > 0 && aspect < 1e30 ? aspect : 1;
}

void setSceneFileWarnsOnce(bool once)
{
    warnOnce = once;
}

bool openSceneFile(const char* path)
{
    if (!warnOnce || !warned)
        printLine("Warning: Ray file may render differently.\n");
    // Set even while warnOnce is off, so switching it on after an earlier open silences the next
    // one.
    warned = true;
    // A null path leaves a file that is already open, and the stored error text, as they were.
    if (!path)
        return false;
    DrawState* s = DrawState::current();
    if (s->sceneFile)
        closeSceneFile();
    s->sceneFile = nullptr;
    lastError().clear();
    if (!output().open(path)) {
        lastError() = output().errorText();
        return false;
    }
    s->sceneFile = output().stream();
    CNumericLocale c;
    std::fputs("KEP-raytracer 1.0\n\n", s->sceneFile);
    return true;
}

bool closeSceneFile()
{
    DrawState* s = DrawState::current();
    bool wasOpen = s->sceneFile != nullptr;
    // Cleared before the commit, so no emitter can reach the stream once OutputFile is finishing
    // it.
    s->sceneFile = nullptr;
    if (!wasOpen)
        return false;
    bool ok = output().commit();
    if (!ok)
        lastError() = output().errorText();
    return ok;
}

const std::string& sceneFileError()
{
    return lastError();
}

void writeTransform()
{
    std::FILE* f = requireSceneFile();
    GLdouble m[16];
    // Needs a current GL context. Row 0 below takes indices 0, 4, 8 and 12, so a translation in
    // m[12] to m[14] ends the first three rows.
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    BlockWriter out(f);
    out << "transform(\n";
    // GL returns the matrix column by column; the file wants rows.
    for (int row = 0; row < 4; ++row)
        out << "\t(" << m[row] << ", " << m[4 + row] << ", " << m[8 + row] << ", " << m[12 + row] << "),\n";
}

void writeMaterial()
{
    std::FILE* f = requireSceneFile();
    const DrawState* s = DrawState::current();
    BlockWriter out(f);
    out << "material={\n\tdiffuse = (" << s->diffuse[0] << ", " << s->diffuse[1] << ", " << s->diffuse[2]
        << ");\n\tambient = (" << s->ambient[0] << ", " << s->ambient[1] << ", " << s->ambient[2]
        << ");\n\tspecular = (" << s->specular[0] << ", " << s->specular[1] << ", " << s->specular[2]
        << ");\n\tshininess = " << s->shininess << "; }\n";
}

void writeCameraBlock(const float eye[3], const float lookAt[3])
{
    std::FILE* f = DrawState::current()->sceneFile;
    if (!f)
        return;
    // fprintf takes its decimal point from the locale, and a decimal comma would be confused with
    // the commas between the values.
    CNumericLocale c;
    std::fprintf(f,
                 "camera {\n\tposition = (%f, %f, %f);\n\tlook_at = (%f, %f, %f);\n\taspectratio = %g\n\tfov = 30; }\n\n",
                 eye[0], eye[1], eye[2], lookAt[0], lookAt[1], lookAt[2], aspectRatio);
}

void writeLightBlocks(const float position0[4], const float diffuse0[4], const float position1[4],
                      const float diffuse1[4])
{
    std::FILE* f = DrawState::current()->sceneFile;
    if (!f)
        return;
    const GLenum lights[2] = {GL_LIGHT0, GL_LIGHT1};
    const float* positions[2] = {position0, position1};
    const float* colours[2] = {diffuse0, diffuse1};
    CNumericLocale c;
    for (int i = 0; i < 2; ++i) {
        GLfloat constant = 0, linear = 0, quadratic = 0;
        // Attenuation is read back from GL rather than passed in, so both lights must be set up
        // there before this call.
        glGetLightfv(lights[i], GL_CONSTANT_ATTENUATION, &constant);
        glGetLightfv(lights[i], GL_LINEAR_ATTENUATION, &linear);
        glGetLightfv(lights[i], GL_QUADRATIC_ATTENUATION, &quadratic);
        std::fprintf(f, "point_light {\n\tposition = (%f, %f, %f);\n\tcolor = (%f, %f, %f);\n\t",
                     positions[i][0], positions[i][1], positions[i][2], colours[i][0],
                     colours[i][1], colours[i][2]);
        std::fprintf(f,
                     "constant_attenuation_coeff = %f;\n\tlinear_attenuation_coeff = %f;\n\tquadratic_attenuation_coeff = %f; }\n",
                     constant, linear, quadratic);
    }
}

void writeSphereNest(double radius)
{
    writeTransform();
    // The temporary BlockWriter flushes at the end of this statement, ahead of the material's
    // text. The brackets written last close the sphere, the scale and the transform.
    BlockWriter(requireSceneFile()) << "scale(" << radius << "," << radius << "," << radius << ",sphere {\n";
    writeMaterial();
    std::fputs("}))\n\n", requireSceneFile());
}

void writeBoxNest(double sizeX, double sizeY, double sizeZ)
{
    writeTransform();
    // The translate sits inside the scale, so its half unit grows with the box: for sizeX 4 the
    // shift along x is 2.
    BlockWriter(requireSceneFile()) << "scale(" << sizeX << "," << sizeY << "," << sizeZ
                                    << ",translate(0.5,0.5,0.5,box {\n";
    writeMaterial();
    std::fputs("})))\n\n", requireSceneFile());
}

void writeConeNest(double height, double bottomRadius, double topRadius)
{
    writeTransform();
    BlockWriter(requireSceneFile()) << "cone { height=" << height << "; bottom_radius=" << bottomRadius
                                    << "; top_radius=" << topRadius << "; capped = true; \n";
    writeMaterial();
    std::fputs("})\n\n", requireSceneFile());
}

void writeTrimeshNest(const TriangleMesh& mesh)
{
    writeTransform();
    {
        BlockWriter out(requireSceneFile());
        out << "trimesh {\n\tpoints = (";
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
            // Points and normals are both written per vertex, repeating shared ones, so one index
            // in faces serves both lists. A vertex whose vertexPosition is 2 reads floats 6, 7 and
            // 8.
            const float* p = &mesh.positions[3 * mesh.vertexPosition[v]];
            out << (v ? ",\n\t\t(" : "\n\t\t(") << static_cast<double>(p[0]) << ", " << static_cast<double>(p[1])
                << ", " << static_cast<double>(p[2]) << ")";
        }
        out << ");\n\tnormals = (";
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
            const float* n = &mesh.normals[3 * mesh.vertexNormal[v]];
            out << (v ? ",\n\t\t(" : "\n\t\t(") << static_cast<double>(n[0]) << ", " << static_cast<double>(n[1])
                << ", " << static_cast<double>(n[2]) << ")";
        }
        out << ");\n\tfaces = (";
        char index[64];
        // Adding 2 on the left avoids the unsigned wrap that size() - 2 would give for an empty
        // mesh.
        for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
            // Three indices of ten digits, six characters of punctuation, four of prefix and the
            // terminator make 41 bytes at most.
            std::snprintf(index, sizeof index, "%s(%u, %u, %u)", t ? ",\n\t\t" : "\n\t\t", mesh.triangles[t],
                          mesh.triangles[t + 1], mesh.triangles[t + 2]);
            out << index;
        }
        out << ");\n";
    }
    writeMaterial();
    std::fputs("})\n\n", requireSceneFile());
}
