// Draws the model with control values taken from the input, in a real GL
// context on the display in DISPLAY: every control the input reaches gets
// either a value on its slider's grid or any double at all (NaN, infinities,
// huge or negative numbers), so both the tree a user can build and the one a
// hostile position file could ask for are drawn. Checks that the draw
// neither overflows nor underflows the matrix stack, leaves its depth as it
// found it and keeps to the primitive budget, and that the model export's
// collection of the same draw places only finite vertices with unit normals.
//
// Input: one byte for the draw style, then per control in table order a tag
// byte: below 0x80, (tag mod grid points) steps above the minimum; from 0x80
// on, the next eight bytes are the value as a raw double. Controls the input
// does not reach keep their defaults.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <FL/gl.h>

#include "app/startup.h"
#include "draw/draw_state.h"
#include "draw/model_mesh.h"
#include "model/box_model.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "model/tree.h"

namespace {

[[noreturn]] void violated(const char* what, unsigned code = 0)
{
    std::fprintf(stderr, "tree fuzzer: invariant violated: %s %#x\n", what, code);
    std::abort();
}

double decode(const std::uint8_t*& p, const std::uint8_t* end, const ControlTableRow& row)
{
    std::uint8_t tag = *p++;
    if (tag >= 0x80) {
        double raw = row.defaultValue;
        if (end - p >= 8) {
            std::memcpy(&raw, p, 8);
            p += 8;
        } else {
            p = end;
        }
        return raw;
    }
    unsigned points = static_cast<unsigned>((row.maximum - row.minimum) / row.step) + 1;
    return row.minimum + (tag % points) * static_cast<double>(row.step);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!openDisplay()) {
        std::fprintf(stderr, "tree fuzzer: needs an X display in DISPLAY (an Xvfb will do)\n");
        std::exit(1);
    }
    startModeler();
    // Only a current context is needed, not a first draw: the view of a
    // process that shares the display with others may stay covered.
    if (!showModeler(20, false) || !glGetString(GL_RENDERER)) {
        std::fprintf(stderr, "tree fuzzer: no GL context on the display\n");
        std::exit(1);
    }
    // Only the geometry matters here: cull every face so that rasterising
    // costs nothing, and tessellate coarsely.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    selectQuality(Quality::Poor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ControlValues* values = ControlValues::current();
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    static const DrawMode modes[] = {DrawMode::Normal, DrawMode::Wireframe, DrawMode::FlatShaded};
    selectMode(modes[p < end ? *p++ % 3 : 0]);
    for (int i = 0; i < BoxModelControl::NumControls; ++i)
        values->setValue(i, p < end ? decode(p, end, controlTable[i]) : controlTable[i].defaultValue);

    while (glGetError() != GL_NO_ERROR) {
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLint depthBefore = 0, depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    drawBoxModelScene();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    GLenum error = glGetError();
    if (error == GL_STACK_OVERFLOW || error == GL_STACK_UNDERFLOW)
        violated("the draw overflowed the matrix stack: GL error", error);
    if (depthAfter != depthBefore)
        violated("the draw left the matrix stack at another depth", static_cast<unsigned>(depthAfter));
    if (treeLastPrimitiveCount() > treeBudget)
        violated("the tree issued more primitives than its budget", treeLastPrimitiveCount());

    ModelMeshes model = collectModel([] {
        glLoadIdentity();
        drawBoxModelScene();
    });
    for (const ModelInstance& instance : model.instances) {
        const TriangleMesh& mesh = model.meshes[instance.mesh].mesh;
        const double* m = instance.transform;
        for (std::size_t v = 0; v < mesh.positions.size(); v += 3)
            for (int k = 0; k < 3; ++k) {
                const float* p = &mesh.positions[v];
                float world = static_cast<float>(m[k] * p[0] + m[4 + k] * p[1] + m[8 + k] * p[2] + m[12 + k]);
                if (!std::isfinite(world))
                    violated("the export placed a vertex beyond float's range, primitive kind",
                             model.meshes[instance.mesh].kind);
            }
        for (std::size_t n = 0; n < mesh.normals.size(); n += 3) {
            const float* d = &mesh.normals[n];
            if (!(std::fabs(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - 1) < 1e-3f))
                violated("the export made a normal that is not of unit length, primitive kind",
                         model.meshes[instance.mesh].kind);
        }
    }
    return 0;
}
