/*
 * Implements the dense matrix product, vector normalisation and the rigid-motion test on plain
 * double arrays. The transformation test looks at the last row first and then hands the three
 * upper rows to the rotation test, which uses the same dot product and length helpers as the
 * normaliser. Tolerance comparisons are written in negated form, so a NaN fails them instead of
 * slipping through.
 */
#include "qomall/qom/src/nurbs/bfmatrix.h"

#include <algorithm>
#include <cmath>

namespace gtl {

namespace {

constexpr double st_MinVectorLength = 1e-15;
constexpr double st_DefaultTolerance = 1e-8;

double st_Tolerance(double dTol)
{
    return dTol > 0.0 ? dTol : st_DefaultTolerance;
}

double st_Dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double st_Length(const double* a)
{
    return a ? std::sqrt(st_Dot(a, a)) : 0.0;
}

} // namespace

int32_t bfMtxMul(int32_t m, int32_t n, int32_t p, const double* A, const double* B, double* C)
{
    if (!A || !B || !C || m < 1 || n < 1 || p < 1) return 1;
    // Largest multiple of four not above n: for n = 10 it is 8, leaving k = 8 and 9 to the tail
    // loop. Below n = 4 it is 0 and the tail does all the work.
    const int32_t nBlocked = n - n % 4;
    for (int32_t i = 0; i < m; ++i) {
        const double* adRow = A + static_cast<int64_t>(i) * n;
        for (int32_t j = 0; j < p; ++j) {
            const double* adColumn = B + j;
            double dSum = 0.0;
            int32_t k = 0;
            // Four terms per step, still added in increasing k.
            for (; k < nBlocked; k += 4) {
                dSum += adRow[k] * adColumn[static_cast<int64_t>(k) * p];
                dSum += adRow[k + 1] * adColumn[static_cast<int64_t>(k + 1) * p];
                dSum += adRow[k + 2] * adColumn[static_cast<int64_t>(k + 2) * p];
                dSum += adRow[k + 3] * adColumn[static_cast<int64_t>(k + 3) * p];
            }
            for (; k < n; ++k) dSum += adRow[k] * adColumn[static_cast<int64_t>(k) * p];
            C[static_cast<int64_t>(i) * p + j] = dSum;
        }
    }
    return 0;
}

double bfVecUntLen(double dTol, const double adV[3], double adOut[3])
{
    if (!adV || !adOut) return 0.0;
    double dLength = st_Length(adV);
    // The sum of squares overflows for components beyond ~1e154; hypot scales instead.
    if (std::isinf(dLength)) dLength = std::hypot(adV[0], adV[1], adV[2]);
    // A NaN length fails the first test; a length still infinite after hypot fails the second. The
    // 1e-15 floor holds even for dTol = 0, so the division below never sees zero.
    if (!(dLength >= std::max(dTol, st_MinVectorLength)) || std::isinf(dLength)) return 0.0;
    // All quotients are formed before anything is written, so adOut may be the same array as adV.
    const double adUnit[3] = {adV[0] / dLength, adV[1] / dLength, adV[2] / dLength};
    std::copy(adUnit, adUnit + 3, adOut);
    return dLength;
}

int32_t bfVecUnt(double dTol, const double adV[3], double adOut[3])
{
    return bfVecUntLen(dTol, adV, adOut) > 0.0 ? 0 : 1;
}

int32_t bfValidateRotation(double dTol, const double adR0[3], const double adR1[3], const double adR2[3],
                           int32_t* piOrientation)
{
    if (!piOrientation) return 1;
    *piOrientation = 0;
    const double t = st_Tolerance(dTol);
    const double* aadRows[3] = {adR0, adR1, adR2};
    for (const double* adRow : aadRows) {
        if (!(std::fabs(st_Length(adRow) - 1.0) <= t)) return 0;
    }
    // Tests the row pairs (0,1), (1,2) and (2,0).
    for (int32_t i = 0; i < 3; ++i) {
        if (!(std::fabs(st_Dot(aadRows[i], aadRows[(i + 1) % 3])) <= t)) return 0;
    }
    // Row 0 x row 1; its dot product with row 2 is the determinant. Identity rows give (0, 0, 1)
    // and +1, hence 1; negating row 2 gives -1, hence 2.
    const double adCross[3] = {adR0[1] * adR1[2] - adR0[2] * adR1[1], adR0[2] * adR1[0] - adR0[0] * adR1[2],
                               adR0[0] * adR1[1] - adR0[1] * adR1[0]};
    *piOrientation = st_Dot(adR2, adCross) > 0.0 ? 1 : 2;
    return 0;
}

int32_t bfValidateTransformation(double dTol, const double adM[16], int32_t* piAffine, int32_t* piOrientation)
{
    if (!adM || !piAffine || !piOrientation) return 1;
    *piAffine = 0;
    *piOrientation = 0;
    const double t = st_Tolerance(dTol);
    if (!(std::fabs(adM[12]) <= t) || !(std::fabs(adM[13]) <= t) || !(std::fabs(adM[14]) <= t)
        || !(std::fabs(adM[15] - 1.0) <= t)) {
        return 0;
    }
    *piAffine = 1;
    // Each row is passed by its first element, so the translation is not examined. *piAffine stays
    // 1 even if the rotation test then finds no orthonormal rows.
    return bfValidateRotation(dTol, adM, adM + 4, adM + 8, piOrientation);
}

} // namespace gtl
