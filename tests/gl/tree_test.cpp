/*
 * Checks the procedural tree from the outside. Each test sets controls, records one frame's
 * primitives and looks at the records, mostly after parsing them back into trunk segments and
 * branches by their modelview matrices alone. The expected values come from the seeded random
 * generator and from arithmetic on the controls. The fixture fixes the seed before each test and
 * can send the primitives to a null scene file, which keeps huge trees cheap. Controls keep their
 * values within a test, so later steps build on earlier settings. Hostile control values are held
 * to a primitive budget and a limit on random numbers.
 */
#include "gl_fixture.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "model/control_table.h"
#include "draw/scene_file.h"
#include "model/tree.h"
#include "support/output_capture.h"

using namespace BoxModelControl;

namespace {

// Column-major 4x4, as GL and the records hold it.
struct Mat {
    double m[16];
};

// Gives a times b, so b is applied first. With an inverse as a, the result is b's frame as seen
// from the other frame, which is how parseTree uses it.
Mat product(const Mat& a, const Mat& b)
{
    Mat r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                r.m[4 * c + row] += a.m[4 * k + row] * b.m[4 * c + k];
    return r;
}

// Inverse of an affine matrix.
Mat inverse(const Mat& a)
{
    auto e = [&](int row, int col) { return a.m[4 * col + row]; };
    double det = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                 e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
    // The zero fill matters: the translation below is accumulated by subtraction, and the bottom
    // row is left at 0 0 0 1.
    Mat r{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Taking the indices cyclically puts the cofactor's sign into the order of the
            // factors. For row 0, column 1 it gives e(2,1)e(0,2) - e(2,2)e(0,1), already negated.
            // Row and column are swapped here because the inverse uses the transposed cofactors.
            int r0 = (col + 1) % 3, r1 = (col + 2) % 3, c0 = (row + 1) % 3, c1 = (row + 2) % 3;
            r.m[4 * col + row] = (e(r0, c0) * e(r1, c1) - e(r0, c1) * e(r1, c0)) / det;
        }
    // The inverse's translation is minus the inverted linear part times the old translation, so
    // the 3x3 loop has to be finished first.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            r.m[12 + row] -= r.m[4 * k + row] * a.m[12 + k];
    r.m[15] = 1;
    return r;
}

// Copies raw bytes without conversion, so the record's modelview has to be 16 doubles in this same
// column-major order.
Mat frameOf(const PrimitiveRecord& p)
{
    Mat f;
    std::memcpy(f.m, p.modelview, sizeof f.m);
    return f;
}

// Distance between the two frames' origins only; their rotations play no part.
double distance(const Mat& a, const Mat& b)
{
    return std::hypot(a.m[12] - b.m[12], a.m[13] - b.m[13], a.m[14] - b.m[14]);
}

struct Segment {
    const PrimitiveRecord* record;
};

// The pointers here and in Segment refer to elements of the vector given to parseTree. They hold
// only while that vector lives and is not refilled.
struct Branch {
    const PrimitiveRecord *joint, *limb;  // sphere, cylinder
    int depth;
    // Trunk nodes get negative keys and parent branches get indices from 0 up, so the two cannot
    // collide in a map. The node on top of the first segment is -2, because the trunk already
    // holds one segment by then.
    long whorl;         // the node (-1 - trunk level) or the parent branch's index
    double turn, tilt;  // about the parent's axis; from the parent's direction of growth (degrees)
    bool rigid;         // the frame is the parent's rotated, neither moved nor scaled
};

struct Tree {
    std::vector<Segment> trunk;
    std::vector<Branch> branches;
};

// Reads a frame's records back into trunk and branches. Each branch is a
// sphere then a cylinder in the same frame, standing at the tip of its
// parent (the latest open branch whose tip is here) or on the trunk node.
Tree parseTree(const std::vector<PrimitiveRecord>& r)
{
    Tree t;
    // A branch that may still get children: the frame at its tip, its depth and its index in
    // t.branches.
    struct Open {
        Mat tip;
        int depth;
        long index;
    };
    std::vector<Open> open;
    Mat node{};
    // Starts at 1 because record 0 is the plate. A cylinder met at the top of the loop is a trunk
    // segment, since a branch's cylinder is consumed together with its sphere.
    for (std::size_t i = 1; i < r.size(); ++i) {
        if (r[i].kind == PrimitiveRecord::Cylinder) {
            t.trunk.push_back({&r[i]});
            node = frameOf(r[i]);  // the segment's frame is the next node's
            open.clear();
            continue;
        }
        EXPECT_EQ(r[i].kind, PrimitiveRecord::Sphere) << "record " << i;
        EXPECT_LT(i + 1, r.size());
        // The expectations above do not stop the function, so this keeps the read of r[++i] inside
        // the vector and ends the parse once the pairing is lost.
        if (r[i].kind != PrimitiveRecord::Sphere || i + 1 >= r.size())
            break;
        const PrimitiveRecord &joint = r[i], &limb = r[++i];
        EXPECT_EQ(limb.kind, PrimitiveRecord::Cylinder);
        EXPECT_EQ(std::memcmp(joint.modelview, limb.modelview, sizeof joint.modelview), 0);
        Mat m = frameOf(joint);
        // Records come depth first, so an open branch whose tip is elsewhere has no more children
        // and can be dropped for good. If none matches, the branch is taken to stand on the trunk
        // node, and a wrong position then shows up as rigid being false.
        while (!open.empty() && distance(open.back().tip, m) > 1e-5)
            open.pop_back();
        Mat parent = open.empty() ? node : open.back().tip;
        Mat rel = product(inverse(parent), m);
        // The turn is read from the x axis, which a tilt about x leaves in place. The parent grows
        // along its -z, so a branch going straight on has rel.m[10] = -1 and a tilt of atan2(0, 1)
        // = 0. Using atan2 stays accurate near 0 degrees, where an arc cosine would not.
        Branch b{&joint, &limb, open.empty() ? 0 : open.back().depth + 1,
                 open.empty() ? -1 - static_cast<long>(t.trunk.size()) : open.back().index,
                 std::atan2(rel.m[1], rel.m[0]) * 180 / M_PI, std::atan2(std::hypot(rel.m[8], rel.m[9]), -rel.m[10]) * 180 / M_PI, true};
        for (int k = 0; k < 3; ++k)
            b.rigid = b.rigid && std::fabs(rel.m[12 + k]) < 1e-5 &&
                      std::fabs(std::hypot(rel.m[4 * k], rel.m[4 * k + 1], rel.m[4 * k + 2]) - 1) < 1e-5;
        // The tip: along the branch, turned 180 degrees about y.
        Mat tip = m;
        // A limb grows along its own +z, while a trunk segment's frame sits at its top with +z
        // pointing down. Negating x and z makes the tip's growth direction -z as well, so one tilt
        // formula serves both kinds of parent.
        for (int k = 0; k < 3; ++k) {
            tip.m[12 + k] += limb.args[0] * m.m[8 + k];
            tip.m[k] = -m.m[k];
            tip.m[8 + k] = -m.m[8 + k];
        }
        open.push_back({tip, b.depth, static_cast<long>(t.branches.size())});
        t.branches.push_back(b);
    }
    return t;
}

// The whorl slot of a turn: the slot's share of the circle plus a jitter
// of a whole number of degrees from -10 to 9. False if it is none.
bool slotOf(double turn, double count, int* slot)
{
    // For turn -98 and count 4 the step is 90, t becomes 262, the nearest slot is 3 and the jitter
    // is -8. Without the half degree of margin, -10.000001 would wrap to almost 350 and round to
    // slot 4, which does not exist. The slot is written even when the result is false.
    double step = 360 / count;
    double t = std::fmod(turn + 10.5 + 720, 360) - 10.5;  // -10 may come back as -10.000001
    *slot = static_cast<int>(std::lround(t / step));
    double jitter = t - *slot * step;
    return std::fabs(jitter - std::round(jitter)) < 1e-4 && jitter > -10 - 1e-4 && jitter < 9 + 1e-4 &&
           *slot < std::ceil(count);
}

// What the first three numbers after seeding say the trunk has.
unsigned expectedSegments(std::uint32_t seed)
{
    // Reseeds the shared generator, so draw counts are read before this is called. The third
    // number picks 2 to 5 segments: a 7 gives 2 + 7 % 4 = 5.
    treeRandomSeed(seed);
    treeRandom();
    treeRandom();
    return 2 + treeRandom() % 4;
}

// Compares bit for bit with no tolerance, so even 0.0 and -0.0 differ. Subdivisions are not
// compared.
bool identical(const std::vector<PrimitiveRecord>& a, const std::vector<PrimitiveRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || std::memcmp(a[i].args, b[i].args, sizeof a[i].args) ||
            std::memcmp(a[i].modelview, b[i].modelview, sizeof a[i].modelview) ||
            std::memcmp(a[i].diffuse, b[i].diffuse, sizeof a[i].diffuse) ||
            std::memcmp(a[i].ambient, b[i].ambient, sizeof a[i].ambient))
            return false;
    return true;
}

}  // namespace

class TreeTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // RatesDecideEverySlotAndEachSlotDrawsANumber relies on this seed when it calls
        // expectedSegments(1).
        setControl(TreeSeed, 1);
    }

    // One frame's tree, and how many random numbers it drew.
    Tree drawTree(std::vector<PrimitiveRecord>* records = nullptr, unsigned long long* draws = nullptr)
    {
        // The draw count is read straight after the frame, before anything else can use the
        // generator.
        std::vector<PrimitiveRecord> own = recordFrame();
        if (draws)
            *draws = treeRandomDraws();
        EXPECT_FALSE(own.empty());
        if (!own.empty()) {
            EXPECT_EQ(own[0].kind, PrimitiveRecord::Box) << "the plate comes first";
        }
        EXPECT_EQ(own.size(), 1 + treeLastPrimitiveCount());
        if (records)
            *records = own;
        // Parses the caller's copy when there is one, so that the tree's record pointers outlive
        // this call. A test that reads joint, limb or record must pass records; without it only
        // the plain values may be used.
        return parseTree(records ? *records : own);
    }

    void expectBoundedDraw(const testing::Message& what)
    {
        SCOPED_TRACE(what);
        OutputCapture cutReports(stderr);  // not what this checks
        std::vector<PrimitiveRecord> records = recordWithoutRendering();
        cutReports.take();
        EXPECT_LE(records.size(), 1 + treeBudget);
        // The budget bounds primitives, but a slot that fails its rate test draws a number and no
        // primitive. A huge count could therefore loop for long under the budget, and this limit
        // catches that.
        EXPECT_LT(treeRandomDraws(), 1000000ull);
    }

    // The same draw with the primitives writing to /dev/null instead of the
    // renderer: the generator's cost alone.
    std::vector<PrimitiveRecord> recordWithoutRendering()
    {
        EXPECT_TRUE(openSceneFile("/dev/null"));
        std::vector<PrimitiveRecord> records = recordFrame();
        EXPECT_TRUE(closeSceneFile());
        return records;
    }
};

TEST_F(TreeTest, DefaultsGrowATrunkOfStackedSegmentsWithFourSlotWhorls)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "Tree Seed " << seed);
        setControl(TreeSeed, seed);
        std::vector<PrimitiveRecord> records;
        Tree t = drawTree(&records);
        EXPECT_FALSE(treeLastDrawWasCut());
        ASSERT_EQ(t.trunk.size(), expectedSegments(seed));
        for (std::size_t k = 0; k < t.trunk.size(); ++k) {
            const PrimitiveRecord& s = *t.trunk[k].record;
            EXPECT_EQ(s.args[0], 1.5);
            EXPECT_EQ(s.args[1], 0.09375) << "radius at the segment's top";
            EXPECT_EQ(s.args[2], 0.125) << "radius at its bottom";
            EXPECT_FLOAT_EQ(s.diffuse[0], 0.4f);
            EXPECT_FLOAT_EQ(s.diffuse[1], 0.4f);
            EXPECT_EQ(s.diffuse[2], 0.0f);
            EXPECT_EQ(s.ambient[0], 0.1f);
            // The cylinder's z = 0 end is the upper one. Segment 0 runs from y 0.5 to 2.0 and
            // segment 1 from 2.0 to 3.5.
            Vec3 top = worldPoint(s, 0, 0, 0), bottom = worldPoint(s, 0, 0, 1.5);
            EXPECT_NEAR(top.y, 0.5 + 1.5 * (k + 1), 1e-5) << "segment " << k;
            EXPECT_NEAR(bottom.y, 0.5 + 1.5 * k, 1e-5);
            EXPECT_NEAR(std::hypot(top.x, top.z), 0, 1e-5);
        }

        int deepest = 0;
        std::map<long, int> lastSlot;
        for (const Branch& b : t.branches) {
            int d = b.depth;
            deepest = std::max(deepest, d);
            ASSERT_LT(d, 4) << "the depth limit is 4";
            EXPECT_TRUE(b.rigid);
            EXPECT_NEAR(b.tilt, 20, 1e-3);
            int slot = -1;
            EXPECT_TRUE(slotOf(b.turn, 4, &slot)) << "turn " << b.turn;
            auto last = lastSlot.find(b.whorl);
            // Gaps are allowed, as a slot may fail its rate test, but a repeated or earlier slot
            // in the same whorl is an error.
            EXPECT_TRUE(last == lastSlot.end() || slot > last->second) << "slots in order";
            lastSlot[b.whorl] = slot;

            // Each limb tapers to the radius of the joints it carries: at depth 1 it goes from
            // 0.09375 to 0.0625. The colour shifts with depth too, with red 0.3 and green 0.55 at
            // depth 1.
            const double radius = 0.125 * (1 - d / 4.0), next = 0.125 * (1 - (d + 1) / 4.0);
            EXPECT_NEAR(b.joint->args[0], radius, 1e-12) << "depth " << d;
            EXPECT_EQ(b.limb->args[0], 0.5);
            EXPECT_NEAR(b.limb->args[1], radius, 1e-12);
            EXPECT_NEAR(b.limb->args[2], next, 1e-12);
            EXPECT_FLOAT_EQ(b.limb->diffuse[0], static_cast<float>(0.4 * (1 - d / 4.0)));
            EXPECT_FLOAT_EQ(b.limb->diffuse[1], static_cast<float>(0.4 + 0.6 * d / 4.0));
            EXPECT_EQ(b.limb->diffuse[2], 0.0f);
            EXPECT_EQ(b.joint->ambient[1], 0.1f);
        }
        EXPECT_EQ(deepest, 3) << "branches reach the depth limit";
        std::printf("Tree Seed %u: %zu primitives\n", seed, records.size() - 1);
    }
}

TEST_F(TreeTest, RatesDecideEverySlotAndEachSlotDrawsANumber)
{
    for (double rate : {0.0, 100.0}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        setControl(BranchRate1, rate);
        setControl(BranchRate2, rate);
        unsigned long long draws = 0;
        Tree t = drawTree(nullptr, &draws);
        const unsigned segments = expectedSegments(1);
        ASSERT_EQ(t.trunk.size(), segments);
        // With 2 segments, rate 0 gives 3 + 8 = 11 numbers, and rate 100 gives 680 branches and 3
        // + 1360 = 1363 numbers.
        if (rate == 0) {
            EXPECT_TRUE(t.branches.empty());
            EXPECT_EQ(draws, 3 + 4ull * segments) << "three at the root, one per slot of every node";
        } else {
            // Full whorls down to the limit: 4 + 16 + 64 + 256 branches per node.
            EXPECT_EQ(t.branches.size(), 340ull * segments);
            EXPECT_EQ(draws, 3 + 2ull * t.branches.size()) << "the rate test and the jitter per branch";
            std::map<long, int> children;
            for (const Branch& b : t.branches)
                ++children[b.whorl];
            // A whorl without children has no entry in the map, so it is the total above that
            // would reveal a missing one.
            for (const auto& [whorl, n] : children)
                EXPECT_EQ(n, 4) << "whorl " << whorl;
        }
    }
}

TEST_F(TreeTest, FractionalCountRoundsSlotsUpAndSpreadsThemEvenly)
{
    // 2.5 rounds up to 3 slots, while the step stays 360 / 2.5 = 144 degrees. Rates of 100 fill
    // every slot, which the exact list 0, 1, 2 below depends on.
    setControl(BranchCount1, 2.5);
    setControl(BranchCount2, 2.5);
    setControl(BranchRate1, 100);
    setControl(BranchRate2, 100);
    Tree t = drawTree();
    ASSERT_FALSE(t.branches.empty());
    std::map<long, std::vector<int>> slots;
    for (const Branch& b : t.branches) {
        int slot = -1;
        EXPECT_TRUE(slotOf(b.turn, 2.5, &slot)) << "turn " << b.turn << " is not 0, 144 or 288 jittered";
        slots[b.whorl].push_back(slot);
    }
    for (const auto& [whorl, s] : slots)
        EXPECT_EQ(s, (std::vector<int>{0, 1, 2})) << "whorl " << whorl;
}

TEST_F(TreeTest, BranchAngleTiltsEveryBranchFromItsParent)
{
    for (double angle : {0.0, 90.0, 45.0}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        setControl(BranchAngle1, angle);
        setControl(BranchAngle2, angle);
        Tree t = drawTree();
        ASSERT_FALSE(t.branches.empty());
        for (const Branch& b : t.branches) {
            EXPECT_TRUE(b.rigid);
            EXPECT_NEAR(b.tilt, angle, 1e-3) << "depth " << b.depth;
        }
    }
}

TEST_F(TreeTest, SameControlsDrawTheSameTreeAndAChangedRateAnother)
{
    std::vector<PrimitiveRecord> first, second, changed;
    drawTree(&first);
    view()->camera->setAzimuth(1);  // the camera does not enter the tree
    drawTree(&second);
    EXPECT_TRUE(identical(first, second));
    setControl(BranchRate1, 50);
    drawTree(&changed);
    EXPECT_FALSE(identical(first, changed));
}

TEST_F(TreeTest, AFractionalSeedSelectsTheTreeAndSeedsWithItsWholePart)
{
    std::vector<PrimitiveRecord> half, almostOne, minusHalf;
    setControl(TreeSeed, 0.5);
    // The whole part is taken towards zero, so 0.5, 0.9 and -0.5 all seed with 0. A seed of -1
    // wraps to 2^32 - 1.
    Tree t = drawTree(&half);
    EXPECT_EQ(t.trunk.size(), expectedSegments(0));
    setControl(TreeSeed, 0.9);
    drawTree(&almostOne);
    setControl(TreeSeed, -0.5);
    drawTree(&minusHalf);
    EXPECT_TRUE(identical(half, almostOne));
    EXPECT_TRUE(identical(half, minusHalf));
    EXPECT_EQ(treeSeedFromControl(2.7), 2u);
    EXPECT_EQ(treeSeedFromControl(-1), 4294967295u);
}

// Values only a position file can set; none may hang, overflow or recurse
// without bound.
class HostileTreeControl : public TreeTest, public testing::WithParamInterface<int> {};

TEST_P(HostileTreeControl, FinishesQuicklyWithinTheBudget)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // 4e9 fits an unsigned 32-bit integer but not a signed one, -4e9 fits neither, and 1e300 is
    // beyond any 64-bit integer. Only the tested control changes; the others keep the fixture's
    // values.
    for (double v : {nan, inf, -inf, 1e300, -1e300, -5.0, 4e9, -4e9, 0.5}) {
        setControl(GetParam(), v);
        expectBoundedDraw(testing::Message() << controlTable[GetParam()].name << " = " << v);
    }
}

// The range excludes its end, hence the + 1 to include TreeSeed. It depends on the tree controls
// having consecutive indices.
INSTANTIATE_TEST_SUITE_P(EveryTreeControl, HostileTreeControl, testing::Range<int>(TreeLevelsBase, TreeSeed + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, so two control names must not differ
                             // in punctuation or spaces alone.
                             std::string name;
                             for (const char* c = controlTable[info.param].name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

TEST_F(TreeTest, HostileCombinationsFinishQuicklyWithinTheBudget)
{
    // Base and range together reach eight billion, past 32 bits. These levels stay set while the
    // rates and counts are raised below.
    for (int control : {TreeLevelsBase, TreeLevelsRange, BranchLevelsBase1, BranchLevelsRange1, BranchLevelsBase2,
                        BranchLevelsRange2})
        setControl(control, 4e9);
    expectBoundedDraw(testing::Message() << "level bases and ranges of four billion");
    for (int control : {BranchRate1, BranchRate2})
        setControl(control, 100);
    for (double count : {std::numeric_limits<double>::infinity(), 1e300}) {
        for (int control : {BranchCount1, BranchCount2})
            setControl(control, count);
        expectBoundedDraw(testing::Message() << "and counts of " << count);
    }
    EXPECT_TRUE(treeLastDrawWasCut());

    // The same drawn for real.
    selectQuality(Quality::Poor);
    OutputCapture cutReport(stderr);
    drawFrame();
    cutReport.take();
    EXPECT_TRUE(treeLastDrawWasCut());

    // The rates of 100 and counts of 1e300 are still in force, so this draw too is bounded only by
    // the generator's own limits.
    setControl(BranchLevelsBase1, -4e9);
    setControl(BranchLevelsRange1, -1);
    setControl(TreeSeed, std::numeric_limits<double>::quiet_NaN());
    expectBoundedDraw(testing::Message() << "a negative bottom level, a range of -1 and a NaN seed");
}

TEST_F(TreeTest, ABudgetCutIsStableAndReportedOncePerChangeOfTheControls)
{
    // At a depth limit of 4, a full node would have 8 + 64 + 512 + 4096 = 4680 branches, or 9360
    // primitives, which is meant to overrun the budget.
    for (int control : {BranchCount1, BranchCount2})
        setControl(control, 8);
    for (int control : {BranchRate1, BranchRate2})
        setControl(control, 100);
    // Lines on stderr other than the scene file's warning.
    auto reports = [](const std::string& text) {
        // Counts only lines closed by a newline; the check after the loop fails if text is left
        // over. The scene file's warning is skipped because each recordWithoutRendering call opens
        // a scene file.
        int n = 0;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            n += text.compare(start, end - start, "Warning: Ray file may render differently.") != 0;
        EXPECT_EQ(start, text.size()) << "a line without its end";
        return n;
    };

    // Covers three draws of one cut tree, which together may report only once. Each capture is
    // taken before the next one opens.
    OutputCapture stderrText(stderr);
    std::vector<PrimitiveRecord> first = recordWithoutRendering();
    EXPECT_TRUE(treeLastDrawWasCut());
    std::vector<PrimitiveRecord> second = recordWithoutRendering();
    view()->camera->setElevation(0.5);  // a redraw from elsewhere is no change of the tree
    recordWithoutRendering();
    std::string once = stderrText.take();
    EXPECT_TRUE(identical(first, second));
    EXPECT_LE(first.size(), 1 + treeBudget);
    // The size includes the plate, so at most 10 primitives of the budget may stay unused.
    EXPECT_GT(first.size(), treeBudget - 10) << "the budget is used, not given up early";
    EXPECT_EQ(reports(once), 1) << once;

    OutputCapture afterAChange(stderr);
    setControl(BranchAngle1, 30);
    recordWithoutRendering();
    recordWithoutRendering();
    std::string again = afterAChange.take();
    EXPECT_EQ(reports(again), 1) << again;

    OutputCapture afterTheCut(stderr);
    // Back at 4 slots, a node has at most 340 branches, or 680 primitives, even with the rates
    // still at 100. The tree then fits the budget, and this change of controls must report
    // nothing.
    setControl(BranchAngle1, 20);
    setControl(BranchCount1, 4);
    setControl(BranchCount2, 4);
    recordWithoutRendering();
    std::string uncut = afterTheCut.take();
    EXPECT_FALSE(treeLastDrawWasCut());
    EXPECT_EQ(reports(uncut), 0) << uncut;
}
