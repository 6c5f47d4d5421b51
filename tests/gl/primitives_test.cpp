/*
 * Checks the geometry that the primitive renderers issue. litPolygons runs a draw and returns its
 * polygons, whose planes, winding, normals and areas are measured, or whose distinct coordinates
 * are counted to find the subdivision. The geometry tests run on both the reference and the still
 * path, chosen by a flag in DrawState that the fixture resets afterwards. The last test looks
 * instead at what a draw leaves behind in the GL matrix stacks.
 */
#include "gl_fixture.h"
#include "feedback.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include <FL/gl.h>

namespace {

// Comparisons with NaN are false, so a NaN coordinate is never near anything.
bool near(double a, double b, double tolerance = 1e-4) { return std::fabs(a - b) < tolerance; }

// Distinct values, equal within the tolerance; with period > 0 the values
// are angles and wrap around.
std::size_t distinct(std::vector<double> values, double tolerance = 1e-4, double period = 0)
{
    // An empty list has no front or back to look at below, and the count starts at 1.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t count = 1;
    // Each value is compared with its sorted neighbour, not with the first of its group: 0,
    // 0.00005 and 1 count as two values.
    for (std::size_t i = 1; i < values.size(); ++i)
        if (values[i] - values[i - 1] > tolerance)
            ++count;
    // The smallest and largest angle may be one direction. atan2 can give both -pi and pi for it;
    // -pi + 2 pi - pi is 0, so one is taken off the count.
    if (period > 0 && count > 1 && values.front() + period - values.back() <= tolerance)
        --count;
    return count;
}

// A cap may consist of several polygons, so the areas are sums, and the counts are only tested for
// being above zero.
struct Counts {
    std::size_t bottomCap = 0, topCap = 0;
    double bottomArea = 0, topArea = 0;
};

// Polygons lying wholly in the plane z = 0 or z = height, which only a cap
// can issue; checks that each faces away from the cylinder.
Counts capsOf(const std::vector<Polygon>& polygons, double height)
{
    Counts c;
    for (const Polygon& p : polygons) {
        for (double plane : {0.0, height}) {
            bool inPlane = std::all_of(p.vertices.begin(), p.vertices.end(),
                                       [&](const Vec3& v) { return near(v.z, plane); });
            Vec3 a = areaVector(p);
            // A polygon without area has no winding to check and must not pass for a cap.
            if (!inPlane || std::fabs(a.z) < 1e-9)
                continue;
            // The cylinder runs from z = 0 up to z = height, so outside is down for the bottom cap
            // and up for the top one. A polygon that is counter-clockwise seen from outside has
            // its area vector on that side.
            double outward = plane == 0 ? -1 : 1;
            EXPECT_GT(a.z * outward, 0) << "cap at z = " << plane << " winds clockwise seen from outside";
            for (const Vec3& n : p.normals)
                EXPECT_NEAR(n.z, outward, 1e-3) << "cap normal at z = " << plane;
            (plane == 0 ? c.bottomCap : c.topCap)++;
            (plane == 0 ? c.bottomArea : c.topArea) += std::fabs(a.z);
        }
    }
    return c;
}

// Area of the regular n-gon inscribed in a circle of radius r.
double ngonArea(int n, double r) { return 0.5 * n * r * r * std::sin(2 * M_PI / n); }

}  // namespace

using PrimitivesTest = GlTest;

TEST_F(PrimitivesTest, BoxFacesWindCounterClockwiseFromOutsideWithOutwardNormals)
{
    for (bool reference : {true, false}) {
        SCOPED_TRACE(reference ? "reference path" : "still path");
        DrawState::current()->reference = reference;
        // Three different sizes, so that swapped axes show up as wrong planes or areas.
        const double size[3] = {2, 3, 4};
        std::vector<Polygon> polygons = litPolygons([&] { renderBox(size[0], size[1], size[2]); });
        ASSERT_FALSE(polygons.empty());

        double area[3][2] = {};  // per axis, per side (0 at 0, 1 at size)
        for (const Polygon& p : polygons) {
            // A polygon belongs to a face when all its vertices share one coordinate, either 0 or
            // the size along that axis. If no axis fits, axis stays -1 and the assertion below
            // stops the test.
            int axis = -1, side = -1;
            for (int a = 0; a < 3 && axis < 0; ++a)
                for (int s = 0; s < 2; ++s) {
                    double plane = s * size[a];
                    if (std::all_of(p.vertices.begin(), p.vertices.end(), [&](const Vec3& v) {
                            const double c[3] = {v.x, v.y, v.z};
                            return near(c[a], plane);
                        })) {
                        axis = a;
                        side = s;
                    }
                }
            ASSERT_GE(axis, 0) << "a polygon off the box's faces";
            Vec3 outward{0, 0, 0};
            (axis == 0 ? outward.x : axis == 1 ? outward.y : outward.z) = side ? 1 : -1;
            for (const Vec3& v : p.vertices) {
                EXPECT_TRUE(v.x > -1e-4 && v.x < size[0] + 1e-4 && v.y > -1e-4 && v.y < size[1] + 1e-4 &&
                            v.z > -1e-4 && v.z < size[2] + 1e-4);
            }
            for (const Vec3& n : p.normals)
                EXPECT_NEAR(dot(n, outward), 1, 1e-3) << "normal of face axis " << axis << " side " << side;
            // Projecting the area vector on the outward normal gives the polygon's area, negative
            // if it winds the wrong way.
            double a = dot(areaVector(p), outward);
            EXPECT_GT(a, 0) << "face axis " << axis << " side " << side << " winds clockwise from outside";
            area[axis][side] += a;
        }
        // The sums must match the whole face, so gaps and overlaps are found as well: the faces
        // across x have 3 * 4 = 12, those across y 4 * 2 = 8 and those across z 2 * 3 = 6.
        for (int a = 0; a < 3; ++a)
            for (int s = 0; s < 2; ++s)
                EXPECT_NEAR(area[a][s], size[(a + 1) % 3] * size[(a + 2) % 3], 1e-3) << "face axis " << a << " side " << s;
    }
}

TEST_F(PrimitivesTest, CylinderHasACapOnlyWhereItsRadiusIsPositive)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double bottom, top;
        bool bottomCap, topCap;
    };
    // A zero, negative or NaN radius drops the cap at its own end only; the other end keeps its
    // cap.
    const Case cases[] = {
        {0.5, 0.25, true, true}, {0.5, 0, true, false},  {0, 0.5, false, true},  {0, 0, false, false},
        {-0.5, 0.5, false, true}, {0.5, -0.5, true, false}, {nan, 0.5, false, true}, {0.5, nan, true, false},
    };
    const double height = 2;
    // Poor quality means 8 slices, the number given to ngonArea below.
    selectQuality(Quality::Poor);
    for (bool reference : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (reference ? "reference" : "still") << " path, radii " << c.bottom
                                        << ", " << c.top);
        DrawState::current()->reference = reference;
        Counts caps = capsOf(litPolygons([&] { renderCylinder(height, c.bottom, c.top); }), height);
        EXPECT_EQ(caps.bottomCap > 0, c.bottomCap);
        EXPECT_EQ(caps.topCap > 0, c.topCap);
        if (c.bottomCap) {
            // The cap is an octagon, not a circle: for radius 0.5 the area is 0.5 * 8 * 0.25 *
            // sin(45 degrees), about 0.707, where the circle would have 0.785.
            EXPECT_NEAR(caps.bottomArea, ngonArea(8, c.bottom), 1e-3);
        }
        if (c.topCap) {
            EXPECT_NEAR(caps.topArea, ngonArea(8, c.top), 1e-3);
        }
    }
}

// The reference path draws each cap as GLU's disk of n loops; the still path
// as one ring (centre and rim), the same flat polygon.
TEST_F(PrimitivesTest, QualitySetsSlicesStacksAndLoops)
{
    // Qualities outside 0 to 3, here 7 and -1, get the same 20 as quality 1.
    const std::pair<int, int> cases[] = {{0, 32}, {1, 20}, {2, 12}, {3, 8}, {7, 20}, {-1, 20}};
    for (bool reference : {true, false})
    for (auto [quality, n] : cases) {
        SCOPED_TRACE(testing::Message() << (reference ? "reference" : "still") << " path, quality " << quality);
        DrawState::current()->reference = reference;
        EXPECT_EQ(subdivisionCount(quality), n);
        DrawState::current()->quality = quality;

        std::vector<double> latitudes, longitudes;
        for (const Polygon& p : litPolygons([] { renderSphere(1); }))
            for (const Vec3& v : p.vertices) {
                latitudes.push_back(v.z);
                // At the poles x and y are about zero and the angle means nothing, so those
                // vertices are left out of the slice count.
                if (std::hypot(v.x, v.y) > 1e-3)
                    longitudes.push_back(std::atan2(v.y, v.x));
            }
        // n stacks have n + 1 latitudes, counting both poles: 9 for n = 8. The slices close on
        // themselves, so there are just n longitudes.
        EXPECT_EQ(distinct(latitudes), static_cast<std::size_t>(n + 1)) << "sphere stacks";
        EXPECT_EQ(distinct(longitudes, 1e-4, 2 * M_PI), static_cast<std::size_t>(n)) << "sphere slices";

        std::vector<double> heights, angles, capRadii;
        for (const Polygon& p : litPolygons([] { renderCylinder(1, 0.5, 0.5); }))
            for (const Vec3& v : p.vertices) {
                heights.push_back(v.z);
                angles.push_back(std::atan2(v.y, v.x));
                if (near(v.z, 0))
                    capRadii.push_back(std::hypot(v.x, v.y));
            }
        EXPECT_EQ(distinct(heights), static_cast<std::size_t>(n + 1)) << "cylinder stacks";
        EXPECT_EQ(distinct(angles, 1e-4, 2 * M_PI), static_cast<std::size_t>(n)) << "cylinder slices";
        // Radii at z = 0 include the centre, so n loops give n + 1 of them, and the single ring
        // gives 2. The wall's lower edge adds only the rim radius again.
        EXPECT_EQ(distinct(capRadii), static_cast<std::size_t>(reference ? n + 1 : 2)) << "cap loops";
    }
}

TEST_F(PrimitivesTest, MatricesAndMatrixModeAreAsTheyWereAfterEachPrimitive)
{
    const std::pair<const char*, std::function<void()>> primitives[] = {
        {"sphere", [] { renderSphere(0.5); }},
        {"box", [] { renderBox(5, 0.01, 5); }},
        {"capped cylinder", [] { renderCylinder(0.75, 0.125, 0.25); }},
        {"open cylinder", [] { renderCylinder(1, 0, 0); }},
    };
    const GLenum stacks[3] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
    const GLenum matrixOf[3] = {GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX, GL_TEXTURE_MATRIX};
    const GLenum depthOf[3] = {GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_TEXTURE_STACK_DEPTH};

    // Each stack gets its own matrix, none of them the identity, so that a primitive that resets a
    // matrix or works on the wrong stack is noticed.
    for (int s = 0; s < 3; ++s) {
        glMatrixMode(stacks[s]);
        glPushMatrix();
        glLoadIdentity();
        glTranslated(0.5 * s, -1, -3);
        glRotated(20 + 10 * s, 1, 1, 0);
    }
    for (const auto& [name, draw] : primitives)
        for (GLenum mode : stacks) {
            SCOPED_TRACE(testing::Message() << name << " in matrix mode " << mode);
            glMatrixMode(mode);
            GLdouble before[3][16], after[3][16];
            GLint depthBefore[3], depthAfter[3];
            for (int s = 0; s < 3; ++s) {
                glGetDoublev(matrixOf[s], before[s]);
                glGetIntegerv(depthOf[s], &depthBefore[s]);
            }
            draw();
            GLint modeAfter = 0;
            glGetIntegerv(GL_MATRIX_MODE, &modeAfter);
            EXPECT_EQ(modeAfter, static_cast<GLint>(mode));
            for (int s = 0; s < 3; ++s) {
                glGetDoublev(matrixOf[s], after[s]);
                glGetIntegerv(depthOf[s], &depthAfter[s]);
                EXPECT_EQ(depthAfter[s], depthBefore[s]) << "stack " << s;
                // Compared exactly: a popped matrix is the very one that was pushed, while undoing
                // a transform by its inverse could leave rounding errors.
                for (int k = 0; k < 16; ++k)
                    EXPECT_EQ(after[s][k], before[s][k]) << "stack " << s << " entry " << k;
            }
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    // Undoes the pushes made above. The fixture's glPopAttrib does not bring matrices back, and
    // its reset covers only the modelview matrix.
    for (GLenum mode : stacks) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    glMatrixMode(GL_MODELVIEW);
}
