#include "draw/scene_file.h"

#include <cstdio>
#include <cstdlib>

#include <FL/gl.h>

#include "draw/c_locale.h"
#include "draw/draw_state.h"
#include "draw/output_file.h"
#include "view/matrix.h"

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

std::FILE* requireSceneFile()
{
    std::FILE* f = DrawState::current()->sceneFile;
    if (!f) {
        std::fputs("No .ray file opened for writing, bailing out.\n", stderr);
        std::exit(-1);
    }
    return f;
}

}  // namespace

bool openSceneFile(const char* path)
{
    std::fputs("Warning: Ray file may render differently.\n", stderr);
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
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    CNumericLocale c;
    // GL returns the matrix column by column; the file wants rows.
    std::fprintf(f,
                 "transform(\n\t(%f, %f, %f, %f),\n\t(%f, %f, %f, %f),\n\t(%f, %f, %f, %f),\n\t(%f, %f, %f, %f),\n",
                 m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3],
                 m[7], m[11], m[15]);
}

void writeMaterial()
{
    std::FILE* f = requireSceneFile();
    const DrawState* s = DrawState::current();
    CNumericLocale c;
    std::fprintf(f,
                 "material={\n\tdiffuse = (%f, %f, %f);\n\tambient = (%f, %f, %f);\n\tspecular = (%f, %f, %f);\n\tshininess = %f; }\n",
                 s->diffuse[0], s->diffuse[1], s->diffuse[2], s->ambient[0], s->ambient[1],
                 s->ambient[2], s->specular[0], s->specular[1], s->specular[2], s->shininess);
}

void writeCameraBlock(const Vector3& eye, const Vector3& lookAt)
{
    std::FILE* f = DrawState::current()->sceneFile;
    if (!f)
        return;
    CNumericLocale c;
    std::fprintf(f,
                 "camera {\n\tposition = (%f, %f, %f);\n\tlook_at = (%f, %f, %f);\n\taspectratio = 1\n\tfov = 30; }\n\n",
                 eye.x, eye.y, eye.z, lookAt.x, lookAt.y, lookAt.z);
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
    std::FILE* f = requireSceneFile();
    CNumericLocale c;
    std::fprintf(f, "scale(%f,%f,%f,sphere {\n", radius, radius, radius);
    writeMaterial();
    std::fputs("}))\n\n", f);
}

void writeBoxNest(double sizeX, double sizeY, double sizeZ)
{
    writeTransform();
    std::FILE* f = requireSceneFile();
    CNumericLocale c;
    std::fprintf(f, "scale(%f,%f,%f,translate(0.5,0.5,0.5,box {\n", sizeX, sizeY, sizeZ);
    writeMaterial();
    std::fputs("})))\n\n", f);
}

void writeConeNest(double height, double bottomRadius, double topRadius)
{
    writeTransform();
    std::FILE* f = requireSceneFile();
    CNumericLocale c;
    std::fprintf(f, "cone { height=%f; bottom_radius=%f; top_radius=%f; capped = true; \n", height,
                 bottomRadius, topRadius);
    writeMaterial();
    std::fputs("})\n\n", f);
}
