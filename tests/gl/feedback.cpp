#include "feedback.h"

#include <FL/gl.h>

#include "draw/draw_state.h"

namespace {

// Half the edge of the cube that the feedback projection maps onto the
// viewport: vertices within it come back in object coordinates.
constexpr double B = 8;

// Draws in GL_FEEDBACK mode under an orthographic projection of [-B, B]^3
// and an identity modelview, lit by three white directional lights along
// sign * x, y, z coloured red, green and blue: each vertex's colour is then
// max(0, sign * normal) per axis.
std::vector<Polygon> feedbackPass(const std::function<void()>& draw, double sign)
{
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-B, B, -B, B, -B, B);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // Without the depth test the still path culls nothing and hides no cap:
    // feedback then shows its whole surface, as the reference path's.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glDisable(GL_COLOR_MATERIAL);
    const GLfloat none[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    for (int i = 0; i < 8; ++i)
        glDisable(GL_LIGHT0 + i);
    for (int axis = 0; axis < 3; ++axis) {
        GLfloat position[4] = {0, 0, 0, 0}, colour[4] = {0, 0, 0, 1};
        position[axis] = static_cast<GLfloat>(sign);
        colour[axis] = 1;
        GLenum light = GL_LIGHT0 + axis;
        glLightfv(light, GL_POSITION, position);
        glLightfv(light, GL_DIFFUSE, colour);
        glLightfv(light, GL_AMBIENT, none);
        glLightfv(light, GL_SPECULAR, none);
        glEnable(light);
    }
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    setAmbientRgb(0, 0, 0);
    setDiffuseRgb(1, 1, 1);

    std::vector<GLfloat> buffer(1 << 22);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    GLint used = glRenderMode(GL_RENDER);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    EXPECT_GE(used, 0) << "feedback buffer overflow";

    auto object = [&](const GLfloat* f) {
        return Vec3{((f[0] - vp[0]) / vp[2] * 2 - 1) * B, ((f[1] - vp[1]) / vp[3] * 2 - 1) * B,
                    -(2.0 * f[2] - 1) * B};
    };
    std::vector<Polygon> polygons;
    const int vertexSize = 7;  // x, y, z, r, g, b, a
    for (GLint i = 0; i < used;) {
        GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            int n = static_cast<int>(buffer[i++]);
            Polygon p;
            for (int k = 0; k < n; ++k, i += vertexSize) {
                p.vertices.push_back(object(&buffer[i]));
                p.normals.push_back(Vec3{buffer[i + 3], buffer[i + 4], buffer[i + 5]});
            }
            polygons.push_back(p);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 2 * vertexSize;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            i += vertexSize;  // point, bitmap and pixel tokens carry one vertex
        }
    }
    return polygons;
}

}  // namespace

// Newell's method.
Vec3 areaVector(const Polygon& p)
{
    Vec3 a{0, 0, 0};
    for (std::size_t i = 0; i < p.vertices.size(); ++i) {
        Vec3 c = cross(p.vertices[i], p.vertices[(i + 1) % p.vertices.size()]);
        a = {a.x + c.x, a.y + c.y, a.z + c.z};
    }
    return {a.x / 2, a.y / 2, a.z / 2};
}

// The polygons a draw issues, each vertex with the normal lighting used.
std::vector<Polygon> litPolygons(const std::function<void()>& draw)
{
    std::vector<Polygon> plus = feedbackPass(draw, 1), minus = feedbackPass(draw, -1);
    EXPECT_EQ(plus.size(), minus.size());
    for (std::size_t i = 0; i < plus.size() && i < minus.size(); ++i)
        for (std::size_t k = 0; k < plus[i].normals.size(); ++k)
            plus[i].normals[k] = sub(plus[i].normals[k], minus[i].normals[k]);
    return plus;
}

