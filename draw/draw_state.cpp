/*
 * Holds one process-wide record of style, quality and material colours. Selecting a mode or
 * quality only stores it, so no GL context is needed; applyMode later turns the stored style into
 * GL calls and does need one. The colour setters store and issue in one step, while the parsers
 * write nothing but their output argument.
 */
#include "draw/draw_state.h"

#include <cstdlib>

#include <FL/gl.h>

DrawState* DrawState::current()
{
    // The initialiser runs once, on the first call, so the environment is read only then and a
    // later change to it has no effect. Presence alone counts: a variable set to an empty string
    // also turns reference on.
    static DrawState* state = [] {
        DrawState* s = new DrawState();  // lives until the process ends
        // For the benchmarks' "before": today's exact frames, no drafts.
        s->reference = std::getenv("TALVEN_REFERENCE_FRAMES") != nullptr;
        return s;
    }();
    return state;
}

void selectMode(DrawMode mode)
{
    DrawState::current()->mode = static_cast<int>(mode);
}

void selectQuality(Quality quality)
{
    DrawState::current()->quality = static_cast<int>(quality);
}

void applyMode()
{
    switch (static_cast<DrawMode>(DrawState::current()->mode)) {
    case DrawMode::Normal:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glShadeModel(GL_SMOOTH);
        break;
    case DrawMode::Wireframe:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glShadeModel(GL_FLAT);
        break;
    case DrawMode::FlatShaded:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glShadeModel(GL_FLAT);
        break;
    // The mode is stored as a plain int, so a value outside the enum can arrive here; GL then
    // keeps its previous polygon mode and shading.
    default:
        break;
    }
}

void setAmbientRgb(float r, float g, float b)
{
    DrawState* s = DrawState::current();
    s->ambient[0] = r;
    s->ambient[1] = g;
    s->ambient[2] = b;
    // GL_AMBIENT takes four floats, so alpha is set to opaque along with the colour.
    s->ambient[3] = 1.0f;
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, s->ambient);
}

void setDiffuseRgb(float r, float g, float b)
{
    DrawState* s = DrawState::current();
    s->diffuse[0] = r;
    s->diffuse[1] = g;
    s->diffuse[2] = b;
    s->diffuse[3] = 1.0f;
    // A material in every style: lighting stays on in all three, so each
    // part keeps its own colours whatever style drew before.
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, s->diffuse);
}

bool parseDrawMode(const std::string& name, DrawMode& mode)
{
    static const struct {
        const char* name;
        DrawMode mode;
    } names[] = {{"normal", DrawMode::Normal}, {"flat", DrawMode::FlatShaded}, {"wireframe", DrawMode::Wireframe}};
    // The match is exact and case-sensitive: "flat" gives FlatShaded, "Flat" gives false.
    for (const auto& n : names)
        if (name == n.name) {
            mode = n.mode;
            return true;
        }
    return false;
}

bool parseQuality(const std::string& name, Quality& quality)
{
    static const struct {
        const char* name;
        Quality quality;
    } names[] = {{"high", Quality::High}, {"medium", Quality::Medium}, {"low", Quality::Low}, {"poor", Quality::Poor}};
    for (const auto& n : names)
        if (name == n.name) {
            quality = n.quality;
            return true;
        }
    return false;
}
