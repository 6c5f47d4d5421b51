/*
 * Checks the 4x4 matrix and the 3D vector behind the view. Entries are stored row by row with the
 * translation in column 3, points are multiplied as columns, and a transpose gives the order
 * OpenGL reads. Values that are only placed or moved are compared exactly, computed ones within a
 * tolerance. A sweep over random angles and offsets then ties product, transpose and point
 * transform together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "view/matrix.h"

namespace {

void expectNear(const Vector3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

}  // namespace

TEST(Matrix4, FactoriesPlaceTheirEntriesExactly)
{
    Matrix4 t = Matrix4::translation(Vector3(1, 2, 3));
    // Row by row, so the translation lands at indices 3, 7 and 11.
    const float expected[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t.m[i], expected[i]) << "entry " << i;

    const float a = 0.5f, c = std::cos(a), s = std::sin(a);
    Matrix4 rx = Matrix4::rotationX(a), ry = Matrix4::rotationY(a);
    EXPECT_EQ(rx.at(1, 1), c);
    EXPECT_EQ(rx.at(1, 2), -s);
    EXPECT_EQ(rx.at(2, 1), s);
    EXPECT_EQ(ry.at(0, 2), s);
    EXPECT_EQ(ry.at(2, 0), -s);
    for (const Matrix4* m : {&rx, &ry}) {
        EXPECT_EQ(m->at(3, 3), 1);
        EXPECT_EQ(m->at(0, 3), 0);
    }
}

TEST(Matrix4, RotationsAreRightHanded)
{
    // Rotating (0, 0, d): about y toward +x, about x toward -y.
    const float d = 2, a = 0.3f;
    expectNear(Matrix4::rotationY(a).transformPoint(Vector3(0, 0, d)), d * std::sin(a), 0, d * std::cos(a));
    expectNear(Matrix4::rotationX(a).transformPoint(Vector3(0, 0, d)), 0, -d * std::sin(a), d * std::cos(a));
    // +Y turns toward +Z about x.
    expectNear(Matrix4::rotationX(1.5707964f).transformPoint(Vector3(0, 1, 0)), 0, 0, 1);
}

TEST(Matrix4, TransposedGivesOpenGlLayout)
{
    // The transpose moves the translation from indices 3, 7 and 11 to 12, 13 and 14, and leaves a
    // 0 where x was.
    Matrix4 t = Matrix4::translation(Vector3(1, 2, 3)).transposed();
    EXPECT_EQ(t.m[12], 1);
    EXPECT_EQ(t.m[13], 2);
    EXPECT_EQ(t.m[14], 3);
    EXPECT_EQ(t.m[3], 0);
}

TEST(Matrix4, TransformPointIgnoresBottomRow)
{
    Matrix4 m = Matrix4::identity();
    m.m[12] = 5;  // w row: must not be divided by or used
    m.m[15] = 9;
    expectNear(m.transformPoint(Vector3(1, 2, 3)), 1, 2, 3);
}

// A fixed-seed sweep of the algebraic laws the camera relies on.
TEST(Matrix4, SweepOfProductAndTransposeLaws)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f), coord(-50.0f, 50.0f);
    for (int i = 0; i < 200; ++i) {
        Matrix4 a = Matrix4::product(Matrix4::rotationX(angle(rng)), Matrix4::rotationY(angle(rng)));
        Vector3 t(coord(rng), coord(rng), coord(rng));
        // The right factor acts first: a point is moved by t, then turned by a. That is why the
        // rotation block of a survives and only column 3 changes.
        Matrix4 p = Matrix4::product(a, Matrix4::translation(t));
        // Upper-left block kept; column 3 is that block applied to t.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p.at(r, c), a.at(r, c), 1e-6f);
            float expected = a.at(r, 0) * t.x + a.at(r, 1) * t.y + a.at(r, 2) * t.z + a.at(r, 3);
            // Coordinates reach 50, so the rounding of these sums is much larger than that of the
            // block above, hence 1e-3 instead of 1e-6.
            EXPECT_NEAR(p.at(r, 3), expected, 1e-3f);
        }
        Matrix4 back = p.transposed().transposed();
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(back.m[k], p.m[k]);
        // Products agree with applying the factors one after another.
        Vector3 q(coord(rng), coord(rng), coord(rng));
        Vector3 once = p.transformPoint(q);
        Vector3 twice = a.transformPoint(Matrix4::translation(t).transformPoint(q));
        expectNear(once, twice.x, twice.y, twice.z, 1e-2f);
    }
}

TEST(Vector3, CrossLengthAndNormalize)
{
    Vector3 x(1, 0, 0), y(0, 1, 0);
    expectNear(Vector3::cross(x, y), 0, 0, 1);
    expectNear(Vector3::cross(y, x), 0, 0, -1);
    EXPECT_FLOAT_EQ(Vector3(3, 4, 0).length(), 5);
    expectNear(Vector3(0, 0, -7).normalized(), 0, 0, -1);
}

TEST(Vector3, DegenerateVectorsNormalizeToZeroNotNaN)
{
    const float inf = INFINITY;
    // Lengths of zero, NaN and infinity give no direction to divide out. A NaN result would fail
    // the comparisons below, as NaN equals nothing.
    for (Vector3 v : {Vector3(0, 0, 0), Vector3(NAN, 0, 0), Vector3(inf, 0, 0)}) {
        Vector3 n = v.normalized();
        EXPECT_EQ(n.x, 0);
        EXPECT_EQ(n.y, 0);
        EXPECT_EQ(n.z, 0);
    }
}
