#include "draw/primitives.h"

#include <cmath>
#include <cstring>

#include <FL/gl.h>
#include <GL/glu.h>

#include "draw/draft_batch.h"
#include "draw/draw_mesh.h"
#include "draw/draw_state.h"
#include "draw/scene_file.h"

namespace {

std::vector<PrimitiveRecord>* recorder = nullptr;
RecordMode recordMode = RecordMode::AndDraw;
std::vector<PartRecord>* partRecorder = nullptr;
int openPart = -1;  // index in *partRecorder of the innermost open part
bool partColours = false;

// The open part takes the modelview in force now if it holds nothing yet.
void placeOpenPart()
{
    if (openPart < 0)
        return;
    PartRecord& p = (*partRecorder)[static_cast<std::size_t>(openPart)];
    if (!p.placed) {
        glGetDoublev(GL_MODELVIEW_MATRIX, p.modelview);
        p.placed = true;
    }
}

// True when the primitive is only to be recorded.
bool record(PrimitiveRecord::Kind kind, double a, double b, double c, const DrawMesh* mesh = nullptr)
{
    PrimitiveRecord r;
    r.kind = kind;
    r.mesh = mesh;
    r.args[0] = a;
    r.args[1] = b;
    r.args[2] = c;
    glGetDoublev(GL_MODELVIEW_MATRIX, r.modelview);
    const DrawState* s = DrawState::current();
    for (int i = 0; i < 3; ++i) {
        r.ambient[i] = s->ambient[i];
        r.diffuse[i] = s->diffuse[i];
    }
    r.subdivisions = subdivisionCount(s->quality);
    r.part = -1;
    if (partRecorder) {
        placeOpenPart();
        r.part = openPart;
        if (partColours) {
            std::uint32_t c = partColour(openPart);
            glColor3ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c));
        }
    }
    recorder->push_back(r);
    return recordMode == RecordMode::Only;
}

GLUquadric* newQuadric(GLenum orientation, bool texture)
{
    GLUquadric* q = gluNewQuadric();
    if (q) {
        gluQuadricDrawStyle(q, GLU_FILL);
        gluQuadricTexture(q, texture ? GL_TRUE : GL_FALSE);
        gluQuadricOrientation(q, orientation);
    }
    return q;
}

bool allFinite(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

double det3(const double* m)  // upper 3x3 of a column-major 4x4
{
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

double det4(const double* m)
{
    double s0 = m[0] * m[5] - m[4] * m[1], s1 = m[0] * m[9] - m[8] * m[1], s2 = m[0] * m[13] - m[12] * m[1];
    double s3 = m[4] * m[9] - m[8] * m[5], s4 = m[4] * m[13] - m[12] * m[5], s5 = m[8] * m[13] - m[12] * m[9];
    double c5 = m[10] * m[15] - m[14] * m[11], c4 = m[6] * m[15] - m[14] * m[7], c3 = m[6] * m[11] - m[10] * m[7];
    double c2 = m[2] * m[15] - m[14] * m[3], c1 = m[2] * m[11] - m[10] * m[3], c0 = m[2] * m[7] - m[6] * m[3];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

// The current frame as a primitive sees it: where its bounding sphere falls
// against the view volume, which winding faces the eye, how large it shows.
struct Placement {
    double modelview[16];
    double clip[16];  // projection * modelview, column-major: object -> clip
    bool known = false;   // every entry finite
    bool mirrored = false;  // the frame flips winding on the screen
    bool orientable = false;  // neither matrix is singular

    Placement()
    {
        double projection[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += projection[4 * k + r] * modelview[4 * c + k];
                clip[4 * c + r] = sum;
            }
        known = allFinite(clip, 16) && allFinite(modelview, 16);
        // Facing on the screen is the sign of the triangle's area after the
        // division by w, which is that of det(projection) * det(modelview)
        // for points in front of the eye; a perspective alone has det < 0.
        double orientation = det4(projection) * det3(modelview);
        orientable = known && std::isfinite(orientation) && orientation != 0;
        mirrored = orientation > 0;
    }

    // Row r of the object -> clip matrix.
    void row(int r, double out[4]) const
    {
        for (int c = 0; c < 4; ++c)
            out[c] = clip[4 * c + r];
    }
};

struct Bound {
    bool outside = false;  // no part within the view volume: no pixel at all
    bool clear = false;    // wholly beyond the near plane, so the eye is outside it
};

// A sphere of radius r about (x, y, z) in object space against the six planes
// of the view volume, taken into object space (so any affine frame is exact).
Bound boundOf(const Placement& p, double x, double y, double z, double r)
{
    Bound b;
    if (!p.known || !std::isfinite(r) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return b;
    double w[4];
    p.row(3, w);
    double margin = r * 1e-3 + 1e-9;  // well above the renderer's float rounding
    for (int axis = 0; axis < 3; ++axis) {
        double a[4];
        p.row(axis, a);
        for (double sign : {1.0, -1.0}) {
            double plane[4] = {w[0] + sign * a[0], w[1] + sign * a[1], w[2] + sign * a[2], w[3] + sign * a[3]};
            double length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            if (!(length > 0) || !std::isfinite(length))
                return Bound();  // a singular frame: draw it as it comes
            double distance = (plane[0] * x + plane[1] * y + plane[2] * z + plane[3]) / length;
            if (distance < -(r + margin)) {
                b.outside = true;
                return b;
            }
            if (axis == 2 && sign > 0)  // w + z >= 0: the near plane
                b.clear = distance > r + margin;
        }
    }
    return b;
}

// The bound's radius in pixels at its nearest point; infinite when it
// reaches the eye.
double pixelRadius(const Placement& p, double x, double y, double z, double r)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    double a[4], b[4], w[4];
    p.row(0, a);
    p.row(1, b);
    p.row(3, w);
    double sx = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * viewport[2] / 2;
    double sy = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]) * viewport[3] / 2;
    double depth = w[0] * x + w[1] * y + w[2] * z + w[3] - r * std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (!(depth > 1e-9))
        return HUGE_VAL;
    return r * (sx > sy ? sx : sy) / depth;
}

// Slices whose chord strays at most half a pixel from the true outline of a
// circle of `pixels` radius, between the draft floor and the quality's own.
int draftSlices(double pixels, int full)
{
    const int floor = 4;  // a twig of a pixel or two still shows its width
    if (!(pixels < 1e6))
        return full;
    double cosine = 1 - 0.5 / pixels;
    int n = cosine <= -1 ? 3 : static_cast<int>(std::ceil(M_PI / std::acos(cosine < 1 ? cosine : 1)));
    if (n < floor)
        n = floor;
    return n < full ? n : full;
}

// Back faces culled for one primitive, with the winding its frame gives the
// front; the previous culling state comes back at the end of the scope.
class FaceCulling {
public:
    FaceCulling(bool on, bool mirrored) : active(on)
    {
        if (!active)
            return;
        wasEnabled = glIsEnabled(GL_CULL_FACE);
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
        glFrontFace(mirrored ? GL_CW : GL_CCW);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
    }
    ~FaceCulling()
    {
        if (!active)
            return;
        glFrontFace(static_cast<GLenum>(frontFace));
        glCullFace(static_cast<GLenum>(cullMode));
        if (!wasEnabled)
            glDisable(GL_CULL_FACE);
    }
    FaceCulling(const FaceCulling&) = delete;
    FaceCulling& operator=(const FaceCulling&) = delete;

private:
    bool active;
    GLboolean wasEnabled = GL_FALSE;
    GLint frontFace = GL_CCW, cullMode = GL_BACK;
};

// No texture is ever bound, so texture coordinates change no pixel; but GLU
// closes a sphere's poles with fans rather than strips without them, and that
// moves the vertex whose colour a flat-shaded polygon takes.
bool textureCoordinates()
{
    DrawState* s = DrawState::current();
    return s->reference || s->mode != static_cast<int>(DrawMode::Normal);
}

// Culling and hidden caps rely on the depth test deciding what shows; in
// Wireframe every edge shows, front or back.
bool filledAndDepthTested()
{
    if (DrawState::current()->mode == static_cast<int>(DrawMode::Wireframe))
        return false;
    if (!glIsEnabled(GL_DEPTH_TEST))
        return false;
    GLint func = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    return func == GL_LESS || func == GL_LEQUAL;
}

// A draft in the Normal style within a PrimitiveFrame gathers its triangles
// (draw/draft_batch.h); other styles keep their per-primitive colour rules.
bool gathers()
{
    return draftBatchOpen() && DrawState::current()->mode == static_cast<int>(DrawMode::Normal);
}

// The sphere drawn by the last primitive call, if it was one: a cylinder
// starting at its centre in the same frame may leave its bottom cap out.
struct JointSphere {
    bool valid = false;
    double modelview[16];
    double radius = 0;
    int slices = 0, stacks = 0;
    bool clear = false;
} joint;

// The bottom cap is the polygon of `slices` corners on the circle of radius
// `bottom` at z = 0. A sphere of the same frame, slices and an even number of
// stacks has a ring of corners at the same angles on its equator, of radius
// `joint.radius` (GLU's sin of the quarter turn rounds to 1), so for bottom <=
// radius every corner of the cap lies within that ring, and the cap within
// the convex sphere: its front faces hide the cap wherever it could show,
// as long as the eye is outside and nothing of the sphere is clipped.
bool bottomCapHidden(const Placement& p, double bottom, int slices)
{
    return joint.valid && joint.clear && joint.slices == slices && joint.stacks % 2 == 0 && bottom > 0 &&
           bottom <= joint.radius && std::memcmp(joint.modelview, p.modelview, sizeof p.modelview) == 0;
}

}  // namespace

PrimitiveFrame::PrimitiveFrame() : opened(!draftBatchOpen())
{
    if (opened)
        beginDraftBatch();
}

PrimitiveFrame::~PrimitiveFrame()
{
    if (opened)
        endDraftBatch();
}

void setPrimitiveRecorder(std::vector<PrimitiveRecord>* r, RecordMode mode, std::vector<PartRecord>* parts)
{
    recorder = r;
    recordMode = mode;
    partRecorder = r ? parts : nullptr;
    openPart = -1;
}

void setPartColours(bool on)
{
    partColours = on;
}

std::uint32_t partColour(int part)
{
    return static_cast<std::uint32_t>(part + 2) & 0xffffffu;
}

int partOfColour(std::uint32_t rgb)
{
    return static_cast<int>(rgb & 0xffffffu) - 2;
}

PartScope::PartScope(const char* name, const unsigned* numbers, std::size_t count)
{
    if (!partRecorder)
        return;
    placeOpenPart();
    PartRecord p;
    p.name = name;
    for (std::size_t i = 0; i < count; ++i)
        p.name += (i == 0 ? " " : ".") + std::to_string(numbers[i]);
    p.parent = openPart;
    p.opened = recorder->size();
    p.placed = false;
    index = static_cast<int>(partRecorder->size());
    partRecorder->push_back(p);
    openPart = index;
}

PartScope::~PartScope()
{
    // A part opened before the recorder was set, or after it changed, is
    // not the recorder's.
    if (partRecorder && index >= 0 && index < static_cast<int>(partRecorder->size()) && openPart == index)
        openPart = (*partRecorder)[static_cast<std::size_t>(index)].parent;
}

void PartScope::placeHere()
{
    if (partRecorder && index >= 0 && index == openPart)
        placeOpenPart();
}

PushedPart::PushedPart(const char* name) : part(name)
{
    glPushMatrix();
}

PushedPart::~PushedPart()
{
    glPopMatrix();
}

int subdivisionCount(int quality)
{
    switch (static_cast<Quality>(quality)) {
    case Quality::High: return 32;
    case Quality::Medium: return 20;
    case Quality::Low: return 12;
    case Quality::Poor: return 8;
    }
    return 20;
}

void renderSphere(double radius)
{
    if (recorder && record(PrimitiveRecord::Sphere, radius, radius, radius))
        return;
    applyMode();
    joint.valid = false;
    DrawState* s = DrawState::current();
    if (s->sceneFile) {
        writeSphereNest(radius);
        return;
    }
    int n = subdivisionCount(s->quality);
    if (s->reference) {
        GLUquadric* q = newQuadric(GLU_OUTSIDE, true);
        if (!q)
            return;
        gluSphere(q, radius, n, n);
        gluDeleteQuadric(q);
        return;
    }

    Placement p;
    Bound b = boundOf(p, 0, 0, 0, std::fabs(radius));
    if (b.outside)
        return;
    int slices = n, stacks = n;
    if (s->draft) {
        slices = draftSlices(pixelRadius(p, 0, 0, 0, std::fabs(radius)), n);
        stacks = (slices + 3) / 4 * 2;  // the meridian's steps as fine as the equator's, and even
    }
    bool filled = filledAndDepthTested();
    bool cull = filled && b.clear && p.orientable && radius > 0;
    if (s->draft && gathers() && radius > 0) {
        gatherDraftSphere(p.modelview, radius, slices, stacks, cull);
    } else {
        // Inside out for a negative radius: culled only when it is a plain sphere.
        FaceCulling culling(cull, p.mirrored);
        GLUquadric* q = newQuadric(GLU_OUTSIDE, textureCoordinates() && !s->draft);
        if (!q)
            return;
        gluSphere(q, radius, slices, stacks);
        gluDeleteQuadric(q);
    }

    if (filled && radius > 0) {
        joint.valid = true;
        std::memcpy(joint.modelview, p.modelview, sizeof joint.modelview);
        joint.radius = radius;
        joint.slices = slices;
        joint.stacks = stacks;
        joint.clear = b.clear;
    }
}

void renderBox(double sizeX, double sizeY, double sizeZ)
{
    if (recorder && record(PrimitiveRecord::Box, sizeX, sizeY, sizeZ))
        return;
    applyMode();
    joint.valid = false;
    DrawState* s = DrawState::current();
    if (s->sceneFile) {
        writeBoxNest(sizeX, sizeY, sizeZ);
        return;
    }
    bool cull = false, mirrored = false;
    if (!s->reference) {
        Placement p;
        Bound b = boundOf(p, sizeX / 2, sizeY / 2, sizeZ / 2,
                          0.5 * std::sqrt(sizeX * sizeX + sizeY * sizeY + sizeZ * sizeZ));
        if (b.outside)
            return;
        // Closed with outward faces only for positive sizes (a negative one mirrors it).
        cull = b.clear && p.orientable && sizeX > 0 && sizeY > 0 && sizeZ > 0 && filledAndDepthTested();
        mirrored = p.mirrored;
    }
    FaceCulling culling(cull, mirrored);

    GLint savedMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &savedMode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScaled(sizeX, sizeY, sizeZ);

    // Each face counter-clockwise seen from outside, matching its normal.
    glBegin(GL_QUADS);
    glNormal3d(0, 0, -1);
    glVertex3d(0, 0, 0); glVertex3d(0, 1, 0); glVertex3d(1, 1, 0); glVertex3d(1, 0, 0);
    glNormal3d(0, -1, 0);
    glVertex3d(0, 0, 0); glVertex3d(1, 0, 0); glVertex3d(1, 0, 1); glVertex3d(0, 0, 1);
    glNormal3d(-1, 0, 0);
    glVertex3d(0, 0, 0); glVertex3d(0, 0, 1); glVertex3d(0, 1, 1); glVertex3d(0, 1, 0);
    glNormal3d(0, 0, 1);
    glVertex3d(0, 0, 1); glVertex3d(1, 0, 1); glVertex3d(1, 1, 1); glVertex3d(0, 1, 1);
    glNormal3d(0, 1, 0);
    glVertex3d(0, 1, 0); glVertex3d(0, 1, 1); glVertex3d(1, 1, 1); glVertex3d(1, 1, 0);
    glNormal3d(1, 0, 0);
    glVertex3d(1, 0, 0); glVertex3d(1, 1, 0); glVertex3d(1, 1, 1); glVertex3d(1, 0, 1);
    glEnd();

    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(savedMode));
}

void renderCylinder(double height, double bottomRadius, double topRadius)
{
    if (recorder && record(PrimitiveRecord::Cylinder, height, bottomRadius, topRadius))
        return;
    applyMode();
    DrawState* s = DrawState::current();
    int n = subdivisionCount(s->quality);
    bool afterSphere = joint.valid;
    joint.valid = false;
    if (s->sceneFile) {
        writeConeNest(height, bottomRadius, topRadius);
        return;
    }

    int slices = n, stacks = n, loops = n;
    bool texture = textureCoordinates() && !s->draft, cull = false, mirrored = false, bottomCap = bottomRadius > 0;
    const double* modelview = nullptr;
    Placement p;
    if (!s->reference) {
        modelview = p.modelview;
        double wider = std::fmax(std::fabs(bottomRadius), std::fabs(topRadius));
        Bound b = boundOf(p, 0, 0, height / 2, std::sqrt(height * height / 4 + wider * wider));
        if (b.outside)
            return;
        bool filled = filledAndDepthTested();
        if (s->draft) {
            // The cone's sides are straight: one stack is its exact shape.
            slices = draftSlices(pixelRadius(p, 0, 0, height / 2, wider), n);
            stacks = 1;
        }
        // A flat disk needs no inner rings to be filled; in Wireframe they show.
        if (s->mode != static_cast<int>(DrawMode::Wireframe) || s->draft)
            loops = 1;
        joint.valid = afterSphere;
        if (filled && bottomCap && bottomCapHidden(p, bottomRadius, slices))
            bottomCap = false;
        joint.valid = false;
        // Closed: each end a point or capped (or inside the clear joint sphere).
        cull = filled && b.clear && p.orientable && height > 0 && bottomRadius >= 0 && topRadius >= 0;
        mirrored = p.mirrored;
    }
    if (s->draft && gathers() && modelview && height > 0 && bottomRadius >= 0 && topRadius >= 0) {
        gatherDraftCylinder(modelview, height, bottomRadius, topRadius, slices, bottomCap, topRadius > 0, cull);
        return;
    }
    FaceCulling culling(cull, mirrored);
    GLUquadric* q = newQuadric(GLU_OUTSIDE, texture);
    if (!q)
        return;
    gluCylinder(q, bottomRadius, topRadius, height, slices, stacks);
    gluDeleteQuadric(q);

    // "r > 0" is false for 0, negatives and NaN alike: no cap for any of them.
    if (bottomCap) {
        GLUquadric* cap = newQuadric(GLU_INSIDE, texture);
        if (cap) {
            gluDisk(cap, 0, bottomRadius, slices, loops);
            gluDeleteQuadric(cap);
        }
    }
    if (topRadius > 0) {
        GLint savedMode = GL_MODELVIEW;
        glGetIntegerv(GL_MATRIX_MODE, &savedMode);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslated(0, 0, height);
        GLUquadric* cap = newQuadric(GLU_OUTSIDE, texture);
        if (cap) {
            gluDisk(cap, 0, topRadius, slices, loops);
            gluDeleteQuadric(cap);
        }
        glPopMatrix();
        glMatrixMode(static_cast<GLenum>(savedMode));
    }
}

void renderMesh(const DrawMesh& mesh)
{
    if (recorder && record(PrimitiveRecord::Mesh, 0, 0, 0, &mesh))
        return;
    applyMode();
    joint.valid = false;
    if (DrawState::current()->sceneFile) {
        writeTrimeshNest(mesh.triangles());
        return;
    }
    mesh.drawBuffers();
}
