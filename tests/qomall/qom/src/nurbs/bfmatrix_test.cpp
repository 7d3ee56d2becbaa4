/*
 * Table-driven tests for the row-major matrix product, the vector normalisers and the two checks
 * that tell rigid motions from other matrices. Each table row holds inputs and the wanted result,
 * and a scoped trace puts the row's name into a failure message. Outputs are filled with marker
 * values before a call, so a refused call can be shown to have written nothing. The return code
 * and the computed answer are checked apart, because a matrix that is no rigid motion is still a
 * successful call with an answer of its own.
 */
#include "qomall/qom/src/nurbs/bfmatrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace gtl;

namespace {

using Mat = std::array<double, 16>;

constexpr Mat kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(BfMtxMul, ProductsOfRowMajorMatrices)
{
    // a is m by n, b is n by p and c is m by p, all stored row by row. In the first row c[0] = 1*7
    // + 2*9 + 3*11 = 58.
    struct Row {
        const char* name;
        int32_t m, n, p;
        std::vector<double> a, b, c;
    };
    const Row rows[] = {
        {"2x3 times 3x2", 2, 3, 2, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {58, 64, 139, 154}},
        {"4x4 translation times point",
         4,
         4,
         1,
         {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1},
         {1, 2, 3, 1},
         {11, 22, 33, 1}},
        {"1x1", 1, 1, 1, {3}, {-4}, {-12}},
        // Summed strictly in increasing k: 1e16 + 1 rounds back to 1e16, so the result is 2;
        // a sum in any other order gives 0, 1 or 3.
        {"sum order over a blocked step and a tail", 1, 5, 1, {1e16, 1, -1e16, 1, 1}, {1, 1, 1, 1, 1}, {2}},
        {"row vector times 8x1 column", 1, 8, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, -1}, {20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The buffer takes its size from the wanted product, so c in the table must have exactly m
        // * p values. The comparison is exact, without a tolerance.
        std::vector<double> c(row.c.size(), -99.0);
        ASSERT_EQ(bfMtxMul(row.m, row.n, row.p, row.a.data(), row.b.data(), c.data()), 0);
        EXPECT_EQ(c, row.c);
    }
}

TEST(BfMtxMul, RefusesNullPointersAndEmptySizesWithoutWriting)
{
    const double a[4] = {1, 2, 3, 4};
    const double b[4] = {5, 6, 7, 8};
    struct Row {
        const char* name;
        int32_t m, n, p;
        const double* a;
        const double* b;
        bool nullC;
    };
    const Row rows[] = {
        {"n = 0", 2, 0, 2, a, b, false},        {"m = 0", 0, 2, 2, a, b, false},
        {"p = -1", 2, 2, -1, a, b, false},      {"null A", 2, 2, 2, nullptr, b, false},
        {"null B", 2, 2, 2, a, nullptr, false}, {"null C", 2, 2, 2, a, b, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The product of a and b would be 19, 22, 43, 50, so an element that is still -1 was not
        // written.
        double c[4] = {-1, -1, -1, -1};
        EXPECT_EQ(bfMtxMul(row.m, row.n, row.p, row.a, row.b, row.nullC ? nullptr : c), 1);
        for (double v : c) EXPECT_EQ(v, -1);
    }
}

// Both normalisers must accept and refuse the same rows. They differ in how they tell it: bfVecUnt
// returns 0 or 1, bfVecUntLen returns the length or 0.
TEST(BfVecUnt, UnitVectorsAndTheirLowerLimit)
{
    struct Row {
        const char* name;
        double tol;
        std::array<double, 3> v;
        bool ok;
        std::array<double, 3> unit;
        double length;
    };
    // A length equal to the limit passes: (0, -3, 4) has length 5 and is accepted with tol 5. The
    // square of 3e200 is beyond the range of a double, yet the wanted length is a finite 5e200.
    const Row rows[] = {
        {"3-4-0", 0.0, {3, 4, 0}, true, {0.6, 0.8, 0}, 5},
        {"1e-15 is long enough with tol 0", 0.0, {1e-15, 0, 0}, true, {1, 0, 0}, 1e-15},
        {"1e-16 is too short with tol 0", 0.0, {1e-16, 0, 0}, false, {}, 0},
        {"shorter than tol", 10.0, {3, 4, 0}, false, {}, 0},
        {"exactly tol", 5.0, {0, -3, 4}, true, {0, -0.6, 0.8}, 5},
        {"negative tol falls back to 1e-15", -1.0, {2e-15, 0, 0}, true, {1, 0, 0}, 2e-15},
        {"zero vector", 0.0, {0, 0, 0}, false, {}, 0},
        {"NaN vector", 0.0, {NAN, 0, 0}, false, {}, 0},
        {"huge components keep their direction", 0.0, {3e200, -4e200, 0}, true, {0.6, -0.8, 0}, 5e200},
        {"infinite component has no direction", 0.0, {INFINITY, 0, 0}, false, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::array<double, 3> out = {7, 7, 7};
        EXPECT_EQ(bfVecUnt(row.tol, row.v.data(), out.data()), row.ok ? 0 : 1);
        // A refused vector must leave the result as it was, so the empty unit of such a row is not
        // used.
        const std::array<double, 3> wanted = row.ok ? row.unit : std::array<double, 3>{7, 7, 7};
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], wanted[i]);
        // Filled again, since the result of the first call would hide a second call that wrote
        // nothing.
        out = {7, 7, 7};
        EXPECT_DOUBLE_EQ(bfVecUntLen(row.tol, row.v.data(), out.data()), row.length);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], wanted[i]);
    }
    double out[3] = {7, 7, 7};
    const double v[3] = {1, 0, 0};
    EXPECT_EQ(bfVecUnt(0.0, nullptr, out), 1);
    EXPECT_EQ(bfVecUntLen(0.0, nullptr, out), 0.0);
    EXPECT_EQ(bfVecUntLen(0.0, v, nullptr), 0.0);
    EXPECT_EQ(out[0], 7);
    // The result may be the input itself.
    double inPlace[3] = {0, 0, -2};
    EXPECT_EQ(bfVecUnt(0.0, inPlace, inPlace), 0);
    EXPECT_EQ(inPlace[2], -1);
}

// The weight stays 1 and the last row 0, 0, 0, 1, so the matrix is affine for every s.
Mat Scaled(double s)
{
    return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
}

TEST(BfValidateTransformation, TellsRigidMotionsFromOtherMatrices)
{
    const double c = std::cos(0.5), s = std::sin(0.5);
    struct Row {
        const char* name;
        double tol;
        Mat m;
        // affine is 1 just where the last row is 0, 0, 0, 1. orientation is 1 for a rotation, 2
        // for a mirrored one and 0 for neither; a row that is not affine expects 0 even if its
        // upper 3x3 part is the identity.
        int32_t affine, orientation;
    };
    const Row rows[] = {
        {"identity", 1e-8, kIdentity, 1, 1},
        {"translation", 1e-8, {1, 0, 0, 5, 0, 1, 0, -7, 0, 0, 1, 1e6, 0, 0, 0, 1}, 1, 1},
        {"rotation about z", 1e-8, {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1, 1},
        {"mirror in x", 1e-8, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1, 2},
        {"swap of x and y", 1e-8, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1, 2},
        {"scale by 1.001", 1e-8, Scaled(1.001), 1, 0},
        {"scale within the tolerance", 1e-2, Scaled(1.001), 1, 1},
        {"tol 0 means 1e-8: 1 + 1e-9 passes", 0.0, Scaled(1 + 1e-9), 1, 1},
        {"tol 0 means 1e-8: 1 + 1e-7 fails", 0.0, Scaled(1 + 1e-7), 1, 0},
        {"shear", 1e-8, {1, 0.1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1, 0},
        {"projective last row", 1e-8, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1}, 0, 0},
        {"weight 2", 1e-8, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, 0, 0},
        {"last row off in x", 1e-8, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1e-6, 0, 0, 1}, 0, 0},
        {"NaN in the last row", 1e-8, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, NAN}, 0, 0},
        {"zero matrix", 1e-8, {}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The wanted values are 0, 1 and 2, so an output left at -1 fails the row.
        int32_t affine = -1, orientation = -1;
        EXPECT_EQ(bfValidateTransformation(row.tol, row.m.data(), &affine, &orientation), 0);
        EXPECT_EQ(affine, row.affine);
        EXPECT_EQ(orientation, row.orientation);
    }
    int32_t affine = -1, orientation = -1;
    EXPECT_EQ(bfValidateTransformation(1e-8, nullptr, &affine, &orientation), 1);
    EXPECT_EQ(bfValidateTransformation(1e-8, kIdentity.data(), nullptr, &orientation), 1);
    EXPECT_EQ(bfValidateTransformation(1e-8, kIdentity.data(), &affine, nullptr), 1);
    EXPECT_EQ(affine, -1);
    EXPECT_EQ(orientation, -1);
}

TEST(BfValidateRotation, NullRowsAndOutput)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    int32_t orientation = -1;
    EXPECT_EQ(bfValidateRotation(1e-8, x, y, z, nullptr), 1);
    // A null row is answered with orientation 0 and code 0; a null output pointer is what gives
    // code 1.
    EXPECT_EQ(bfValidateRotation(1e-8, x, nullptr, z, &orientation), 0);
    EXPECT_EQ(orientation, 0);
    // y, x, z swaps two axes and is left-handed, hence 2. y, z, x is a cyclic shift, which keeps
    // the handedness, hence 1.
    EXPECT_EQ(bfValidateRotation(1e-8, y, x, z, &orientation), 0);
    EXPECT_EQ(orientation, 2);
    EXPECT_EQ(bfValidateRotation(1e-8, y, z, x, &orientation), 0);
    EXPECT_EQ(orientation, 1);
}

} // namespace
