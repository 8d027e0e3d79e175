/*
 * Matrix arithmetic on the column-major layout: a plain product, an SSE product, point transforms
 * and an Euler rotation built from three axis rotations. The SSE loads and stores need 16-byte
 * aligned storage, which the class's alignas(16) provides.
 */
#include "matrix.h"

#include <xmmintrin.h>

#include <cmath>

namespace qen {

namespace {

// A rotation about one axis: the cosine goes at elements c1 and c2, the sine at s and its negation at ns.
Matrix axisRotation(float angle, int c1, int c2, int s, int ns) {
    // r starts as the identity, so the axis the rotation is about keeps its diagonal 1.
    Matrix r;
    const float c = std::cos(angle), sn = std::sin(angle);
    r[c1] = c;
    r[c2] = c;
    r[s] = sn;
    r[ns] = -sn;
    return r;
}

} // namespace

void Matrix::identity() {
    // With element 4c + r, the diagonal (c equal to r) is 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m_elements[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

Matrix Matrix::operator*(const Matrix& m) const {
    Matrix out;
    for (int j = 0; j < 4; ++j) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            // Row r of this (element 4k + r) times column j of m (element 4j + k).
            for (int k = 0; k < 4; ++k) sum += m_elements[4 * k + r] * m.m_elements[4 * j + k];
            out.m_elements[4 * j + r] = sum;
        }
    }
    return out;
}

void Matrix::fastMultiply(Matrix& out, const Matrix& a, const Matrix& b) {
    const __m128 c0 = _mm_load_ps(a.m_elements);
    const __m128 c1 = _mm_load_ps(a.m_elements + 4);
    const __m128 c2 = _mm_load_ps(a.m_elements + 8);
    const __m128 c3 = _mm_load_ps(a.m_elements + 12);
    for (int j = 0; j < 4; ++j) {
        const float* col = b.m_elements + 4 * j;
        // Column j of the product is a's columns weighted by the four entries of b's column j,
        // each broadcast into all lanes.
        __m128 sum = _mm_mul_ps(c0, _mm_set1_ps(col[0]));
        sum = _mm_add_ps(sum, _mm_mul_ps(c1, _mm_set1_ps(col[1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c2, _mm_set1_ps(col[2])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c3, _mm_set1_ps(col[3])));
        // a's columns are already in registers, but b's later columns are read after out's earlier
        // ones are written, so out sharing b's storage would corrupt them.
        _mm_store_ps(out.m_elements + 4 * j, sum);
    }
}

Vector3D Matrix::operator*(const Vector3D& v) const {
    const float* e = m_elements;
    return {e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12], e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13],
            e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14], e[3] * v.x + e[7] * v.y + e[11] * v.z + e[15]};
}

void Matrix::rotate(float x, float y, float z) {
    // For z, cos goes at 0 and 5, sin at 1 (column 0, row 1) and its negation at 4 (column 1, row
    // 0); the other two follow the same pattern.
    const Matrix rz = axisRotation(z, 0, 5, 1, 4);
    const Matrix rx = axisRotation(x, 5, 10, 6, 9);
    const Matrix ry = axisRotation(y, 0, 10, 8, 2);
    *this = rz * rx * ry;
}

} // namespace qen
