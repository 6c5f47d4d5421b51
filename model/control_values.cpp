/*
 * Gives range-checked access to the control values and creates the shared store on first use; it
 * starts empty, so until it is filled reads give 0 and setValue does nothing.
 */
#include "model/control_values.h"

ControlValues* ControlValues::current()
{
    static ControlValues* store = new ControlValues();  // lives until the process ends
    return store;
}

double ControlValues::value(int index) const
{
    if (index < 0 || index >= count())
        return 0.0;
    return stored[static_cast<std::size_t>(index)];
}

void ControlValues::setValue(int index, double value)
{
    if (index < 0 || index >= count())
        return;
    stored[static_cast<std::size_t>(index)] = value;
}
