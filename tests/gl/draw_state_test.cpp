/*
 * Exercises the stored draw state and its link to fixed-function OpenGL. The tests change the
 * state through DrawState::current() or the select and set functions, then read the result back
 * from the state itself and from GL through small glGet helpers. Choosing a style or quality is
 * expected only to store it, while applyMode carries the stored style to GL. The colour setters
 * are expected to do both at once, storing the components and issuing them as materials.
 */
#include "gl_fixture.h"

#include <FL/gl.h>

namespace {

struct Rgba {
    float v[4];
};

Rgba material(GLenum face, GLenum which)
{
    // Zero-filled because a query that GL rejects writes nothing, and the comparison would then
    // read indeterminate floats.
    Rgba c{};
    glGetMaterialfv(face, which, c.v);
    return c;
}

Rgba currentColour()
{
    Rgba c{};
    glGetFloatv(GL_CURRENT_COLOR, c.v);
    return c;
}

void expectRgba(const Rgba& c, float r, float g, float b, float a, const char* what)
{
    EXPECT_FLOAT_EQ(c.v[0], r) << what;
    EXPECT_FLOAT_EQ(c.v[1], g) << what;
    EXPECT_FLOAT_EQ(c.v[2], b) << what;
    EXPECT_FLOAT_EQ(c.v[3], a) << what;
}

void expectPolygonState(GLint polygonMode, GLint shadeModel)
{
    // GL_POLYGON_MODE returns two values, front then back, so the array must have room for both.
    GLint modes[2] = {0, 0}, shade = 0;
    glGetIntegerv(GL_POLYGON_MODE, modes);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(modes[0], polygonMode) << "front faces";
    EXPECT_EQ(modes[1], polygonMode) << "back faces";
    EXPECT_EQ(shade, shadeModel);
}

}  // namespace

using DrawStateTest = GlTest;

TEST_F(DrawStateTest, FirstValuesAreNormalMediumAndTheDefaultMaterial)
{
    const DrawState& s = firstDrawState;
    EXPECT_EQ(s.sceneFile, nullptr);
    EXPECT_EQ(s.mode, static_cast<int>(DrawMode::Normal));
    EXPECT_EQ(s.quality, static_cast<int>(Quality::Medium));
    const float ambient[4] = {0, 0, 0, 1}, diffuse[4] = {0.5f, 0.5f, 0.5f, 1}, specular[4] = {1, 1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.ambient[i], ambient[i]) << i;
        EXPECT_EQ(s.diffuse[i], diffuse[i]) << i;
        EXPECT_EQ(s.specular[i], specular[i]) << i;
    }
    EXPECT_EQ(s.shininess, 0.5f);
}

TEST_F(DrawStateTest, ApplyModeSetsPolygonModeAndShadeModelPerStyle)
{
    struct Case {
        int mode;
        GLint polygonMode, shadeModel;  // 0: whatever was set before stays
    };
    const Case cases[] = {
        {1, GL_FILL, GL_SMOOTH}, {2, GL_LINE, GL_FLAT}, {3, GL_FILL, GL_FLAT},
        {0, 0, 0},               {4, 0, 0},             {-1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Two different starting states tell "left alone" from "set to the same value": mode 0
        // must end at GL_POINT with GL_SMOOTH, then at GL_LINE with GL_FLAT.
        for (GLint before : {GL_POINT, GL_LINE}) {
            GLint beforeShade = before == GL_POINT ? GL_SMOOTH : GL_FLAT;
            glPolygonMode(GL_FRONT_AND_BACK, before);
            glShadeModel(beforeShade);
            DrawState::current()->mode = c.mode;
            applyMode();
            expectPolygonState(c.polygonMode ? c.polygonMode : before, c.shadeModel ? c.shadeModel : beforeShade);
        }
    }
}

TEST_F(DrawStateTest, SelectingStyleOrQualityTouchesNoGlState)
{
    // Wireframe applies as GL_LINE with GL_FLAT, so this start differs from it in both values and
    // shows any early write to GL.
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glShadeModel(GL_SMOOTH);
    selectMode(DrawMode::Wireframe);
    selectQuality(Quality::Poor);
    EXPECT_EQ(DrawState::current()->mode, static_cast<int>(DrawMode::Wireframe));
    EXPECT_EQ(DrawState::current()->quality, static_cast<int>(Quality::Poor));
    expectPolygonState(GL_POINT, GL_SMOOTH);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawStateTest, EveryStyleIssuesTheColoursAsMaterials)
{
    for (DrawMode mode : {DrawMode::Normal, DrawMode::Wireframe, DrawMode::FlatShaded}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // These values differ from the ones set below, so the material checks can pass only if the
        // setters reached GL in this style.
        const float known[4] = {0.25f, 0.5f, 0.75f, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, known);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, known);
        glColor4f(0.125f, 0.25f, 0.375f, 0.5f);

        selectMode(mode);
        setAmbientRgb(0.1f, 0.2f, 0.3f);
        setDiffuseRgb(0.4f, 0.6f, 0.8f);

        for (GLenum face : {GL_FRONT, GL_BACK}) {
            expectRgba(material(face, GL_AMBIENT), 0.1f, 0.2f, 0.3f, 1, "ambient material");
            expectRgba(material(face, GL_DIFFUSE), 0.4f, 0.6f, 0.8f, 1, "diffuse material");
        }
        expectRgba(currentColour(), 0.125f, 0.25f, 0.375f, 0.5f, "current colour kept");

        // Stored in every style, for the scene file.
        const DrawState* s = DrawState::current();
        // Exact comparison works because the setter receives the same float literal.
        EXPECT_EQ(s->ambient[1], 0.2f);
        EXPECT_EQ(s->diffuse[2], 0.8f);
    }
}

TEST_F(DrawStateTest, StoredAlphaIsAlwaysOneAndComponentsAreNotClamped)
{
    for (DrawMode mode : {DrawMode::Normal, DrawMode::Wireframe}) {
        selectMode(mode);
        DrawState* s = DrawState::current();
        // Spoils both alphas first, so the 1 found afterwards can only come from the setters. They
        // must write to the object s already points to.
        s->ambient[3] = 0.25f;
        s->diffuse[3] = -3;
        setAmbientRgb(2, -1, 0.5f);
        setDiffuseRgb(-0.5f, 3, 0);
        EXPECT_EQ(s->ambient[3], 1.0f);
        EXPECT_EQ(s->diffuse[3], 1.0f);
        EXPECT_EQ(s->ambient[0], 2.0f);
        EXPECT_EQ(s->ambient[1], -1.0f);
        EXPECT_EQ(s->diffuse[1], 3.0f);
    }
}
