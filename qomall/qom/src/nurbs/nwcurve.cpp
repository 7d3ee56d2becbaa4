/*
 * Manages NURBS curve records: allocation, release, deep copies, access to control points,
 * bounding boxes and matrix transforms. A curve owns two main blocks, one with the header and
 * knots and one with the control points, besides optional cached forms and an analytic record.
 * Control points are stored with 2, 3 or 4 doubles, and one accessor presents them uniformly as x,
 * y, z and w to the code that sets, boxes or transforms them. A transform changes the points,
 * drops the cached forms, and then either moves the analytic record along or discards it.
 */
#include "qomall/qom/src/nurbs/nwcurve.h"

#include "qomall/qom/src/nurbs/bfmatrix.h"
#include "qomall/qom/src/nurbs/nbroutine.h"
#include "qomall/qom/src/nurbs/nhthreadcontext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace gtl {

static_assert(std::is_trivially_copyable_v<Nbs> && std::is_standard_layout_v<Nbs>, "curve records live on the C heap");

namespace {

constexpr int32_t st_CopyPad = 35; // nwCpyNbs' messages
constexpr int32_t st_QueryPad = 33; // nwGetInt, nwSetDbl and the copiers

// The analytic curve kinds, in the order of nwCpyGeo's codes for a failing copier (2, 4, 5, 6, 7).
struct NwGeoKind {
    NbAnalyticKind kind;
    int32_t iCopyFailCode;
    const char* acCopyFail;
};
// Each code is the type plus one. Type 2 has no row, and nwCpyGeo answers it with code 3 itself,
// so a new row needs a code that fits this scheme.
const NwGeoKind st_aGeoKinds[] = {
    {{1, sizeof(NwLine), "nwCpyLin", "illegal inputs ( orglinep )", "can't alloc line data", -1, nullptr, st_QueryPad},
     2,
     "err in nwCpyLin()"},
    {{3, sizeof(NwCircle), "nwCpyCir", "illegal inputs ( orgcirclep )", "can't alloc circle data", -1, nullptr,
      st_QueryPad},
     4,
     "err in nwCpyCir()"},
    {{4, sizeof(NwEllipse), "nwCpyEll", "illegal inputs ( orgellipsep )", "can't alloc ellipse data", -1, nullptr,
      st_QueryPad},
     5,
     "err in nwCpyEll()"},
    {{5, sizeof(NwParabola), "nwCpyPar", "illegal inputs ( orgparabolap )", "can't alloc parabola data", -1, nullptr,
      st_QueryPad},
     6,
     "err in nwCpyPar()"},
    {{6, sizeof(NwHyperbola), "nwCpyHyp", "illegal inputs ( orghyperbolap )", "can't alloc hyperbola data", -1, nullptr,
      st_QueryPad},
     7,
     "err in nwCpyHyp()"},
};

const NwGeoKind* st_FindGeoKind(int32_t type)
{
    return NbFindKind(st_aGeoKinds, type);
}

// The lookup result is used without a null test, so the type must be one that has a row: 1, 3, 4,
// 5 or 6.
template <class T> int32_t st_CopyKind(int32_t type, const T* org, T** out)
{
    return NbCopyAnalytic(st_FindGeoKind(type)->kind, org, reinterpret_cast<void**>(out));
}

bool st_ValidCounts(const Nbs* rec)
{
    // Order 4 with 3 control points fails, for example, while order 1 with 2 points passes.
    return rec->mord >= 1 && rec->ncpnt >= 2 && rec->ncpnt >= rec->mord;
}

int32_t st_FreeBlock(void* p)
{
    std::free(p);
    return 0;
}
// One free is enough, as nwAlcCvP puts the segments and coefficients into the same block as the
// header. The same holds for the boxes of nwAlcMMB, and null is allowed because std::free ignores
// it.
int32_t nwFreCrP(NwPolyCurve* p)
{
    return st_FreeBlock(p);
}
int32_t nwFreMMB(NwMinMaxBox* p)
{
    return st_FreeBlock(p);
}
int32_t nwFreGeo(void* p)
{
    return st_FreeBlock(p);
}

// v = m * (v, w) for a point (w = 1) or a direction (w = 0).
void st_Transform3(const double m[16], double v[3], double w)
{
    // The fourth component decides whether the translation counts. Under a pure shift by (5, 0, 0)
    // the point (1, 2, 3) becomes (6, 2, 3), while the direction (1, 2, 3) stays as it is.
    const double adIn[4] = {v[0], v[1], v[2], w};
    double adOut[4];
    bfMtxMul(4, 4, 1, m, adIn, adOut);
    // The fourth result is dropped without a division; nwMtxNbs calls this just for matrices it
    // has accepted as rigid motions.
    std::memcpy(v, adOut, 3 * sizeof(double));
}

// Works for a record type with center, axis1 and axis2; the centre moves as a point and the axes
// turn as directions.
template <class TConic> void st_TransformConic(const double m[16], void* pGeo)
{
    auto* pConic = static_cast<TConic*>(pGeo);
    st_Transform3(m, pConic->center, 1.0);
    st_Transform3(m, pConic->axis1, 0.0);
    st_Transform3(m, pConic->axis2, 0.0);
}

// Moves an analytic record with a rigid motion; its parameters stay as they are. The record's
// own type word decides its layout.
void st_TransformGeo(const double m[16], void* pGeo)
{
    int32_t iTypeWord = 0;
    // Copying the bytes reads the type word before it is known which struct the pointer leads to.
    std::memcpy(&iTypeWord, pGeo, sizeof iTypeWord);
    switch (iTypeWord) {
    case 1: {
        auto* pLine = static_cast<NwLine*>(pGeo);
        st_Transform3(m, pLine->point, 1.0);
        st_Transform3(m, pLine->dir, 0.0);
        break;
    }
    case 3: st_TransformConic<NwCircle>(m, pGeo); break;
    case 4: st_TransformConic<NwEllipse>(m, pGeo); break;
    case 5: st_TransformConic<NwParabola>(m, pGeo); break;
    case 6: st_TransformConic<NwHyperbola>(m, pGeo); break;
    default: break;
    }
}

} // namespace

int32_t nwAlcNbs2(int32_t mord, int32_t ncpnt, int32_t dimension, int32_t rational, Nbs** out)
{
    const char* const acName = "nwAlcNbs2";
    if (out) *out = nullptr;
    // Checked before use: an order below 1 would make the knot count wrong or negative.
    if (!out || ncpnt < 2 || ncpnt < mord || mord < 1) return NbFail(acName, 1, "illegal inputs ( mord or ncpnt )");
    // Doubles stored per control point: 2, 3 or 4, depending on dimension and rationality.
    int32_t c = 0;
    if (nwCalCmpCtp(dimension, rational, &c) != 0) return NbFail(acName, 2, "err in nwCalCmpCtp()");
    const uint64_t nHead = NbAlign8(sizeof(Nbs));
    uint64_t nBlock = nHead;
    // The knots share the block of the header: order 4 with 7 control points needs 11 knots, or 88
    // bytes more.
    if (!NbAddBlockBytes(nBlock, int64_t{mord} + ncpnt, sizeof(double)))
        return NbFail(acName, 3, "can't alloc flags and knots data area");
    auto* pRec = static_cast<Nbs*>(NbAllocZeroed(nBlock));
    if (!pRec) return NbFail(acName, 3, "can't alloc flags and knots data area");
    uint64_t nPoints = 0;
    // The points get a block of their own, which is why nwFreNbs frees cpnt separately from the
    // record.
    auto* pPoints = NbAddBlockBytes(nPoints, int64_t{ncpnt} * c, sizeof(double))
        ? static_cast<double*>(NbAllocZeroed(nPoints))
        : nullptr;
    if (!pPoints) {
        std::free(pRec);
        return NbFail(acName, 4, "can't alloc ctl pnts data area");
    }
    // These words start at -1, the value nwMtxNbs also gives them once the curve's description no
    // longer holds.
    pRec->type = -1;
    pRec->opncls = -1;
    pRec->plnflg = -1;
    pRec->dimension = dimension;
    pRec->rational = rational;
    pRec->mord = mord;
    pRec->ncpnt = ncpnt;
    // The knots lie inside the record's block and must not be freed on their own. The pointers to
    // cached and analytic data are not set here and rely on the zeroed memory to be null.
    pRec->knot = reinterpret_cast<double*>(reinterpret_cast<char*>(pRec) + nHead);
    pRec->cpnt = pPoints;
    *out = pRec;
    return 0;
}

int32_t nwFreNbs(Nbs** rec)
{
    if (!rec || !*rec) return 0;
    // The caller's pointer is cleared before the release starts, so it does not dangle. The owned
    // data must go before the record, since it is reached through the record.
    Nbs* pRec = *rec;
    *rec = nullptr;
    if (nwFreeCachedData(pRec) != 0) return NbFail("nwFreNbs", 1, "err in nwFreeCachedData()");
    std::free(pRec->cpnt);
    std::free(pRec);
    return 0;
}

int32_t nwFreeCachedData(Nbs* rec)
{
    return nwFreeCachedData2(rec, true);
}

// With bWithGeometry false the analytic record survives, which nwMtxNbs needs in order to move it
// with the curve.
int32_t nwFreeCachedData2(Nbs* rec, bool bWithGeometry)
{
    const char* const acName = "nwFreeCachedData2";
    if (!rec) return NbFail(acName, 5, "NULL curve pointer");
    // The pointers are taken out of the record and cleared before the first free, so the curve
    // does not refer to freed memory even if a step returns early.
    NbCacheBlock* pDbr = rec->dbr;
    NwPolyCurve* pCrp = rec->crp;
    NwMinMaxBox* pMmb = rec->mmb;
    rec->dbr = nullptr;
    rec->crp = nullptr;
    rec->mmb = nullptr;
    if (nwFreDBR(&pDbr) != 0) return NbFail(acName, 1, "err in nwFreDBR()");
    if (nwFreCrP(pCrp) != 0) return NbFail(acName, 2, "err in nwFreCrP()");
    if (nwFreMMB(pMmb) != 0) return NbFail(acName, 3, "err in nwFreMMB()");
    if (bWithGeometry) {
        void* pGeo = rec->geo;
        rec->geo = nullptr;
        if (nwFreGeo(pGeo) != 0) return NbFail(acName, 4, "err in nwFreGeo()");
    }
    return 0;
}

// Makes a deep copy that shares no memory with the original. The dbr chain is not carried over and
// stays null in the copy.
int32_t nwCpyNbs(const Nbs* org, Nbs** out)
{
    const char* const acName = "nwCpyNbs";
    if (out) *out = nullptr;
    if (!org || !out) return NbFailPadded(acName, 1, "  illegal inputs ( orgcvp )", st_CopyPad);
    if (!st_ValidCounts(org)) return NbFailPadded(acName, 2, "  illegal inputs ( mord or ncpnt )", st_CopyPad);
    Nbs* pCopy = nullptr;
    if (nwAlcNbs2(org->mord, org->ncpnt, org->dimension, org->rational, &pCopy) != 0)
        return NbFailPadded(acName, 3, "  err in nwAlcNbs2()", st_CopyPad);
    // Usable at each stage of the copy, because a member not yet filled is still null and nwFreNbs
    // accepts that. The caller's pointer remains null.
    auto fail = [&](int32_t iCode, const char* acMessage) {
        nwFreNbs(&pCopy);
        return NbFailPadded(acName, iCode, acMessage, st_CopyPad);
    };
    int32_t c = 0;
    if (nwGetCmpCtp(org, &c) != 0) return fail(9, "  err in nwGetCmpCtp()");
    if (!org->cpnt) return fail(4, "  illegal inputs ( cpnt )");
    if (!org->knot) return fail(5, "  illegal inputs ( knot )");
    pCopy->type = org->type;
    pCopy->opncls = org->opncls;
    pCopy->plnflg = org->plnflg;
    std::memcpy(pCopy->cpnt, org->cpnt, static_cast<size_t>(org->ncpnt) * static_cast<size_t>(c) * sizeof(double));
    std::memcpy(pCopy->knot, org->knot,
                (static_cast<size_t>(org->mord) + static_cast<size_t>(org->ncpnt)) * sizeof(double));
    // The optional parts are copied when present. The analytic record is copied by the curve's
    // type, so a curve of type 0 that still carries one fails with code 8.
    if (org->crp && nwCpyCvp(org->crp, &pCopy->crp) != 0) return fail(6, "  err in nwCpyCvP()");
    if (org->mmb && nwCpyMMB(org->mmb, &pCopy->mmb) != 0) return fail(7, "  err in nwCpyMMB()");
    if (org->geo && nwCpyGeo(org->type, org->geo, &pCopy->geo) != 0) return fail(8, "  err in nwCpyGeo()");
    *out = pCopy;
    return 0;
}

int32_t nwGetInt(const Nbs* rec, int32_t* mord, int32_t* ncpnt, int32_t* nknot)
{
    if (!rec) return NbFailPadded("nwGetInt", 4, "illegal inputs ( curvp )", st_QueryPad);
    if (!st_ValidCounts(rec)) return NbFailPadded("nwGetInt", 5, "illegal inputs ( mord or ncpnt )", st_QueryPad);
    if (mord) *mord = rec->mord;
    if (ncpnt) *ncpnt = rec->ncpnt;
    // The knot count is derived, not stored: order 4 with 7 control points gives 11.
    if (nknot) *nknot = rec->mord + rec->ncpnt;
    return 0;
}

// Gives pointers to x, y, z and w of control point i, whatever the storage layout, so callers can
// read and write through them. Components that are not stored point to scratch slots shared by the
// thread, so the pointers for one point must be used before the next call. The index is not
// checked.
void nwGetCptComponents(const Nbs* rec, int32_t i, double* apComponent[4])
{
    // Without a context (at process exit) a slot of the thread's own serves the same purpose.
    thread_local double t_adSlots[2];
    NhThreadContext* pContext = NhGetCurrentContext();
    double* pZ = pContext ? &pContext->dImplicitZ : &t_adSlots[0];
    double* pW = pContext ? &pContext->dImplicitWeight : &t_adSlots[1];
    int32_t c = 4;
    nwCalCmpCtp(rec->dimension, rec->rational, &c);
    // With 3 doubles per point, point 5 starts at double 15.
    double* pPoint = rec->cpnt + static_cast<size_t>(i) * static_cast<size_t>(c);
    apComponent[0] = pPoint;
    apComponent[1] = pPoint + 1;
    if (c == 4) {
        apComponent[2] = pPoint + 2;
        apComponent[3] = pPoint + 3;
        return;
    }
    *pZ = 0.0;
    // The slot is reset on each call because nwSetDbl and nwMtxNbs write through these pointers
    // and may have left another value there.
    apComponent[2] = pZ;
    if (c == 3) {
        // A rational 2D point is stored as x, y, w, so the weight is the third double.
        apComponent[3] = pPoint + 2;
        return;
    }
    *pW = 1.0;
    apComponent[3] = pW;
}

int32_t nwSetDbl(Nbs* rec, const double* points, const double* knots)
{
    if (!rec) return NbFailPadded("nwSetDbl", 1, "illegal inputs ( crvp == NULL)", st_QueryPad);
    if (points) {
        for (int32_t i = 0; i < rec->ncpnt; ++i) {
            double* apComponent[4];
            nwGetCptComponents(rec, i, apComponent);
            // The input has four doubles per point whatever the curve stores. For a plain 2D curve
            // the z and w values land in the scratch slots and are not kept.
            for (int k = 0; k < 4; ++k) *apComponent[k] = points[4 * static_cast<size_t>(i) + k];
        }
    }
    // A null array leaves that part of the curve unchanged. The knots must number mord + ncpnt,
    // and their values are not checked.
    if (knots)
        std::memcpy(rec->knot, knots,
                    (static_cast<size_t>(rec->mord) + static_cast<size_t>(rec->ncpnt)) * sizeof(double));
    return 0;
}

// Gives 2 for plain 2D points, 3 for rational 2D points and 4 for the rest. A non-rational 3D
// curve therefore stores its weights too.
int32_t nwCalCmpCtp(int32_t dimension, int32_t rational, int32_t* c)
{
    if (!c) return NbFail("nwCalCmpCtp", 1, "illegal inputs");
    *c = dimension == 2 ? (rational != 0 ? 3 : 2) : 4;
    return 0;
}

int32_t nwGetCmpCtp(const Nbs* rec, int32_t* c)
{
    if (!rec || !c) return NbFail("nwGetCmpCtp", 1, "illegal inputs");
    if (nwCalCmpCtp(rec->dimension, rec->rational, c) != 0) return NbFail("nwGetCmpCtp", 2, "err in nwCalCmpCtp()");
    return 0;
}

int32_t nwGetLin(const NwLine* line, double point[3], double direction[3], double* p1, double* p2)
{
    if (!line) return NbFail("nwGetLin", 1, "NULL pointer");
    // Here and in nwGetCir a null output is skipped, so the caller can ask for single values.
    if (point) std::memcpy(point, line->point, sizeof line->point);
    if (direction) std::memcpy(direction, line->dir, sizeof line->dir);
    if (p1) *p1 = line->param[0];
    if (p2) *p2 = line->param[1];
    return 0;
}

int32_t nwGetCir(const NwCircle* circle, double center[3], double axis1[3], double axis2[3], double* p1, double* p2,
                 double* p3)
{
    if (!circle) return NbFail("nwGetCir", 1, "NULL pointer");
    if (center) std::memcpy(center, circle->center, sizeof circle->center);
    if (axis1) std::memcpy(axis1, circle->axis1, sizeof circle->axis1);
    if (axis2) std::memcpy(axis2, circle->axis2, sizeof circle->axis2);
    if (p1) *p1 = circle->param[0];
    if (p2) *p2 = circle->param[1];
    if (p3) *p3 = circle->param[2];
    return 0;
}

int32_t nwBoxNbs2(const double tol[2], const Nbs* rec, int32_t ndim, double min[], double max[])
{
    // Only the second tolerance matters here, as the limit for weights; without tolerances the
    // limit is 0.
    return nwCalBoxCtp(tol ? tol[1] : 0.0, rec, ndim, min, max);
}

// Boxes the control points, not the curve itself, in the first ndim coordinates. Failure returns 1
// without an entry on the error stack, and min and max may then hold the box of the points read so
// far.
int32_t nwCalBoxCtp(double tol, const Nbs* rec, int32_t ndim, double min[], double max[])
{
    if (ndim < 2 || ndim > 3 || !rec || !rec->cpnt || !min || !max) return 1;
    for (int32_t i = 0; i < rec->ncpnt; ++i) {
        double* apComponent[4];
        nwGetCptComponents(rec, i, apComponent);
        double adPoint[3] = {*apComponent[0], *apComponent[1], *apComponent[2]};
        // Without the rational flag the coordinates are used as stored, even where a w is present.
        if (rec->rational != 0) {
            const double w = *apComponent[3];
            // The negated comparison also rejects a weight that is not a number, and the second
            // test rejects zero when the tolerance is 0.
            if (!(std::fabs(w) >= tol) || w == 0.0) return 1;
            // Homogeneous to Cartesian: (4, 6, 8) with weight 2 becomes (2, 3, 4).
            for (double& d : adPoint) d /= w;
        }
        for (int32_t k = 0; k < ndim; ++k) {
            // The first point sets both corners, so the caller need not preset them; a curve with
            // no points leaves them untouched.
            if (i == 0 || adPoint[k] < min[k]) min[k] = adPoint[k];
            if (i == 0 || adPoint[k] > max[k]) max[k] = adPoint[k];
        }
    }
    return 0;
}

int32_t nwCpyGeo(int32_t type, const void* org, void** out)
{
    const char* const acName = "nwCpyGeo";
    if (out) *out = nullptr;
    // Having nothing to copy counts as success, whatever the type, and gives a null result.
    if (!org) return 0;
    if (type == 0) return NbFailPadded(acName, 1, "illegal inputs", st_QueryPad);
    if (type == 2) return NbFailPadded(acName, 3, "illegal inputs", st_QueryPad);
    const NwGeoKind* pKind = st_FindGeoKind(type);
    if (!pKind) return NbFailPadded(acName, 8, "illegal inputs ( type )", st_QueryPad);
    if (NbCopyAnalytic(pKind->kind, org, out) != 0)
        return NbFailPadded(acName, pKind->iCopyFailCode, pKind->acCopyFail, st_QueryPad);
    return 0;
}

int32_t nwCpyLin(const NwLine* org, NwLine** out)
{
    // The number is the type word of the table row, here and in the four copiers below. As type 2
    // has no row, the circle is 3.
    return st_CopyKind(1, org, out);
}
int32_t nwCpyCir(const NwCircle* org, NwCircle** out)
{
    return st_CopyKind(3, org, out);
}
int32_t nwCpyEll(const NwEllipse* org, NwEllipse** out)
{
    return st_CopyKind(4, org, out);
}
int32_t nwCpyPar(const NwParabola* org, NwParabola** out)
{
    return st_CopyKind(5, org, out);
}
int32_t nwCpyHyp(const NwHyperbola* org, NwHyperbola** out)
{
    return st_CopyKind(6, org, out);
}

int32_t nwAlcCvP(int32_t nseg, int32_t deg, NwPolyCurve** out)
{
    if (out) *out = nullptr;
    // Degree 0 is allowed and means a single coefficient of four doubles per segment.
    if (!out || nseg < 1 || deg < 0) return NbFail("nwAlcCvP", 1, "illegal inputs ( nseg or deg )");
    const uint64_t nHead = NbAlign8(sizeof(NwPolyCurve));
    uint64_t nBlock = nHead;
    // The product is formed in 64 bits, where a segment count times a degree plus one cannot
    // overflow.
    const bool bSized = NbAddBlockBytes(nBlock, nseg, sizeof(NwPolySegment))
        && NbAddBlockBytes(nBlock, int64_t{nseg} * (int64_t{deg} + 1), 4 * sizeof(double));
    auto* pBlock = bSized ? static_cast<char*>(NbAllocZeroed(nBlock)) : nullptr;
    if (!pBlock) return NbFail("nwAlcCvP", 2, "can't alloc poly curve data area");
    auto* pCurve = reinterpret_cast<NwPolyCurve*>(pBlock);
    pCurve->nseg = nseg;
    pCurve->deg = deg;
    pCurve->nWord = -1;
    pCurve->seg = reinterpret_cast<NwPolySegment*>(pBlock + nHead);
    // Coefficients start right behind the last segment record. With 3 segments of degree 3 each
    // has 16 doubles, so segment 2 starts at double 32.
    auto* pCoef = reinterpret_cast<double*>(pCurve->seg + nseg);
    for (int32_t i = 0; i < nseg; ++i)
        pCurve->seg[i].coef = pCoef + static_cast<size_t>(i) * 4 * (static_cast<size_t>(deg) + 1);
    *out = pCurve;
    return 0;
}

int32_t nwAlcMMB(int32_t nseg, NwMinMaxBox** out)
{
    if (out) *out = nullptr;
    if (!out || nseg < 1) return NbFail("nwAlcMMB", 1, "illegal inputs ( nseg )");
    const uint64_t nHead = NbAlign8(sizeof(NwMinMaxBox));
    uint64_t nBlock = nHead;
    auto* pBlock = NbAddBlockBytes(nBlock, int64_t{nseg} * 6, sizeof(double))
        ? static_cast<char*>(NbAllocZeroed(nBlock))
        : nullptr;
    if (!pBlock) return NbFail("nwAlcMMB", 2, "can't alloc mmbox data area");
    auto* pBox = reinterpret_cast<NwMinMaxBox*>(pBlock);
    pBox->nseg = nseg;
    pBox->min = reinterpret_cast<double*>(pBlock + nHead);
    // The first half of the array holds the minima and the second half the maxima: with 4 segments
    // there are 24 doubles and max starts at double 12.
    pBox->max = pBox->min + 3 * static_cast<size_t>(nseg);
    *out = pBox;
    return 0;
}

int32_t nwCpyCvp(const NwPolyCurve* org, NwPolyCurve** out)
{
    const char* const acName = "nwCpyCvp";
    if (out) *out = nullptr;
    if (!org || !out) return NbFailPadded(acName, 1, "illegal inputs ( orgplcurvp )", st_QueryPad);
    if (!org->seg) return NbFailPadded(acName, 2, "poly curv without segments", st_QueryPad);
    NwPolyCurve* pCopy = nullptr;
    const int32_t iCode = nwAlcCvP(org->nseg, org->deg, &pCopy);
    // The allocator's own code goes into the message, because this routine returns 3 for each of
    // its failures.
    if (iCode != 0) {
        char acMessage[64];
        std::snprintf(acMessage, sizeof acMessage, "err in nwAlcCvP() = %d           ", static_cast<int>(iCode));
        return NbFail(acName, 3, acMessage);
    }
    pCopy->nWord = org->nWord;
    const size_t nCoef = 4 * (static_cast<size_t>(org->deg) + 1);
    for (int32_t i = 0; i < org->nseg; ++i) {
        // Copies the words but not the whole segment, whose coef must keep pointing into the
        // copy's own block. Assigning the struct would tie the copy to the original's memory.
        std::memcpy(pCopy->seg[i].anWord, org->seg[i].anWord, sizeof org->seg[i].anWord);
        if (org->seg[i].coef) std::memcpy(pCopy->seg[i].coef, org->seg[i].coef, nCoef * sizeof(double));
    }
    *out = pCopy;
    return 0;
}

int32_t nwCpyMMB(const NwMinMaxBox* org, NwMinMaxBox** out)
{
    if (out) *out = nullptr;
    if (!org || !out) return NbFailPadded("nwCpyMMB", 1, "illegal inputs ( orgmmboxp )", st_QueryPad);
    NwMinMaxBox* pCopy = nullptr;
    if (nwAlcMMB(org->nseg, &pCopy) != 0) return NbFailPadded("nwCpyMMB", 2, "err in nwAlcMMB()", st_QueryPad);
    const size_t nBytes = 3 * static_cast<size_t>(org->nseg) * sizeof(double);
    // An array missing in the original leaves the copy's values as they were allocated.
    if (org->min) std::memcpy(pCopy->min, org->min, nBytes);
    if (org->max) std::memcpy(pCopy->max, org->max, nBytes);
    *out = pCopy;
    return 0;
}

// Transforms the points in place, then judges the matrix to decide what becomes of the analytic
// description. The judgement needs the box of the moved points, so it has to come after the loop.
int32_t nwMtxNbs(const double tol[2], const double m[16], Nbs* curve)
{
    const char* const acName = "nwMtxNbs";
    if (!curve || !tol || !m) return NbFail(acName, 1, "NULL Input");
    for (int32_t i = 0; i < curve->ncpnt; ++i) {
        double* apComponent[4];
        nwGetCptComponents(curve, i, apComponent);
        // The values are copied out because the results go back through the same pointers.
        const double adIn[4] = {*apComponent[0], *apComponent[1], *apComponent[2], *apComponent[3]};
        // Written as a negated comparison so that a weight that is not a number fails as well. A
        // 2D curve without weights shows 1 here from the scratch slot.
        if (!(std::fabs(adIn[3]) >= tol[1])) return NbFail(acName, 2, "Zero weight");
        double adOut[4];
        bfMtxMul(4, 4, 1, m, adIn, adOut);
        for (int k = 0; k < 4; ++k) *apComponent[k] = adOut[k];
    }
    double adMin[3] = {}, adMax[3] = {};
    if (nwBoxNbs2(tol, curve, 3, adMin, adMax) != 0) return NbFail(acName, 3, "nwBoxNbs2");
    double dDiagonal
        = std::sqrt((adMax[0] - adMin[0]) * (adMax[0] - adMin[0]) + (adMax[1] - adMin[1]) * (adMax[1] - adMin[1])
                    + (adMax[2] - adMin[2]) * (adMax[2] - adMin[2]));
    // The floor of 100 also catches a diagonal that is not a number. With tol[0] = 0.001 a
    // diagonal of 5 counts as 100 and gives a matrix tolerance of 0.00001, while a diagonal of
    // 1000 gives 0.000001. Larger curves need a stricter test, as a matrix error shifts distant
    // points further.
    if (!(dDiagonal >= 100.0)) dDiagonal = 100.0;
    int32_t iAffine = 0, iOrientation = 0;
    if (bfValidateTransformation(tol[0] / dDiagonal, m, &iAffine, &iOrientation) != 0)
        return NbFail(acName, 4, "bfValidateTransformation");
    if (iOrientation < 1) {
        // Not a rigid motion: the analytic description no longer holds.
        curve->type = -1;
        curve->opncls = -1;
        curve->plnflg = -1;
        if (nwFreeCachedData(curve) != 0) return NbFail(acName, 5, "nwFreeCachedData");
        return 0;
    }
    // The cached forms describe the curve at its old place, so they go even for a rigid motion.
    // The type and flags stay, and the analytic record is moved to match the new points.
    if (nwFreeCachedData2(curve, false) != 0) return NbFail(acName, 6, "nwFreeCachedData2");
    if (curve->geo) st_TransformGeo(m, curve->geo);
    return 0;
}

int32_t nwFreDBR(NbCacheBlock** dbr)
{
    if (!dbr) return 0;
    for (NbCacheBlock* p = *dbr; p;) {
        // The link must be read before the block that holds it is freed.
        NbCacheBlock* pNext = p->pNext;
        std::free(p);
        p = pNext;
    }
    *dbr = nullptr;
    return 0;
}

// Frees one block and clears the pointer, without following pointers inside it. That suits records
// kept in a single block, such as volumes; a curve needs nwFreNbs, since its control points lie in
// a second block.
int32_t bfFreMem(void** p)
{
    if (p && *p) {
        std::free(*p);
        *p = nullptr;
    }
    return 0;
}

} // namespace gtl
