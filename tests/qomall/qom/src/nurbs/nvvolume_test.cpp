// Volume records: set-up, partial reads, copies and the codes and messages of the routines.
#include "qomall/qom/src/nurbs/nvvolume.h"

#include "qomall/qom/src/nurbs/nwcurve.h"

#include "fixtures/nurbs_codes.h"
#include "fixtures/nurbs_records.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gtl;
using nurbstest::ExpectCodes;
using nurbstest::VolumeGuard;

namespace {

// Input arrays for one volume: four doubles per point, plus one knot vector for each direction.
struct Grid {
    std::vector<double> points, uknots, vknots, wknots;
};

// Each array gets order + count knots, with one order for all three directions. For counts 3, 2, 4
// and order 2 that is 96 point values, u knots 0 to 4, v knots 10 to 13 and w knots 20 to 25. The
// ranges do not overlap at these sizes, so a mixed-up direction shows in a comparison, and
// multiples of 0.25 are exact in binary, so tests can compare with EXPECT_EQ.
Grid MakeGrid(int32_t ucpnt, int32_t vcpnt, int32_t wcpnt, int32_t ord)
{
    Grid g;
    for (int k = 0; k < 4 * ucpnt * vcpnt * wcpnt; ++k) g.points.push_back(0.25 * k);
    for (int i = 0; i < ord + ucpnt; ++i) g.uknots.push_back(i);
    for (int i = 0; i < ord + vcpnt; ++i) g.vknots.push_back(10 + i);
    for (int i = 0; i < ord + wcpnt; ++i) g.wknots.push_back(20 + i);
    return g;
}

// The orders are fixed at 2, so the grid must have been made with order 2 and the same counts, or
// the array lengths will not fit. The pointer starts as null because nvStNURB refuses an output
// that is already in use. The tests put the result in a VolumeGuard.
Nbv* MakeVolume(int32_t ucpnt, int32_t vcpnt, int32_t wcpnt, const Grid& g)
{
    Nbv* volume = nullptr;
    EXPECT_EQ(nvStNURB(2, 2, 2, ucpnt, vcpnt, wcpnt, g.points.data(), g.uknots.data(), g.vknots.data(), g.wknots.data(),
                       &volume),
              0);
    return volume;
}

TEST(NvVolume, SetUpKeepsTheRecordsOwnPointOrderAndOneBlock)
{
    // Three different counts, so that swapping two directions would change the index or the knot
    // offsets checked below.
    const Grid g = MakeGrid(3, 2, 4, 2);
    VolumeGuard volume;
    volume.p = MakeVolume(3, 2, 4, g);
    ASSERT_NE(volume.p, nullptr);
    // Point (u 2, v 1, w 3) is at (3 * 2 + 1) * 3 + 2 = 23.
    EXPECT_EQ(volume.p->cpnt[4 * 23], g.points[4 * 23]);
    // The arrays follow each other without gaps: 24 points of four doubles, then 2 + 3 = 5 u
    // knots, 2 + 2 = 4 v knots and 2 + 4 = 6 w knots.
    EXPECT_EQ(volume.p->uknot, volume.p->cpnt + 4 * 24);
    EXPECT_EQ(volume.p->vknot, volume.p->uknot + 5);
    EXPECT_EQ(volume.p->wknot, volume.p->vknot + 4);
    EXPECT_EQ(std::vector<double>(volume.p->wknot, volume.p->wknot + 6), g.wknots);
}

TEST(NvVolume, GetDblCopiesOnlyTheArraysAskedFor)
{
    const Grid g = MakeGrid(2, 2, 2, 2);
    VolumeGuard volume;
    volume.p = MakeVolume(2, 2, 2, g);
    // 2 * 2 * 2 points of four doubles make 32 values. The grid holds nothing negative, so a slot
    // that was not written would still show -1.
    std::vector<double> points(32, -1.0);
    // A null argument means that array is not wanted; the call still succeeds.
    ASSERT_EQ(nvGetDbl(volume.p, points.data(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(points, g.points);
    std::vector<double> wknots(4, -1.0);
    ASSERT_EQ(nvGetDbl(volume.p, nullptr, nullptr, nullptr, wknots.data()), 0);
    EXPECT_EQ(wknots, g.wknots);
}

TEST(NvVolume, CopyIsAnIndependentEqualBlock)
{
    const Grid g = MakeGrid(2, 2, 2, 2);
    VolumeGuard org, copy;
    org.p = MakeVolume(2, 2, 2, g);
    ASSERT_EQ(nvCpyNbv(org.p, &copy.p), 0);
    ASSERT_NE(copy.p, org.p);
    int32_t counts[6] = {};
    ASSERT_EQ(nvGetInt(copy.p, &counts[0], &counts[1], &counts[2], &counts[3], &counts[4], &counts[5]), 0);
    EXPECT_EQ(std::vector<int32_t>(counts, counts + 6), (std::vector<int32_t>{2, 2, 2, 2, 2, 2}));
    // The original is changed after the copy was made, in its points and in its v knots. If the
    // two records shared memory, the 1000s would turn up in the arrays read back from the copy.
    org.p->cpnt[5] = 1000;
    org.p->vknot[1] = 1000;
    // Built only to have four arrays of the right length for nvGetDbl to fill.
    Grid back = MakeGrid(2, 2, 2, 2);
    ASSERT_EQ(nvGetDbl(copy.p, back.points.data(), back.uknots.data(), back.vknots.data(), back.wknots.data()), 0);
    EXPECT_EQ(back.points, g.points);
    EXPECT_EQ(back.vknots, g.vknots);
}

TEST(NvVolume, TransformTakesEveryPointEvenWithAZeroWeight)
{
    const Grid g = MakeGrid(2, 3, 2, 2);
    VolumeGuard volume;
    volume.p = MakeVolume(2, 3, 2, g);
    // Component 3 is the weight, here of point 5 among the 12. The volume transform must not stop
    // there, unlike nwMtxNbs on a curve, which returns code 2 at a zero weight.
    volume.p->cpnt[4 * 5 + 3] = 0.0;
    const double m[16] = {2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // x' = 2 x + w
    const double tol[2] = {1e-9, 1e-12};
    ASSERT_EQ(nvMtxNbv(tol, m, volume.p), 0);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // The weight was cleared in the record and not in the grid, so point 5 needs its own
        // expected value: x' = 2 * 5 + 0 = 10. For point 4, x = 4 and w = 4.75 give x' = 12.75.
        const double w = i == 5 ? 0.0 : g.points[4 * i + 3];
        EXPECT_EQ(volume.p->cpnt[4 * i], 2 * g.points[4 * i] + w);
        EXPECT_EQ(volume.p->cpnt[4 * i + 1], g.points[4 * i + 1]);
    }
}

TEST(NvVolume, CodesAndMessages)
{
    // The test data is static so that the lambdas in the table can use it without capturing
    // anything.
    static const Grid s_g = MakeGrid(2, 2, 2, 2);
    static VolumeGuard s_good;
    if (!s_good.p) s_good.p = MakeVolume(2, 2, 2, s_g);
    static Nbv s_badU, s_badV, s_badW, s_noPoints, s_noU, s_noV, s_noW;
    // These are shallow copies: their arrays still belong to s_good, so they must not be freed
    // themselves. Each one then gets a single defect.
    s_badU = s_badV = s_badW = s_noPoints = s_noU = s_noV = s_noW = *s_good.p;
    // Each of the next three breaks one direction: fewer points than the order (1 < 2), an order
    // above the count (3 > 2), and an order of 0.
    s_badU.ucpnt = 1;
    s_badV.vord = 3;
    s_badW.word = 0;
    s_noPoints.cpnt = nullptr;
    s_noU.uknot = nullptr;
    s_noV.vknot = nullptr;
    s_noW.wknot = nullptr;
    // Shared by the rows and expected to stay null throughout; a row that filled it would make
    // later nvStNURB rows fail with code 1 for an output in use.
    static Nbv* s_out = nullptr;
    static Nbv* s_kept = &s_badU;
    // Builds a callable for one nvStNURB row. The orders and counts are captured by value, since
    // the callable runs after st has returned. The last argument picks the array to pass as null:
    // 0 for points, 1 to 3 for the u, v and w knots, -1 for none.
    auto st = [](int32_t uo, int32_t vo, int32_t wo, int32_t uc, int32_t vc, int32_t wc, int missing) {
        return [=] {
            const double* a[4] = {s_g.points.data(), s_g.uknots.data(), s_g.vknots.data(), s_g.wknots.data()};
            if (missing >= 0) a[missing] = nullptr;
            return nvStNURB(uo, vo, wo, uc, vc, wc, a[0], a[1], a[2], a[3], &s_out);
        };
    };
    // Large enough for the 32 point values, the most that a row reads into it.
    static double s_buffer[64];
    // A row holds a label, the call, the expected code, the routine named in the message and the
    // message text; a successful call has nullptr and an empty text. In the rows for order 26
    // there are at least 26 points, so the order itself is the reason for the refusal and not the
    // point count. The nvGet rows pass null outputs to show that the record is checked even when
    // nothing is asked for.
    ExpectCodes({
        {"nvAlcNbv null output", [] { return nvAlcNbv(2, 2, 2, 2, 2, 2, nullptr); }, 1, "nvAlcNbv",
         "illegal inputs ( volpp == NULL )"},
        {"nvAlcNbv u", [] { return nvAlcNbv(3, 2, 2, 2, 2, 2, &s_out); }, 2, "nvAlcNbv",
         "illegal inputs ( uord or ucpnt )"},
        {"nvAlcNbv v", [] { return nvAlcNbv(2, 2, 2, 2, 1, 2, &s_out); }, 3, "nvAlcNbv",
         "illegal inputs ( vord or vcpnt )"},
        {"nvAlcNbv w order 0 (refused: the knot count would be wrong)",
         [] { return nvAlcNbv(2, 2, 0, 2, 2, 2, &s_out); }, 4, "nvAlcNbv", "illegal inputs ( word or wcpnt )"},
        {"nvStNURB output in use",
         [] {
             // The point array stands in for the knots as well, as the row expects the call to be
             // refused for its output.
             const double* p = s_g.points.data();
             return nvStNURB(2, 2, 2, 2, 2, 2, p, p, p, p, &s_kept);
         },
         1, "nvStNURB", "illegal inputs ( *volpp == NULL )"},
        {"nvStNURB u order", st(26, 2, 2, 26, 2, 2, -1), 2, "nvStNURB", "invalid u-dir order"},
        {"nvStNURB u points", st(3, 2, 2, 2, 2, 2, -1), 3, "nvStNURB", "number of u CPNT"},
        {"nvStNURB v order", st(2, 1, 2, 2, 2, 2, -1), 4, "nvStNURB", "invalid v-dir order"},
        {"nvStNURB v points", st(2, 3, 2, 2, 2, 2, -1), 5, "nvStNURB", "number of v CPNT"},
        {"nvStNURB w order", st(2, 2, 26, 2, 2, 30, -1), 6, "nvStNURB", "invalid w-dir order"},
        {"nvStNURB fewer w points than the order", st(2, 2, 3, 2, 2, 2, -1), 7, "nvStNURB", "number of w CPNT"},
        {"nvStNURB no points", st(2, 2, 2, 2, 2, 2, 0), 8, "nvStNURB", "illegal inputs ( cpnt == NULL )"},
        {"nvStNURB no u knots", st(2, 2, 2, 2, 2, 2, 1), 9, "nvStNURB", "illegal inputs ( kntu == NULL )"},
        {"nvStNURB no v knots", st(2, 2, 2, 2, 2, 2, 2), 10, "nvStNURB", "illegal inputs ( kntv == NULL )"},
        {"nvStNURB no w knots", st(2, 2, 2, 2, 2, 2, 3), 11, "nvStNURB", "illegal inputs ( kntw == NULL )"},
        {"nvGetInt null", [] { return nvGetInt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 1,
         "nvGetInt", "illegal inputs ( volp )"},
        {"nvGetInt u", [] { return nvGetInt(&s_badU, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 2,
         "nvGetInt", "illegal inputs ( uord or ucpnt )"},
        {"nvGetInt v", [] { return nvGetInt(&s_badV, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 3,
         "nvGetInt", "illegal inputs ( vord or vcpnt )"},
        {"nvGetInt w", [] { return nvGetInt(&s_badW, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 4,
         "nvGetInt", "illegal inputs ( word or wcpnt )"},
        {"nvGetDbl null", [] { return nvGetDbl(nullptr, nullptr, nullptr, nullptr, nullptr); }, 1, "nvGetDbl",
         "illegal inputs ( volp )"},
        {"nvGetDbl w", [] { return nvGetDbl(&s_badW, nullptr, nullptr, nullptr, nullptr); }, 4, "nvGetDbl",
         "illegal inputs ( word or wcpnt )"},
        {"nvGetDbl no points", [] { return nvGetDbl(&s_noPoints, s_buffer, nullptr, nullptr, nullptr); }, 5, "nvGetDbl",
         "illegal inputs ( cpnt )"},
        {"nvGetDbl no u knots", [] { return nvGetDbl(&s_noU, nullptr, s_buffer, nullptr, nullptr); }, 6, "nvGetDbl",
         "illegal inputs ( uknot )"},
        {"nvGetDbl no v knots", [] { return nvGetDbl(&s_noV, nullptr, nullptr, s_buffer, nullptr); }, 7, "nvGetDbl",
         "illegal inputs ( vknot )"},
        {"nvGetDbl no w knots", [] { return nvGetDbl(&s_noW, nullptr, nullptr, nullptr, s_buffer); }, 8, "nvGetDbl",
         "illegal inputs ( wknot )"},
        {"nvGetDbl missing array not asked for", [] { return nvGetDbl(&s_noW, s_buffer, nullptr, nullptr, nullptr); },
         0, nullptr, ""},
        {"nvCpyNbv null", [] { return nvCpyNbv(nullptr, &s_out); }, 1, "nvCpyNbv", "illegal inputs ( orgvolp )"},
        {"nvCpyNbv null output", [] { return nvCpyNbv(&s_noU, nullptr); }, 2, "nvCpyNbv",
         "illegal inputs ( cpyvolpp )"},
        {"nvCpyNbv u", [] { return nvCpyNbv(&s_badU, &s_out); }, 3, "nvCpyNbv", "illegal inputs ( uord or ucpnt )"},
        {"nvCpyNbv v", [] { return nvCpyNbv(&s_badV, &s_out); }, 4, "nvCpyNbv", "illegal inputs ( vord or vcpnt )"},
        {"nvCpyNbv w", [] { return nvCpyNbv(&s_badW, &s_out); }, 5, "nvCpyNbv", "illegal inputs ( word or wcpnt )"},
        {"nvCpyNbv no points", [] { return nvCpyNbv(&s_noPoints, &s_out); }, 11, "nvCpyNbv", "illegal inputs ( cpnt )"},
        {"nvCpyNbv no u knots", [] { return nvCpyNbv(&s_noU, &s_out); }, 12, "nvCpyNbv", "illegal inputs ( uknot )"},
        {"nvCpyNbv no v knots", [] { return nvCpyNbv(&s_noV, &s_out); }, 13, "nvCpyNbv", "illegal inputs ( vknot )"},
        {"nvCpyNbv no w knots", [] { return nvCpyNbv(&s_noW, &s_out); }, 14, "nvCpyNbv", "illegal inputs ( wknot )"},
        {"nvMtxNbv null",
         [] {
             const double t[2] = {0, 0}, m[16] = {};
             return nvMtxNbv(t, m, nullptr);
         },
         1, "nvMtxNbv", "volp == NULL"},
    });
    EXPECT_EQ(s_out, nullptr);
    // The pointer that was already in use must not be replaced by the refused call.
    EXPECT_EQ(s_kept, &s_badU);
}

} // namespace
