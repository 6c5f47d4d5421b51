/*
 * Turns spheres and cylinders into world-space triangles on the processor and hands them to GL
 * with one draw call per gathering. A gather call builds a Frame from the modelview, makes corners
 * with it, finds the gathering that matches the current material and culling, and appends
 * triangles there. beginDraftBatch must come first and endDraftBatch last; the gather functions do
 * not check the open flag themselves. The flag, the gatherings and the scratch vectors are
 * unlocked statics, so calls must not overlap between threads.
 */
#include "draw/draft_batch.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include <FL/gl.h>

#include "draw/draw_state.h"

namespace {

// Triangles of one material, as normal and position per corner (the layout
// of GL_N3F_V3F), each counter-clockwise seen from outside.
struct Gathering {
    float ambient[3], diffuse[3];
    bool cull;
    // Six floats per corner, so its size divided by 6 is the vertex count glDrawArrays gets.
    std::vector<float> corners;
};

bool open = false;
std::vector<Gathering> gatherings;

// Colours match by exact equality, without alpha, which is drawn as 1. The returned reference
// lasts only until another gathering is added, since push_back may move the elements.
Gathering& gatheringFor(bool cull)
{
    const DrawState* s = DrawState::current();
    for (Gathering& g : gatherings)
        if (g.cull == cull && g.ambient[0] == s->ambient[0] && g.ambient[1] == s->ambient[1] &&
            g.ambient[2] == s->ambient[2] && g.diffuse[0] == s->diffuse[0] && g.diffuse[1] == s->diffuse[1] &&
            g.diffuse[2] == s->diffuse[2])
            return g;
    gatherings.push_back(Gathering{{s->ambient[0], s->ambient[1], s->ambient[2]},
                                   {s->diffuse[0], s->diffuse[1], s->diffuse[2]},
                                   cull,
                                   {}});
    return gatherings.back();
}

// One primitive's frame: points by the modelview, normals by its cofactor
// matrix (the inverse transpose up to a positive factor, which GL_NORMALIZE
// removes); a mirroring frame has its corners' order turned back.
class Frame {
public:
    // Keeps the pointer, not a copy, so the matrix must outlive the Frame.
    explicit Frame(const double* m) : m(m)
    {
        double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                     m[8] * (m[1] * m[6] - m[5] * m[2]);
        // The cofactor matrix is the determinant times the inverse transpose, so a negative
        // determinant would turn normals inward. Under a scale of (-1, 1, 1) the cofactors are (1,
        // -1, -1); the sign makes them (-1, 1, 1), and a normal along +x follows its point to -x.
        double sign = det < 0 ? -1 : 1;
        mirrored = det < 0;
        auto e = [m](int row, int col) { return m[4 * col + row]; };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // Taking the other two rows and columns cyclically builds the alternating cofactor
                // sign into the product, so no separate (-1)^(r+c) is needed.
                int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
                cofactor[3 * r + c] = sign * (e(r0, c0) * e(r1, c1) - e(r0, c1) * e(r1, c0));
            }
    }

    void point(const double p[3], float out[3]) const
    {
        // Column-major, with the translation in 12 to 14; the bottom row is not read, so the
        // modelview must be affine.
        for (int r = 0; r < 3; ++r)
            out[r] = static_cast<float>(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
    }
    void normal(const double n[3], float out[3]) const
    {
        for (int r = 0; r < 3; ++r)
            out[r] = static_cast<float>(cofactor[3 * r] * n[0] + cofactor[3 * r + 1] * n[1] + cofactor[3 * r + 2] * n[2]);
    }

    bool mirrored = false;

private:
    const double* m;
    double cofactor[9];
};

// A corner already in world space: normal, then position.
struct Corner {
    float n[3], p[3];
};

void triangle(std::vector<float>& out, const Corner& a, const Corner& b, const Corner& c, bool mirrored)
{
    const Corner* order[3] = {&a, mirrored ? &c : &b, mirrored ? &b : &c};
    for (const Corner* k : order)
        out.insert(out.end(), {k->n[0], k->n[1], k->n[2], k->p[0], k->p[1], k->p[2]});
}

Corner corner(const Frame& f, double x, double y, double z, double nx, double ny, double nz)
{
    Corner k;
    const double p[3] = {x, y, z}, n[3] = {nx, ny, nz};
    f.point(p, k.p);
    f.normal(n, k.n);
    return k;
}

// Cosine and sine of each slice's angle, counter-clockwise from +x; the
// last entry repeats the first so a ring closes exactly.
const std::vector<double>& sliceAngles(int slices)
{
    // References into a std::map survive later insertions, so a caller may keep its table while
    // others are added.
    static std::map<int, std::vector<double>> cache;
    std::vector<double>& t = cache[slices];
    if (t.empty())
        for (int i = 0; i <= slices; ++i) {
            // The modulo makes the last angle exactly 0, where sin(2 * M_PI) would leave a tiny
            // remainder and a seam. It also requires at least one slice.
            double around = 2 * M_PI * (i % slices) / slices;
            t.push_back(std::cos(around));
            t.push_back(std::sin(around));
        }
    return t;
}

}  // namespace

bool draftBatchOpen()
{
    return open;
}

void beginDraftBatch()
{
    open = true;
    gatherings.clear();
}

void gatherDraftSphere(const double modelview[16], double radius, int slices, int stacks, bool cull)
{
    Frame f(modelview);
    const std::vector<double>& angle = sliceAngles(slices);
    // Static so that its memory is reused from one sphere to the next.
    static std::vector<Corner> rings;
    rings.clear();
    for (int j = 0; j <= stacks; ++j) {
        double polar = M_PI * j / stacks, ring = std::sin(polar), z = std::cos(polar);
        for (int i = 0; i <= slices; ++i) {
            double x = ring * angle[2 * i], y = ring * angle[2 * i + 1];
            // On a sphere the unit direction from the centre is also the normal; only the position
            // is scaled by the radius.
            rings.push_back(corner(f, radius * x, radius * y, radius * z, x, y, z));
        }
    }
    std::vector<float>& out = gatheringFor(cull).corners;
    auto at = [&](int j, int i) -> const Corner& { return rings[static_cast<std::size_t>(j * (slices + 1) + i)]; };
    // Rings from the +z pole down, corners counter-clockwise about +z.
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            if (j > 0)  // a pole's triangles have one corner there
                triangle(out, at(j, i), at(j + 1, i), at(j, i + 1), f.mirrored);
            // The last row's lower corners meet at the -z pole. With 8 slices and 4 stacks, 64
            // triangles less 8 at each pole leave 48.
            if (j < stacks - 1)
                triangle(out, at(j, i + 1), at(j + 1, i), at(j + 1, i + 1), f.mirrored);
        }
}

void gatherDraftCylinder(const double modelview[16], double height, double bottom, double top, int slices,
                         bool bottomCap, bool topCap, bool cull)
{
    Frame f(modelview);
    // The side normal is perpendicular to the slanted edge. For height 4, bottom 3 and top 0 the
    // length is 5, giving nr 0.8 and nz 0.6. With length 0 it falls back to pointing straight
    // outward, avoiding a division by zero.
    double slope = bottom - top, length = std::sqrt(height * height + slope * slope);
    double nz = length > 0 ? slope / length : 0, nr = length > 0 ? height / length : 1;
    const std::vector<double>& angle = sliceAngles(slices);
    // The rims repeat the side's positions because a cap needs its own normal along the axis.
    static std::vector<Corner> lower, upper, bottomRim, topRim;
    lower.clear();
    upper.clear();
    bottomRim.clear();
    topRim.clear();
    for (int i = 0; i <= slices; ++i) {
        double c = angle[2 * i], s = angle[2 * i + 1];
        lower.push_back(corner(f, bottom * c, bottom * s, 0, nr * c, nr * s, nz));
        upper.push_back(corner(f, top * c, top * s, height, nr * c, nr * s, nz));
        bottomRim.push_back(corner(f, bottom * c, bottom * s, 0, 0, 0, -1));
        topRim.push_back(corner(f, top * c, top * s, height, 0, 0, 1));
    }
    std::vector<float>& out = gatheringFor(cull).corners;
    for (int i = 0; i < slices; ++i) {
        // An end of radius 0 collapses this triangle to a line, so a cone gets one side triangle
        // per slice.
        if (bottom > 0)
            triangle(out, lower[i], lower[i + 1], upper[i], f.mirrored);
        if (top > 0)
            triangle(out, upper[i], lower[i + 1], upper[i + 1], f.mirrored);
    }
    Corner bottomCentre = corner(f, 0, 0, 0, 0, 0, -1), topCentre = corner(f, 0, 0, height, 0, 0, 1);
    for (int i = 0; i < slices; ++i) {
        // The rim runs backwards here because this cap faces -z.
        if (bottomCap)
            triangle(out, bottomCentre, bottomRim[i + 1], bottomRim[i], f.mirrored);
        if (topCap)
            triangle(out, topCentre, topRim[i], topRim[i + 1], f.mirrored);
    }
}

void endDraftBatch()
{
    open = false;
    // An empty batch leaves GL untouched.
    if (gatherings.empty())
        return;
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    GLint savedMode = GL_MODELVIEW, frontFace = GL_CCW, cullMode = GL_BACK;
    glGetIntegerv(GL_MATRIX_MODE, &savedMode);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();  // the corners are in world space already
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);

    // With an identity modelview the screen's winding follows the projection
    // alone: a perspective's determinant is negative.
    const double* p = projection;
    // Determinant by 2x2 minors: s from the first two rows, c from the last two.
    double s0 = p[0] * p[5] - p[4] * p[1], s1 = p[0] * p[9] - p[8] * p[1], s2 = p[0] * p[13] - p[12] * p[1];
    double s3 = p[4] * p[9] - p[8] * p[5], s4 = p[4] * p[13] - p[12] * p[5], s5 = p[8] * p[13] - p[12] * p[9];
    double c5 = p[10] * p[15] - p[14] * p[11], c4 = p[6] * p[15] - p[14] * p[7], c3 = p[6] * p[11] - p[10] * p[7];
    double c2 = p[2] * p[15] - p[14] * p[3], c1 = p[2] * p[11] - p[10] * p[3], c0 = p[2] * p[7] - p[6] * p[3];
    double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    glFrontFace(det > 0 ? GL_CW : GL_CCW);
    glCullFace(GL_BACK);

    for (const Gathering& g : gatherings) {
        if (g.corners.empty())
            continue;
        const float ambient[4] = {g.ambient[0], g.ambient[1], g.ambient[2], 1};
        const float diffuse[4] = {g.diffuse[0], g.diffuse[1], g.diffuse[2], 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        // A zero determinant gives no usable winding, so nothing is culled then.
        if (g.cull && det != 0)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        glInterleavedArrays(GL_N3F_V3F, 0, g.corners.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.corners.size() / 6));
    }
    gatherings.clear();

    const DrawState* s = DrawState::current();  // the material the last primitive left
    // The loop set GL's material without changing DrawState, so the two must be brought together
    // again.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, s->ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, s->diffuse);
    glPopClientAttrib();
    // Must precede the matrix mode's return, since it pops the current mode's stack.
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(savedMode));
    glFrontFace(static_cast<GLenum>(frontFace));
    glCullFace(static_cast<GLenum>(cullMode));
    if (culling)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
}
