/*
 * Draws the scene once offscreen with a flat colour for each part, reads colour and depth back,
 * and decodes them into a PartPicture that can be queried without GL drawing. In
 * drawPartPicture(), scope objects put the framebuffer binding, draw state and GL state back
 * before decoding starts. partPoint() and projectPoint() rely on the projection saved in the
 * picture and convert in opposite directions between its pixels and the world.
 */
#include "view/part_picking.h"

#include <cmath>

#include <FL/gl.h>
#include <GL/glu.h>

#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "view/frame.h"
#include "view/offscreen_frame.h"

namespace {

// The draw state's style and drafts for the length of the pass.
class FullNormalFrame {
public:
    FullNormalFrame() : state(DrawState::current()), mode(state->mode), draft(state->draft)
    {
        state->mode = static_cast<int>(DrawMode::Normal);
        state->draft = false;
    }
    ~FullNormalFrame()
    {
        state->mode = mode;
        state->draft = draft;
    }
    FullNormalFrame(const FullNormalFrame&) = delete;
    FullNormalFrame& operator=(const FullNormalFrame&) = delete;

private:
    // Must stay the first member: members are initialised in this order, and mode and draft are
    // read through it.
    DrawState* state;
    int mode;
    bool draft;
};

// Both matrix stacks and every attribute, put back at the end of the scope.
class SavedGlState {
public:
    SavedGlState()
    {
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    ~SavedGlState()
    {
        // glPopMatrix acts on the current stack, so each is selected first; the caller's matrix
        // mode is set last.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        glMatrixMode(static_cast<GLenum>(matrixMode));
    }
    SavedGlState(const SavedGlState&) = delete;
    SavedGlState& operator=(const SavedGlState&) = delete;

private:
    GLint matrixMode = GL_MODELVIEW;
};

}  // namespace

int PartPicture::partAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return -1;
    // In a picture 640 wide, pixel (5, 2) is entry 2 * 640 + 5 = 1285.
    return parts[static_cast<std::size_t>(y) * width + x];
}

int PartPicture::find(const std::string& path) const
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == path)
            return static_cast<int>(i);
    return -1;
}

PartPicture drawPartPicture(OrbitCamera& camera, int width, int height, const std::function<void()>& drawScene)
{
    PartPicture picture;
    // An early return leaves the size at 0, so partAt() answers -1 everywhere.
    if (width <= 0 || height <= 0)
        return picture;
    std::vector<PrimitiveRecord> records;
    std::vector<PartRecord> parts;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    std::vector<float> depth(static_cast<std::size_t>(width) * height);
    {
        // These end in reverse order: the caller's framebuffer must be bound again before the
        // attributes are popped, because the draw buffer they restore belongs to the bound
        // framebuffer.
        SavedGlState saved;
        FullNormalFrame style;
        OffscreenFrame frame(width, height);
        if (!frame.ready())
            return picture;
        prepareFrame(camera, width, height);
        glGetDoublev(GL_PROJECTION_MATRIX, picture.projection);
        // Shading, blending, dithering or averaging would alter a colour, and an altered colour
        // decodes to another part or to none.
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_DITHER);
        glDisable(GL_FOG);
        glDisable(GL_MULTISAMPLE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The recorder gets pointers to local vectors, so it is switched off again before they go
        // out of scope.
        setPrimitiveRecorder(&records, RecordMode::AndDraw, &parts);
        setPartColours(true);
        drawScene();
        setPartColours(false);
        setPrimitiveRecorder(nullptr);
        glFinish();
        // An RGB row 5 pixels wide is 15 bytes; the default alignment of 4 would pad it to 16,
        // skewing the rows and overrunning the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    }

    picture.width = width;
    picture.height = height;
    picture.parts.resize(rgb.size() / 3);
    picture.depth.resize(depth.size());
    const int count = static_cast<int>(parts.size());
    for (int y = 0; y < height; ++y) {
        // The frame's rows come bottom first; the picture's top first.
        std::size_t from = static_cast<std::size_t>(height - 1 - y) * width, to = static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgb[3 * (from + x)];
            // Red is the high byte: (1, 2, 3) becomes 0x010203. An index outside the recorded list
            // is stored as -1, so other entries can index names directly.
            int part = partOfColour((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
            picture.parts[to + x] = part >= 0 && part < count ? part : -1;
            picture.depth[to + x] = depth[from + x];
        }
    }
    for (const PartRecord& p : parts) {
        // Needs each parent listed before its children: "A", then "B" with parent 0, gives "A/B".
        picture.names.push_back(p.parent < 0 ? p.name : picture.names[static_cast<std::size_t>(p.parent)] + "/" + p.name);
        picture.parents.push_back(p.parent);
        picture.frames.push_back(p.placed ? std::vector<double>(p.modelview, p.modelview + 16) : std::vector<double>());
    }
    return picture;
}

bool partPoint(const PartPicture& picture, double x, double y, double z, Vector3* world)
{
    // The saved projection already includes the viewing transform, so an identity modelview makes
    // the result a world point.
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const GLint viewport[4] = {0, 0, picture.width, picture.height};
    double wx = 0, wy = 0, wz = 0;
    // Pixel centres; GL's rows count from the bottom.
    if (!gluUnProject(x + 0.5, picture.height - (y + 0.5), z, identity, picture.projection, viewport, &wx, &wy, &wz))
        return false;
    *world = Vector3(static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(wz));
    // The output is already written when this test fails, so go by the return value.
    return std::isfinite(wx) && std::isfinite(wy) && std::isfinite(wz);
}

// Undoes partPoint()'s half-pixel shift: a point in the middle of a picture 640 wide gives x =
// 319.5. Points beyond the picture's edges still return true.
bool projectPoint(const PartPicture& picture, const Vector3& world, double* x, double* y, double* z)
{
    const double* m = picture.projection;
    double p[4] = {world.x, world.y, world.z, 1}, c[4];
    for (int r = 0; r < 4; ++r)
        c[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
    // Written this way round so that a NaN is refused along with zero and negative values.
    if (!(c[3] > 0))
        return false;
    *x = (c[0] / c[3] + 1) / 2 * picture.width - 0.5;
    *y = picture.height - (c[1] / c[3] + 1) / 2 * picture.height - 0.5;
    *z = (c[2] / c[3] + 1) / 2;
    return true;
}
