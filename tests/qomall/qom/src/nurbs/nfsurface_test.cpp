// Surface records: set-up from a u-major net, copies with their cached curves and analytic
// records, the transform, and the codes and messages of the routines.
#include "qomall/qom/src/nurbs/nfsurface.h"

#include "qomall/qom/src/nurbs/acanalytic.h"

#include "fixtures/nurbs_codes.h"
#include "fixtures/nurbs_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace gtl;
using nurbstest::ExpectCodes;
using nurbstest::NewRecord;
using nurbstest::SurfaceGuard;

namespace {

// Input arrays for nfStNURB. A point takes four doubles and v runs fastest, so the point at (u, v)
// has the input index u * vcpnt + v.
struct Net {
    std::vector<double> points, uknots, vknots;
};

// A u-major net whose input point k is (k, 10 k, 100 k, 1).
Net MakeNet(int32_t uord, int32_t vord, int32_t ucpnt, int32_t vcpnt)
{
    Net net;
    for (int k = 0; k < ucpnt * vcpnt; ++k) net.points.insert(net.points.end(), {1.0 * k, 10.0 * k, 100.0 * k, 1.0});
    // A direction needs as many knots as its order plus its point count. The steps of 1 in u and
    // 0.5 in v differ, so exchanged knot arrays are noticed.
    for (int i = 0; i < uord + ucpnt; ++i) net.uknots.push_back(i);
    for (int i = 0; i < vord + vcpnt; ++i) net.vknots.push_back(0.5 * i);
    return net;
}

// The net is gone when this function returns, so the surface must hold its own copy of points and
// knots. The caller owns the record; after a failed set-up the pointer should be tested for null
// before use, as the tests do.
Nbf* MakeSurface(int32_t uord, int32_t vord, int32_t ucpnt, int32_t vcpnt)
{
    const Net net = MakeNet(uord, vord, ucpnt, vcpnt);
    Nbf* surface = nullptr;
    EXPECT_EQ(nfStNURB(uord, vord, ucpnt, vcpnt, net.points.data(), net.uknots.data(), net.vknots.data(), &surface), 0);
    return surface;
}

// Gives a curve record that the caller owns. No values are set here, so a test that compares a
// point value has to write it first.
Nbs* MakeLine()
{
    Nbs* curve = nullptr;
    EXPECT_EQ(nwAlcNbs2(2, 2, 3, 0, &curve), 0);
    return curve;
}

TEST(NfSurface, SetUpStoresAUMajorNetWithUFastest)
{
    SurfaceGuard surface;
    surface.p = MakeSurface(2, 2, 3, 2);
    ASSERT_NE(surface.p, nullptr);
    for (int u = 0; u < 3; ++u) {
        for (int v = 0; v < 2; ++v) {
            SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
            double point[4] = {};
            ASSERT_EQ(ac_GetNbfCntrolPoint(surface.p, u, v, point), 0);
            const double k = u * 2 + v; // the input index
            EXPECT_EQ(std::vector<double>(point, point + 4), (std::vector<double>{k, 10 * k, 100 * k, 1}));
            // In storage u runs fastest, the reverse of the input. The point at u 2, v 1 has input
            // index 2 * 2 + 1 = 5 and stored index 1 * 3 + 2 = 5, while u 1, v 0 is input 2 but
            // stored at 1, so cpnt[4] is 2.
            EXPECT_EQ(surface.p->cpnt[4 * (v * 3 + u)], k);
        }
    }
    EXPECT_EQ(std::vector<double>(surface.p->uknot, surface.p->uknot + 5), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(std::vector<double>(surface.p->vknot, surface.p->vknot + 4), (std::vector<double>{0, 0.5, 1, 1.5}));
    // One block: points, then u knots, then v knots behind the header.
    EXPECT_EQ(surface.p->uknot, surface.p->cpnt + 24);
    // The offsets follow from the counts: 3 * 2 points of four doubles make 24, and order 2 plus 3
    // points make 5 u knots.
    EXPECT_EQ(surface.p->vknot, surface.p->uknot + 5);
    // Set-up gives no analytic type. nfCpyGeo refuses 0 and 10, and the types used with records in
    // these tests lie between 1 and 9.
    EXPECT_EQ(surface.p->type, -1);
    EXPECT_EQ(surface.p->urat, -1);
    EXPECT_EQ(surface.p->rotprm, -1);
    EXPECT_EQ(surface.p->nrmdir, -1);
}

// The highest order in each direction and in both: every control point and knot written at
// set-up is read back (a record sized or laid out short loses or overlaps some).
TEST(NfSurface, OrdersUpTo25AreAccepted)
{
    struct Row {
        int32_t uord, vord, ucpnt, vcpnt;
    };
    // A direction needs at least as many points as its order, so 25 points is the smallest count
    // for order 25. The last row has 26 and 27 points, so exchanged directions show even though
    // both orders are equal.
    for (const Row& row : {Row{25, 2, 25, 2}, Row{2, 25, 3, 25}, Row{25, 25, 26, 27}}) {
        SCOPED_TRACE(testing::Message() << "orders " << row.uord << " " << row.vord);
        SurfaceGuard big;
        big.p = MakeSurface(row.uord, row.vord, row.ucpnt, row.vcpnt);
        ASSERT_NE(big.p, nullptr);
        int32_t uord = 0, vord = 0, ucpnt = 0, vcpnt = 0, nuknot = 0, nvknot = 0;
        ASSERT_EQ(nfGetInt(big.p, &uord, &vord, &ucpnt, &vcpnt, &nuknot, &nvknot), 0);
        EXPECT_EQ((std::vector<int32_t>{uord, vord, ucpnt, vcpnt, nuknot, nvknot}),
                  (std::vector<int32_t>{row.uord, row.vord, row.ucpnt, row.vcpnt, row.uord + row.ucpnt,
                                        row.vord + row.vcpnt}));
        // Mismatches are counted, so a wrong layout of the 26 by 27 net gives one failure instead
        // of up to 702.
        int wrong = 0;
        for (int u = 0; u < row.ucpnt; ++u)
            for (int v = 0; v < row.vcpnt; ++v) {
                double point[4] = {};
                const double k = u * row.vcpnt + v; // the input index
                if (ac_GetNbfCntrolPoint(big.p, u, v, point) != 0
                    || std::vector<double>(point, point + 4) != std::vector<double>{k, 10 * k, 100 * k, 1})
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        for (int i = 0; i < nuknot; ++i) EXPECT_EQ(big.p->uknot[i], i) << "u knot " << i;
        for (int i = 0; i < nvknot; ++i) EXPECT_EQ(big.p->vknot[i], 0.5 * i) << "v knot " << i;
    }
}

TEST(NfSurface, FreeingReleasesCachedCurvesAndTheCurveOfAnAnalyticRecord)
{
    Nbf* surface = MakeSurface(2, 2, 2, 2);
    // type tells which struct stands behind the untyped geo pointer, so the two must be set
    // together. Type 6 goes with NfRevSurface, which owns a curve itself, so the release has to
    // reach one level further down.
    surface->type = 6;
    auto* rev = NewRecord<NfRevSurface>(6);
    rev->curve = MakeLine();
    surface->geo = rev;
    // The first and the last slot are filled, so a release loop that starts late or stops early
    // leaves a curve behind.
    surface->crv[0] = MakeLine();
    surface->crv[3] = MakeLine();
    ASSERT_EQ(nfAlcSfP(2, 2, 1, 1, &surface->sfp), 0);
    ASSERT_EQ(nfAlcMMB(2, 2, &surface->mmb), 0);
    // Memory from calloc may be released only by free, so a change of allocator for dbr in the
    // surface code needs the same change here.
    surface->dbr = static_cast<NbCacheBlock*>(std::calloc(1, 32));
    EXPECT_EQ(nfFreNbf(&surface), 0);
    EXPECT_EQ(surface, nullptr); // and the leak checker finds nothing left
}

TEST(NfSurface, CopyOwnsItsCachedCurvesAndRecords)
{
    SurfaceGuard org;
    org.p = MakeSurface(2, 3, 4, 3);
    // Set-up leaves type, urat, rotprm and nrmdir at -1. The values here are different, so a field
    // that the copy forgets is noticed.
    org.p->type = 9;
    org.p->uopncls = 2;
    org.p->vpole = 3;
    org.p->urat = 0;
    org.p->rotprm = 1;
    org.p->nrmdir = 0;
    for (Nbs*& c : org.p->crv) c = MakeLine();
    org.p->crv[2]->cpnt[0] = 5.5;
    auto* helix = NewRecord<NfHelix>(9);
    helix->curve = MakeLine();
    helix->param[4] = 2.5;
    org.p->geo = helix;
    ASSERT_EQ(nfAlcSfP(1, 2, 1, 2, &org.p->sfp), 0);
    // This is the second of 1 * 2 patches, so a copy that takes the first patch alone is caught.
    org.p->sfp->patch[1].coef[23] = 4.0;
    ASSERT_EQ(nfAlcMMB(1, 2, &org.p->mmb), 0);
    org.p->mmb->min[5] = -3.0;

    SurfaceGuard copy;
    ASSERT_EQ(nfCpyNbf(org.p, &copy.p), 0);
    const Nbf& c = *copy.p;
    EXPECT_EQ(c.type, 9);
    EXPECT_EQ(c.uopncls, 2);
    EXPECT_EQ(c.vpole, 3);
    EXPECT_EQ(c.urat, 0);
    EXPECT_EQ(c.rotprm, 1);
    EXPECT_EQ(c.nrmdir, 0);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(c.crv[i], nullptr);
        // Both guards free their surface at the end, so a curve shared between original and copy
        // would be freed twice.
        EXPECT_NE(c.crv[i], org.p->crv[i]);
    }
    EXPECT_EQ(c.crv[2]->cpnt[0], 5.5);
    ASSERT_NE(c.geo, nullptr);
    const auto* copiedHelix = static_cast<const NfHelix*>(c.geo);
    EXPECT_NE(copiedHelix, helix);
    // Freeing a surface also frees the curve inside its analytic record, so a new helix record is
    // not enough: its curve has to be new as well.
    EXPECT_NE(copiedHelix->curve, helix->curve);
    EXPECT_EQ(copiedHelix->param[4], 2.5);
    EXPECT_EQ(c.sfp->patch[1].coef[23], 4.0);
    EXPECT_EQ(c.sfp->aiWord[1], -1);
    EXPECT_EQ(c.mmb->min[5], -3.0);
    // 4 * 3 points of four doubles are 48 values.
    EXPECT_EQ(std::vector<double>(c.cpnt, c.cpnt + 48), std::vector<double>(org.p->cpnt, org.p->cpnt + 48));
}

TEST(NfSurface, CopyLeavesOutAPolySurfaceItCannotCopyAndClearsTheWholeErrorStack)
{
    SurfaceGuard org;
    org.p = MakeSurface(2, 2, 2, 2);
    // The null patch pointer makes nfCpySfP fail. nfCpyNbf still returns 0 and leaves sfp null,
    // whereas a failed copy of a cached curve, of the boxes or of the analytic record ends it with
    // a code of its own, as CodesAndMessages shows.
    NfPolySurface noPatches{1, 1, 0, 0, {-1, -1}, nullptr};
    org.p->sfp = &noPatches;
    erClear();
    // This entry is older than the copy and has nothing to do with it, yet the count at the end is
    // 0 and not 1. A caller that still needs earlier entries has to read them before copying.
    erPush("earlier", 3, "an entry of an earlier failure");
    SurfaceGuard copy;
    EXPECT_EQ(nfCpyNbf(org.p, &copy.p), 0);
    // noPatches is a local variable, so it must be detached before the guard frees the surface.
    // This stands ahead of the ASSERT_NE, which could leave the test early.
    org.p->sfp = nullptr;
    ASSERT_NE(copy.p, nullptr);
    EXPECT_EQ(copy.p->sfp, nullptr);
    EXPECT_EQ(erGetStackArea()->nCount, 0);
}

TEST(NfSurface, TransformMovesPointsInUThenVOrderAndAlwaysDropsTheAnalyticRecord)
{
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double tol[2] = {1e-9, 1e-12};
    SurfaceGuard plane;
    plane.p = MakeSurface(2, 2, 2, 2);
    plane.p->type = 1;
    plane.p->geo = NewRecord<NfPlane>(1);
    plane.p->crv[1] = MakeLine();
    // Even the identity drops the analytic record and the cached curve. type keeps its value 1
    // while geo becomes null, so type alone does not tell that a record is present.
    EXPECT_EQ(nfMtxNbf(tol, identity, plane.p), 0);
    EXPECT_EQ(plane.p->type, 1);
    EXPECT_EQ(plane.p->geo, nullptr);
    EXPECT_EQ(plane.p->crv[1], nullptr);

    // A zero weight at (u 1, v 0) stops the walk: (0, 0), (0, 1) are done, (1, 0) and (1, 1) are not.
    const double shift[16] = {1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SurfaceGuard net;
    net.p = MakeSurface(2, 2, 2, 2);
    net.p->cpnt[4 * 1 + 3] = 0.0; // stored index v * 2 + u = 1
    // The call does not undo its work on failure: with code 2 the caller holds a net that is moved
    // in part. The shift adds 100 to x, so input 0 becomes 100 and input 1 becomes 101.
    EXPECT_EQ(nfMtxNbf(tol, shift, net.p), 2);
    EXPECT_EQ(net.p->cpnt[4 * 0], 100.0); // (0, 0): input 0
    EXPECT_EQ(net.p->cpnt[4 * 2], 101.0); // (0, 1): input 1
    EXPECT_EQ(net.p->cpnt[4 * 1], 2.0); // (1, 0): input 2, untouched
    EXPECT_EQ(net.p->cpnt[4 * 3], 3.0); // (1, 1): input 3, untouched
}

TEST(NfSurface, CodesAndMessages)
{
    // The objects below are static so that the table's lambdas can use them without capturing
    // anything.
    static const Net s_net = MakeNet(2, 2, 2, 2);
    static SurfaceGuard s_good;
    // A static outlives one run of the test, so a repeated run keeps the surface instead of
    // overwriting the pointer and leaking the record.
    if (!s_good.p) s_good.p = MakeSurface(2, 2, 2, 2);
    static Nbf s_badU, s_badV, s_noPoints, s_noUKnots, s_noVKnots, s_badCurve, s_badMmb, s_badGeo;
    // These are shallow copies that share points and knots with s_good except where a member is
    // changed. They must not be freed, since s_good owns the block.
    s_badU = *s_good.p;
    // One point is fewer than the order 2, which the count check refuses.
    s_badU.ucpnt = 1;
    s_badV = *s_good.p;
    s_badV.vcpnt = 1;
    s_noPoints = *s_good.p;
    s_noPoints.cpnt = nullptr;
    s_noUKnots = *s_good.p;
    s_noUKnots.uknot = nullptr;
    s_noVKnots = *s_good.p;
    s_noVKnots.vknot = nullptr;
    static Nbs s_brokenCurve{};
    s_brokenCurve.ncpnt = 1;
    s_badCurve = *s_good.p;
    // The last slot is used, so the three slots before it must pass before code 11 is reached.
    s_badCurve.crv[3] = &s_brokenCurve;
    static NfMinMaxBox s_emptyBox{0, 0, nullptr, nullptr};
    s_badMmb = *s_good.p;
    s_badMmb.mmb = &s_emptyBox;
    static NfPlane s_plane{};
    s_plane.type = 1;
    s_badGeo = *s_good.p;
    // The surface claims type 4 but its record says 1. The copier chosen by the surface's type
    // compares the type in the record and refuses, which nfCpyNbf reports as 14.
    s_badGeo.type = 4;
    s_badGeo.geo = &s_plane;
    static NfRevSurface s_revNoCurve{};
    s_revNoCurve.type = 6;
    static NfTabCylinder s_tabBadCurve{};
    s_tabBadCurve.type = 7;
    s_tabBadCurve.curve = &s_brokenCurve;
    static NfPolySurface s_noPatches{1, 1, 0, 0, {-1, -1}, nullptr};
    static NfPolyPatch s_patch{};
    // It has a patch pointer and so passes the check that stops s_noPatches with code 2. The 0
    // segments then make nfAlcSfP refuse, which gives code 3.
    static NfPolySurface s_zeroSeg{0, 1, 0, 0, {-1, -1}, &s_patch};
    // Many rows share this output and it has to stay null. nfStNURB refuses an output already in
    // use, so a call that stored a record here would change the codes of later rows.
    static Nbf* s_out = nullptr;
    static void* s_geo = nullptr;
    // Stands for an output that is already in use; being non-null is what counts. It really points
    // at a plane, so it must not be used as a surface.
    static Nbf* s_kept = reinterpret_cast<Nbf*>(&s_plane);
    // Builds an nfStNURB call from orders, counts and one switch for each array. s_net has only 2
    // by 2 points, so rows with larger counts depend on being refused before the arrays are read.
    auto st = [](int32_t uo, int32_t vo, int32_t uc, int32_t vc, bool pts, bool uk, bool vk) {
        // The arguments are captured by value, because the returned lambda runs after st has
        // ended.
        return [=] {
            return nfStNURB(uo, vo, uc, vc, pts ? s_net.points.data() : nullptr, uk ? s_net.uknots.data() : nullptr,
                            vk ? s_net.vknots.data() : nullptr, &s_out);
        };
    };

    // A row holds a name, the call, the wanted code, the function expected to report and its
    // message. Rows with code 0 have a null function and an empty message. The codes also fix the
    // order of the checks: orders 1 and 26 both give 3 from nfStNURB, and too few points for a
    // valid order give 4.
    ExpectCodes({
        {"nfAlcNbf u counts", [] { return nfAlcNbf(3, 2, 2, 2, &s_out); }, 1, "nfAlcNbf",
         "illegal inputs ( uord or ucpnt )"},
        {"nfAlcNbf u order 0 (refused: the knot count would be wrong)", [] { return nfAlcNbf(0, 2, 2, 2, &s_out); }, 1,
         "nfAlcNbf", "illegal inputs ( uord or ucpnt )"},
        {"nfAlcNbf v counts", [] { return nfAlcNbf(2, 2, 2, 1, &s_out); }, 2, "nfAlcNbf",
         "illegal inputs ( vord or vcpnt )"},
        {"nfStNURB output in use",
         [] { return nfStNURB(2, 2, 2, 2, s_net.points.data(), s_net.uknots.data(), s_net.vknots.data(), &s_kept); }, 1,
         "nfStNURB", "illegal inputs ( *srfpp != NULL )"},
        {"nfStNURB u order 26", st(26, 2, 26, 2, true, true, true), 3, "nfStNURB", "invalid u-dir order"},
        {"nfStNURB u order 1", st(1, 2, 2, 2, true, true, true), 3, "nfStNURB", "invalid u-dir order"},
        {"nfStNURB u points", st(3, 2, 2, 2, true, true, true), 4, "nfStNURB", "number of CPNT"},
        {"nfStNURB v order 26", st(2, 26, 2, 26, true, true, true), 5, "nfStNURB", "invalid v-dir order"},
        {"nfStNURB v points", st(2, 3, 2, 2, true, true, true), 6, "nfStNURB", "number of CPNT"},
        {"nfStNURB no points", st(2, 2, 2, 2, false, true, true), 7, "nfStNURB", "illegal inputs ( cpnt == NULL )"},
        {"nfStNURB no u knots", st(2, 2, 2, 2, true, false, true), 8, "nfStNURB", "illegal inputs ( kntu == NULL )"},
        {"nfStNURB no v knots", st(2, 2, 2, 2, true, true, false), 9, "nfStNURB", "illegal inputs ( kntv == NULL )"},
        {"nfGetInt null", [] { return nfGetInt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 4,
         "nfGetInt", "illegal inputs ( surfp )"},
        {"nfGetInt u", [] { return nfGetInt(&s_badU, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 5,
         "nfGetInt", "illegal inputs ( uord or ucpnt )"},
        {"nfGetInt v", [] { return nfGetInt(&s_badV, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 6,
         "nfGetInt", "illegal inputs ( vord or vcpnt )"},
        {"nfFreNbf null",
         [] {
             // Freeing a null surface is accepted with 0, whereas nfFreeCachedData answers a null
             // surface with 9.
             Nbf* n = nullptr;
             return nfFreNbf(&n);
         },
         0, nullptr, ""},
        {"nfFreeCachedData null", [] { return nfFreeCachedData(nullptr); }, 9, "nfFreeCachedData",
         "NULL surface pointer"},
        {"nfFreGeo null",
         [] {
             void* g = nullptr;
             return nfFreGeo(&g);
         },
         0, nullptr, ""},
        {"nfCpyNbf null", [] { return nfCpyNbf(nullptr, &s_out); }, 1, "nfCpyNbf", "illegal inputs ( orgsfp )"},
        {"nfCpyNbf u", [] { return nfCpyNbf(&s_badU, &s_out); }, 2, "nfCpyNbf", "illegal inputs ( uord or ucpnt )"},
        {"nfCpyNbf v", [] { return nfCpyNbf(&s_badV, &s_out); }, 3, "nfCpyNbf", "illegal inputs ( vord or vcpnt )"},
        {"nfCpyNbf no points", [] { return nfCpyNbf(&s_noPoints, &s_out); }, 5, "nfCpyNbf", "illegal inputs ( cpnt )"},
        {"nfCpyNbf no u knots", [] { return nfCpyNbf(&s_noUKnots, &s_out); }, 6, "nfCpyNbf",
         "illegal inputs ( uknot )"},
        {"nfCpyNbf no v knots", [] { return nfCpyNbf(&s_noVKnots, &s_out); }, 7, "nfCpyNbf",
         "illegal inputs ( vknot )"},
        {"nfCpyNbf fourth cached curve", [] { return nfCpyNbf(&s_badCurve, &s_out); }, 11, "nfCpyNbf",
         "err in nwCpyNbs()"},
        {"nfCpyNbf boxes", [] { return nfCpyNbf(&s_badMmb, &s_out); }, 13, "nfCpyNbf", "err in nfCpyMMB()"},
        {"nfCpyNbf analytic record", [] { return nfCpyNbf(&s_badGeo, &s_out); }, 14, "nfCpyNbf", "err in nfCpyGeo()"},
        {"nfMtxNbf null",
         [] {
             // Tolerances and matrix are real arrays, so the null surface is the one thing to
             // refuse.
             const double t[2] = {0, 0};
             const double m[16] = {};
             return nfMtxNbf(t, m, nullptr);
         },
         1, "nfMtxNbf", "NULL Input"},
        {"nfCpyGeo null record", [] { return nfCpyGeo(1, nullptr, &s_geo); }, 0, nullptr, ""},
        {"nfCpyGeo type 0", [] { return nfCpyGeo(0, &s_plane, &s_geo); }, 1, "nfCpyGeo", "illegal inputs"},
        {"nfCpyGeo type 10", [] { return nfCpyGeo(10, &s_plane, &s_geo); }, 10, "nfCpyGeo", "illegal inputs ( type )"},
        {"nfCpyGeo plane copier", [] { return nfCpyGeo(1, &s_revNoCurve, &s_geo); }, 2, "nfCpyGeo",
         "err in nfCpyPln()"},
        {"nfCpyGeo cylinder copier", [] { return nfCpyGeo(2, &s_plane, &s_geo); }, 3, "nfCpyGeo", "err in nfCpyCyl()"},
        {"nfCpyGeo cone copier", [] { return nfCpyGeo(3, &s_plane, &s_geo); }, 4, "nfCpyGeo", "err in nfCpyCon()"},
        {"nfCpyGeo sphere copier", [] { return nfCpyGeo(4, &s_plane, &s_geo); }, 5, "nfCpyGeo", "err in nfCpySph()"},
        {"nfCpyGeo torus copier", [] { return nfCpyGeo(5, &s_plane, &s_geo); }, 6, "nfCpyGeo", "err in nfCpyTor()"},
        {"nfCpyGeo revolution copier", [] { return nfCpyGeo(6, &s_revNoCurve, &s_geo); }, 7, "nfCpyGeo",
         "err in nfCpyRev()"},
        {"nfCpyGeo tabulated copier", [] { return nfCpyGeo(7, &s_plane, &s_geo); }, 8, "nfCpyGeo", "err in nfCpyTab()"},
        {"nfCpyGeo infinite plane copier", [] { return nfCpyGeo(8, &s_plane, &s_geo); }, 9, "nfCpyGeo",
         "err in nfCpyInfPln()"},
        {"nfCpyPln null",
         [] {
             // o is neither set before the call nor read after it; the row compares just the code
             // and the message.
             NfPlane* o;
             return nfCpyPln(nullptr, &o);
         },
         1, "nfCpyPln", "illegal inputs ( orgplanep )"},
        {"nfCpyCyl other type",
         [] {
             NfCylinder* o;
             // The object is really an NfPlane of type 1, so the copier has to compare the type
             // before it touches any field that only a cylinder has.
             return nfCpyCyl(reinterpret_cast<NfCylinder*>(&s_plane), &o);
         },
         2, "nfCpyCyl", "illegal inputs ( orgcylinderp )"},
        {"nfCpyCon null",
         [] {
             NfCone* o;
             return nfCpyCon(nullptr, &o);
         },
         1, "nfCpyCon", "illegal inputs ( orgconep )"},
        {"nfCpySph null",
         [] {
             NfSphere* o;
             return nfCpySph(nullptr, &o);
         },
         1, "nfCpySph", "illegal inputs ( orgspherep )"},
        {"nfCpyTor null",
         [] {
             NfTorus* o;
             return nfCpyTor(nullptr, &o);
         },
         1, "nfCpyTor", "illegal inputs ( orgtorusp )"},
        {"nfCpyInfPln null",
         [] {
             NfInfPlane* o;
             return nfCpyInfPln(nullptr, &o);
         },
         1, "nfCpyInfPln", "illegal inputs ( orgplanep )"},
        {"nfCpyRev null",
         [] {
             NfRevSurface* o;
             return nfCpyRev(nullptr, &o);
         },
         1, "nfCpyRev", "illegal inputs ( orgrevsrfp )"},
        {"nfCpyRev without curve",
         [] {
             NfRevSurface* o;
             // The record has the right type 6, so it gets past the type check and fails on its
             // null curve.
             return nfCpyRev(&s_revNoCurve, &o);
         },
         4, "nfCpyRev", "revsrf without NURBS curve"},
        {"nfCpyTab null",
         [] {
             NfTabCylinder* o;
             return nfCpyTab(nullptr, &o);
         },
         1, "nfCpyTab", "illegal inputs ( orgtabcylp )"},
        {"nfCpyTab curve copy fails",
         [] {
             NfTabCylinder* o;
             // The curve is present, so the check for a missing one (code 4) passes and the
             // failure comes from copying it.
             return nfCpyTab(&s_tabBadCurve, &o);
         },
         5, "nfCpyTab", "err in nwCpyNbs()"},
        {"nfCpyHelix null",
         [] {
             NfHelix* o;
             return nfCpyHelix(nullptr, &o);
         },
         1, "nfCpyHelix", "illegal inputs ( orghelixp )"},
        {"nfCpyHelix without curve",
         [] {
             static NfHelix h{};
             // Without the matching type the call would be refused earlier, before the missing
             // curve is noticed.
             h.type = 9;
             NfHelix* o;
             return nfCpyHelix(&h, &o);
         },
         4, "nfCpyHelix", "heilx without NURBS curve"},
        {"nfCpyTab without curve",
         [] {
             static NfTabCylinder t{};
             t.type = 7;
             NfTabCylinder* o;
             return nfCpyTab(&t, &o);
         },
         4, "nfCpyTab", "tabcyl without NURBS curve"},
        {"nfAlcSfP u",
         [] {
             NfPolySurface* o;
             // The next row gets past the u check with 1 segment and degree 0, so it is the 0
             // segments that are refused here.
             return nfAlcSfP(0, 1, 0, 0, &o);
         },
         1, "nfAlcSfP", "illegal inputs ( useg or udeg )"},
        {"nfAlcSfP v",
         [] {
             NfPolySurface* o;
             // Degree 0 is allowed in u, and the negative degree in v is refused with a code of
             // its own.
             return nfAlcSfP(1, 1, 0, -1, &o);
         },
         2, "nfAlcSfP", "illegal inputs ( vseg or vdeg )"},
        {"nfAlcMMB",
         [] {
             NfMinMaxBox* o;
             // A count of 0 in one direction is enough for a refusal.
             return nfAlcMMB(1, 0, &o);
         },
         1, "nfAlcMMB", "illegal inputs ( useg or vseg )"},
        {"nfCpySfP null",
         [] {
             NfPolySurface* o;
             return nfCpySfP(nullptr, &o);
         },
         1, "nfCpySfP", "illegal inputs ( orgplsurfp )"},
        {"nfCpySfP no patches",
         [] {
             NfPolySurface* o;
             return nfCpySfP(&s_noPatches, &o);
         },
         2, "nfCpySfP", "poly surf without patches"},
        {"nfCpySfP allocation refused",
         [] {
             NfPolySurface* o;
             return nfCpySfP(&s_zeroSeg, &o);
         },
         3, "nfCpySfP", "err in nfAlcSfP()"},
        {"nfCpyMMB null",
         [] {
             NfMinMaxBox* o;
             return nfCpyMMB(nullptr, &o);
         },
         1, "nfCpyMMB", "illegal inputs ( orgmmboxp )"},
        {"nfCpyMMB allocation refused",
         [] {
             NfMinMaxBox* o;
             // The box record has 0 by 0 segments, which nfAlcMMB refuses with 1; nfCpyMMB turns
             // that into its own code 2.
             return nfCpyMMB(&s_emptyBox, &o);
         },
         2, "nfCpyMMB", "err in nfAlcMMB()"},
    });
    // Checked once after the whole table: a record stored by any of the refused calls would show
    // here, and nothing would free it.
    EXPECT_EQ(s_out, nullptr);
    EXPECT_EQ(s_geo, nullptr);
    EXPECT_EQ(s_kept, reinterpret_cast<Nbf*>(&s_plane)); // a pointer in use is left alone
}

} // namespace
