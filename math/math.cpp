/*
 * Collects the library's operations in one constant table, which math_getInterface hands out by
 * address.
 */
#include "math/internal.h"

// Entries are matched to math_interfacet by position. Swapping two with the same signature, such
// as vAdd and vSub, still compiles, so keep both orders identical.
static const math_interfacet table = {
    math_vCrossProduct,
    math_vNormalise,
    math_vAdd,
    math_vSub,
    math_vScale,
    math_vLength,
    math_vVectTrans,
    math_vPointTrans,
    math_mLoadIdentity,
    math_mCopyMatrix,
    math_mMulMatrix3x3,
    math_mMulMatrix4x4,
    math_mInvert,
    math_mScale,
    math_qtGetMatrixFromQuater,
    math_qtConvertToQuater,
    math_qtMulQuater,
    math_qtSlerp,
    math_qtTCBSplineCalcDiff,
    math_qtTCBSplineGetValue,
    math_TCBSplineCalcDiff,
    math_TCBSplineGetValue,
    math_bezierSplineGetValue,
    math_linearSplineGetValue,
    math_easeTime,
    math_cameraMatrix,
    math_aaGetMatrixFromAA,
    math_aaTCBSplineCalcDiff,
    math_aaTCBSplineGetValue,
};

const math_interfacet* math_getInterface() {
    return &table;
}
