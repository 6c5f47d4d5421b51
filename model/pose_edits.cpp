/*
 * Edits control vectors as plain values: arm settings are copied across by index, and a new seed
 * is drawn uniformly by number from those allowed.
 */
#include "model/pose_edits.h"

#include <cmath>

#include "model/control_table.h"
#include "model/model.h"

namespace {

void copyArm(std::vector<double>& c, int fromAngle, int fromBend, int toAngle, int toBend)
{
    // A vector shorter than the built-in model's control set is left alone, as the arm indices
    // could lie outside it.
    if (c.size() < static_cast<std::size_t>(BoxModelControl::NumControls))
        return;
    c[toAngle] = c[fromAngle];
    c[toBend] = c[fromBend];
}

}  // namespace

void mirrorLeftToRight(std::vector<double>& c)
{
    using namespace BoxModelControl;
    copyArm(c, LeftArmAngle, LeftArmBend, RightArmAngle, RightArmBend);
}

void mirrorRightToLeft(std::vector<double>& c)
{
    using namespace BoxModelControl;
    copyArm(c, RightArmAngle, RightArmBend, LeftArmAngle, LeftArmBend);
}

std::vector<double> defaultControls()
{
    return startControlValues();
}

double newTreeSeed(double current, const std::function<std::uint32_t()>& random)
{
    const ControlTableRow& row = controlTable[BoxModelControl::TreeSeed];
    // The whole seeds 1..max other than the current one: pick the k-th of them.
    long first = std::lround(std::ceil(row.minimum > 1 ? row.minimum : 1));
    long last = std::lround(std::floor(row.maximum));
    // A fractional or out-of-range current seed excludes nothing.
    bool currentIn = current >= first && current <= last && current == std::floor(current);
    long choices = last - first + 1 - (currentIn ? 1 : 0);
    if (choices <= 0)
        return current;
    // With seeds 1 to 5 and current 3 there are 4 choices: draws 1, 2, 3, 4 become 1, 2, 4, 5.
    long seed = first + static_cast<long>(random() % static_cast<std::uint32_t>(choices));
    if (currentIn && seed >= static_cast<long>(current))
        ++seed;  // skip the current seed
    return static_cast<double>(seed);
}
