/*
 * Reads controls from the shared store and sets the transform under which the figure or tree is
 * drawn.
 */
#include "model/placement.h"

#include <cmath>

#include <FL/gl.h>

#include "model/control_table.h"
#include "model/control_values.h"

double controlAsStored(int index)
{
    return ControlValues::current()->value(index);
}

double controlNanAsZero(int index)
{
    double v = ControlValues::current()->value(index);
    return std::isnan(v) ? 0.0 : v;
}

void applyPlacement()
{
    using namespace BoxModelControl;
    // GL applies the last call to the vertices first: rotate, scale, then move, so the scale does
    // not affect the position.
    glTranslated(controlAsStored(XPosition), controlAsStored(YPosition), controlAsStored(ZPosition));
    double s = controlAsStored(Scale);
    glScaled(s, s, s);
    glRotated(90, 1, 0, 0);  // body frame: +z points down, the trunk grows along -z
}
