/*
 * Tests the transform of points and of directions by a row-major 4x4 matrix. A point is divided by
 * its transformed weight; a weight too small for the coordinates is raised first, with a warning
 * on the thread's error stack. A direction ignores translation and weight and comes back with
 * length 1, or the call throws. Warnings are counted through the line callback of the error stack,
 * because the entries themselves are cleared before the transform returns. Counting runs on a new
 * thread, so the stack and its callback start unused.
 */
#include "qomall/qom/src/nurbs/gtxtransform.h"

#include "fixtures/kernel_trace.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/nurbs/erstack.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace gtl;

namespace {

using Mat = std::array<double, 16>;
using Vec = std::array<double, 3>;

constexpr Mat kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Runs f on a fresh thread with the trace on and the stack's output caught instead of written;
// returns the number of "Too small weight" entries that the stack printed.
template <class F> int CountWeightWarnings(F f)
{
    // The worker counts through pUserData, and the value is read only after the join.
    int warnings = 0;
    std::thread worker([&] {
        ErStack* stack = erGetStackArea();
        stack->iOutputEnabled = 0;
        stack->pUserData = &warnings;
        stack->pfnLine = [](void* data, const char* line) {
            const std::string text = line;
            // Both texts must stand on the same line, so the opener, time and header lines of a
            // print are not counted.
            if (text.find("GtxTransformCoord") != std::string::npos
                && text.find("Too small weight") != std::string::npos) {
                ++*static_cast<int*>(data);
            }
        };
        GtxSetTraceEnabled(true);
        // f must not throw, since an exception that leaves a thread's function ends the program.
        f();
        // WarningClearsTheStackAlsoWithTheTraceOff expects the trace to be off without setting it,
        // so it must not stay on here.
        GtxSetTraceEnabled(false);
        EXPECT_EQ(stack->nCount, 0); // each warning clears the thread's stack
    });
    worker.join();
    return warnings;
}

TEST(GtxTransformCoord, PointsWithTheirWeight)
{
    const double tol = 1e-7;
    struct Row {
        const char* name;
        Mat m;
        Vec in;
        Vec out;
        // The number of times the weight is raised. The rows fit a lower bound of tol * max(1,
        // |coordinate|), applied to x, y and z in turn. For x = 1e8 and weight 1 the bound is 10,
        // so the weight becomes 10 and x becomes 1e7. For the zero point the weight rises to tol
        // once, and y and z then ask for no more.
        int warnings;
    };
    const Row rows[] = {
        {"identity keeps a point below 1e7", kIdentity, {9.9e6, -2.5, 3}, {9.9e6, -2.5, 3}, 0},
        {"translation", {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1}, {1, 2, 3}, {11, 22, 33}, 0},
        {"weight 2 divides", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, {2, 4, -6}, {1, 2, -3}, 0},
        {"negative weight flips the sign back",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2},
         {2, 4, -6},
         {-1, -2, 3},
         0},
        // h = (1, 2, 3, 0): the weight becomes tol, then 2 tol, then 3 tol.
        {"zero last row divides by the largest bound",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
         {1, 2, 3},
         {1 / 3e-7, 2 / 3e-7, 1e7},
         3},
        {"zero weight and a zero point", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1},
        {"coordinate 1e8 under weight 1 is bounded", kIdentity, {1e8, 0, 0}, {1e7, 0, 0}, 1},
        {"small weight from the last row",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-9},
         {1e-9, 0, 0},
         {1e-9 / 1e-7, 0, 0},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Vec out = {-1, -1, -1};
        const int warnings
            = CountWeightWarnings([&] { GtxTransformCoord(tol, row.m.data(), row.in.data(), out.data()); });
        EXPECT_EQ(warnings, row.warnings);
        // The allowed error is relative, so where the wanted value is 0 the result must be exactly
        // 0.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], row.out[i], std::fabs(row.out[i]) * 1e-14);
    }
}

TEST(GtxTransformCoord, NaNWeightIsReplacedByTheTolerance)
{
    Mat m = kIdentity;
    m[15] = std::numeric_limits<double>::quiet_NaN();
    Vec out = {};
    const Vec in = {1e-8, 0, 0};
    EXPECT_EQ(CountWeightWarnings([&] { GtxTransformCoord(1e-7, m.data(), in.data(), out.data()); }), 1);
    // The size is 1e-8 / 1e-7 = 0.1. The sign of the replaced weight is left open, hence the fabs.
    EXPECT_DOUBLE_EQ(std::fabs(out[0]), 0.1);
}

TEST(GtxTransformCoord, WarningClearsTheStackAlsoWithTheTraceOff)
{
    std::thread worker([] {
        // This entry does not come from the transform, yet the warning's clear removes it too.
        erPush("earlier", 1, "left over");
        const Mat m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
        Vec p = {1, 1, 1};
        // The transformed weight is 0 and rises to 1e-7, so each coordinate becomes 1 / 1e-7 =
        // 1e7.
        GtxTransformCoord(1e-7, m.data(), p.data(), p.data());
        EXPECT_EQ(erGetStackArea()->nCount, 0);
        EXPECT_DOUBLE_EQ(p[0], 1e7);
    });
    worker.join();
}

TEST(GtxTransform, ResultMayBeTheInput)
{
    // Swaps x and y and adds 5 to the new x: (1, 2, 3) gives (2 + 5, 1, 3). If x were stored
    // before the input had been read in full, y would become 7 instead of 1.
    const Mat swap = {0, 1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Vec p = {1, 2, 3};
    GtxTransformCoord(1e-7, swap.data(), p.data(), p.data());
    EXPECT_EQ(p, (Vec{7, 1, 3}));
    Vec d = {3, 0, 4};
    // The shift of 5 does not apply: (3, 0, 4) becomes (0, 3, 4), and its length 5 gives (0, 0.6,
    // 0.8).
    GtxTransformDirection(1e-7, swap.data(), d.data(), d.data());
    EXPECT_EQ(d, (Vec{0, 0.6, 0.8}));
}

TEST(GtxTransformDirection, DirectionsAreNormalisedAndIgnoreTranslation)
{
    struct Row {
        const char* name;
        double tol;
        Mat m;
        Vec in;
        Vec out;
    };
    // The last row of the table has a zero weight row. A point would have its weight raised there,
    // but the direction (0, -5, 0) is just brought to length 1.
    const Row rows[] = {
        {"rotation by 90 degrees about z",
         1e-7,
         {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {1, 0, 0},
         {0, 1, 0}},
        {"translation is left out", 1e-7, {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1}, {0, 0, 2}, {0, 0, 1}},
        {"scale is normalised away", 1e-7, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, {0, 3, 4}, {0, 0.6, 0.8}},
        {"last row does not divide", 1e-7, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, -5, 0}, {0, -1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Vec out = {};
        GtxTransformDirection(row.tol, row.m.data(), row.in.data(), out.data());
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], row.out[i], 1e-15);
    }
}

TEST(GtxTransformDirection, ZeroImageThrowsAndLeavesTheResult)
{
    // The third matrix row is zero, so (0, 0, 1) maps to the zero vector, which is refused even
    // with tol 0.
    const Mat flatten = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (double tol : {1e-7, 0.0}) {
        SCOPED_TRACE(tol);
        // The nines must survive the throw, so the result may be stored only after the length has
        // been checked.
        Vec out = {9, 9, 9};
        const Vec up = {0, 0, 1};
        EXPECT_EQ(
            kerneltest::RuntimeErrorMessage([&] { GtxTransformDirection(tol, flatten.data(), up.data(), out.data()); }),
            "direction becomes 0-length");
        EXPECT_EQ(out, (Vec{9, 9, 9}));
    }
    // A short image below the tolerance fails too.
    const Mat tiny = {1e-9, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Vec out = {};
    const Vec x = {1, 0, 0};
    // The image of x has length 1e-9, a hundredth of the tolerance 1e-7.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { GtxTransformDirection(1e-7, tiny.data(), x.data(), out.data()); }),
              "direction becomes 0-length");
}

TEST(GtxTransform, NullArgumentsAreCheckedInOrderAndTraced)
{
    const double* m = kIdentity.data();
    const Vec in = {1, 2, 3};
    Vec out = {};
    using Fn = void (*)(double, const double*, const double*, double*);
    struct Row {
        const char* name;
        Fn fn;
        const double* m;
        const double* in;
        double* out;
        // The text of the condition that failed. Where several pointers are null it names the
        // first one checked, in the order matrix, input, output.
        const char* message;
        const char* function;
    };
    const Row rows[] = {
        {"coord: all null", GtxTransformCoord, nullptr, nullptr, nullptr, "adXform != NULL", "GtxTransformCoord"},
        {"coord: old and new null", GtxTransformCoord, m, nullptr, nullptr, "adOldCoord != NULL", "GtxTransformCoord"},
        {"coord: new null", GtxTransformCoord, m, in.data(), nullptr, "adNewCoord != NULL", "GtxTransformCoord"},
        {"direction: all null", GtxTransformDirection, nullptr, nullptr, nullptr, "adXform != NULL",
         "GtxTransformDirection"},
        {"direction: old null", GtxTransformDirection, m, nullptr, out.data(), "adOldDir != NULL",
         "GtxTransformDirection"},
        {"direction: new null", GtxTransformDirection, m, in.data(), nullptr, "adNewDir != NULL",
         "GtxTransformDirection"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> functions;
        std::string message;
        // A new thread starts with an empty stack, so the names collected belong to this call
        // alone.
        std::thread worker([&] {
            message = kerneltest::RuntimeErrorMessage([&] {
                // The stack belongs to the worker and has to be read before the thread ends. The
                // rethrow lets RuntimeErrorMessage still receive the exception and return its
                // text.
                try {
                    row.fn(1e-7, row.m, row.in, row.out);
                } catch (const GtuRuntimeError&) {
                    const ErStack* stack = erGetStackArea();
                    for (int32_t i = 0; i < stack->nCount; ++i) functions.push_back(stack->aEntries[i].acFunction);
                    throw;
                }
            });
        });
        worker.join();
        EXPECT_EQ(message, row.message);
        // The entry of the exception comes first and that of the transform routine second.
        EXPECT_EQ(functions, (std::vector<std::string>{"GtuRuntimeError", row.function}));
    }
}

} // namespace
