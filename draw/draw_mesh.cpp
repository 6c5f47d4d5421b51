#include "draw/draw_mesh.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

namespace {

// The GL context current now, whether made through GLX (the windows) or EGL
// (no display); nullptr for none.
const void* currentContext()
{
    if (const void* egl = eglGetCurrentContext())
        return egl;
    return glXGetCurrentContext();
}

}  // namespace

DrawMesh::DrawMesh(std::string name, TriangleMesh triangles) : label(std::move(name)), mesh(std::move(triangles)) {}

DrawMesh::~DrawMesh()
{
    // A buffer of a context that is not current cannot be named here; it
    // goes with its context.
    if (buffer && context && context == currentContext()) {
        GLuint b = buffer;
        glDeleteBuffers(1, &b);
    }
}

void DrawMesh::drawBuffers() const
{
    const std::size_t vertices = mesh.triangles.size();
    if (vertices == 0)
        return;
    const void* now = currentContext();
    if (!buffer || context != now) {
        // Interleaved position and normal per corner: one array draw, no index buffer.
        std::vector<float> data;
        data.reserve(vertices * 6);
        for (std::uint32_t v : mesh.triangles) {
            const float* p = &mesh.positions[3 * mesh.vertexPosition[v]];
            const float* n = &mesh.normals[3 * mesh.vertexNormal[v]];
            data.insert(data.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
        }
        GLuint b = 0;
        glGenBuffers(1, &b);
        GLint previous = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
        glBindBuffer(GL_ARRAY_BUFFER, b);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
        buffer = b;
        context = now;
        ++uploadCount;
    }

    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    const GLsizei stride = 6 * sizeof(float);
    glVertexPointer(3, GL_FLOAT, stride, nullptr);
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices));
    glPopClientAttrib();
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
}
