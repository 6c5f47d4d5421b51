/*
 * Carries out the camera's vector and matrix arithmetic. The builders start from the identity and
 * fill in only the entries they need, product chains the results, and transformPoint applies one
 * to a point.
 */
#include "view/matrix.h"

#include <cmath>

// Right-handed, and the order matters: x cross y gives z, y cross x gives -z.
Vector3 Vector3::cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vector3::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

Vector3 Vector3::normalized() const
{
    float len = length();
    // Degenerate camera set-ups (eye on the look-at point, view along the up
    // vector) reach here with a zero vector; keep NaN out of the camera.
    if (!(len > 0.0f) || !std::isfinite(len))
        return {0, 0, 0};
    return {x / len, y / len, z / len};
}

Matrix4 Matrix4::identity()
{
    Matrix4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

Matrix4 Matrix4::translation(const Vector3& v)
{
    Matrix4 r = identity();
    r.m[3] = v.x;
    r.m[7] = v.y;
    r.m[11] = v.z;
    return r;
}

// A quarter turn takes +y to +z.
Matrix4 Matrix4::rotationX(float a)
{
    float c = std::cos(a), s = std::sin(a);
    Matrix4 r = identity();
    r.m[5] = c;
    r.m[6] = -s;
    r.m[9] = s;
    r.m[10] = c;
    return r;
}

// A quarter turn takes +z to +x, hence the minus sign below the diagonal, opposite to rotationX.
Matrix4 Matrix4::rotationY(float a)
{
    float c = std::cos(a), s = std::sin(a);
    Matrix4 r = identity();
    r.m[0] = c;
    r.m[2] = s;
    r.m[8] = -s;
    r.m[10] = c;
    return r;
}

// The result applies b first, then a: product(translation, rotation) turns a point about the
// origin and then moves it.
Matrix4 Matrix4::product(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * row + k] * b.m[4 * k + col];
            r.m[4 * row + col] = sum;
        }
    return r;
}

Matrix4 Matrix4::transposed() const
{
    Matrix4 r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[4 * row + col] = m[4 * col + row];
    return r;
}

// Takes w as 1 and ignores the bottom row, with no perspective divide, so it suits rotations and
// translations but not a projection.
Vector3 Matrix4::transformPoint(const Vector3& p) const
{
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
            m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}
