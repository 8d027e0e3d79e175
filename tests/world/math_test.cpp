// Vectors, matrices, quaternions and the small records built on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "src/world/collision.h"
#include "src/world/colour.h"
#include "src/world/matrix.h"
#include "src/world/quaternion.h"
#include "src/world/vector2d.h"
#include "src/world/vector3d.h"

using qen::Matrix;
using qen::Quaternion;
using qen::Vector2D;
using qen::Vector3D;

namespace {

const float PI = 3.14159265358979f;
const float EPS = 1e-5f;

void expectVector(const Vector3D& v, float x, float y, float z, float w) {
    EXPECT_NEAR(v.x, x, EPS);
    EXPECT_NEAR(v.y, y, EPS);
    EXPECT_NEAR(v.z, z, EPS);
    EXPECT_NEAR(v.w, w, EPS);
}

// A matrix whose every element differs, so that a transposed or shifted product shows.
Matrix counting(float start) {
    Matrix m;
    for (int i = 0; i < 16; ++i) m[i] = start + static_cast<float>(i) * 0.5f - static_cast<float>(i % 3);
    return m;
}

} // namespace

TEST(Vector3D, ConstructorsSetW) {
    expectVector(Vector3D(), 0, 0, 0, 1);
    expectVector(Vector3D(1, 2, 3), 1, 2, 3, 1);
    expectVector(Vector3D(1, 2, 3, 4), 1, 2, 3, 4);
    expectVector(Vector3D(Vector2D(2, 3)), 2, 3, 0, 1);
    const Vector3D four(1, 2, 3, 9);
    expectVector(Vector3D(four), 1, 2, 3, 9);
    const Vector2D back(Vector3D(5, 6, 7, 8));
    EXPECT_EQ(back.x, 5);
    EXPECT_EQ(back.y, 6);
}

TEST(Vector3D, NormaliseLeavesZeroLengthUnchanged) {
    expectVector(Vector3D(0, 0, 0, 7).normalise(), 0, 0, 0, 7);
    expectVector(Vector3D(3, 4, 0, 7).normalise(), 0.6f, 0.8f, 0, 1);
    const Vector3D v(3, 4, 0, 7);
    v.normalise();
    expectVector(v, 3, 4, 0, 7); // the vector itself is not changed
    const Vector2D zero = Vector2D().normalise();
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    const Vector2D n = Vector2D(0, -5).normalise();
    EXPECT_FLOAT_EQ(n.y, -1);
}

TEST(Vector3D, ArithmeticGivesPointsAndIgnoresW) {
    expectVector(Vector3D(1, 2, 3, 5) + Vector3D(1, 1, 1, 5), 2, 3, 4, 1);
    expectVector(Vector3D(1, 2, 3, 5) - Vector3D(1, 1, 1, 5), 0, 1, 2, 1);
    expectVector(Vector3D(1, 2, 3, 5) * 2, 2, 4, 6, 1);
    Vector3D sum(1, 1, 1, 6);
    sum += Vector3D(1, 2, 3, 9);
    expectVector(sum, 2, 3, 4, 6);
    EXPECT_FLOAT_EQ(Vector3D(1, 2, 3, 100).dot(Vector3D(4, 5, 6, 100)), 32);
    EXPECT_FLOAT_EQ(Vector3D::dotProduct(Vector3D(1, 0, 0), Vector3D(0, 1, 0)), 0);
    EXPECT_FLOAT_EQ(Vector3D(2, 3, 6, 50).length(), 7);
    EXPECT_FLOAT_EQ(Vector2D(3, 4).length(), 5);
    EXPECT_FLOAT_EQ(Vector2D::dotProduct(Vector2D(1, 2), Vector2D(3, 4)), 11);
}

TEST(Vector3D, LerpIncludesW) {
    expectVector(Vector3D::lerp(Vector3D(0, 0, 0, 1), Vector3D(2, 2, 2, 3), 0.5f), 1, 1, 1, 2);
    const Vector2D l = Vector2D::lerp(Vector2D(0, 10), Vector2D(4, 20), 0.25f);
    EXPECT_FLOAT_EQ(l.x, 1);
    EXPECT_FLOAT_EQ(l.y, 12.5f);
}

TEST(Vector3D, AlignedForSimdWhereverItIsKept) {
    EXPECT_EQ(alignof(Vector3D), 16u);
    EXPECT_EQ(alignof(Matrix), 16u);
    std::vector<Vector3D> many(7);
    for (const Vector3D& v : many) EXPECT_EQ(reinterpret_cast<uintptr_t>(&v) % 16, 0u);
    auto* heap = new Matrix[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heap) % 16, 0u);
    delete[] heap;
}

TEST(Matrix, NewIsIdentityAndTransformsPoints) {
    const Matrix m;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    // w of the point is not read, and the result's w is the fourth row.
    expectVector(m * Vector3D(1, 2, 3, 0), 1, 2, 3, 1);
    Matrix t;
    t[12] = 10;
    t[13] = 20;
    t[14] = 30;
    t[3] = 2; // fourth row, column 0
    expectVector(t * Vector3D(1, 2, 3, 0), 11, 22, 33, 3);
}

TEST(Matrix, ProductIsColumnMajor) {
    // A translation after a scale: the scale applies first to the point.
    Matrix translate, scale;
    translate[12] = 5;
    scale[0] = 2;
    expectVector((translate * scale) * Vector3D(1, 0, 0), 7, 0, 0, 1);
    expectVector((scale * translate) * Vector3D(1, 0, 0), 12, 0, 0, 1);
}

TEST(Matrix, FastMultiplyMatchesTheProduct) {
    const Matrix a = counting(1), b = counting(-3);
    const Matrix expected = a * b;
    Matrix out;
    Matrix::fastMultiply(out, a, b);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    // Element (column 1, row 2) written out by hand: sum over k of a[4k + 2] * b[4 + k].
    float sum = 0;
    for (int k = 0; k < 4; ++k) sum += a[4 * k + 2] * b[4 + k];
    EXPECT_FLOAT_EQ(out[6], sum);
}

TEST(Matrix, RotateMapsAxesAndReplacesTheMatrix) {
    struct Case {
        float x, y, z;
        Vector3D point, expected;
    } cases[] = {
        {0, 0, PI / 2, {1, 0, 0}, {0, 1, 0}},
        {0, PI / 2, 0, {0, 0, 1}, {1, 0, 0}},
        {PI / 2, 0, 0, {0, 1, 0}, {0, 0, 1}},
        // Rz · Rx · Ry: y first turns (0, 0, 1) to (1, 0, 0), then z turns that to (0, 1, 0).
        {0, PI / 2, PI / 2, {0, 0, 1}, {0, 1, 0}},
        // x after y: (1, 0, 0) goes to (0, 0, -1) under Ry, then to (0, 1, 0) under Rx.
        {PI / 2, PI / 2, 0, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        Matrix m;
        m[12] = 99; // replaced, not composed
        m.rotate(c.x, c.y, c.z);
        expectVector(m * c.point, c.expected.x, c.expected.y, c.expected.z, 1);
    }
}

TEST(Quaternion, IdentityMatrixAndTranslateAsAddition) {
    Matrix m;
    m[5] = 7;
    Quaternion().createMatrix(m);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    expectVector(Vector3D(1, 2, 3).translate(Quaternion(), Vector3D(4, 5, 6, 0)), 5, 7, 9, 1);
}

TEST(Quaternion, MatrixAndConjugate) {
    // A quarter turn about z: (0, 0, sin 45°, cos 45°).
    const float h = std::sqrt(0.5f);
    const Quaternion q(0, 0, h, h);
    Matrix m;
    q.createMatrix(m);
    expectVector(m * Vector3D(1, 0, 0), 0, 1, 0, 1);
    const Quaternion c = q.conjugate();
    EXPECT_FLOAT_EQ(c.z, -h);
    EXPECT_FLOAT_EQ(c.w, h);
    // translate turns the offset by the conjugate: a quarter turn the other way.
    expectVector(Vector3D(10, 0, 0).translate(q, Vector3D(1, 0, 0)), 10, -1, 0, 1);
    // Not normalised behind the caller's back.
    const Quaternion raw(1, 2, 3, 4);
    EXPECT_EQ(raw.x, 1);
    EXPECT_EQ(raw.w, 4);
}

TEST(Quaternion, HamiltonProduct) {
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    const Quaternion ij = i * j, ji = j * i;
    EXPECT_FLOAT_EQ(ij.z, 1); // i · j = k
    EXPECT_FLOAT_EQ(ji.z, -1);
    const Quaternion kk = k * k;
    EXPECT_FLOAT_EQ(kk.w, -1);
    const Quaternion p(1, 2, 3, 4), q(5, 6, 7, 8);
    const Quaternion pq = p * q;
    EXPECT_FLOAT_EQ(pq.x, 4 * 5 + 1 * 8 + 2 * 7 - 3 * 6);
    EXPECT_FLOAT_EQ(pq.y, 4 * 6 + 2 * 8 + 3 * 5 - 1 * 7);
    EXPECT_FLOAT_EQ(pq.z, 4 * 7 + 3 * 8 + 1 * 6 - 2 * 5);
    EXPECT_FLOAT_EQ(pq.w, 4 * 8 - 1 * 5 - 2 * 6 - 3 * 7);
}

TEST(Records, CollisionAndColourStartValues) {
    const qen::Collision c;
    EXPECT_EQ(c.other, nullptr);
    expectVector(c.point, 0, 0, 0, 1);
    expectVector(c.normal, 0, 0, 0, 1);
    const qen::Colour black;
    EXPECT_EQ(black.a, 1);
    const qen::Colour red(1, 0, 0);
    EXPECT_EQ(red.r, 1);
    EXPECT_EQ(red.a, 1);
}
