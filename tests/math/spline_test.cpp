// Keyframe tracks: ease curve, TCB tangents and values, quaternion controls, the linear evaluators.
#include "math/mathlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

static const math_interfacet& M = *math_getInterface();

static tcbkeyt key(int time, float c0, float c1 = 0, float c2 = 0, float c3 = 0) {
    tcbkeyt k{};
    k.time = time;
    k.value[0] = c0, k.value[1] = c1, k.value[2] = c2, k.value[3] = c3;
    return k;
}

static qtkeyt qkey(int time, float w, float x, float y, float z) {
    qtkeyt k{};
    k.time = time;
    k.q[0] = w, k.q[1] = x, k.q[2] = y, k.q[3] = z;
    return k;
}

TEST(MathEase, CurveTable) {
    struct {
        float t, a, b, expected;
    } cases[] = {
        {0.5f, 0, 0, 0.5f},          // no ease
        {0.25f, 0.5f, 0, 1.0f / 12}, // k = 2/3: k·t²/a
        {0.75f, 0.5f, 0, 2.0f / 3},  // constant speed: k·(2t − a)
        {1, 0.3f, 0, 1},             // b = 0 at the end
        {0, 0.3f, 0.4f, 0},
        {1, 0.3f, 0.4f, 1},
        {0.2f, 0.8f, 0.8f, 0.08f}, // a = b = 0.5 after normalising: k = 1, t²/a
        {0.9f, 0.8f, 0.8f, 0.98f}, // 1 − (1 − t)²/b
        {0.5f, 0.8f, 0.8f, 0.5f},
    };
    for (auto& c : cases)
        EXPECT_NEAR(M.easeTime(c.t, c.a, c.b), c.expected, 1e-6f) << c.t << " " << c.a << " " << c.b;
}

TEST(MathTCB, TangentsOfTwoAndThreeKeys) {
    std::vector<tcbkeyt> two = {key(0, 0), key(10, 10)};
    M.TCBSplineCalcDiff(two.data(), 2);
    EXPECT_FLOAT_EQ(two[0].tangents[0][1], 10);
    EXPECT_FLOAT_EQ(two[1].tangents[0][0], 10);
    float out = -1;
    EXPECT_EQ(M.TCBSplineGetValue(two.data(), 2, 5, &out, 1), 1);
    EXPECT_FLOAT_EQ(out, 5);

    std::vector<tcbkeyt> three = {key(0, 0), key(10, 10), key(20, 0)};
    M.TCBSplineCalcDiff(three.data(), 3);
    EXPECT_FLOAT_EQ(three[1].tangents[0][0], 0);
    EXPECT_FLOAT_EQ(three[1].tangents[0][1], 0);
    EXPECT_FLOAT_EQ(three[0].tangents[0][1], 15);
    EXPECT_FLOAT_EQ(three[2].tangents[0][0], -15);

    // Tension 0.5 on the middle key halves its tangents; continuity and bias split them.
    std::vector<tcbkeyt> shaped = {key(0, 0), key(10, 10), key(20, 30)};
    shaped[1].tension = 0.5f;
    shaped[1].continuity = 0.5f;
    shaped[1].bias = -0.5f;
    M.TCBSplineCalcDiff(shaped.data(), 3);
    // in = 0.5·[(0.5)(0.5)/2·10 + (1.5)(1.5)/2·20], out = 0.5·[(1.5)(0.5)/2·10 + (0.5)(1.5)/2·20]
    EXPECT_FLOAT_EQ(shaped[1].tangents[0][0], 0.5f * (0.125f * 10 + 1.125f * 20));
    EXPECT_FLOAT_EQ(shaped[1].tangents[0][1], 0.5f * (0.375f * 10 + 0.375f * 20));
}

// Hand-worked Kochanek–Bartels tangents on P = 0, 10, 30 (Δ⁻ = 10, Δ⁺ = 20): each control moves
// its own weights, so a swapped (1 ± C) or a sign error on B changes the numbers.
TEST(MathTCB, TensionContinuityAndBiasByHand) {
    struct {
        float T, C, B, incoming, outgoing;
    } cases[] = {
        {0.5f, 0, 0, 7.5f, 7.5f}, // (1 − T)·(Δ⁻ + Δ⁺)/2
        {0, 0.5f, 0, 0.25f * 10 + 0.75f * 20, 0.75f * 10 + 0.25f * 20},
        {0, 0, 0.5f, 0.75f * 10 + 0.25f * 20, 0.75f * 10 + 0.25f * 20},
        {0, -0.5f, 0.25f, 0.9375f * 10 + 0.1875f * 20, 0.3125f * 10 + 0.5625f * 20},
    };
    for (const auto& c : cases) {
        std::vector<tcbkeyt> keys = {key(0, 0), key(10, 10), key(20, 30)};
        keys[1].tension = c.T, keys[1].continuity = c.C, keys[1].bias = c.B;
        M.TCBSplineCalcDiff(keys.data(), 3);
        EXPECT_FLOAT_EQ(keys[1].tangents[0][0], c.incoming) << c.T << " " << c.C << " " << c.B;
        EXPECT_FLOAT_EQ(keys[1].tangents[0][1], c.outgoing) << c.T << " " << c.C << " " << c.B;
    }
    // Ends with their own tension, and values through them. Middle (0.5, 0.5, −0.5): incoming 11.875,
    // outgoing 5.625; first key T 0.2: (1.5·10 − 0.5·11.875)·0.8 = 7.25; last key T 0.6:
    // (1.5·20 − 0.5·5.625)·0.4 = 10.875.
    std::vector<tcbkeyt> keys = {key(0, 0), key(10, 10), key(20, 30)};
    keys[0].tension = 0.2f;
    keys[1].tension = 0.5f, keys[1].continuity = 0.5f, keys[1].bias = -0.5f;
    keys[2].tension = 0.6f;
    M.TCBSplineCalcDiff(keys.data(), 3);
    EXPECT_FLOAT_EQ(keys[0].tangents[0][1], 7.25f);
    EXPECT_FLOAT_EQ(keys[2].tangents[0][0], 10.875f);
    float out;
    M.TCBSplineGetValue(keys.data(), 3, 5, &out, 1); // ½·0 + ⅛·7.25 + ½·10 − ⅛·11.875
    EXPECT_NEAR(out, 4.421875f, 1e-5f);
    M.TCBSplineGetValue(keys.data(), 3, 15, &out, 1); // ½·10 + ⅛·5.625 + ½·30 − ⅛·10.875
    EXPECT_NEAR(out, 19.34375f, 1e-5f);
}

TEST(MathTCB, ValuesBySegmentAndDimension) {
    std::vector<tcbkeyt> keys = {key(0, 0, 0, 0, 0), key(10, 10, 1, 2, 3), key(20, 0, 5, 5, 5)};
    M.TCBSplineCalcDiff(keys.data(), 3);
    struct {
        float x;
        int dimension;
        std::vector<float> expected;
    } cases[] = {
        {-1, 1, {0}},  // before the first key: the first key
        {25, 1, {0}},  // after the last: the last key
        {10, 1, {10}}, // a key between two segments ends the first: s = 1
        {10, 3, {1, 2, 3}},
        {10, 4, {10, 1, 2, 3}},
        {20, 3, {5, 5, 5}},
        {5, 1, {0.125f * 15 + 0.5f * 10 - 0.125f * 0}}, // h00·0 + h10·15 + h01·10 + h11·0 at s = ½
    };
    for (auto& c : cases) {
        float out[4] = {-7, -7, -7, -7};
        EXPECT_EQ(M.TCBSplineGetValue(keys.data(), 3, c.x, out, c.dimension), 1);
        for (size_t i = 0; i < c.expected.size(); i++)
            EXPECT_NEAR(out[i], c.expected[i], 1e-5f) << "x " << c.x;
        for (size_t i = c.expected.size(); i < 4; i++) EXPECT_EQ(out[i], -7) << "written past the dimension";
    }
    tcbkeyt single = key(3, 99, 1, 2, 3);
    float out[3];
    M.TCBSplineGetValue(&single, 1, 50, out, 3);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(M.TCBSplineGetValue(&single, 0, 50, out, 3), 0);
}

TEST(MathTCB, EaseShapesTheSegment) {
    // A straight track (value = frame) whose segment eases in over its first half: at s = ¼ the
    // eased parameter is 1/12.
    std::vector<tcbkeyt> keys = {key(0, 0), key(10, 10)};
    keys[0].easeStart = 0.5f;
    M.TCBSplineCalcDiff(keys.data(), 2);
    float out;
    M.TCBSplineGetValue(keys.data(), 2, 2.5f, &out, 1);
    EXPECT_NEAR(out, 10.0f / 12, 1e-5f);
}

TEST(MathTCB, AxisAngleTracksNormaliseTheAxis) {
    std::vector<tcbkeyt> keys = {key(0, 1, 2, 0, 0), key(10, 3, 0, 0, 2)};
    M.aaTCBSplineCalcDiff(keys.data(), 2);
    float out[4];
    EXPECT_EQ(M.aaTCBSplineGetValue(keys.data(), 2, 5, out), 1);
    EXPECT_NEAR(out[0], 2, 1e-5f); // the angle is interpolated as a number
    EXPECT_NEAR(out[1], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(out[3], std::sqrt(0.5f), 1e-5f);
}

TEST(MathQuaternionTrack, ControlsAndValues) {
    const float s = 0.7071068f;
    // Keys at times 5 and 10: before the first key the value is the last key.
    std::vector<qtkeyt> two = {qkey(5, 1, 0, 0, 0), qkey(10, s, 0, 0, s)};
    M.qtTCBSplineCalcDiff(two.data(), 2);
    float out[4];
    EXPECT_EQ(M.qtTCBSplineGetValue(two.data(), 2, 2, out), 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], two[1].q[i]);
    // With T = C = B = 0 the first key's out-control lies a third of the way, the last key's
    // in-control a third back, so the curve is the plain slerp: at s = ½ a quarter turn's half.
    M.qtTCBSplineGetValue(two.data(), 2, 7.5f, out);
    EXPECT_NEAR(out[0], 0.9238795f, 1e-5f);
    EXPECT_NEAR(out[3], 0.3826834f, 1e-5f);
    for (int i = 0; i < 4; i++) EXPECT_EQ(two[0].inControl[i], 0);
    float third[4];
    M.qtSlerp(two[0].q, two[1].q, third, 1.0f / 3);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(two[0].outControl[i], third[i], 1e-6f);

    // Three keys turning steadily about z: the middle key's controls stay on that great circle.
    const float c = std::cos(float(M_PI) / 8), n = std::sin(float(M_PI) / 8);
    std::vector<qtkeyt> three = {qkey(0, 1, 0, 0, 0), qkey(10, c, 0, 0, n), qkey(20, s, 0, 0, s)};
    M.qtTCBSplineCalcDiff(three.data(), 3);
    for (const float* q : {three[1].inControl, three[1].outControl}) {
        EXPECT_NEAR(q[1], 0, 1e-6f);
        EXPECT_NEAR(q[2], 0, 1e-6f);
        EXPECT_NEAR(q[0] * q[0] + q[3] * q[3], 1, 1e-4f);
    }
    M.qtTCBSplineGetValue(three.data(), 3, 10, out);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(out[i], three[1].q[i], 1e-6f);
    M.qtTCBSplineGetValue(three.data(), 3, 15, out); // steady turn: 3π/16 about z
    EXPECT_NEAR(out[0], std::cos(3 * float(M_PI) / 16), 1e-3f);
    EXPECT_NEAR(out[3], std::sin(3 * float(M_PI) / 16), 1e-3f);

    qtkeyt single = qkey(4, 0, 1, 0, 0);
    M.qtTCBSplineCalcDiff(&single, 1);
    for (float x : {-100.0f, 4.0f, 100.0f}) {
        M.qtTCBSplineGetValue(&single, 1, x, out);
        EXPECT_EQ(out[1], 1);
    }
}

// Turns about z only: slerp between such quaternions moves the half-angle φ linearly (also when it
// extrapolates), so every control is a hand-worked half-angle. Keys at φ = 0, 0.3, 0.9.
TEST(MathQuaternionTrack, TensionContinuityAndBiasByHand) {
    auto turn = [](int time, float phi) { return qkey(time, std::cos(phi), 0, 0, std::sin(phi)); };
    auto expectHalfAngle = [](const float* q, float phi, const char* what) {
        EXPECT_NEAR(q[0], std::cos(phi), 1e-5f) << what;
        EXPECT_NEAR(q[1], 0, 1e-6f) << what;
        EXPECT_NEAR(q[2], 0, 1e-6f) << what;
        EXPECT_NEAR(q[3], std::sin(phi), 1e-5f) << what;
    };
    std::vector<qtkeyt> keys = {turn(0, 0), turn(10, 0.3f), turn(20, 0.9f)};
    for (qtkeyt* k : {&keys[0], &keys[2]}) k->tension = 0.2f, k->continuity = 0.5f, k->bias = 0.4f;
    keys[1].tension = 0.5f, keys[1].continuity = 0.5f, keys[1].bias = -0.5f;
    M.qtTCBSplineCalcDiff(keys.data(), 3);
    // Middle: A = 0.3 + (0.5/3)·0.3 = 0.35, Bq = 0.3 + (1.5/3)·0.6 = 0.6; D₁ = A + 0.75·(Bq − A) =
    // 0.5375, D₂ = A + 0.25·(Bq − A) = 0.4125; in = 0.3 − 0.5·(D₁ − 0.3), out = 0.3 + 0.5·(D₂ − 0.3).
    expectHalfAngle(keys[1].inControl, 0.18125f, "middle in");
    expectHalfAngle(keys[1].outControl, 0.35625f, "middle out");
    // Ends: (1 ± B·C)(1 − T)/3 = 1.2·0.8/3 = 0.32 of the way on, 0.8·0.8/3 back.
    expectHalfAngle(keys[0].outControl, 0.32f * 0.3f, "first out");
    expectHalfAngle(keys[2].inControl, 0.9f - 0.64f / 3 * 0.6f, "last in");
    // Halfway through the second segment the Bézier on φ gives (p0 + 3·p1 + 3·p2 + p3)/8.
    float out[4];
    M.qtTCBSplineGetValue(keys.data(), 3, 15, out);
    expectHalfAngle(out, (0.3f + 3 * 0.35625f + 3 * (0.9f - 0.128f) + 0.9f) / 8, "value at 15");
}

TEST(MathLinearTracks, BezierAndLinearKeysInterpolateStraight) {
    bezkeyt bez[2] = {};
    bez[0].time = 0, bez[0].value[0] = 0, bez[0].value[1] = 1;
    bez[1].time = 4, bez[1].value[0] = 8, bez[1].value[1] = 5, bez[1].value[3] = 4;
    linkeyt lin[2] = {{{0, 1, 0, 0}, 0}, {{8, 5, 0, 4}, 4}};
    struct {
        float x;
        int dimension;
        std::vector<float> expected;
    } cases[] = {
        {1, 1, {2}},
        {1, 3, {2, 0, 1}},
        {-3, 1, {8}}, // before the first key: the last key
        {9, 3, {5, 0, 4}},
    };
    for (auto& c : cases) {
        float a[3], b[3];
        EXPECT_EQ(M.bezierSplineGetValue(bez, 2, c.x, a, c.dimension), 1);
        EXPECT_EQ(M.linearSplineGetValue(lin, 2, c.x, b, c.dimension), 1);
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_FLOAT_EQ(a[i], c.expected[i]) << c.x;
            EXPECT_FLOAT_EQ(b[i], c.expected[i]) << c.x;
        }
    }
}
