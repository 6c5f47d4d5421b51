#include "model/tree.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include <FL/gl.h>

#include "draw/draw_state.h"
#include "draw/message_line.h"
#include "draw/primitives.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "model/placement.h"

namespace {

std::minstd_rand generator;
unsigned long long drawsSinceSeed = 0;

unsigned emitted = 0;     // primitives issued by the current root call
bool cutThisDraw = false;
unsigned lastCount = 0;
bool lastCut = false;

// Controls reach the tree only through these rules, so that no value a
// position file can hold (NaN, infinities, huge or negative numbers) causes
// undefined behaviour, a division or modulo by zero, an endless loop or an
// unbounded recursion:
//   - every control read as NaN counts as 0 (controlNanAsZero);
//   - a level count (trunk segments, branch depth limits) is clamped to
//     0..maxLevels after base + (r mod n), and n = trunc(range + 1) to
//     1..2^31-1, so the modulus is never 0 or negative;
//   - a whorl's slot count is clamped to at most maxSlots;
//   - the seed is wrapped to 32 bits (treeSeedFromControl);
//   - one draw issues at most treeBudget primitives.
// Within the sliders' ranges none of these rules changes anything.
constexpr double maxLevels = 64;
constexpr double maxSlots = 64;

double lerp(double a, double b, double s)
{
    return a + (b - a) * s;
}

unsigned levelCount(int baseIndex, int rangeIndex)
{
    std::uint32_t r = treeRandom();  // consumed even when the range is 0
    double n = std::trunc(controlNanAsZero(rangeIndex) + 1);
    if (!(n >= 1))
        n = 1;
    if (n > 2147483647.0)
        n = 2147483647.0;
    double levels = std::trunc(controlNanAsZero(baseIndex) + static_cast<double>(r % static_cast<std::uint32_t>(n)));
    if (!(levels > 0))
        return 0;
    return static_cast<unsigned>(levels < maxLevels ? levels : maxLevels);
}

bool roomFor(unsigned primitives)
{
    if (emitted + primitives > treeBudget) {
        cutThisDraw = true;
        return false;
    }
    emitted += primitives;
    return true;
}

// Saves the modelview matrix and restores it at the end of the scope, as a
// part of the tree. A tree nests deeper than the GL matrix stack holds (32
// in Mesa, 33 levels within the sliders' ranges alone), so each level keeps
// its matrix here instead.
class SavedModelview {
public:
    SavedModelview(const char* name, const unsigned* numbers, std::size_t count) : part(name, numbers, count)
    {
        glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
    }
    ~SavedModelview() { glLoadMatrixd(matrix); }
    SavedModelview(const SavedModelview&) = delete;
    SavedModelview& operator=(const SavedModelview&) = delete;

private:
    PartScope part;
    GLdouble matrix[16];
};

// The numbers of the branch being drawn: its trunk level, then its place
// among the branches grown at each fork, counted from 1 ("Branch 2.1.3").
std::vector<unsigned> branchNumbers;

class BranchNumber {
public:
    explicit BranchNumber(unsigned n) { branchNumbers.push_back(n); }
    ~BranchNumber() { branchNumbers.pop_back(); }
    BranchNumber(const BranchNumber&) = delete;
    BranchNumber& operator=(const BranchNumber&) = delete;
};

// Tells the user once per change of the controls that the tree was cut.
void reportCut()
{
    static double reported[BoxModelControl::NumControls];
    static bool any = false;
    const ControlValues* values = ControlValues::current();
    bool same = any;
    for (int i = 0; i < BoxModelControl::NumControls; ++i) {
        double v = values->value(i);
        if (!(v == reported[i] || (std::isnan(v) && std::isnan(reported[i]))))
            same = false;
        reported[i] = v;
    }
    any = true;
    if (!same)
        printLine("Tree too large: drawn with its first %u primitives only.\n", treeBudget);
}

}  // namespace

void treeRandomSeed(std::uint32_t seed)
{
    generator.seed(seed);
    drawsSinceSeed = 0;
}

std::uint32_t treeRandom()
{
    ++drawsSinceSeed;
    return static_cast<std::uint32_t>(generator());
}

unsigned long long treeRandomDraws()
{
    return drawsSinceSeed;
}

std::uint32_t treeSeedFromControl(double value)
{
    if (std::isnan(value))
        return 0;
    double t = std::trunc(value);
    if (t >= 9223372036854775807.0 || t <= -9223372036854775807.0)
        return 0;
    return static_cast<std::uint32_t>(static_cast<long long>(t));
}

unsigned treeLastPrimitiveCount() { return lastCount; }
bool treeLastDrawWasCut() { return lastCut; }

void drawTree(unsigned depth, unsigned bottomLevels, unsigned topLevels, unsigned trunkLevel,
              unsigned trunkLevels)
{
    using namespace BoxModelControl;
    bool root = depth == 0 && trunkLevel == 0;
    std::optional<PartScope> tree;  // the placement's part: the whole tree
    if (root) {
        tree.emplace("Tree");
        treeRandomSeed(treeSeedFromControl(controlAsStored(TreeSeed)));
        emitted = 0;
        cutThisDraw = false;
        applyPlacement();
    }

    if (bottomLevels == 0)
        bottomLevels = levelCount(BranchLevelsBase1, BranchLevelsRange1);
    if (topLevels == 0)
        topLevels = levelCount(BranchLevelsBase2, BranchLevelsRange2);
    if (trunkLevels == 0)
        trunkLevels = levelCount(TreeLevelsBase, TreeLevelsRange);

    if (trunkLevels != 0) {
        double t = static_cast<double>(trunkLevel) / trunkLevels;
        double segment = lerp(controlNanAsZero(TrunkLength1), controlNanAsZero(TrunkLength2), t);
        unsigned limit = static_cast<unsigned>(lerp(bottomLevels, topLevels, t));  // both 0..maxLevels

        if (depth < limit) {
            double u = static_cast<double>(depth) / limit;
            double next = static_cast<double>(depth + 1) / limit;
            double rate = lerp(controlNanAsZero(BranchRate1), controlNanAsZero(BranchRate2), u);
            double count = lerp(controlNanAsZero(BranchCount1), controlNanAsZero(BranchCount2), u);
            double length = lerp(controlNanAsZero(BranchLength1), controlNanAsZero(BranchLength2), u);
            double radius = lerp(controlNanAsZero(BranchRadius1), controlNanAsZero(BranchRadius2), u);
            double nextRadius = lerp(controlNanAsZero(BranchRadius1), controlNanAsZero(BranchRadius2), next);
            double angle = lerp(controlNanAsZero(BranchAngle1), controlNanAsZero(BranchAngle2), u);
            float red = static_cast<float>(lerp(controlNanAsZero(BranchColorR1), controlNanAsZero(BranchColorR2), u) / 100);
            float green = static_cast<float>(lerp(controlNanAsZero(BranchColorG1), controlNanAsZero(BranchColorG2), u) / 100);
            float blue = static_cast<float>(lerp(controlNanAsZero(BranchColorB1), controlNanAsZero(BranchColorB2), u) / 100);
            if (std::isnan(count))
                count = 0;
            if (count > maxSlots)
                count = maxSlots;

            if (trunkLevel != 0 && count > 0) {
                if (depth == 0)
                    branchNumbers.assign(1, trunkLevel);
                unsigned grown = 0;
                for (unsigned i = 0; i < count; ++i) {
                    std::uint32_t r1 = treeRandom() % 100;
                    if (!(r1 < rate))
                        continue;
                    if (!roomFor(2))
                        break;
                    BranchNumber number(++grown);
                    SavedModelview saved("Branch", branchNumbers.data(), branchNumbers.size());
                    std::uint32_t r2 = treeRandom() % 20;
                    glRotated(r2 + (i / count) * 360 - 10, 0, 0, 1);
                    glRotated(180 - angle, 1, 0, 0);
                    setAmbientRgb(0.1f, 0.1f, 0.1f);
                    setDiffuseRgb(red, green, blue);
                    renderSphere(radius);
                    renderCylinder(length, radius, nextRadius);
                    glTranslated(0, 0, length);
                    glRotated(180, 0, 1, 0);
                    drawTree(depth + 1, bottomLevels, topLevels, trunkLevel, trunkLevels);
                }
            }

            if (depth == 0 && trunkLevel < trunkLevels && roomFor(1)) {
                const unsigned trunkNumber = trunkLevel + 1;
                SavedModelview saved("Trunk", &trunkNumber, 1);
                glTranslated(0, 0, -segment);
                setAmbientRgb(0.1f, 0.1f, 0.1f);
                setDiffuseRgb(red, green, blue);
                renderCylinder(segment, nextRadius, radius);
                drawTree(0, bottomLevels, topLevels, trunkLevel + 1, trunkLevels);
            }
        }
    }

    if (root) {
        lastCount = emitted;
        lastCut = cutThisDraw;
        if (cutThisDraw)
            reportCut();
    }
}
