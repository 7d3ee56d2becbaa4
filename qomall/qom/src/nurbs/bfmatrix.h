// Basic matrix and vector routines of the geometry library.
//
// A transform is 16 doubles in row-major order applied to column vectors: element [4r + c] is
// row r, column c; the translation sits in elements 3, 7 and 11 and the last row of an affine
// transform is (0, 0, 0, 1). Points are taken with w = 1, directions with w = 0.
// The routines return 0 for success and 1 otherwise; none of them pushes an error-stack entry.
#pragma once

#include <cstdint>

namespace gtl {

// C (m x p) = A (m x n) * B (n x p), all row-major, each sum taken in increasing k. Returns 1
// (nothing written) when a pointer is null or a size is below 1. C must not overlap A or B.
int32_t bfMtxMul(int32_t m, int32_t n, int32_t p, const double* A, const double* B, double* C);

// adOut = adV / |adV|. Fails with 1 (adOut untouched) when a pointer is null or
// |adV| < max(dTol, 1e-15).
int32_t bfVecUnt(double dTol, const double adV[3], double adOut[3]);
// As bfVecUnt; returns |adV| on success and 0 on failure.
double bfVecUntLen(double dTol, const double adV[3], double adOut[3]);

// Whether adM is a rigid motion (tolerance dTol when above 0, else 1e-8). Returns 1 (nothing
// written) for a null pointer, else 0 with *piAffine 1 when the last row is (0, 0, 0, 1) and
// *piOrientation 1 (proper rotation) or 2 (reflection) when the upper 3x3 is orthonormal, 0 otherwise.
int32_t bfValidateTransformation(double dTol, const double adM[16], int32_t* piAffine, int32_t* piOrientation);
// The rotation test of three rows (tolerance as above; a null row counts as length 0). Returns 1
// for a null output, else 0 with *piOrientation 0 (not orthonormal), 1 (det > 0) or 2 (det < 0).
int32_t bfValidateRotation(double dTol, const double adR0[3], const double adR1[3], const double adR2[3],
                           int32_t* piOrientation);

} // namespace gtl
