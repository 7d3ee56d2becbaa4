// Curve records: allocation, point layout, copies with their analytic and cached data, and the
// codes and messages of every routine that can be made to fail.
#include "qomall/qom/src/nurbs/nwcurve.h"

#include "qomall/qom/src/nurbs/acanalytic.h"
#include "qomall/qom/src/nurbs/nhthreadcontext.h"

#include "fixtures/nurbs_codes.h"
#include "fixtures/nurbs_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace gtl;
using nurbstest::CodeRow;
using nurbstest::CurveGuard;
using nurbstest::ExpectCodes;
using nurbstest::NewRecord;

namespace {

// A curve of the given kind with points (i, 10 i, 100 i, 1 + i) and knots 0, 1, 2 ...
Nbs* MakeCurve(int32_t mord, int32_t ncpnt, int32_t dimension, int32_t rational)
{
    Nbs* curve = nullptr;
    // nwAlcNbs2 fixes the sizes that nwSetDbl then reads: four doubles per point whatever the
    // kind, and order + count knots. Order 2 with 3 points takes 12 point values and the knots 0
    // to 4.
    EXPECT_EQ(nwAlcNbs2(mord, ncpnt, dimension, rational, &curve), 0);
    std::vector<double> points, knots;
    // All four components are passed even for a 2D curve; nwSetDbl drops the ones that the kind
    // does not store.
    for (int i = 0; i < ncpnt; ++i) points.insert(points.end(), {1.0 * i, 10.0 * i, 100.0 * i, 1.0 + i});
    for (int i = 0; i < mord + ncpnt; ++i) knots.push_back(i);
    EXPECT_EQ(nwSetDbl(curve, points.data(), knots.data()), 0);
    return curve;
}

TEST(NwCurve, AllocationGivesAnUnsetRecordWithItsKnotsBehindIt)
{
    CurveGuard curve;
    ASSERT_EQ(nwAlcNbs2(3, 5, 3, 1, &curve.p), 0);
    const Nbs& c = *curve.p;
    // -1 marks these three fields as not set; nwMtxNbs puts them back to it when it drops the
    // analytic geometry.
    EXPECT_EQ(c.type, -1);
    EXPECT_EQ(c.opncls, -1);
    EXPECT_EQ(c.plnflg, -1);
    EXPECT_EQ(c.mord, 3);
    EXPECT_EQ(c.ncpnt, 5);
    EXPECT_EQ(c.dbr, nullptr);
    EXPECT_EQ(c.crp, nullptr);
    EXPECT_EQ(c.mmb, nullptr);
    EXPECT_EQ(c.geo, nullptr);
    // The knots share the record's block, right behind the record.
    const auto* end = reinterpret_cast<const char*>(curve.p + 1);
    EXPECT_GE(reinterpret_cast<const char*>(c.knot), end);
    // Less than 8 bytes of gap are allowed, which leaves room for aligning the doubles.
    EXPECT_LT(reinterpret_cast<const char*>(c.knot), end + 8);
    // 3 + 5 = 8 knots here, and 5 points of 4 components make the 20 values on the next line.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c.knot[i], 0.0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(c.cpnt[i], 0.0);
}

TEST(NwCurve, PointsKeepOnlyTheComponentsOfTheirKind)
{
    // The length of stored doubles as the expected component count of that kind.
    struct Row {
        const char* name;
        int32_t dimension;
        int32_t rational;
        std::vector<double> stored; // of the point (2, 3, 4, 5)
    };
    const Row rows[] = {
        {"3D rational", 3, 1, {2, 3, 4, 5}},
        {"3D non-rational keeps w too", 3, 0, {2, 3, 4, 5}},
        {"2D rational keeps x, y, w", 2, 1, {2, 3, 5}},
        {"2D rational flag -1 counts as rational", 2, -1, {2, 3, 5}},
        {"2D non-rational keeps x, y", 2, 0, {2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CurveGuard curve;
        ASSERT_EQ(nwAlcNbs2(2, 2, row.dimension, row.rational, &curve.p), 0);
        int32_t c = 0;
        ASSERT_EQ(nwGetCmpCtp(curve.p, &c), 0);
        EXPECT_EQ(c, static_cast<int32_t>(row.stored.size()));
        // The curve has two points, so eight values are needed, though only the first point is
        // compared.
        const double points[8] = {2, 3, 4, 5, 6, 7, 8, 9};
        // Null knots are accepted, and then only the points are set.
        ASSERT_EQ(nwSetDbl(curve.p, points, nullptr), 0);
        EXPECT_EQ(std::vector<double>(curve.p->cpnt, curve.p->cpnt + c), row.stored);
    }
}

TEST(NwCurve, ImplicitComponentsAreScratchValuesThatCarryNothingBetweenCalls)
{
    // The two slots are fields of the calling thread's context, so the test can spoil them
    // directly.
    NhThreadContext* context = NhGetCurrentContext();
    ASSERT_NE(context, nullptr);
    CurveGuard curve;
    curve.p = MakeCurve(2, 3, 2, 0);
    // Whatever a previous call left in the slots, a 2D non-rational point reads as z = 0, w = 1.
    context->dImplicitZ = 77.0;
    context->dImplicitWeight = -5.0;
    double point[4] = {};
    // MakeCurve supplied (2, 20, 200, 3) for this point. The kind stores x and y only, so neither
    // 200 nor 3 may come back.
    ASSERT_EQ(ac_GetNbcCptHom(curve.p, 2, point), 0);
    EXPECT_EQ(std::vector<double>(point, point + 4), (std::vector<double>{2, 20, 0, 1}));
    // Writing z and w into such a curve changes neither its points nor what is read next.
    const double points[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Here z and w are 3 and 4 for the first point; the read below must still give 0 and 1.
    ASSERT_EQ(nwSetDbl(curve.p, points, nullptr), 0);
    EXPECT_EQ(std::vector<double>(curve.p->cpnt, curve.p->cpnt + 6), (std::vector<double>{1, 2, 5, 6, 9, 10}));
    ASSERT_EQ(ac_GetNbcCptHom(curve.p, 0, point), 0);
    EXPECT_EQ(std::vector<double>(point, point + 4), (std::vector<double>{1, 2, 0, 1}));
}

TEST(NwCurve, FreeingNullsTheCallersPointerAndReleasesEveryOwnedBlock)
{
    // Freeing through a pointer that is already null counts as success.
    Nbs* none = nullptr;
    EXPECT_EQ(nwFreNbs(&none), 0);
    Nbs* curve = MakeCurve(2, 4, 3, 1);
    // The record gets one of every kind of block it can own, so that a leak checker would notice
    // any that nwFreNbs passed over.
    ASSERT_EQ(nwAlcCvP(3, 2, &curve->crp), 0);
    ASSERT_EQ(nwAlcMMB(3, &curve->mmb), 0);
    auto* block = static_cast<NbCacheBlock*>(std::calloc(1, 64));
    // calloc leaves pNext of this second block null, which ends the chain. Two blocks are used so
    // that freeing only the head would leak.
    block->pNext = static_cast<NbCacheBlock*>(std::calloc(1, 64));
    curve->dbr = block;
    // The type has to match the geometry record attached to it; 3 goes with NwCircle.
    curve->type = 3;
    curve->geo = NewRecord<NwCircle>(3);
    EXPECT_EQ(nwFreNbs(&curve), 0);
    EXPECT_EQ(curve, nullptr); // and the leak checker finds nothing left
}

TEST(NwCurve, CopyIsIndependentAndTakesEverythingButTheDataBlocks)
{
    CurveGuard org;
    org.p = MakeCurve(3, 4, 3, 1);
    org.p->type = 3;
    org.p->opncls = 2;
    org.p->plnflg = 1;
    auto* circle = NewRecord<NwCircle>(3);
    circle->center[0] = 7;
    circle->param[2] = 9;
    org.p->geo = circle;
    ASSERT_EQ(nwAlcCvP(2, 1, &org.p->crp), 0);
    // The marks go into the second segment and into a late box entry, so a copy of only the first
    // elements would be noticed.
    org.p->crp->seg[1].anWord[0] = 42;
    org.p->crp->seg[1].coef[7] = 3.5;
    ASSERT_EQ(nwAlcMMB(2, &org.p->mmb), 0);
    org.p->mmb->max[5] = 8.0;
    // Set to a real block so that the null expected in the copy means it was left out, not that
    // there was nothing to take.
    org.p->dbr = static_cast<NbCacheBlock*>(std::calloc(1, 16));

    CurveGuard copy;
    ASSERT_EQ(nwCpyNbs(org.p, &copy.p), 0);
    const Nbs& c = *copy.p;
    EXPECT_EQ(c.type, 3);
    EXPECT_EQ(c.opncls, 2);
    EXPECT_EQ(c.plnflg, 1);
    // Four points of 4 components make 16 values, and 3 + 4 = 7 knots.
    EXPECT_EQ(std::vector<double>(c.cpnt, c.cpnt + 16), std::vector<double>(org.p->cpnt, org.p->cpnt + 16));
    EXPECT_EQ(std::vector<double>(c.knot, c.knot + 7), std::vector<double>(org.p->knot, org.p->knot + 7));
    EXPECT_EQ(c.dbr, nullptr);
    ASSERT_NE(c.crp, nullptr);
    EXPECT_NE(c.crp, org.p->crp);
    EXPECT_EQ(c.crp->nWord, -1);
    EXPECT_EQ(c.crp->seg[1].anWord[0], 42);
    EXPECT_EQ(c.crp->seg[1].coef[7], 3.5);
    ASSERT_NE(c.mmb, nullptr);
    EXPECT_EQ(c.mmb->max[5], 8.0);
    ASSERT_NE(c.geo, nullptr);
    ASSERT_NE(c.geo, org.p->geo);
    // circle still points to the original's record, so this write must not reach the copy.
    circle->center[0] = -1; // the copy's circle is its own
    EXPECT_EQ(static_cast<NwCircle*>(c.geo)->center[0], 7);
    EXPECT_EQ(static_cast<NwCircle*>(c.geo)->param[2], 9);
    org.p->cpnt[0] = 1000;
    EXPECT_EQ(c.cpnt[0], 0);
}

TEST(NwCurve, BoxOfControlPointsInCartesianCoordinates)
{
    CurveGuard curve;
    ASSERT_EQ(nwAlcNbs2(2, 3, 3, 1, &curve.p), 0);
    // Homogeneous points: (2, 4, 6, 2) divided by its weight 2 is (1, 2, 3). The undivided values
    // would give a maximum of 10 where 3 is expected.
    const double points[12] = {2, 4, 6, 2, -3, 9, 0, 3, 10, 10, 10, 10}; // (1,2,3), (-1,3,0), (1,1,1)
    // No knots are set, as the box is taken from the control points alone.
    ASSERT_EQ(nwSetDbl(curve.p, points, nullptr), 0);
    double min[3] = {}, max[3] = {};
    const double tol[2] = {1e-9, 1e-12};
    ASSERT_EQ(nwBoxNbs2(tol, curve.p, 3, min, max), 0);
    EXPECT_EQ(std::vector<double>(min, min + 3), (std::vector<double>{-1, 1, 0}));
    EXPECT_EQ(std::vector<double>(max, max + 3), (std::vector<double>{1, 3, 3}));
    CurveGuard flat;
    flat.p = MakeCurve(2, 2, 2, 0);
    // Three coordinates are asked of a curve that stores two. max[2] still holds 3 from the first
    // box, so the 0 shows that the missing z was really written. A tolerance of 0 is accepted
    // here, where no weight is zero.
    ASSERT_EQ(nwCalBoxCtp(0.0, flat.p, 3, min, max), 0);
    EXPECT_EQ(min[2], 0.0);
    EXPECT_EQ(max[2], 0.0);
}

TEST(NwCurve, CodesAndMessages)
{
    static CurveGuard s_good;
    // Order 2 with 3 points: a valid record from which the defective ones below are derived.
    if (!s_good.p) s_good.p = MakeCurve(2, 3, 3, 0);
    Nbs* good = s_good.p;
    static Nbs s_bad;
    // The records below are shallow copies that share the arrays of s_good, so they must not be
    // freed. Each gets one defect, and for this one it is a single point with order 2.
    s_bad = *good;
    s_bad.ncpnt = 1;
    static Nbs s_noPoints, s_noKnots, s_badCvp, s_badMmb, s_type2;
    s_noPoints = *good;
    s_noPoints.cpnt = nullptr;
    s_noKnots = *good;
    s_noKnots.knot = nullptr;
    // Claims one segment but has no segment array, which nwCpyCvP reports as code 2 and nwCpyNbs
    // as its own code 6.
    static NwPolyCurve s_noSegments{1, 0, -1, nullptr};
    s_badCvp = *good;
    s_badCvp.crp = &s_noSegments;
    // With a count of 0 the allocation inside nwCpyMMB is refused, and nwCpyNbs turns that into
    // code 7.
    static NwMinMaxBox s_emptyBox{0, nullptr, nullptr};
    s_badMmb = *good;
    s_badMmb.mmb = &s_emptyBox;
    // The circle and the line carry their own type number. The copiers compare it with the type
    // they handle, so handing one to the other's copier makes it fail in a controlled way.
    static NwCircle s_circle{};
    s_circle.type = 3;
    static NwLine s_line{};
    s_line.type = 1;
    s_type2 = *good;
    // nwCpyGeo has no copier for type 2 and refuses it, so nwCpyNbs ends with code 8.
    s_type2.type = 2;
    s_type2.geo = &s_circle;
    static NwPolySegment s_segment{};
    // The opposite of s_noSegments: the array is there, so the check for it passes, but the count
    // of 0 makes nwAlcCvP refuse.
    static NwPolyCurve s_zeroSegments{0, 0, -1, &s_segment};
    static Nbs* s_out = nullptr;
    static void* s_geo = nullptr;
    static NwLine* s_lineOut = nullptr;
    static NwPolyCurve* s_cvpOut = nullptr;
    static NwMinMaxBox* s_mmbOut = nullptr;

    // The columns are label, call, code, routine and message. When a nested call fails, the row
    // expects the code and text of the outer routine. A nullptr routine with an empty text stands
    // for no message, which goes with success and also with the box routines, which return 1
    // silently. The blanks at the start and end of some texts belong to the expected message.
    ExpectCodes({
        {"nwAlcNbs2 one point", [] { return nwAlcNbs2(1, 1, 3, 0, &s_out); }, 1, "nwAlcNbs2",
         "illegal inputs ( mord or ncpnt )"},
        {"nwAlcNbs2 fewer points than the order", [] { return nwAlcNbs2(4, 3, 3, 0, &s_out); }, 1, "nwAlcNbs2",
         "illegal inputs ( mord or ncpnt )"},
        {"nwAlcNbs2 order 0 (refused: the knot count would be wrong)", [] { return nwAlcNbs2(0, 3, 3, 0, &s_out); }, 1,
         "nwAlcNbs2", "illegal inputs ( mord or ncpnt )"},
        {"nwAlcNbs2 negative order", [] { return nwAlcNbs2(-5, 2, 3, 0, &s_out); }, 1, "nwAlcNbs2",
         "illegal inputs ( mord or ncpnt )"},
        {"nwFreNbs null",
         [] {
             Nbs* p = nullptr;
             return nwFreNbs(&p);
         },
         0, nullptr, ""},
        {"nwFreeCachedData null", [] { return nwFreeCachedData(nullptr); }, 5, "nwFreeCachedData2",
         "NULL curve pointer"},
        {"nwCpyNbs null", [] { return nwCpyNbs(nullptr, &s_out); }, 1, "nwCpyNbs",
         "  illegal inputs ( orgcvp )        "},
        {"nwCpyNbs counts", [] { return nwCpyNbs(&s_bad, &s_out); }, 2, "nwCpyNbs",
         "  illegal inputs ( mord or ncpnt ) "},
        {"nwCpyNbs no points", [] { return nwCpyNbs(&s_noPoints, &s_out); }, 4, "nwCpyNbs",
         "  illegal inputs ( cpnt )          "},
        {"nwCpyNbs no knots", [] { return nwCpyNbs(&s_noKnots, &s_out); }, 5, "nwCpyNbs",
         "  illegal inputs ( knot )          "},
        {"nwCpyNbs poly curve", [] { return nwCpyNbs(&s_badCvp, &s_out); }, 6, "nwCpyNbs",
         "  err in nwCpyCvP()                "},
        {"nwCpyNbs boxes", [] { return nwCpyNbs(&s_badMmb, &s_out); }, 7, "nwCpyNbs",
         "  err in nwCpyMMB()                "},
        {"nwCpyNbs type 2 with geometry", [] { return nwCpyNbs(&s_type2, &s_out); }, 8, "nwCpyNbs",
         "  err in nwCpyGeo()                "},
        {"nwGetInt null", [] { return nwGetInt(nullptr, nullptr, nullptr, nullptr); }, 4, "nwGetInt",
         "illegal inputs ( curvp )         "},
        {"nwGetInt counts", [] { return nwGetInt(&s_bad, nullptr, nullptr, nullptr); }, 5, "nwGetInt",
         "illegal inputs ( mord or ncpnt ) "},
        {"nwSetDbl null", [] { return nwSetDbl(nullptr, nullptr, nullptr); }, 1, "nwSetDbl",
         "illegal inputs ( crvp == NULL)   "},
        {"nwCalCmpCtp null", [] { return nwCalCmpCtp(3, 0, nullptr); }, 1, "nwCalCmpCtp", "illegal inputs"},
        {"nwGetCmpCtp null",
         [] {
             int32_t c;
             return nwGetCmpCtp(nullptr, &c);
         },
         1, "nwGetCmpCtp", "illegal inputs"},
        {"nwGetLin null", [] { return nwGetLin(nullptr, nullptr, nullptr, nullptr, nullptr); }, 1, "nwGetLin",
         "NULL pointer"},
        {"nwGetCir null", [] { return nwGetCir(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 1,
         "nwGetCir", "NULL pointer"},
        {"nwBoxNbs2 ndim 4",
         [good] {
             // Room for four values, the number of dimensions asked for, though the call is
             // expected to refuse it.
             double a[4], b[4];
             const double t[2] = {0, 0};
             return nwBoxNbs2(t, good, 4, a, b);
         },
         1, nullptr, ""},
        {"nwCalBoxCtp zero weight",
         [good] {
             // Built on the first call and kept in a static guard, so running the row again does
             // not allocate another curve.
             static CurveGuard c;
             if (!c.p) {
                 c.p = MakeCurve(2, 2, 2, 1);
                 // A 2D rational point is stored as x, y, w, so index 2 is the weight of the first
                 // point.
                 c.p->cpnt[2] = 0.0;
             }
             double a[3], b[3];
             return nwCalBoxCtp(1e-12, c.p, 2, a, b);
         },
         1, nullptr, ""},
        {"nwCalBoxCtp zero weight with a tolerance of 0 (refused rather than divided by)",
         [] {
             static CurveGuard c;
             if (!c.p) {
                 c.p = MakeCurve(2, 2, 2, 1);
                 // The weight is exactly 0 and so is the tolerance: a test of the form |w| <
                 // tolerance would let it through to the division.
                 c.p->cpnt[2] = 0.0;
             }
             double a[3], b[3];
             return nwCalBoxCtp(0.0, c.p, 2, a, b);
         },
         1, nullptr, ""},
        {"nwCpyGeo null record", [] { return nwCpyGeo(1, nullptr, &s_geo); }, 0, nullptr, ""},
        {"nwCpyGeo type 0", [] { return nwCpyGeo(0, &s_line, &s_geo); }, 1, "nwCpyGeo",
         "illegal inputs                   "},
        {"nwCpyGeo type 2", [] { return nwCpyGeo(2, &s_line, &s_geo); }, 3, "nwCpyGeo",
         "illegal inputs                   "},
        {"nwCpyGeo type 7", [] { return nwCpyGeo(7, &s_line, &s_geo); }, 8, "nwCpyGeo",
         "illegal inputs ( type )          "},
        {"nwCpyGeo line copier fails", [] { return nwCpyGeo(1, &s_circle, &s_geo); }, 2, "nwCpyGeo",
         "err in nwCpyLin()                "},
        {"nwCpyGeo circle copier fails", [] { return nwCpyGeo(3, &s_line, &s_geo); }, 4, "nwCpyGeo",
         "err in nwCpyCir()                "},
        {"nwCpyGeo ellipse copier fails", [] { return nwCpyGeo(4, &s_line, &s_geo); }, 5, "nwCpyGeo",
         "err in nwCpyEll()                "},
        {"nwCpyGeo parabola copier fails", [] { return nwCpyGeo(5, &s_line, &s_geo); }, 6, "nwCpyGeo",
         "err in nwCpyPar()                "},
        {"nwCpyGeo hyperbola copier fails", [] { return nwCpyGeo(6, &s_line, &s_geo); }, 7, "nwCpyGeo",
         "err in nwCpyHyp()                "},
        {"nwCpyLin null", [] { return nwCpyLin(nullptr, &s_lineOut); }, 1, "nwCpyLin",
         "illegal inputs ( orglinep )      "},
        {"nwCpyLin other type", [] { return nwCpyLin(reinterpret_cast<NwLine*>(&s_circle), &s_lineOut); }, 2,
         "nwCpyLin", "illegal inputs ( orglinep )      "},
        {"nwCpyCir other type",
         [] {
             // Left unset because only its address is needed; the record's type 1 is refused where
             // 3 is required.
             NwCircle* o;
             return nwCpyCir(reinterpret_cast<NwCircle*>(&s_line), &o);
         },
         2, "nwCpyCir", "illegal inputs ( orgcirclep )    "},
        {"nwCpyEll null",
         [] {
             NwEllipse* o;
             return nwCpyEll(nullptr, &o);
         },
         1, "nwCpyEll", "illegal inputs ( orgellipsep )   "},
        {"nwCpyPar null",
         [] {
             NwParabola* o;
             return nwCpyPar(nullptr, &o);
         },
         1, "nwCpyPar", "illegal inputs ( orgparabolap )  "},
        {"nwCpyHyp null",
         [] {
             NwHyperbola* o;
             return nwCpyHyp(nullptr, &o);
         },
         1, "nwCpyHyp", "illegal inputs ( orghyperbolap ) "},
        {"nwCpyCvp null", [] { return nwCpyCvp(nullptr, &s_cvpOut); }, 1, "nwCpyCvp",
         "illegal inputs ( orgplcurvp )    "},
        {"nwCpyCvp no segments", [] { return nwCpyCvp(&s_noSegments, &s_cvpOut); }, 2, "nwCpyCvp",
         "poly curv without segments       "},
        {"nwCpyCvp allocation refused", [] { return nwCpyCvp(&s_zeroSegments, &s_cvpOut); }, 3, "nwCpyCvp",
         "err in nwAlcCvP() = 1           "},
        {"nwCpyMMB null", [] { return nwCpyMMB(nullptr, &s_mmbOut); }, 1, "nwCpyMMB",
         "illegal inputs ( orgmmboxp )     "},
        {"nwCpyMMB allocation refused", [] { return nwCpyMMB(&s_emptyBox, &s_mmbOut); }, 2, "nwCpyMMB",
         "err in nwAlcMMB()                "},
        {"nwAlcCvP no segment", [] { return nwAlcCvP(0, 2, &s_cvpOut); }, 1, "nwAlcCvP",
         "illegal inputs ( nseg or deg )"},
        {"nwAlcCvP negative degree", [] { return nwAlcCvP(2, -1, &s_cvpOut); }, 1, "nwAlcCvP",
         "illegal inputs ( nseg or deg )"},
        {"nwAlcMMB no segment", [] { return nwAlcMMB(0, &s_mmbOut); }, 1, "nwAlcMMB", "illegal inputs ( nseg )"},
        {"bfFreMem null",
         [] {
             void* p = nullptr;
             return bfFreMem(&p);
         },
         0, nullptr, ""},
        {"nwMtxNbs null",
         [] {
             // The matrix is the identity, which leaves the null curve as the reason for the code.
             const double tol[2] = {0, 0}, m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             return nwMtxNbs(tol, m, nullptr);
         },
         1, "nwMtxNbs", "NULL Input"},
    });
    // Failed calls leave their outputs null.
    EXPECT_EQ(s_out, nullptr);
    // These outputs are shared by many rows, so a single failed call that left something behind
    // would show here.
    EXPECT_EQ(s_geo, nullptr);
    EXPECT_EQ(s_lineOut, nullptr);
    EXPECT_EQ(s_cvpOut, nullptr);
    EXPECT_EQ(s_mmbOut, nullptr);
}

} // namespace

namespace {

// Independent evaluation of a curve record: the Cox-de Boor basis over its knots applied to its
// homogeneous control points (read through the access layer), divided by the weight.
std::vector<double> Evaluate(const Nbs* curve, double t)
{
    // p is the degree, one less than the order. The curve has n + p + 1 knots and so n + p spans;
    // for order 4 with 6 points that is 10 knots and 9 spans.
    const int p = curve->mord - 1;
    const int n = curve->ncpnt;
    std::vector<double> u(static_cast<size_t>(n + p + 1));
    for (int i = 0; i < n + p + 1; ++i) EXPECT_EQ(ac_GetNbcKnot(curve, i, &u[i]), 0);
    std::vector<double> basis(static_cast<size_t>(n + p), 0.0);
    // Degree 0: the spans are half-open, so a t at an inner knot belongs to one span only, and
    // empty spans between equal knots get nothing.
    for (int i = 0; i < n + p; ++i) basis[i] = (u[i] <= t && t < u[i + 1]) ? 1.0 : 0.0;
    // At t = u[n] the half-open test finds no span inside the range. For knots 0, 0, 0, 0, 1, 2,
    // 3, 3, 3, 3 with n = 6 and t = 3, last starts at 5, and since u[5] = 2 differs from u[6] = 3
    // that span is taken.
    if (t >= u[n]) { // the end of the range belongs to the last non-empty span
        int last = n - 1;
        while (last > 0 && u[last] == u[last + 1]) --last;
        basis.assign(basis.size(), 0.0);
        basis[last] = 1.0;
    }
    for (int k = 1; k <= p; ++k) {
        // Raises the degree by one in place. i has to ascend: basis[i + 1] is read before it is
        // overwritten, so it still holds the value of degree k - 1.
        for (int i = 0; i < n + p - k; ++i) {
            // With repeated knots the denominator is 0, and by convention the term then counts as
            // 0 instead of giving 0 / 0.
            const double a = u[i + k] - u[i] > 0 ? (t - u[i]) / (u[i + k] - u[i]) * basis[i] : 0.0;
            const double b
                = u[i + k + 1] - u[i + 1] > 0 ? (u[i + k + 1] - t) / (u[i + k + 1] - u[i + 1]) * basis[i + 1] : 0.0;
            basis[i] = a + b;
        }
    }
    double h[4] = {};
    // After p rounds only the first n entries are meaningful, one for each control point.
    for (int i = 0; i < n; ++i) {
        double point[4];
        EXPECT_EQ(ac_GetNbcCptHom(curve, i, point), 0);
        // Sums all four homogeneous components, so the weight is blended like the coordinates and
        // divided out only once at the end.
        for (int k = 0; k < 4; ++k) h[k] += basis[i] * point[k];
    }
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// The full circle of radius 2 about (1, -3) as a 2D rational quadratic curve of nine points.
Nbs* MakeCircleCurve()
{
    // cos 45 degrees, the weight of the corner points between two quarter arcs.
    const double s = std::sqrt(0.5);
    // Rows of x, y, weight for the unit circle: points on the circle alternate with corners of the
    // square around it, and the last row repeats the first to close the curve.
    const double xy[9][3]
        = {{1, 0, 1}, {1, 1, s}, {0, 1, 1}, {-1, 1, s}, {-1, 0, 1}, {-1, -1, s}, {0, -1, 1}, {1, -1, s}, {1, 0, 1}};
    std::vector<double> points;
    // Scales and shifts the unit circle, then multiplies by the weight, because the record stores
    // homogeneous points. The row (1, 1, s) becomes (3 s, -1 s, 0, s).
    for (const auto& q : xy) points.insert(points.end(), {q[2] * (1 + 2 * q[0]), q[2] * (-3 + 2 * q[1]), 0.0, q[2]});
    // 9 + 3 = 12 knots. The doubled inner knots split the range into four spans of 0.25, one for
    // each quarter circle.
    const double knots[12] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    Nbs* curve = nullptr;
    EXPECT_EQ(nwAlcNbs2(3, 9, 2, 1, &curve), 0);
    EXPECT_EQ(nwSetDbl(curve, points.data(), knots), 0);
    return curve;
}

const double kTol[2] = {1e-9, 1e-12};

TEST(NwCurveTransform, RationalCircleStaysOnItsCircleThroughARigidMotion)
{
    CurveGuard curve;
    curve.p = MakeCircleCurve();
    // Checked before the motion too, so that a wrong test curve or evaluation is not taken for a
    // fault of the transform. The 41 samples include the joints at 0.25, 0.5 and 0.75 and the very
    // end at 1, which uses the special case in Evaluate.
    for (int i = 0; i <= 40; ++i) {
        const std::vector<double> q = Evaluate(curve.p, i / 40.0);
        EXPECT_NEAR(std::hypot(q[0] - 1, q[1] + 3), 2.0, 1e-12) << i;
    }
    // A turn by 30 degrees about z followed by a shift: the centre goes to (c (1, -3)) + (5, 6, 0).
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // The matrix is stored row by row and applied to column points, so the shift sits in the
    // fourth entry of each row.
    const double m[16] = {c, -s, 0, 5, s, c, 0, 6, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(nwMtxNbs(kTol, m, curve.p), 0);
    const double cx = c * 1 - s * -3 + 5, cy = s * 1 + c * -3 + 6;
    for (int i = 0; i <= 40; ++i) {
        const std::vector<double> q = Evaluate(curve.p, i / 40.0);
        EXPECT_NEAR(std::hypot(q[0] - cx, q[1] - cy), 2.0, 1e-12) << i;
        // A 2D curve stores no z and reads it as exactly 0, also after the transform.
        EXPECT_EQ(q[2], 0.0);
    }
}

TEST(NwCurveTransform, ClampedCubicEndsAtItsEndControlPoints)
{
    CurveGuard curve;
    ASSERT_EQ(nwAlcNbs2(4, 6, 3, 0, &curve.p), 0);
    const double points[24] = {1, 2, 3, 1, 4, -1, 0, 1, 5, 5, 5, 1, -2, 7, 1, 1, 0, 0, 9, 1, 8, -6, 2, 1};
    const double knots[10] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    ASSERT_EQ(nwSetDbl(curve.p, points, knots), 0);
    // The end knots are repeated four times for order 4, so at either end a single basis value is
    // 1 and the others are 0. That is why the comparison can be exact.
    EXPECT_EQ(Evaluate(curve.p, 0.0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Evaluate(curve.p, 3.0), (std::vector<double>{8, -6, 2}));
}

TEST(NwCurveTransform, ATranslationKeepsTheAnalyticGeometryAScaleDropsIt)
{
    // The expected type, opncls and plnflg are either the values set below or -1, the unset state
    // of a new record. center0 counts only where the geometry is kept.
    struct Row {
        const char* name;
        double m[16];
        int32_t type, opncls, plnflg;
        bool keepsGeometry;
        double center0; // x of the circle's centre afterwards
    };
    const Row rows[] = {
        {"translation", {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1}, 3, 1, 1, true, 11},
        {"mirror in x is rigid too", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 3, 1, 1, true, -1},
        {"uniform scale by 2", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, -1, -1, -1, false, 0},
        {"projective last row", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.001, 0, 0, 1}, -1, -1, -1, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CurveGuard curve;
        curve.p = MakeCircleCurve();
        curve.p->type = 3;
        curve.p->opncls = 1;
        curve.p->plnflg = 1;
        auto* circle = NewRecord<NwCircle>(3);
        // The circle record describes the same circle as the curve: centre (1, -3) and radius 2.
        circle->center[0] = 1;
        circle->center[1] = -3;
        circle->axis1[0] = 1;
        circle->axis2[1] = 1;
        circle->param[0] = 2;
        curve.p->geo = circle;
        // Gives the curve some cached data, so that there is something for the transform to drop.
        ASSERT_EQ(nwAlcMMB(2, &curve.p->mmb), 0);
        // A shift by 10 moves the centre from 1 to 11 and the mirror takes it to -1. The
        // projective matrix has 0.001 in its last row, so the new weights depend on x and the
        // motion is not rigid.
        ASSERT_EQ(nwMtxNbs(kTol, row.m, curve.p), 0);
        EXPECT_EQ(curve.p->type, row.type);
        EXPECT_EQ(curve.p->opncls, row.opncls);
        EXPECT_EQ(curve.p->plnflg, row.plnflg);
        EXPECT_EQ(curve.p->mmb, nullptr); // cached data always goes
        // circle points to a record owned by the curve. Once the geometry has been dropped that
        // pointer may no longer be read, so this check and the continue below must come before the
        // lines that use it.
        ASSERT_EQ(curve.p->geo != nullptr, row.keepsGeometry);
        if (!row.keepsGeometry) continue;
        EXPECT_EQ(circle->center[0], row.center0);
        // The axis starts as (1, 0, 0), so its new x is the first matrix entry: 1 for the shift
        // and -1 for the mirror.
        EXPECT_EQ(circle->axis1[0], row.m[0]);
        EXPECT_EQ(circle->axis2[1], 1.0); // directions ignore the shift
        EXPECT_EQ(circle->param[0], 2.0);
    }
}

TEST(NwCurveTransform, AZeroWeightStopsTheWalkAfterThePointsBeforeIt)
{
    CurveGuard curve;
    curve.p = MakeCurve(2, 4, 3, 1); // points (i, 10 i, 100 i, 1 + i)
    // The weight of the third of four points, with valid points on both sides of it.
    curve.p->cpnt[4 * 2 + 3] = 0.0;
    const double shift[16] = {1, 0, 0, 7, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Empties the error stack so that entry 0 is the one pushed by this call.
    erClear();
    EXPECT_EQ(nwMtxNbs(kTol, shift, curve.p), 2);
    EXPECT_STREQ(erGetStackArea()->aEntries[0].acComment, "Zero weight");
    // The failure does not undo what was done before it: the first two points stay moved, to x = 7
    // and x = 15, so after code 2 a caller holds a partly transformed curve.
    EXPECT_EQ(curve.p->cpnt[0], 0.0 + 7 * 1); // x' = x + 7 w
    EXPECT_EQ(curve.p->cpnt[4], 1.0 + 7 * 2);
    EXPECT_EQ(curve.p->cpnt[8], 2.0); // the third point is left as it was
    // The fourth point has the valid weight 4 and is still unmoved, which shows that the walk
    // ended at the third and did not just skip it.
    EXPECT_EQ(curve.p->cpnt[12], 3.0);
}

} // namespace
