// 2D affine matrices and colour transforms of the player.
// A matrix (m0 … m5) maps (x, y) to (m0·x + m1·y + m4, m2·x + m3·y + m5).
#include "zplash/internal.h"

#include <cstring>

const matrixt zplash_identity = {{1, 0, 0, 1, 0, 0}};

float zplash_getX(const matrixt* m, float x, float y) {
    return m->m[0] * x + m->m[1] * y + m->m[4];
}
float zplash_getY(const matrixt* m, float x, float y) {
    return m->m[2] * x + m->m[3] * y + m->m[5];
}

void zplash_matrixMul(const matrixt* p, const matrixt* k, matrixt* out) {
    const float* P = p->m;
    const float* K = k->m;
    out->m[0] = P[0] * K[0] + P[1] * K[2];
    out->m[1] = P[0] * K[1] + P[1] * K[3];
    out->m[2] = P[2] * K[0] + P[3] * K[2];
    out->m[3] = P[2] * K[1] + P[3] * K[3];
    out->m[4] = zplash_getX(p, K[4], K[5]);
    out->m[5] = zplash_getY(p, K[4], K[5]);
}

// All six words zero (bit pattern, so -0.0 does not count as empty).
int is_null(const matrixt* m) {
    static const matrixt zero = {};
    return std::memcmp(m, &zero, sizeof zero) == 0;
}

int is_ident(const matrixt* m) {
    for (int i = 0; i < 6; ++i)
        if (m->m[i] != zplash_identity.m[i]) return 0;
    return 1;
}

// det = m0·m3 − m1·m2; the new translation is −(M⁻¹ · old translation).
void zplash_matrixInvert(matrixt* matrix) {
    float* m = matrix->m;
    float det = m[0] * m[3] - m[1] * m[2];
    float a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
    float tx = m[4], ty = m[5];
    m[0] = a;
    m[1] = b;
    m[2] = c;
    m[3] = d;
    m[4] = -(a * tx + b * ty);
    m[5] = -(c * tx + d * ty);
}

static float clamp01(double v) {
    return v < 0 ? 0.0f : v > 1 ? 1.0f : static_cast<float>(v);
}

// channel = multiplier + addend · (1/255), the addend an integer in 1/255 units.
void zplash_getColor(float out[4], const colort* c) {
    const double unit = 1.0 / 255.0;
    out[0] = clamp01(c->redMul + c->redAdd * unit);
    out[1] = clamp01(c->greenMul + c->greenAdd * unit);
    out[2] = clamp01(c->blueMul + c->blueAdd * unit);
    out[3] = clamp01(c->alphaMul + c->alphaAdd * unit);
}

void zplash_matrixInterpolate(matrixt* cur, const matrixt* next, float t) {
    if (t == 0 || is_null(cur) || is_null(next)) return;
    for (int i = 0; i < 6; ++i) cur->m[i] = cur->m[i] + t * (next->m[i] - cur->m[i]);
}

void zplash_colorInterpolate(float cur[4], const float next[4], float t) {
    for (int i = 0; i < 4; ++i) cur[i] = cur[i] + (next[i] - cur[i]) * t;
}
