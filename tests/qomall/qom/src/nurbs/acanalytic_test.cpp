// The access layer: flags, knots and points of curves and surfaces, attachment of analytic
// records, the parameter orders of spheres and helices, and the codes and messages.
#include "qomall/qom/src/nurbs/acanalytic.h"

#include "fixtures/nurbs_codes.h"
#include "fixtures/nurbs_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace gtl;
using nurbstest::CurveGuard;
using nurbstest::ExpectCodes;
using nurbstest::NewRecord;
using nurbstest::SurfaceGuard;

namespace {

// Builds a flat unit square of order 2 with two points each way, all of weight 1. Each direction
// has 2 + 2 = 4 knots, so knot indexes run from 0 to 3 and point indexes from 0 to 1; the index
// rows in the table below depend on these sizes. If the call fails, the expectation is recorded
// and null comes back. The caller owns the surface and puts it in a guard.
Nbf* MakeSurface()
{
    const double points[16] = {0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1};
    const double knots[4] = {0, 0, 1, 1};
    Nbf* surface = nullptr;
    EXPECT_EQ(nfStNURB(2, 2, 2, 2, points, knots, knots, &surface), 0);
    return surface;
}

// Setting a type also decides what happens to the attached record. It stays only if its own type
// word equals the new type; otherwise it is freed and geo becomes null. A caller that keeps a
// pointer to a record must not use it after changing the type.
TEST(AcAnalytic, SettingTheSameTypeKeepsTheRecordAnotherTypeFreesIt)
{
    CurveGuard curve;
    ASSERT_EQ(nwAlcNbs2(2, 2, 3, 0, &curve.p), 0);
    ASSERT_EQ(ac_SetNbcType(curve.p, 3), 0);
    auto* circle = NewRecord<NwCircle>(3);
    ASSERT_EQ(ac_SetNbcCircle(curve.p, circle), 0);
    // The same type again must leave the very same record in place, which is why the pointer is
    // compared and not the content.
    ASSERT_EQ(ac_SetNbcType(curve.p, 3), 0);
    EXPECT_EQ(curve.p->geo, circle);
    ASSERT_EQ(ac_SetNbcType(curve.p, 1), 0);
    EXPECT_EQ(curve.p->geo, nullptr);
    EXPECT_EQ(curve.p->type, 1);
    // A record whose own type word is not the new type goes even when the type stays.
    curve.p->geo = NewRecord<NwCircle>(3);
    // The curve already has type 1, so a shortcut for an unchanged type would leave the circle
    // record of type 3 attached.
    ASSERT_EQ(ac_SetNbcType(curve.p, 1), 0);
    EXPECT_EQ(curve.p->geo, nullptr);

    SurfaceGuard surface;
    surface.p = MakeSurface();
    ASSERT_EQ(ac_SetNbfType(surface.p, 6), 0);
    auto* rev = NewRecord<NfRevSurface>(6);
    // The record of a surface of revolution owns a curve, so releasing it takes more than freeing
    // one block.
    ASSERT_EQ(nwAlcNbs2(2, 2, 3, 0, &rev->curve), 0);
    surface.p->geo = rev;
    ASSERT_EQ(ac_SetNbfType(surface.p, 6), 0);
    EXPECT_EQ(surface.p->geo, rev);
    ASSERT_EQ(ac_SetNbfType(surface.p, 0), 0); // frees the record and its curve
    EXPECT_EQ(surface.p->geo, nullptr);
}

TEST(AcAnalytic, SurfaceRecordsComeOnlyFromSurfacesOfTheirType)
{
    SurfaceGuard surface;
    surface.p = MakeSurface();
    ASSERT_EQ(ac_SetNbfType(surface.p, 1), 0);
    // The address only serves as a mark to show that the getter left the output alone; it is never
    // followed.
    NfPlane* plane = reinterpret_cast<NfPlane*>(&surface); // any non-null value
    NfPlane* const before = plane;
    // Empties the error stack so that the count below belongs to this one getter call.
    erClear();
    // The type fits but no record is attached. That gives -1 with the output untouched and no
    // error pushed, unlike a wrong type, which gives 3.
    EXPECT_EQ(ac_GetNbfPlane(surface.p, &plane), -1);
    EXPECT_EQ(plane, before);
    EXPECT_EQ(erGetStackArea()->nCount, 0);
    auto* record = NewRecord<NfPlane>(1);
    // The surface holds the record from here on, so the test does not free it.
    ASSERT_EQ(ac_SetNbfPlane(surface.p, record), 0);
    ASSERT_EQ(ac_GetNbfPlane(surface.p, &plane), 0);
    EXPECT_EQ(plane, record);
    NfSphere* sphere = nullptr;
    EXPECT_EQ(ac_GetNbfSphere(surface.p, &sphere), 3);
}

TEST(AcAnalytic, SphereGivesItsFifthParameterBeforeItsFourth)
{
    NfSphere sphere{};
    sphere.type = 4;
    // Each parameter is its place plus one, so the output shows directly which slot each value
    // came from.
    for (int i = 0; i < 5; ++i) sphere.param[i] = i + 1.0; // s1 .. s5
    double out[5] = {};
    // Outputs that are not wanted may be null. The last two come back exchanged: the fourth output
    // receives param[4], which is 5, and the fifth receives param[3], which is 4.
    ASSERT_EQ(ac_GetSphereAll(&sphere, nullptr, nullptr, nullptr, nullptr, &out[0], &out[1], &out[2], &out[3], &out[4]),
              0);
    EXPECT_EQ(std::vector<double>(out, out + 5), (std::vector<double>{1, 2, 3, 5, 4}));
}

TEST(AcAnalytic, KnotsAndPointsByIndex)
{
    CurveGuard curve;
    // Order 2 with 3 points gives 2 + 3 = 5 knots, matching the array below.
    ASSERT_EQ(nwAlcNbs2(2, 3, 2, 1, &curve.p), 0);
    // Each point takes four doubles, with the weight last and a zero in the third place for this
    // planar curve. Point 1 therefore starts at element 4 and reads 4, 5, 0, 6.
    const double points[12] = {1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9};
    const double knots[5] = {0, 0, 0.5, 1, 1};
    ASSERT_EQ(nwSetDbl(curve.p, points, knots), 0);
    double point[4] = {};
    ASSERT_EQ(ac_GetNbcCptHom(curve.p, 1, point), 0);
    EXPECT_EQ(std::vector<double>(point, point + 4), (std::vector<double>{4, 5, 0, 6}));
    double knot = 0;
    // Index 4 is the last of the five knots, so this sits right at the upper bound.
    ASSERT_EQ(ac_GetNbcKnot(curve.p, 4, &knot), 0);
    EXPECT_EQ(knot, 1.0);

    SurfaceGuard surface;
    surface.p = MakeSurface();
    // The second argument picks the direction, 0 for u and 1 for v. Index 3 is the last of the
    // four v knots.
    ASSERT_EQ(ac_GetNbfKnot(surface.p, 1, 3, &knot), 0);
    EXPECT_EQ(knot, 1.0);
    int32_t u = 0, v = 0;
    // The flags are set one direction at a time but read together. The different values 2 and 3
    // would reveal exchanged directions.
    ASSERT_EQ(ac_SetNbfPoleFlag(surface.p, 0, 2), 0);
    ASSERT_EQ(ac_SetNbfPoleFlag(surface.p, 1, 3), 0);
    ASSERT_EQ(ac_GetNbfPoleFlags(surface.p, &u, &v), 0);
    EXPECT_EQ(u, 2);
    EXPECT_EQ(v, 3);
}

TEST(AcAnalytic, CreatorsCopyTheFirstVectorAndMakeTheOthersUnitLength)
{
    // None of the vectors has length 1, so a copied vector and a normalized one cannot be
    // confused: dir has length 5, a1 2, a2 4 and a3 5.
    const double point[3] = {3, 4, 5}, dir[3] = {0, 0, 5}, a1[3] = {2, 0, 0}, a2[3] = {0, -4, 0}, a3[3] = {0, 3, 4};
    NwLine* line = nullptr;
    ASSERT_EQ(ac_CreateLine(point, dir, 1.5, 2.5, &line), 0);
    EXPECT_EQ(line->type, 1);
    // The point keeps its length because it is a position; only directions are scaled, so 0, 0, 5
    // becomes 0, 0, 1.
    EXPECT_EQ(std::vector<double>(line->point, line->point + 3), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(std::vector<double>(line->dir, line->dir + 3), (std::vector<double>{0, 0, 1}));
    double p1 = 0, p2 = 0;
    ASSERT_EQ(ac_GetLineParam(line, nullptr, nullptr, &p1, &p2), 0);
    EXPECT_EQ(p1, 1.5);
    EXPECT_EQ(p2, 2.5);
    // The caller owns what a creator returns. Line, plane and sphere records are released with a
    // plain std::free, while the helix further down needs more because it holds a curve.
    std::free(line);

    NfPlane* plane = nullptr;
    ASSERT_EQ(ac_CreatePlane(point, a1, a2, a3, 1, 2, 3, 4, &plane), 0);
    double axes[4][3], p[4];
    ASSERT_EQ(ac_GetPlaneAll(plane, axes[0], axes[1], axes[2], axes[3], &p[0], &p[1], &p[2], &p[3]), 0);
    EXPECT_EQ(std::vector<double>(axes[0], axes[0] + 3), (std::vector<double>{3, 4, 5}));
    // Dividing by the length 4 keeps the sign, so 0, -4, 0 turns into 0, -1, 0.
    EXPECT_EQ(std::vector<double>(axes[2], axes[2] + 3), (std::vector<double>{0, -1, 0}));
    // 3 / 5 and 4 / 5 have no exact binary form, so these two get a tolerance while the other
    // components are compared exactly.
    EXPECT_NEAR(axes[3][1], 0.6, 1e-15);
    EXPECT_NEAR(axes[3][2], 0.8, 1e-15);
    EXPECT_EQ(std::vector<double>(p, p + 4), (std::vector<double>{1, 2, 3, 4}));
    std::free(plane);

    NfSphere* sphere = nullptr;
    ASSERT_EQ(ac_CreateSphere(point, a1, a2, a3, 1, 2, 3, 4, 5, &sphere), 0);
    double s[5];
    ASSERT_EQ(ac_GetSphereAll(sphere, nullptr, nullptr, nullptr, nullptr, &s[0], &s[1], &s[2], &s[3], &s[4]), 0);
    // The creator takes the parameters as 1 to 5, and the getter hands back the last two
    // exchanged. Passing a getter's results straight to the creator in the same order would
    // therefore swap them.
    EXPECT_EQ(std::vector<double>(s, s + 5), (std::vector<double>{1, 2, 3, 5, 4}));
    std::free(sphere);
}

TEST(AcAnalytic, HelixKeepsItsOwnCurveAndGivesItsParametersInCreationOrder)
{
    const double origin[3] = {1, 2, 3}, a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0}, a3[3] = {0, 0, 1};
    Nbs* curve = nullptr;
    ASSERT_EQ(nwAlcNbs2(2, 2, 3, 0, &curve), 0);
    // A mark in the control points: finding 42 later shows that the points were copied and not
    // merely the record around them.
    curve->cpnt[4] = 42;
    NfHelix* helix = nullptr;
    ASSERT_EQ(ac_CreateHelix(origin, a1, a2, a3, 1, 2, 3, 4, curve, 5, &helix), 0);
    // Freed before the helix is read, so a helix that kept only the pointer would be left with a
    // curve that is gone.
    nwFreNbs(&curve); // the helix holds a copy of its own
    Nbs* copy = nullptr;
    double q[5] = {};
    // The getter makes one more copy for the caller, so changing or freeing the result does not
    // touch the helix. Unlike the sphere, the helix returns its five parameters in the order they
    // were given.
    ASSERT_EQ(ac_GetHelixAll(helix, nullptr, nullptr, nullptr, nullptr, &copy, &q[0], &q[1], &q[2], &q[3], &q[4]), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, helix->curve);
    EXPECT_EQ(copy->cpnt[4], 42);
    EXPECT_EQ(std::vector<double>(q, q + 5), (std::vector<double>{1, 2, 3, 4, 5}));
    // The copy belongs to the caller and is freed apart from the helix.
    nwFreNbs(&copy);
    void* geo = helix;
    // std::free on the helix alone would leave the curve it holds behind, so it goes through the
    // routine for analytic records, which takes the address of a void pointer.
    nfFreGeo(&geo);
}

TEST(AcAnalytic, CodesAndMessages)
{
    // The objects are static and built only while their pointer is null, so running the body again
    // reuses them. No row may change them in a way that later rows would notice: the table relies
    // on a curve and a surface without analytic records.
    static CurveGuard s_curve;
    if (!s_curve.p) nwAlcNbs2(2, 3, 2, 0, &s_curve.p);
    static SurfaceGuard s_surface;
    if (!s_surface.p) s_surface.p = MakeSurface();
    Nbs* c = s_curve.p;
    Nbf* f = s_surface.p;
    static NfPlane* s_plane = nullptr;
    static NfSphere* s_sphere = nullptr;
    static NfHelix* s_helix = nullptr;
    // A typed null, so that the rows hand over an int32_t pointer through a captured variable.
    int32_t* const noInt = nullptr;
    // A row gives a label, the call, the code it must return, and the function name and message of
    // the error it pushes. The recorded name is not always that of the called function:
    // ac_GetNbcType reports as "ax_GetNbcType" and ac_GetLineParam as "nwGetLin". These strings,
    // with their spelling and spacing, are compared as they stand, so a correction in the library
    // has to be made here too.
    ExpectCodes({
        {"ac_GetNbcType null",
         [] {
             int32_t t;
             return ac_GetNbcType(nullptr, &t);
         },
         1, "ax_GetNbcType", "NULL pointer"},
        {"ac_GetNbcType null output", [c, noInt] { return ac_GetNbcType(c, noInt); }, 2, "ax_GetNbcType",
         "NULL pointer"},
        {"ac_SetNbcType null", [] { return ac_SetNbcType(nullptr, 1); }, 1, "ax_SetNbcType", "NULL pointer"},
        {"ac_GetNbcDimension null output", [c, noInt] { return ac_GetNbcDimension(c, noInt); }, 2, "ac_GetNbcDimension",
         "NULL pointer"},
        {"ac_CheckNbcAnalytic null",
         [] {
             int32_t h;
             return ac_CheckNbcAnalytic(nullptr, &h);
         },
         1, "ac_CheckNbcAnalytic", "NULL pointer"},
        {"ac_SetNbcOpnCls null", [] { return ac_SetNbcOpnCls(nullptr, 0); }, 1, "ac_SetNbcOpnCls", "NULL pointer"},
        {"ac_SetNbcPlnflg null", [] { return ac_SetNbcPlnflg(nullptr, 0); }, 1, "ac_SetNbcPlnflg", "NULL pointer"},
        {"ac_GetNbcKnot past the last",
         [c] {
             // The curve has 2 + 3 = 5 knots, indexes 0 to 4, so 5 is the first one outside.
             double k;
             return ac_GetNbcKnot(c, 5, &k);
         },
         3, "ac_GetNbcKnot", "huge index"},
        {"ac_GetNbcKnot negative",
         [c] {
             // A negative index gets the same code and message as one that is too large.
             double k;
             return ac_GetNbcKnot(c, -1, &k);
         },
         3, "ac_GetNbcKnot", "huge index"},
        {"ac_GetNbcCptHom index ncpnt",
         [c] {
             // Three points have indexes 0 to 2, so an index equal to the point count is refused.
             double p[4];
             return ac_GetNbcCptHom(c, 3, p);
         },
         3, "ac_GetNbcCptHom", "U index is out of range"},
        {"ac_GetNbcCptHom null output", [c] { return ac_GetNbcCptHom(c, 0, nullptr); }, 2, "ac_GetNbcCptHom",
         "NULL pointer"},
        {"ac_GetNbcLine no record",
         [c] {
             // The curve is valid but nothing is attached to it, so the missing record gets code
             // 3, apart from 1 for a null curve and 2 for a null record in the setter.
             NwLine* l;
             return ac_GetNbcLine(c, &l);
         },
         3, "ac_GetNbcLine", "NULL pointer"},
        {"ac_SetNbcCircle null record", [c] { return ac_SetNbcCircle(c, nullptr); }, 2, "ac_SetNbcCircle",
         "NULL pointer"},
        {"ac_GetNbfOpnCls uv 2",
         [f] {
             // Only 0 and 1 name a direction; 2 here and -1 in the next row test both sides of
             // that range.
             int32_t x;
             return ac_GetNbfOpnCls(f, 2, &x);
         },
         3, "ac_GetNbfOpnCls", "Invalid UV flag"},
        {"ac_GetNbfRational uv -1",
         [f] {
             int32_t x;
             return ac_GetNbfRational(f, -1, &x);
         },
         3, "ac_GetNbfRational", "Invalid UV flag"},
        {"ac_GetNbfPoleFlags null v output",
         [f, noInt] {
             int32_t u;
             return ac_GetNbfPoleFlags(f, &u, noInt);
         },
         11, "ac_GetNbfPoleFlags", "ac_GetNbfPoleFlag", 2},
        {"ac_GetNbfKnot uv 2",
         [f] {
             // A bad direction has code 5 here because 3 and 4 are already taken by a bad u index
             // and a bad v index.
             double k;
             return ac_GetNbfKnot(f, 2, 0, &k);
         },
         5, "ac_GetNbfKnot", "Invalid UV flag"},
        {"ac_GetNbfKnot u index uord + ucpnt",
         [f] {
             // With order 2 and two points there are four knots, so 4 is one past the end. The
             // same index in v gives 4 instead of 3, which tells the caller which direction was
             // wrong.
             double k;
             return ac_GetNbfKnot(f, 0, 4, &k);
         },
         3, "ac_GetNbfKnot", "Index is out of range"},
        {"ac_GetNbfKnot v index uord + ucpnt",
         [f] {
             double k;
             return ac_GetNbfKnot(f, 1, 4, &k);
         },
         4, "ac_GetNbfKnot", "Index is out of range"},
        {"ac_GetNbfCntrolPoint u",
         [f] {
             // Two points in u allow the indexes 0 and 1. The v index is valid, so the code can
             // only come from u.
             double p[4];
             return ac_GetNbfCntrolPoint(f, 2, 0, p);
         },
         3, "ac_GetNbfCntrolPoint", "U index is out of range"},
        {"ac_GetNbfCntrolPoint v",
         [f] {
             // Here u is valid and v is negative, which gives the separate code 4.
             double p[4];
             return ac_GetNbfCntrolPoint(f, 0, -1, p);
         },
         4, "ac_GetNbfCntrolPoint", "V index is out of range"},
        {"ac_SetNbfCloseFlag uv 5", [f] { return ac_SetNbfCloseFlag(f, 5, 1); }, 3, "ac_SetNbfCloseFlag",
         "Invalid UV flag"},
        {"ac_SetNbfRationalFlag null", [] { return ac_SetNbfRationalFlag(nullptr, 0, 1); }, 1, "ac_SetNbfRationalFlag",
         "NULL pointer"},
        {"ac_SetNbfRotationParam null", [] { return ac_SetNbfRotationParam(nullptr, 1); }, 1, "ac_SetNbfRotationParam",
         "NULL pointer"},
        {"ac_GetNbfPlane not a plane", [f] { return ac_GetNbfPlane(f, &s_plane); }, 3, "ac_GetNbfPlane",
         "Given surface is not plane"},
        {"ac_GetNbfSphere not a sphere", [f] { return ac_GetNbfSphere(f, &s_sphere); }, 3, "ac_GetNbfSphere",
         "Given surface is not sphere"},
        {"ac_GetNbfHelix not a helix", [f] { return ac_GetNbfHelix(f, &s_helix); }, 3, "ac_GetNbfHelix",
         "Given surface is not helix"},
        {"ac_SetNbfPlane not a plane", [f] { return ac_SetNbfPlane(f, nullptr); }, 2, "ac_SetNbfPlane",
         "Given surface is not palne"},
        {"ac_SetNbfSphere not a sphere", [f] { return ac_SetNbfSphere(f, nullptr); }, 2, "ac_SetNbfSphere",
         "Given surface is not sphere"},
        {"ac_SetNbfHelix not a helix", [f] { return ac_SetNbfHelix(f, nullptr); }, 2, "ac_SetNbfHelix",
         "Given surface is not helix"},
        {"ac_GetLineParam null", [] { return ac_GetLineParam(nullptr, nullptr, nullptr, nullptr, nullptr); }, 1,
         "nwGetLin", "NULL pointer"},
        {"ac_GetCircleParam null",
         [] { return ac_GetCircleParam(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, 1, "nwGetCir",
         "NULL pointer"},
        {"ac_GetPlaneAll null pushes nothing",
         [] { return ac_GetPlaneAll(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
         1, nullptr, ""},
        {"ac_GetSphereAll null pushes nothing",
         [] {
             // A null sphere gives code 1 but leaves no entry on the error stack, so a caller
             // learns of it from the return value alone.
             return ac_GetSphereAll(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr);
         },
         1, nullptr, ""},
        {"ac_GetHelixAll curve copy fails",
         [] {
             // Static and zeroed, so its curve is null. Asking for a copy then makes nwCpyNbs
             // fail: the entry carries that function's name, while the getter returns its own code
             // 12.
             static NfHelix h{};
             h.type = 9;
             Nbs* copy = nullptr;
             return ac_GetHelixAll(&h, nullptr, nullptr, nullptr, nullptr, &copy, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
         },
         12, "nwCpyNbs", "  illegal inputs ( orgcvp )        ", 1},
        {"ac_CreateLine null output",
         [] {
             const double v[3] = {1, 0, 0};
             return ac_CreateLine(v, v, 0, 0, nullptr);
         },
         1, "ac_CreateLine", "NULL pointer for output arg"},
        {"ac_CreateLine zero direction",
         [] {
             // A direction of length zero cannot be scaled to length 1. The row returns -1 if the
             // output was set, so it also proves that a failed creation hands out no record.
             const double v[3] = {1, 0, 0}, zero[3] = {0, 0, 0};
             static NwLine* s_line = nullptr;
             const int32_t code = ac_CreateLine(v, zero, 0, 0, &s_line);
             return s_line ? -1 : code;
         },
         1, "ac_CreateLine", "bfVecUnt"},
        {"ac_CreateCircle second axis below the floor",
         [] {
             // A length of 1e-16 is not zero, yet it is too short to scale and is refused in the
             // same way. The first axis is valid, so the failure has to come from the second.
             const double v[3] = {1, 0, 0}, tiny[3] = {1e-16, 0, 0};
             NwCircle* c = nullptr;
             return ac_CreateCircle(v, v, tiny, 0, 0, 0, &c);
         },
         1, "ac_CreateCircle", "bfVecUnt"},
        {"ac_CreatePlane null input",
         [] {
             // Null inputs and axes that cannot be scaled share code 1 in this creator; only the
             // message tells them apart.
             const double v[3] = {1, 0, 0};
             NfPlane* o;
             return ac_CreatePlane(v, v, nullptr, v, 0, 0, 0, 0, &o);
         },
         1, "ac_CreatePlane", "NULL pointer"},
        {"ac_CreateSphere third axis zero",
         [] {
             // The first two axes pass, so the failure shows that the third is checked as well.
             const double v[3] = {1, 0, 0}, zero[3] = {};
             NfSphere* o;
             return ac_CreateSphere(v, v, v, zero, 0, 0, 0, 0, 0, &o);
         },
         1, "ac_CreateSphere", "bfVecUnt"},
        {"ac_CreateHelix null origin",
         [c] {
             // The helix creator reports in finer steps: 1 for a null input, 4, 5 and 6 for the
             // first, second and third axis, and 7 for the curve.
             const double v[3] = {1, 0, 0};
             NfHelix* o;
             return ac_CreateHelix(nullptr, v, v, v, 0, 0, 0, 0, c, 0, &o);
         },
         1, "ac_CreateHelix", "NULL input"},
        {"ac_CreateHelix first axis zero",
         [c] {
             const double v[3] = {1, 0, 0}, zero[3] = {};
             NfHelix* o;
             return ac_CreateHelix(v, zero, v, v, 0, 0, 0, 0, c, 0, &o);
         },
         4, "ac_CreateHelix", "bfVecUnt"},
        {"ac_CreateHelix second axis zero",
         [c] {
             // The first axis is valid here, so code 5 belongs to the second alone.
             const double v[3] = {1, 0, 0}, zero[3] = {};
             NfHelix* o;
             return ac_CreateHelix(v, v, zero, v, 0, 0, 0, 0, c, 0, &o);
         },
         5, "ac_CreateHelix", "bfVecUnt"},
        {"ac_CreateHelix third axis zero",
         [c] {
             const double v[3] = {1, 0, 0}, zero[3] = {};
             NfHelix* o;
             return ac_CreateHelix(v, v, v, zero, 0, 0, 0, 0, c, 0, &o);
         },
         6, "ac_CreateHelix", "bfVecUnt"},
        {"ac_CreateHelix without curve",
         [] {
             // All three axes are the same vector and still pass, since code 7 is reached only
             // after them. The creator checks that each axis can be scaled, not that they are
             // perpendicular. The missing curve is noticed when the copy is made, so the message
             // names nwCpyNbs.
             const double v[3] = {1, 0, 0};
             NfHelix* o;
             return ac_CreateHelix(v, v, v, v, 0, 0, 0, 0, nullptr, 0, &o);
         },
         7, "ac_CreateHelix", "nwCpyNbs"},
    });
    // The getters were called on a surface of another type and returned 3; these pointers show
    // that they also left their outputs untouched.
    EXPECT_EQ(s_plane, nullptr);
    EXPECT_EQ(s_sphere, nullptr);
    EXPECT_EQ(s_helix, nullptr);
}

} // namespace
