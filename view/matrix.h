// Small value types for the camera's arithmetic.
//
//   Vector3  - a point or direction in model space (three floats)
//   Matrix4  - a 4x4 float transform, stored row by row (entry 4r + c);
//              points are column vectors multiplied on the right, so a
//              translation sits in entries 3, 7 and 11.
//
// Everything is 32-bit float; angles are radians. OpenGL takes matrices
// column by column: hand it Matrix4::transposed().
#pragma once

struct Vector3 {
    float x = 0, y = 0, z = 0;

    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static Vector3 cross(const Vector3& a, const Vector3& b);
    float length() const;
    // Unit vector; the zero vector (and any vector whose length is 0 or not
    // finite) normalizes to the zero vector rather than to NaNs.
    Vector3 normalized() const;

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float k) const { return {x * k, y * k, z * k}; }
};

struct Matrix4 {
    float m[16];  // row-major

    static Matrix4 identity();
    static Matrix4 translation(const Vector3& v);
    static Matrix4 rotationX(float a);
    static Matrix4 rotationY(float a);
    static Matrix4 product(const Matrix4& a, const Matrix4& b);

    Matrix4 transposed() const;
    Vector3 transformPoint(const Vector3& p) const;
    float at(int row, int col) const { return m[4 * row + col]; }
};
