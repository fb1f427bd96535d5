// Vectors, matrices, quaternions, axis-angle and the camera's view matrix.
#include "math/internal.h"

#include <cmath>
#include <cstring>

void math_vCrossProduct(const pointt* a, const pointt* b, pointt* out) {
    // The result is complete before it is stored; writing out->x directly would spoil the y and z
    // terms when out is a or b.
    pointt r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
}

void math_vNormalise(pointt* v) {
    float l = math_vLength(v);
    // Without the test a zero vector would become 0 · ∞, which is NaN in all three components.
    if (l != 0) math_vScale(v, 1 / l);
}

void math_vAdd(pointt* a, const pointt* b) {
    a->x += b->x;
    a->y += b->y;
    a->z += b->z;
}

void math_vSub(pointt* a, const pointt* b) {
    a->x -= b->x;
    a->y -= b->y;
    a->z -= b->z;
}

void math_vScale(pointt* v, float s) {
    v->x *= s;
    v->y *= s;
    v->z *= s;
}

float math_vLength(const pointt* v) {
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

void math_vVectTrans(pointt* v, const float* m) {
    pointt r{v->x * m[0] + v->y * m[4] + v->z * m[8], v->x * m[1] + v->y * m[5] + v->z * m[9],
             v->x * m[2] + v->y * m[6] + v->z * m[10]};
    *v = r;
}

void math_vPointTrans(pointt* v, const float* m) {
    // The translation is added after the 3 × 3 block has been applied, so it is not itself rotated
    // or scaled.
    math_vVectTrans(v, m);
    v->x += m[12];
    v->y += m[13];
    v->z += m[14];
}

void math_mLoadIdentity(float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1;
}

void math_mCopyMatrix(const float* source, float* destination) {
    // memmove permits overlapping source and destination.
    std::memmove(destination, source, 16 * sizeof(float));
}

void math_mMulMatrix3x3(const float* a, const float* b, float* out) {
    // Three rows of four, zeroed: column 3 is never computed and so reaches out as 0, and the copy
    // of twelve floats stops short of the translation row.
    float r[12] = {};
    for (int row = 0; row < 3; row++)
        for (int c = 0; c < 3; c++)
            r[4 * row + c] = a[4 * row] * b[c] + a[4 * row + 1] * b[4 + c] + a[4 * row + 2] * b[8 + c];
    std::memcpy(out, r, sizeof r);
}

void math_mMulMatrix4x4(const float* a, const float* b, float* out) {
    // A separate result lets out be a or b, which math_cameraMatrix relies on in its last product.
    float r[16];
    for (int row = 0; row < 4; row++)
        for (int c = 0; c < 4; c++)
            r[4 * row + c] = a[4 * row] * b[c] + a[4 * row + 1] * b[4 + c] + a[4 * row + 2] * b[8 + c] +
                             a[4 * row + 3] * b[12 + c];
    std::memcpy(out, r, sizeof r);
}

// R⁻¹ = adjugate(R) / det(R), det by the first row; t' = −t·R⁻¹.
void math_mInvert(float* m) {
    float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    // These first-row cofactors serve twice: they give the determinant and, divided by it, the
    // first column of the inverse.
    float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    float det = a * c00 + b * c01 + c * c02;
    float k = 1 / det;
    float r[9] = {c00 * k, (c * h - b * i) * k, (b * f - c * e) * k,
                  c01 * k, (a * i - c * g) * k, (c * d - a * f) * k,
                  c02 * k, (b * g - a * h) * k, (a * e - b * d) * k};
    float tx = m[12], ty = m[13], tz = m[14];
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) m[4 * row + col] = r[3 * row + col];
    // Undoing p·R + t takes (p − t)·R⁻¹, hence −t·R⁻¹ as the new translation. With a uniform scale
    // of 2 and tx = 6, the inverse has scale 0.5 and tx = −3: x = 1 maps to 8 and back to 1.
    for (int col = 0; col < 3; col++) m[12 + col] = -(tx * r[col] + ty * r[3 + col] + tz * r[6 + col]);
}

void math_mScale(float* m, const pointt* s) {
    // Each column gets its own factor, and row 3 is left out, so an existing translation is not
    // scaled.
    for (int row = 0; row < 3; row++) {
        m[4 * row] *= s->x;
        m[4 * row + 1] *= s->y;
        m[4 * row + 2] *= s->z;
    }
}

// Assumes a unit quaternion; another length distorts the block. The w terms have the opposite sign
// to the sine terms in math_aaGetMatrixFromAA, so the same angle and axis give the transpose of
// that matrix, a turn the other way.
void math_qtGetMatrixFromQuater(const float* q, float* m) {
    float w = q[0], x = q[1], y = q[2], z = q[3];
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - w * z);
    m[2] = 2 * (x * z + w * y);
    m[4] = 2 * (x * y + w * z);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z - w * x);
    m[8] = 2 * (x * z - w * y);
    m[9] = 2 * (y * z + w * x);
    m[10] = 1 - 2 * (x * x + y * y);
}

void math_qtConvertToQuater(float* q) {
    // Both the half angle and its sine are taken before q[0] is overwritten. A half turn about z,
    // (π, 0, 0, 1), becomes (0, 0, 0, 1) up to rounding.
    float half = q[0] / 2, s = std::sin(half);
    q[0] = std::cos(half);
    q[1] *= s;
    q[2] *= s;
    q[3] *= s;
}

void math_qtMulQuater(const float* a, const float* b, float* out) {
    float r[4] = {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
                  a[1] * b[0] + a[0] * b[1] + a[2] * b[3] - a[3] * b[2],
                  a[2] * b[0] + a[0] * b[2] + a[3] * b[1] - a[1] * b[3],
                  a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1]};
    std::memcpy(out, r, sizeof r);
}

// out = k0·a + k1·b with k0 = sin((1 − t)ω) / sin ω, k1 = ±sin(tω) / sin ω, ω = acos|a·b|; nearly
// equal rotations (1 − |a·b| ≤ 1e-5) blend linearly.
void math_qtSlerp(const float* a, const float* b, float* out, float t) {
    double d = double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2] + double(a[3]) * b[3];
    double sign = 1;
    // q and −q are the same rotation, so a negative dot product means the shorter arc leads to −b.
    // The sign goes on b's weight alone; at t = 1 the result is then −b.
    if (d < 0) {
        d = -d;
        sign = -1;
    }
    double k0, k1;
    // Keeps the division away from sin ω near 0, and sends a dot product above 1, where acos would
    // give NaN, to the linear blend. For d = 0 and t = 0.5, both weights are about 0.707.
    if (1 - d > 0.00001) {
        double omega = std::acos(d), s = std::sin(omega);
        k0 = std::sin((1 - t) * omega) / s;
        k1 = sign * std::sin(t * omega) / s;
    } else {
        k0 = 1 - t;
        k1 = sign * t;
    }
    float r[4];
    for (int i = 0; i < 4; i++) r[i] = float(k0 * a[i] + k1 * b[i]);
    std::memcpy(out, r, sizeof r);
}

// A quarter turn about z has c = 0 and s = 1, so row 0 becomes (0, 1, 0): the x axis turns to the
// y axis.
void math_aaGetMatrixFromAA(const float* aa, float* m) {
    float x = aa[1], y = aa[2], z = aa[3];
    float c = std::cos(aa[0]), s = std::sin(aa[0]), u = 1 - c;
    const float r[16] = {u * x * x + c,
                         u * x * y + s * z,
                         u * x * z - s * y,
                         0,
                         u * x * y - s * z,
                         u * y * y + c,
                         u * y * z + s * x,
                         0,
                         u * x * z + s * y,
                         u * y * z - s * x,
                         u * z * z + c,
                         0,
                         0,
                         0,
                         0,
                         1};
    std::memcpy(m, r, sizeof r);
}

// out = T(−position) · B · R(roll); B's columns are the camera's right, up and backward axes.
void math_cameraMatrix(const camerat* camera, float* out) {
    // d points from the target back to the camera, because the view looks along negative z.
    pointt d = camera->position;
    math_vSub(&d, &camera->target);
    math_vNormalise(&d);
    float basis[16], roll[16], t[16];
    math_mLoadIdentity(basis);
    // Rounding may push d.z² past 1: that is the vertical case too.
    float h2 = 1 - d.z * d.z, h = h2 > 0 ? std::sqrt(h2) : 0;
    // h is the length of d's horizontal part. At 0 there is no horizontal direction to divide by,
    // so basis stays the identity. From position (0, −10, 0) towards the origin, d = (0, −1, 0)
    // and h = 1, which gives right (1, 0, 0) and up (0, 0, 1).
    if (h != 0) {
        basis[0] = -d.y / h, basis[4] = d.x / h, basis[8] = 0;
        basis[1] = -d.x * d.z / h, basis[5] = -d.y * d.z / h, basis[9] = h;
        basis[2] = d.x, basis[6] = d.y, basis[10] = d.z;
    }
    math_mLoadIdentity(roll);
    float c = std::cos(camera->roll), s = std::sin(camera->roll);
    roll[0] = c, roll[1] = s, roll[4] = -s, roll[5] = c;
    math_mLoadIdentity(t);
    t[12] = -camera->position.x, t[13] = -camera->position.y, t[14] = -camera->position.z;
    // The translation comes first so that the axes turn about the camera's own position. Roll
    // comes last because it turns the picture about the view axis.
    math_mMulMatrix4x4(t, basis, out);
    math_mMulMatrix4x4(out, roll, out);
}
