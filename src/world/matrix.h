// A 4x4 matrix in the GL memory order: column c, row r is element 4c + r.
#pragma once

#include "vector3d.h"

namespace qen {

class alignas(16) Matrix {
public:
    // A new matrix is the identity.
    Matrix() { identity(); }

    void identity();
    float& operator[](int i) { return m_elements[i]; }
    float operator[](int i) const { return m_elements[i]; }
    // For the GL matrix calls.
    const float* data() const { return m_elements; }

    // this · m.
    Matrix operator*(const Matrix& m) const;
    // out = a · b, one column a SIMD register; out must be neither a nor b.
    static void fastMultiply(Matrix& out, const Matrix& a, const Matrix& b);
    // Transforms the point (v.x, v.y, v.z, 1); v.w is not read.
    Vector3D operator*(const Vector3D& v) const;
    // Replaces the whole matrix by Rz(z) · Rx(x) · Ry(y), in radians.
    void rotate(float x, float y, float z);

private:
    float m_elements[16];
};

} // namespace qen
