// Keyframe tracks: Kochanek–Bartels (tension T, continuity C, bias B) splines on scalars and on
// quaternions, the ease curve, and the two linear evaluators. Times are frames.
#include "math/internal.h"

#include <cstring>

// Segment search: the first i with t[i] ≤ x ≤ t[i + 1]; s = (x − t[i]) / (t[i + 1] − t[i]), the
// integer difference taken exactly. Returns −1 when x lies outside the keys or there is one key.
template <typename Key> static int findSegment(const Key* keys, int n, float x, float* s) {
    for (int i = 0; i + 1 < n; i++) {
        if (float(keys[i].time) <= x && x <= float(keys[i + 1].time)) {
            double span = double(int64_t(keys[i + 1].time) - keys[i].time);
            *s = float((double(x) - keys[i].time) / span);
            return i;
        }
    }
    return -1;
}

// Output by dimension: 1 → c0; 3 → c1..c3; 4 → c0..c3.
static void byDimension(const float* c, float* out, int dimension) {
    float r[4];
    std::memcpy(r, c, sizeof r);
    if (dimension == 1)
        out[0] = r[0];
    else if (dimension == 3)
        std::memcpy(out, r + 1, 3 * sizeof(float));
    else if (dimension == 4)
        std::memcpy(out, r, 4 * sizeof(float));
}

// k = 1 / (2 − a − b): k·t²/a on [0, a), k·(2t − a) up to 1 − b, 1 − k·(1 − t)²/b after; a and b
// are scaled down to sum 1 when they sum to more.
float math_easeTime(float t, float a, float b) {
    float sum = a + b;
    if (sum == 0) return t;
    if (sum > 1) {
        a /= sum;
        b /= sum;
    }
    float k = 1 / (2 - a - b);
    if (t < a) return k * t * t / a;
    if (t < 1 - b) return k * (2 * t - a);
    if (b == 0) return 1;
    return 1 - k * (1 - t) * (1 - t) / b;
}

// Tangents per component: interior keys from the TCB formula, the ends from their neighbours'.
void math_TCBSplineCalcDiff(tcbkeyt* keys, int n) {
    if (n <= 1) return;
    for (int i = 1; i + 1 < n; i++) {
        tcbkeyt& k = keys[i];
        float t = 1 - k.tension, c = k.continuity, b = k.bias;
        for (int j = 0; j < 4; j++) {
            float in = k.value[j] - keys[i - 1].value[j], out = keys[i + 1].value[j] - k.value[j];
            k.tangents[j][0] = t * ((1 - c) * (1 + b) / 2 * in + (1 + c) * (1 - b) / 2 * out);
            k.tangents[j][1] = t * ((1 + c) * (1 + b) / 2 * in + (1 - c) * (1 - b) / 2 * out);
        }
    }
    tcbkeyt &first = keys[0], &last = keys[n - 1];
    if (n == 2)
        for (int j = 0; j < 4; j++)
            first.tangents[j][1] = last.tangents[j][0] =
                (last.value[j] - first.value[j]) * (1 - first.tension);
    for (int j = 0; j < 4; j++)
        first.tangents[j][1] = (1.5f * (keys[1].value[j] - first.value[j]) - 0.5f * keys[1].tangents[j][0]) *
                               (1 - first.tension);
    for (int j = 0; j < 4; j++)
        last.tangents[j][0] =
            (1.5f * (last.value[j] - keys[n - 2].value[j]) - 0.5f * keys[n - 2].tangents[j][1]) *
            (1 - last.tension);
}

// Cubic Hermite on the eased parameter: h00·P0 + h10·out0 + h01·P1 + h11·in1.
int math_TCBSplineGetValue(const tcbkeyt* keys, int n, float x, float* out, int dimension) {
    if (n < 1) return 0;
    float s;
    int i = findSegment(keys, n, x, &s);
    if (i < 0) {
        byDimension(x < float(keys[0].time) ? keys[0].value : keys[n - 1].value, out, dimension);
        return 1;
    }
    const tcbkeyt &k0 = keys[i], &k1 = keys[i + 1];
    float e = math_easeTime(s, k0.easeStart, k0.easeEnd), e2 = e * e, e3 = e2 * e;
    float h00 = 2 * e3 - 3 * e2 + 1, h01 = 1 - h00, h10 = e3 - 2 * e2 + e, h11 = e3 - e2;
    float c[4];
    for (int j = 0; j < 4; j++)
        c[j] = h00 * k0.value[j] + h10 * k0.tangents[j][1] + h01 * k1.value[j] + h11 * k1.tangents[j][0];
    byDimension(c, out, dimension);
    return 1;
}

void math_aaTCBSplineCalcDiff(tcbkeyt* keys, int n) {
    math_TCBSplineCalcDiff(keys, n);
}

int math_aaTCBSplineGetValue(const tcbkeyt* keys, int n, float x, float* out) {
    if (!math_TCBSplineGetValue(keys, n, x, out, 4)) return 0;
    pointt axis{out[1], out[2], out[3]};
    math_vNormalise(&axis);
    out[1] = axis.x, out[2] = axis.y, out[3] = axis.z;
    return 1;
}

// Controls by slerp (extrapolating for t outside 0..1):
//   A = slerp(q, q₋, −(1 + B)/3), Bq = slerp(q, q₊, (1 − B)/3),
//   in = slerp(q, slerp(A, Bq, (1 + C)/2), T − 1), out = slerp(q, slerp(A, Bq, (1 − C)/2), 1 − T).
void math_qtTCBSplineCalcDiff(qtkeyt* keys, int n) {
    if (n <= 1) return;
    for (int i = 1; i + 1 < n; i++) {
        qtkeyt& k = keys[i];
        float T = k.tension, C = k.continuity, B = k.bias;
        float a[4], bq[4], d1[4], d2[4];
        math_qtSlerp(k.q, keys[i - 1].q, a, -(1 + B) / 3);
        math_qtSlerp(k.q, keys[i + 1].q, bq, (1 - B) / 3);
        math_qtSlerp(a, bq, d1, (1 + C) / 2);
        math_qtSlerp(a, bq, d2, (1 - C) / 2);
        math_qtSlerp(k.q, d1, k.inControl, T - 1);
        math_qtSlerp(k.q, d2, k.outControl, 1 - T);
    }
    qtkeyt &first = keys[0], &last = keys[n - 1];
    std::memset(first.inControl, 0, sizeof first.inControl);
    math_qtSlerp(first.q, keys[1].q, first.outControl,
                 (1 + first.bias * first.continuity) * (1 - first.tension) / 3);
    math_qtSlerp(last.q, keys[n - 2].q, last.inControl,
                 (1 - last.bias * last.continuity) * (1 - last.tension) / 3);
}

// Cubic spherical Bézier (q0, out0, in1, q1) by repeated slerp at the eased parameter.
int math_qtTCBSplineGetValue(const qtkeyt* keys, int n, float x, float* out) {
    if (n < 1) return 0;
    float s;
    int i = findSegment(keys, n, x, &s);
    if (i < 0) {
        std::memmove(out, keys[n - 1].q, 4 * sizeof(float));
        return 1;
    }
    const qtkeyt &k0 = keys[i], &k1 = keys[i + 1];
    float e = math_easeTime(s, k0.easeStart, k0.easeEnd);
    float a[4], b[4], c[4], d[4], f[4];
    math_qtSlerp(k0.q, k0.outControl, a, e);
    math_qtSlerp(k0.outControl, k1.inControl, b, e);
    math_qtSlerp(k1.inControl, k1.q, c, e);
    math_qtSlerp(a, b, d, e);
    math_qtSlerp(b, c, f, e);
    math_qtSlerp(d, f, out, e);
    return 1;
}

template <typename Key> static int linearValue(const Key* keys, int n, float x, float* out, int dimension) {
    if (n < 1) return 0;
    float s;
    int i = findSegment(keys, n, x, &s);
    if (i < 0) {
        byDimension(keys[n - 1].value, out, dimension);
        return 1;
    }
    float c[4];
    for (int j = 0; j < 4; j++) c[j] = (1 - s) * keys[i].value[j] + s * keys[i + 1].value[j];
    byDimension(c, out, dimension);
    return 1;
}

int math_bezierSplineGetValue(const bezkeyt* keys, int n, float x, float* out, int dimension) {
    return linearValue(keys, n, x, out, dimension);
}

int math_linearSplineGetValue(const linkeyt* keys, int n, float x, float* out, int dimension) {
    return linearValue(keys, n, x, out, dimension);
}
