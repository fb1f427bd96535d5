// The math library's operations under their own names, for the table and for the module's files.
#pragma once

#include "math/mathlib.h"

void math_vCrossProduct(const pointt* a, const pointt* b, pointt* out);
void math_vNormalise(pointt* v);
void math_vAdd(pointt* a, const pointt* b);
void math_vSub(pointt* a, const pointt* b);
void math_vScale(pointt* v, float s);
float math_vLength(const pointt* v);
void math_vVectTrans(pointt* v, const float* m);
void math_vPointTrans(pointt* v, const float* m);
void math_mLoadIdentity(float* m);
void math_mCopyMatrix(const float* source, float* destination);
// Meant for rotation and scale: translation in a or b plays no part.
void math_mMulMatrix3x3(const float* a, const float* b, float* out);
void math_mMulMatrix4x4(const float* a, const float* b, float* out);
void math_mInvert(float* m);
void math_mScale(float* m, const pointt* s);
void math_qtGetMatrixFromQuater(const float* q, float* m);
void math_qtConvertToQuater(float* q);
void math_qtMulQuater(const float* a, const float* b, float* out);
void math_qtSlerp(const float* a, const float* b, float* out, float t);
// Does nothing for fewer than two keys. Neighbouring keys shape the controls, so run it again
// after changing a key.
void math_qtTCBSplineCalcDiff(qtkeyt* keys, int count);
int math_qtTCBSplineGetValue(const qtkeyt* keys, int count, float time, float* out);
// Handles interior keys first, because the end keys' tangents are derived from them.
void math_TCBSplineCalcDiff(tcbkeyt* keys, int count);
int math_TCBSplineGetValue(const tcbkeyt* keys, int count, float time, float* out, int dimension);
int math_bezierSplineGetValue(const bezkeyt* keys, int count, float time, float* out, int dimension);
int math_linearSplineGetValue(const linkeyt* keys, int count, float time, float* out, int dimension);
// With both eases 0.25, t = 0.25 gives 1/6 and t = 0.75 gives 5/6; between them the speed is
// constant.
float math_easeTime(float t, float easeIn, float easeOut);
void math_cameraMatrix(const camerat* camera, float* out);
void math_aaGetMatrixFromAA(const float* aa, float* m);
void math_aaTCBSplineCalcDiff(tcbkeyt* keys, int count);
// Interpolates the angle as a plain number, so turns beyond a full circle are kept; the axis is
// renormalised because a blend of unit axes is generally shorter.
int math_aaTCBSplineGetValue(const tcbkeyt* keys, int count, float time, float* out);
