// Vectors, matrices, quaternions and the camera matrix, through the math table.
#include "math/mathlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Checks the vector, matrix, quaternion and camera functions, reached through the one table
// pointer M, against hand-worked numbers or plain reference sums. A matrix is 16 floats with row
// r, column c at 4·r + c, and points are row vectors multiplied from the left. Quaternions keep
// the scalar part first, axis-angle values the angle first. Many of the functions work in place,
// so a test copies an input it needs again, and arrays are pre-filled with odd values to show
// which elements a call leaves alone.
static const math_interfacet& M = *math_getInterface();

static void expectPoint(const pointt& p, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}

TEST(MathVectors, CrossProductNormaliseAndArithmetic) {
    // The third case by hand: x = 2·6 − 3·5 = −3, y = 3·4 − 1·6 = 6, z = 1·5 − 2·4 = −3. The first
    // two fix the handedness: x × y = z and z × x = y.
    struct {
        pointt a, b, cross;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (auto& c : cases) {
        pointt out;
        M.vCrossProduct(&c.a, &c.b, &out);
        expectPoint(out, c.cross.x, c.cross.y, c.cross.z);
        pointt a = c.a; // the output may be an input
        M.vCrossProduct(&a, &c.b, &a);
        expectPoint(a, c.cross.x, c.cross.y, c.cross.z);
    }
    // A zero vector has no direction and must come back as zeros; a division by its length would
    // give NaN, which fails the comparison.
    pointt zero{0, 0, 0};
    M.vNormalise(&zero);
    expectPoint(zero, 0, 0, 0);
    pointt v{3, 0, 4};
    EXPECT_FLOAT_EQ(M.vLength(&v), 5);
    M.vNormalise(&v);
    expectPoint(v, 0.6f, 0, 0.8f);
    // Each step works on the result of the one before: the subtraction undoes the addition, and
    // the scale then starts from 1, 2, 3 again.
    pointt a{1, 2, 3}, b{4, 5, 6};
    M.vAdd(&a, &b);
    expectPoint(a, 5, 7, 9);
    M.vSub(&a, &b);
    expectPoint(a, 1, 2, 3);
    M.vScale(&a, -2);
    expectPoint(a, -2, -4, -6);
}

TEST(MathVectors, TransformsUseRowVectorsAndTranslationInTwelveToFourteen) {
    float m[16];
    M.mLoadIdentity(m);
    m[1] = 2; // x feeds y
    m[12] = 10, m[13] = 20, m[14] = 30;
    pointt p{1, 1, 1};
    M.vVectTrans(&p, m);
    expectPoint(p, 1, 3, 1);
    p = {1, 1, 1};
    // Same matrix, but a point also takes the translation: 1 + 10, (1·2 + 1) + 20, 1 + 30. The
    // vector call above leaves it out.
    M.vPointTrans(&p, m);
    expectPoint(p, 11, 23, 31);
}

// Repeatable, not random: the same seed gives the same entries, all within ±3.
static void randomMatrix(float* m, float seed) {
    for (int i = 0; i < 16; i++) m[i] = std::sin(seed * (i + 1) * 1.7f) * 3;
}

TEST(MathMatrices, ProductAppliesTheFirstMatrixFirstAndMayWriteOverAnInput) {
    float a[16], b[16], out[16], again[16];
    randomMatrix(a, 0.3f);
    randomMatrix(b, 0.9f);
    M.mMulMatrix4x4(a, b, out);
    // Row of a times column of b. With row vectors p·(a·b) = (p·a)·b, so a acts on the point
    // first.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += a[4 * r + k] * b[4 * k + c];
            EXPECT_NEAR(out[4 * r + c], sum, 1e-4f);
        }
    M.mCopyMatrix(a, again);
    M.mMulMatrix4x4(again, b, again);
    // Compared bit for bit, so writing over either input must not change even the rounding.
    EXPECT_EQ(0, std::memcmp(again, out, sizeof out));
    M.mCopyMatrix(b, again);
    M.mMulMatrix4x4(a, again, again);
    EXPECT_EQ(0, std::memcmp(again, out, sizeof out));

    // The 3 × 3 product: rows and columns 0..2, zeros in 3, 7, 11, 12..15 kept.
    float three[16];
    // The 7s tell an element that was set to zero from one that was not written.
    for (float& e : three) e = 7;
    M.mMulMatrix3x3(a, b, three);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            float sum = 0;
            for (int k = 0; k < 3; k++) sum += a[4 * r + k] * b[4 * k + c];
            EXPECT_NEAR(three[4 * r + c], sum, 1e-4f);
        }
        EXPECT_EQ(three[4 * r + 3], 0);
    }
    for (int i = 12; i < 16; i++) EXPECT_EQ(three[i], 7);
}

TEST(MathMatrices, InverseOfRotationAndTranslationGivesIdentity) {
    float m[16], inverse[16], product[16];
    const float aa[4] = {0.7f, 1, 2, 0.5f};
    // The axis is divided by its length, √(1 + 4 + 0.25), so that the matrix is a pure rotation;
    // the angle stays as it is.
    float axis[4] = {aa[0], aa[1] / std::sqrt(5.25f), aa[2] / std::sqrt(5.25f), aa[3] / std::sqrt(5.25f)};
    M.aaGetMatrixFromAA(axis, m);
    pointt s{2, 0.5f, 3};
    // Unequal factors make the block more than a rotation, so its transpose alone would not pass
    // as the inverse.
    M.mScale(m, &s);
    m[12] = 4, m[13] = -5, m[14] = 6;
    M.mCopyMatrix(m, inverse);
    inverse[15] = 9; // not touched by the inverse
    M.mInvert(inverse);
    EXPECT_EQ(inverse[15], 9);
    // The product needs the usual 1 here; with 9 left in, its last row would be wrong.
    inverse[15] = 1;
    M.mMulMatrix4x4(inverse, m, product);
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; i++) EXPECT_NEAR(product[i], i % 5 == 0 ? 1 : 0, 1e-5f) << i;
}

TEST(MathMatrices, ScaleMultipliesColumnsOfTheRotationBlock) {
    float m[16];
    // Entries 1 to 16 show which factor reached which element: m[5] = 6·3 = 18, while column 3 and
    // row 3 stay. Small whole numbers are exact in float, so equality is strict.
    for (int i = 0; i < 16; i++) m[i] = float(i + 1);
    pointt s{2, 3, 4};
    M.mScale(m, &s);
    const float expected[16] = {2, 6, 12, 4, 10, 18, 28, 8, 18, 30, 44, 12, 13, 14, 15, 16};
    for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], expected[i]) << i;
}

TEST(MathQuaternions, MatrixConversionAndProducts) {
    float m[16];
    for (float& e : m) e = 5;
    const float identity[4] = {1, 0, 0, 0};
    M.qtGetMatrixFromQuater(identity, m);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(m[4 * r + c], r == c ? 1 : 0);
    EXPECT_EQ(m[3], 5);
    EXPECT_EQ(m[12], 5);
    EXPECT_EQ(m[15], 5);

    // A quarter turn about z: the quaternion's matrix turns the opposite way to the axis-angle one.
    float q[4] = {float(M_PI / 2), 0, 0, 1};
    // Converts in place from angle and axis to cos(θ/2) and axis·sin(θ/2): a quarter turn gives
    // cos(π/4) = √0.5 in both places.
    M.qtConvertToQuater(q);
    EXPECT_NEAR(q[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q[3], std::sqrt(0.5f), 1e-6f);
    M.mLoadIdentity(m);
    M.qtGetMatrixFromQuater(q, m);
    pointt p{1, 0, 0};
    M.vVectTrans(&p, m);
    expectPoint(p, 0, -1, 0);
    const float aa[4] = {float(M_PI / 2), 0, 0, 1};
    M.aaGetMatrixFromAA(aa, m);
    p = {1, 0, 0};
    M.vVectTrans(&p, m);
    expectPoint(p, 0, 1, 0);

    // Two quarter turns make a half turn; the product may overwrite an input.
    float half[4];
    M.qtMulQuater(q, q, half);
    EXPECT_NEAR(half[0], 0, 1e-6f);
    EXPECT_NEAR(half[3], 1, 1e-6f);
    const float i[4] = {0, 1, 0, 0}, j[4] = {0, 0, 1, 0};
    float k[4];
    std::memcpy(k, i, sizeof k);
    // The order of the factors matters: j·i would give −1 in the last component.
    M.qtMulQuater(k, j, k);
    EXPECT_EQ(k[0], 0);
    EXPECT_EQ(k[1], 0);
    EXPECT_EQ(k[2], 0);
    EXPECT_EQ(k[3], 1); // i·j = k
}

TEST(MathQuaternions, SlerpTakesTheShorterArcAndExtrapolates) {
    const float s = 0.7071068f;
    struct {
        float a[4], b[4], t, expected[4];
    } cases[] = {
        {{1, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f, {1, 0, 0, 0}},                  // same rotation: linear branch
        {{1, 0, 0, 0}, {s, s, 0, 0}, 0.5f, {0.9238795f, 0.3826834f, 0, 0}}, // half of a quarter turn
        {{1, 0, 0, 0}, {s, s, 0, 0}, 0, {1, 0, 0, 0}},
        {{1, 0, 0, 0}, {s, s, 0, 0}, 1, {s, s, 0, 0}},
        {{1, 0, 0, 0}, {s, s, 0, 0}, 2, {0, 1, 0, 0}},                        // beyond the end
        {{1, 0, 0, 0}, {s, s, 0, 0}, -1, {s, -s, 0, 0}},                      // before the start
        {{1, 0, 0, 0}, {-s, -s, 0, 0}, 0.5f, {0.9238795f, 0.3826834f, 0, 0}}, // the sign flips b
    };
    // Quaternion angles are half the turn: s, s is 45°, so t = 0.5 gives 22.5°, t = 2 gives 90°
    // and t = −1 gives −45°. In the last case the dot product is negative, so b is negated and the
    // result equals the second case.
    for (auto& c : cases) {
        float out[4];
        M.qtSlerp(c.a, c.b, out, c.t);
        for (int n = 0; n < 4; n++)
            EXPECT_NEAR(out[n], c.expected[n], 1e-5f) << "t " << c.t << " component " << n;
    }
}

TEST(MathCamera, ViewMatrixPutsTheCameraAtTheOriginLookingDownNegativeZ) {
    // The camera's first point is its position, the second its target, then the roll. From y = −10
    // looking along +y, world z becomes view y and distance ahead becomes −z, so (0, 0, 5) lands
    // on (0, 5, −10). Looking straight down, world z is parallel to the view direction and cannot
    // serve as up; world y takes that place.
    struct {
        camerat camera;
        pointt point, expected;
    } cases[] = {
        {{{0, -10, 0}, {0, 0, 0}, 0, 1}, {0, 0, 0}, {0, 0, -10}},
        {{{0, -10, 0}, {0, 0, 0}, 0, 1}, {0, 0, 5}, {0, 5, -10}},
        {{{0, -10, 0}, {0, 0, 0}, 0, 1}, {3, 0, 0}, {3, 0, -10}},
        {{{0, 0, 10}, {0, 0, 0}, 0, 1}, {0, 0, 0}, {0, 0, -10}}, // straight down: identity basis
        {{{0, 0, 10}, {0, 0, 0}, 0, 1}, {2, 3, 0}, {2, 3, -10}},
        {{{0, -10, 0}, {0, 0, 0}, float(M_PI / 2), 1}, {0, 0, 5}, {-5, 0, -10}}, // rolled a quarter turn
        {{{5, -10, 2}, {5, 0, 2}, 0, 1}, {5, 10, 2}, {0, 0, -20}},
    };
    for (auto& c : cases) {
        float v[16];
        M.cameraMatrix(&c.camera, v);
        // The transform overwrites its point, so it works on a copy of the case's.
        pointt p = c.point;
        M.vPointTrans(&p, v);
        expectPoint(p, c.expected.x, c.expected.y, c.expected.z, 1e-4f);
    }
}
