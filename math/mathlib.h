// The math library: 3-vectors, 4 × 4 matrices, quaternions, axis-angle rotations and keyframe
// tracks, published as the `math` table of the interfaces record.
//
// Conventions. A matrix is 16 floats, element 4·r + c; points and directions are row vectors
// multiplied on the left, so p maps to (p.x·m0 + p.y·m4 + p.z·m8 + m12, …) and A·B applies A first.
// Translation sits in elements 12..14 (OpenGL's memory order). A quaternion is w, x, y, z; an
// axis-angle is angle (radians), x, y, z. Every operation reads all of its inputs before it writes,
// so an output may alias an input. Nothing allocates, nothing reports; only a zero-length vector
// and a vertical camera are handled specially.
//
// Keyframe tracks (Kochanek–Bartels splines) work on the key records below, which are stored in
// scene files exactly as laid out here (little-endian, packed). Key times are whole frames and must
// increase strictly; the evaluation time is a float frame number. A TCB track's …CalcDiff fills the
// tangent or control fields of its keys once; …GetValue only reads them afterwards.
//
// Threading: pure functions, callable from any thread.
#pragma once

#include "renderer/renderer.h" // pointt, camerat

#include <cstdint>

// A key of a float (c0), vector (c1..c3) or axis-angle (c0 angle, c1..c3 axis) track. 72 bytes.
struct tcbkeyt {
    float value[4];
    float tangents[4][2]; // per component: [0] incoming (ends a segment), [1] outgoing (starts one)
    float tension, continuity, bias;
    float easeEnd;   // ease at the end of the segment that starts at this key
    float easeStart; // ease at the start of that segment
    int32_t time;    // frames
};

// A key of a rotation track. 72 bytes.
struct qtkeyt {
    float q[4];          // w, x, y, z
    float inControl[4];  // used where this key ends a segment
    float outControl[4]; // used where this key starts a segment
    float tension, continuity, bias;
    float easeEnd, easeStart;
    int32_t time;
};

// A key of a linearly interpolated position or scale track. 44 bytes.
struct bezkeyt {
    float value[4];
    uint8_t unused[24];
    int32_t time;
};

// A key read only by linearSplineGetValue. 20 bytes.
struct linkeyt {
    float value[4];
    int32_t time;
};

static_assert(sizeof(tcbkeyt) == 72 && sizeof(qtkeyt) == 72 && sizeof(bezkeyt) == 44 &&
              sizeof(linkeyt) == 20);

struct math_interfacet {
    // out := a × b.
    void (*vCrossProduct)(const pointt* a, const pointt* b, pointt* out);
    // v := v / |v|; a zero vector stays zero.
    void (*vNormalise)(pointt* v);
    // a := a + b.
    void (*vAdd)(pointt* a, const pointt* b);
    // a := a − b.
    void (*vSub)(pointt* a, const pointt* b);
    // v := s·v.
    void (*vScale)(pointt* v, float s);
    // |v|.
    float (*vLength)(const pointt* v);
    // v := v·m as a direction (rows 0..2 only).
    void (*vVectTrans)(pointt* v, const float* m);
    // v := v·m as a point (plus m12..m14).
    void (*vPointTrans)(pointt* v, const float* m);
    // m := identity.
    void (*mLoadIdentity)(float* m);
    // destination := source (16 floats; source first).
    void (*mCopyMatrix)(const float* source, float* destination);
    // out's 3 × 3 block := a·b on the 3 × 3 blocks; out3, out7, out11 := 0; out12..15 untouched.
    void (*mMulMatrix3x3)(const float* a, const float* b, float* out);
    // out := a·b (a applied first).
    void (*mMulMatrix4x4)(const float* a, const float* b, float* out);
    // In place inverse of a matrix whose last column is (0, 0, 0, 1): R := R⁻¹ (adjugate / det),
    // t := −t·R⁻¹; elements 3, 7, 11, 15 untouched. A singular matrix gives non-finite values.
    void (*mInvert)(float* m);
    // m := m · diag(s.x, s.y, s.z) on the 3 × 3 block (scaling applied after m).
    void (*mScale)(float* m, const pointt* s);
    // m's 3 × 3 block := rotation of q (not normalised first); the other elements keep their values.
    void (*qtGetMatrixFromQuater)(const float* q, float* m);
    // In place: (angle, x, y, z) → (cos(angle/2), sin(angle/2)·(x, y, z)); the axis is not normalised.
    void (*qtConvertToQuater)(float* q);
    // out := a·b (Hamilton product).
    void (*qtMulQuater)(const float* a, const float* b, float* out);
    // out := slerp along the shorter arc; t may lie outside 0..1 (extrapolates); not normalised.
    void (*qtSlerp)(const float* a, const float* b, float* out, float t);
    // Fills inControl / outControl of count rotation keys.
    void (*qtTCBSplineCalcDiff)(qtkeyt* keys, int count);
    // out := the rotation at frame time (cubic spherical Bézier); before the first or after the last
    // key: the last key. Returns 1; 0 without writing when count < 1.
    int (*qtTCBSplineGetValue)(const qtkeyt* keys, int count, float time, float* out);
    // Fills the tangents of all four components of count keys.
    void (*TCBSplineCalcDiff)(tcbkeyt* keys, int count);
    // out := the value at frame time by dimension (1: c0; 3: c1..c3; 4: c0..c3); before the first
    // key the first, after the last the last. Returns 1; 0 without writing when count < 1.
    int (*TCBSplineGetValue)(const tcbkeyt* keys, int count, float time, float* out, int dimension);
    // Linear between keys (dimension 1 or 3); outside the keys: the last key. Returns 1 (0 when count < 1).
    int (*bezierSplineGetValue)(const bezkeyt* keys, int count, float time, float* out, int dimension);
    // The same on linkeyt keys.
    int (*linearSplineGetValue)(const linkeyt* keys, int count, float time, float* out, int dimension);
    // t in 0..1 eased: accelerates over [0, easeIn], decelerates over [1 − easeOut, 1].
    float (*easeTime)(float t, float easeIn, float easeOut);
    // out := the view matrix of camera (T(−position)·basis·roll): camera at the origin, world z up
    // to screen up, points in front at negative z.
    void (*cameraMatrix)(const camerat* camera, float* out);
    // m := the rotation of axis-angle aa (axis not normalised), whole matrix written.
    void (*aaGetMatrixFromAA)(const float* aa, float* m);
    // TCBSplineCalcDiff for an axis-angle track.
    void (*aaTCBSplineCalcDiff)(tcbkeyt* keys, int count);
    // TCBSplineGetValue with dimension 4, then the axis (out[1..3]) normalised. Returns 1 (0 when count < 1).
    int (*aaTCBSplineGetValue)(const tcbkeyt* keys, int count, float time, float* out);
};

const math_interfacet* math_getInterface();
