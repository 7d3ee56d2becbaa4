/*
 * Allocates, builds, copies, transforms and frees NURBS surface records on the C heap. Control
 * points and both knot arrays share one block with the record header, whereas the poly surface,
 * boxes, analytic geometry and four curves are separate blocks that the record owns, and the copy
 * and free routines follow that split. Analytic geometry goes through one table of kinds,
 * consulted for copying and for freeing. Each routine reports a failure under its own name and
 * code, so a nested failure usually leaves one error-stack entry per level, innermost first.
 */
#include "qomall/qom/src/nurbs/nfsurface.h"

#include "qomall/qom/src/nurbs/nbroutine.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace gtl {

// Records come zeroed from calloc and go back through free, so no constructor or destructor ever
// runs. A member that needs one is stopped here at compile time.
static_assert(std::is_trivially_copyable_v<Nbf> && std::is_standard_layout_v<Nbf>,
              "surface records live on the C heap");

namespace {

// nfStNURB accepts orders 2 to 25; nfAlcNbf by itself sets no upper limit.
constexpr int32_t st_MaxOrder = 25;

// The analytic surface kinds, in type order; each with the code and message nfCpyGeo gives when
// its copier fails.
struct NfGeoKind {
    NbAnalyticKind kind;
    // Types 1 to 8 give codes 2 to 9 and type 9 gives 11, as nfCpyGeo returns 10 for a type that
    // is not in the table.
    int32_t iCopyFailCode;
    const char* acCopyFail;
};
// Rows are found by type word, not by position. Types 6, 7 and 9 own a curve, and their offset
// steers both the copy and nfFreGeo: a curve-owning row with -1 would share the pointer between
// copies and never free it.
const NfGeoKind st_aGeoKinds[] = {
    {{1, sizeof(NfPlane), "nfCpyPln", "illegal inputs ( orgplanep )", "can't alloc plane data", -1, nullptr, 0},
     2,
     "err in nfCpyPln()"},
    {{2, sizeof(NfCylinder), "nfCpyCyl", "illegal inputs ( orgcylinderp )", "can't alloc cylinder data", -1, nullptr,
      0},
     3,
     "err in nfCpyCyl()"},
    {{3, sizeof(NfCone), "nfCpyCon", "illegal inputs ( orgconep )", "can't alloc cone data", -1, nullptr, 0},
     4,
     "err in nfCpyCon()"},
    {{4, sizeof(NfSphere), "nfCpySph", "illegal inputs ( orgspherep )", "can't alloc sphere data", -1, nullptr, 0},
     5,
     "err in nfCpySph()"},
    {{5, sizeof(NfTorus), "nfCpyTor", "illegal inputs ( orgtorusp )", "can't alloc torus data", -1, nullptr, 0},
     6,
     "err in nfCpyTor()"},
    {{6, sizeof(NfRevSurface), "nfCpyRev", "illegal inputs ( orgrevsrfp )", "can't alloc revsrf data",
      offsetof(NfRevSurface, curve), "revsrf without NURBS curve", 0},
     7,
     "err in nfCpyRev()"},
    {{7, sizeof(NfTabCylinder), "nfCpyTab", "illegal inputs ( orgtabcylp )", "can't alloc tabcyl data",
      offsetof(NfTabCylinder, curve), "tabcyl without NURBS curve", 0},
     8,
     "err in nfCpyTab()"},
    {{8, sizeof(NfInfPlane), "nfCpyInfPln", "illegal inputs ( orgplanep )", "can't alloc infinite plane data", -1,
      nullptr, 0},
     9,
     "err in nfCpyInfPln()"},
    {{9, sizeof(NfHelix), "nfCpyHelix", "illegal inputs ( orghelixp )", "can't alloc helix data",
      offsetof(NfHelix, curve), "heilx without NURBS curve", 0},
     11,
     "err in nfCpyHelix()"},
};

const NfGeoKind* st_FindGeoKind(int32_t type)
{
    return NbFindKind(st_aGeoKinds, type);
}

// The lookup result is used without a test, so type must be in the table, as the constants 1 to 9
// below are. T must be the record of that row, because the number of bytes copied comes from the
// table.
template <class T> int32_t st_CopyKind(int32_t type, const T* org, T** out)
{
    return NbCopyAnalytic(st_FindGeoKind(type)->kind, org, reinterpret_cast<void**>(out));
}

// At least two points and no fewer than the order: order 4 needs 4 points, while order 1 still
// needs 2.
bool st_ValidDirection(int32_t ord, int32_t cpnt)
{
    return ord >= 1 && cpnt >= 2 && cpnt >= ord;
}

// Returns 0 so that it fits the check chain in nfFreeCachedData. One free is enough for poly
// surfaces and boxes, whose arrays lie in the same block as their header.
int32_t st_FreeBlock(void* p)
{
    std::free(p);
    return 0;
}

} // namespace

// Lays out header, control points, u knots and v knots in one zeroed block, released by a single
// free. Orders 4 and 4 with 5 x 6 points need 30 points of 4 doubles, 9 u knots and 10 v knots, so
// 139 doubles follow the header.
int32_t nfAlcNbf(int32_t uord, int32_t vord, int32_t ucpnt, int32_t vcpnt, Nbf** out)
{
    const char* const acName = "nfAlcNbf";
    if (out) *out = nullptr;
    // Checked before use: an order below 1 would make a knot count wrong or negative.
    if (!out || !st_ValidDirection(uord, ucpnt)) return NbFail(acName, 1, "illegal inputs ( uord or ucpnt )");
    if (!st_ValidDirection(vord, vcpnt)) return NbFail(acName, 2, "illegal inputs ( vord or vcpnt )");
    const uint64_t nHead = NbAlign8(sizeof(Nbf));
    uint64_t nBlock = nHead;
    // Widened before multiplying, as two valid 32-bit counts can have a product beyond 32 bits.
    const int64_t nPoints = int64_t{ucpnt} * vcpnt;
    // The chain stops at the first size that does not fit; the block is then not requested and the
    // caller gets code 3, the same as for a failed allocation.
    const bool bSized = NbAddBlockBytes(nBlock, nPoints, 4 * sizeof(double))
        && NbAddBlockBytes(nBlock, int64_t{uord} + ucpnt, sizeof(double))
        && NbAddBlockBytes(nBlock, int64_t{vord} + vcpnt, sizeof(double));
    auto* pBlock = bSized ? static_cast<char*>(NbAllocZeroed(nBlock)) : nullptr;
    if (!pBlock) return NbFail(acName, 3, "can't alloc surf data area");
    auto* pRec = reinterpret_cast<Nbf*>(pBlock);
    // These fields start at -1 instead of the block's zero. nfStNURB leaves them so, while
    // nfCpyNbf overwrites them with the source's values.
    pRec->type = -1;
    pRec->uopncls = pRec->vopncls = -1;
    pRec->upole = pRec->vpole = -1;
    pRec->urat = pRec->vrat = -1;
    pRec->uord = uord;
    pRec->vord = vord;
    pRec->ucpnt = ucpnt;
    pRec->vcpnt = vcpnt;
    pRec->cpnt = reinterpret_cast<double*>(pBlock + nHead);
    pRec->uknot = pRec->cpnt + 4 * static_cast<size_t>(nPoints);
    pRec->vknot = pRec->uknot + static_cast<size_t>(uord) + static_cast<size_t>(ucpnt);
    pRec->rotprm = -1;
    pRec->nrmdir = -1;
    *out = pRec;
    return 0;
}

int32_t nfStNURB(int32_t uord, int32_t vord, int32_t ucpnt, int32_t vcpnt, const double* points, const double* uknots,
                 const double* vknots, Nbf** out)
{
    const char* const acName = "nfStNURB";
    // *out must be null on entry, so a surface the caller still holds is not overwritten. nfAlcNbf
    // differs: it clears *out itself.
    if (!out || *out) return NbFail(acName, 1, "illegal inputs ( *srfpp != NULL )");
    if (uord < 2 || uord > st_MaxOrder) return NbFail(acName, 3, "invalid u-dir order");
    if (ucpnt < uord) return NbFail(acName, 4, "number of CPNT");
    if (vord < 2 || vord > st_MaxOrder) return NbFail(acName, 5, "invalid v-dir order");
    if (vcpnt < vord) return NbFail(acName, 6, "number of CPNT");
    if (!points) return NbFail(acName, 7, "illegal inputs ( cpnt == NULL )");
    if (!uknots) return NbFail(acName, 8, "illegal inputs ( kntu == NULL )");
    if (!vknots) return NbFail(acName, 9, "illegal inputs ( kntv == NULL )");
    Nbf* pRec = nullptr;
    if (nfAlcNbf(uord, vord, ucpnt, vcpnt, &pRec) != 0) return NbFail(acName, 10, "err in nfAlcNbf()");
    for (int32_t u = 0; u < ucpnt; ++u) {
        for (int32_t v = 0; v < vcpnt; ++v) {
            // The caller's points run with v fastest, the record's with u fastest. With 3 x 2
            // points, u = 1, v = 0 is read from index 2 and stored at index 1.
            const size_t nFrom = static_cast<size_t>(u) * static_cast<size_t>(vcpnt) + static_cast<size_t>(v);
            const size_t nTo = static_cast<size_t>(v) * static_cast<size_t>(ucpnt) + static_cast<size_t>(u);
            std::memcpy(pRec->cpnt + 4 * nTo, points + 4 * nFrom, 4 * sizeof(double));
        }
    }
    // Each knot array must hold order + points values, 9 for order 4 with 5 points. The values are
    // copied without a check that they ascend.
    std::memcpy(pRec->uknot, uknots, (static_cast<size_t>(uord) + static_cast<size_t>(ucpnt)) * sizeof(double));
    std::memcpy(pRec->vknot, vknots, (static_cast<size_t>(vord) + static_cast<size_t>(vcpnt)) * sizeof(double));
    *out = pRec;
    return 0;
}

// All checks come before the first write, so a failing call leaves every output as it was. Each
// output may be null when the caller does not need it.
int32_t nfGetInt(const Nbf* rec, int32_t* uord, int32_t* vord, int32_t* ucpnt, int32_t* vcpnt, int32_t* nuknot,
                 int32_t* nvknot)
{
    const char* const acName = "nfGetInt";
    if (!rec) return NbFail(acName, 4, "illegal inputs ( surfp )");
    if (!st_ValidDirection(rec->uord, rec->ucpnt)) return NbFail(acName, 5, "illegal inputs ( uord or ucpnt )");
    if (!st_ValidDirection(rec->vord, rec->vcpnt)) return NbFail(acName, 6, "illegal inputs ( vord or vcpnt )");
    if (uord) *uord = rec->uord;
    if (vord) *vord = rec->vord;
    if (ucpnt) *ucpnt = rec->ucpnt;
    if (vcpnt) *vcpnt = rec->vcpnt;
    if (nuknot) *nuknot = rec->uord + rec->ucpnt;
    if (nvknot) *nvknot = rec->vord + rec->vcpnt;
    return 0;
}

int32_t nfFreNbf(Nbf** rec)
{
    // Nothing to free counts as success, so callers may pass a surface that was never built.
    if (!rec || !*rec) return 0;
    Nbf* pRec = *rec;
    *rec = nullptr;
    // The three arrays lie inside the record's own block, so their pointers are dropped, not
    // freed. The final free releases them with the header.
    pRec->uknot = pRec->vknot = pRec->cpnt = nullptr;
    if (nfFreeCachedData(pRec) != 0) return NbFail("nfFreNbf", 1, "err in nfFreeCachedData()");
    std::free(pRec);
    return 0;
}

// Releases every separately allocated block of the record, including the analytic geometry and the
// four curves. Points, knots, orders and flags stay, so the surface remains usable.
int32_t nfFreeCachedData(Nbf* rec)
{
    const char* const acName = "nfFreeCachedData";
    if (!rec) return NbFail(acName, 9, "NULL surface pointer");
    // The pointers move to locals and the record's fields are nulled before anything is freed, so
    // the record holds no dangling pointer even if a later step returns early.
    NbCacheBlock* pDbr = rec->dbr;
    NfPolySurface* pSfp = rec->sfp;
    NfMinMaxBox* pMmb = rec->mmb;
    void* pGeo = rec->geo;
    Nbs* apCurve[4];
    std::memcpy(apCurve, rec->crv, sizeof apCurve);
    rec->dbr = nullptr;
    rec->sfp = nullptr;
    rec->mmb = nullptr;
    rec->geo = nullptr;
    for (Nbs*& p : rec->crv) p = nullptr;
    if (nwFreDBR(&pDbr) != 0) return NbFail(acName, 1, "err in nfFreDBR()");
    if (st_FreeBlock(pSfp) != 0) return NbFail(acName, 2, "err in nfFreSfP()");
    if (st_FreeBlock(pMmb) != 0) return NbFail(acName, 3, "err in nfFreMMB()");
    if (nfFreGeo(&pGeo) != 0) return NbFail(acName, 4, "err in nfFreGeo()");
    // Codes 5 to 8 tell which of the four curves could not be freed.
    for (int32_t i = 0; i < 4; ++i)
        if (nwFreNbs(&apCurve[i]) != 0) return NbFail(acName, 5 + i, "err in nwFreNbs()");
    return 0;
}

int32_t nfFreGeo(void** geo)
{
    if (!geo || !*geo) return 0;
    int32_t iTypeWord = 0;
    // The kind is taken from the block's own first word, since the caller passes no type. For a
    // type not in the table only the block itself is released.
    std::memcpy(&iTypeWord, *geo, sizeof iTypeWord);
    const NfGeoKind* pKind = st_FindGeoKind(iTypeWord);
    if (pKind && pKind->kind.nCurveOffset >= 0) {
        auto* ppCurve = reinterpret_cast<Nbs**>(static_cast<char*>(*geo) + pKind->kind.nCurveOffset);
        // The curve goes first, because its pointer is stored in the block released next.
        nwFreNbs(ppCurve);
    }
    return bfFreMem(geo);
}

// Makes a deep copy: every array, curve and attached block is duplicated, so either surface can be
// freed on its own. *out is set only after the last step, and any failure before that leaves it
// null.
int32_t nfCpyNbf(const Nbf* org, Nbf** out)
{
    const char* const acName = "nfCpyNbf";
    if (out) *out = nullptr;
    if (!org || !out) return NbFail(acName, 1, "illegal inputs ( orgsfp )");
    if (!st_ValidDirection(org->uord, org->ucpnt)) return NbFail(acName, 2, "illegal inputs ( uord or ucpnt )");
    if (!st_ValidDirection(org->vord, org->vcpnt)) return NbFail(acName, 3, "illegal inputs ( vord or vcpnt )");
    Nbf* pCopy = nullptr;
    if (nfAlcNbf(org->uord, org->vord, org->ucpnt, org->vcpnt, &pCopy) != 0)
        return NbFail(acName, 4, "err in nfAlcNbf()");
    // The allocator's zero fill leaves unset pointers null, so nfFreNbf can release the copy at
    // any stage of completion. The checks that follow come after the allocation and must therefore
    // leave through this helper.
    auto fail = [&](int32_t iCode, const char* acMessage) {
        nfFreNbf(&pCopy);
        return NbFail(acName, iCode, acMessage);
    };
    if (!org->cpnt) return fail(5, "illegal inputs ( cpnt )");
    if (!org->uknot) return fail(6, "illegal inputs ( uknot )");
    if (!org->vknot) return fail(7, "illegal inputs ( vknot )");
    pCopy->type = org->type;
    pCopy->uopncls = org->uopncls;
    pCopy->vopncls = org->vopncls;
    pCopy->upole = org->upole;
    pCopy->vpole = org->vpole;
    pCopy->urat = org->urat;
    pCopy->vrat = org->vrat;
    // Counts from the source are right for the target too, because the copy was allocated with the
    // same orders and point numbers.
    std::memcpy(pCopy->cpnt, org->cpnt,
                4 * static_cast<size_t>(org->ucpnt) * static_cast<size_t>(org->vcpnt) * sizeof(double));
    std::memcpy(pCopy->uknot, org->uknot,
                (static_cast<size_t>(org->uord) + static_cast<size_t>(org->ucpnt)) * sizeof(double));
    std::memcpy(pCopy->vknot, org->vknot,
                (static_cast<size_t>(org->vord) + static_cast<size_t>(org->vcpnt)) * sizeof(double));
    // Empty curve slots stay null in the copy; codes 8 to 11 name the slot that failed.
    for (int32_t i = 0; i < 4; ++i)
        if (org->crv[i] && nwCpyNbs(org->crv[i], &pCopy->crv[i]) != 0) return fail(8 + i, "err in nwCpyNbs()");
    // A poly surface that cannot be copied is left out: the copy simply has none.
    if (org->sfp && nfCpySfP(org->sfp, &pCopy->sfp) != 0) erClear();
    // Unlike a poly surface, boxes that cannot be copied make the whole call fail.
    if (org->mmb && nfCpyMMB(org->mmb, &pCopy->mmb) != 0) return fail(13, "err in nfCpyMMB()");
    pCopy->rotprm = org->rotprm;
    pCopy->nrmdir = org->nrmdir;
    // The row is chosen by the surface's type, but the copier also compares the block's own type
    // word. The two must agree, or the copy ends with code 14.
    if (org->geo && nfCpyGeo(org->type, org->geo, &pCopy->geo) != 0) return fail(14, "err in nfCpyGeo()");
    *out = pCopy;
    return 0;
}

// out must not overlap in, because all of in is read again for each row.
void bfMtxVec4(const double m[16], const double in[4], double out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = m[4 * i] * in[0] + m[4 * i + 1] * in[1] + m[4 * i + 2] * in[2] + m[4 * i + 3] * in[3];
}

int32_t nfMtxNbf(const double tol[2], const double m[16], Nbf* surface)
{
    const char* const acName = "nfMtxNbf";
    if (!surface || !m || !tol) return NbFail(acName, 1, "NULL Input");
    for (int32_t u = 0; u < surface->ucpnt; ++u) {
        for (int32_t v = 0; v < surface->vcpnt; ++v) {
            double* pPoint = surface->cpnt
                + 4 * (static_cast<size_t>(v) * static_cast<size_t>(surface->ucpnt) + static_cast<size_t>(u));
            // Tests the weight before the transform, by size, so negative weights pass and NaN
            // does not. Of the two tolerances only tol[1] is used.
            if (!(std::fabs(pPoint[3]) >= tol[1])) return NbFail(acName, 2, "Zero weight");
            double adIn[4];
            // The image is written back over the point, so the product needs its input in a
            // separate array.
            std::memcpy(adIn, pPoint, sizeof adIn);
            bfMtxVec4(m, adIn, pPoint);
        }
    }
    // The attached blocks still describe the surface before the transform, so they are dropped.
    // Afterwards it has no curves, boxes, poly surface or analytic geometry.
    if (nfFreeCachedData(surface) != 0) return NbFail(acName, 3, "nfFreeCachedData");
    return 0;
}

int32_t nfCpyGeo(int32_t type, const void* org, void** out)
{
    const char* const acName = "nfCpyGeo";
    if (out) *out = nullptr;
    // A surface without analytic geometry is valid: success, with *out left null.
    if (!org) return 0;
    if (type == 0) return NbFail(acName, 1, "illegal inputs");
    const NfGeoKind* pKind = st_FindGeoKind(type);
    if (!pKind) return NbFail(acName, 10, "illegal inputs ( type )");
    // The copier has already pushed its own entry. A type 6 record without a curve leaves nfCpyRev
    // with code 4, then nfCpyGeo with code 7.
    if (NbCopyAnalytic(pKind->kind, org, out) != 0) return NbFail(acName, pKind->iCopyFailCode, pKind->acCopyFail);
    return 0;
}

// This and the eight wrappers after it tie a record type to its table row, so the constant must
// match the type word stored in that record. Checks, codes and messages come from NbCopyAnalytic.
int32_t nfCpyPln(const NfPlane* org, NfPlane** out)
{
    return st_CopyKind(1, org, out);
}
int32_t nfCpyCyl(const NfCylinder* org, NfCylinder** out)
{
    return st_CopyKind(2, org, out);
}
int32_t nfCpyCon(const NfCone* org, NfCone** out)
{
    return st_CopyKind(3, org, out);
}
int32_t nfCpySph(const NfSphere* org, NfSphere** out)
{
    return st_CopyKind(4, org, out);
}
int32_t nfCpyTor(const NfTorus* org, NfTorus** out)
{
    return st_CopyKind(5, org, out);
}
// Row 6 has a curve offset, so the curve is duplicated as well and a record without one is
// refused.
int32_t nfCpyRev(const NfRevSurface* org, NfRevSurface** out)
{
    return st_CopyKind(6, org, out);
}
int32_t nfCpyTab(const NfTabCylinder* org, NfTabCylinder** out)
{
    return st_CopyKind(7, org, out);
}
int32_t nfCpyInfPln(const NfInfPlane* org, NfInfPlane** out)
{
    return st_CopyKind(8, org, out);
}
int32_t nfCpyHelix(const NfHelix* org, NfHelix** out)
{
    return st_CopyKind(9, org, out);
}

// One zeroed block holds the header, then useg * vseg patches, then the coefficients of all
// patches, each patch pointing to its own run.
int32_t nfAlcSfP(int32_t useg, int32_t vseg, int32_t udeg, int32_t vdeg, NfPolySurface** out)
{
    const char* const acName = "nfAlcSfP";
    if (out) *out = nullptr;
    if (!out || useg < 1 || udeg < 0) return NbFail(acName, 1, "illegal inputs ( useg or udeg )");
    if (vseg < 1 || vdeg < 0) return NbFail(acName, 2, "illegal inputs ( vseg or vdeg )");
    const int64_t nPatches = int64_t{useg} * vseg;
    // Coefficients per patch, each of 4 doubles: degrees 3 and 2 give 4 * 3 = 12, or 48 doubles.
    const int64_t nCoef = (int64_t{udeg} + 1) * (int64_t{vdeg} + 1);
    int64_t nAllCoef = 0;
    const uint64_t nHead = NbAlign8(sizeof(NfPolySurface));
    uint64_t nBlock = nHead;
    // Both factors fit in 64 bits, but their product may not, so it is checked before the sizes
    // are added up.
    const bool bSized = !__builtin_mul_overflow(nPatches, nCoef, &nAllCoef)
        && NbAddBlockBytes(nBlock, nPatches, sizeof(NfPolyPatch))
        && NbAddBlockBytes(nBlock, nAllCoef, 4 * sizeof(double));
    auto* pBlock = bSized ? static_cast<char*>(NbAllocZeroed(nBlock)) : nullptr;
    if (!pBlock) return NbFail(acName, 3, "can't alloc poly surf data area");
    auto* pSurface = reinterpret_cast<NfPolySurface*>(pBlock);
    pSurface->useg = useg;
    pSurface->vseg = vseg;
    pSurface->udeg = udeg;
    pSurface->vdeg = vdeg;
    pSurface->aiWord[0] = pSurface->aiWord[1] = -1;
    pSurface->patch = reinterpret_cast<NfPolyPatch*>(pBlock + nHead);
    auto* pCoef = reinterpret_cast<double*>(pSurface->patch + nPatches);
    // With 48 doubles per patch, patch 1 starts at double 48 and patch 2 at 96.
    for (int64_t i = 0; i < nPatches; ++i) pSurface->patch[i].coef = pCoef + static_cast<size_t>(i * nCoef * 4);
    *out = pSurface;
    return 0;
}

// Each box takes 6 doubles, and all minimum corners are stored before all maximum corners. For 2 x
// 3 segments that is 6 boxes and 36 doubles, with max starting at double 18.
int32_t nfAlcMMB(int32_t useg, int32_t vseg, NfMinMaxBox** out)
{
    if (out) *out = nullptr;
    if (!out || useg < 1 || vseg < 1) return NbFail("nfAlcMMB", 1, "illegal inputs ( useg or vseg )");
    const int64_t nBoxes = int64_t{useg} * vseg;
    const uint64_t nHead = NbAlign8(sizeof(NfMinMaxBox));
    uint64_t nBlock = nHead;
    auto* pBlock
        = NbAddBlockBytes(nBlock, nBoxes, 6 * sizeof(double)) ? static_cast<char*>(NbAllocZeroed(nBlock)) : nullptr;
    if (!pBlock) return NbFail("nfAlcMMB", 2, "can't alloc mmbox data area");
    auto* pBox = reinterpret_cast<NfMinMaxBox*>(pBlock);
    pBox->useg = useg;
    pBox->vseg = vseg;
    pBox->min = reinterpret_cast<double*>(pBlock + nHead);
    pBox->max = pBox->min + 3 * static_cast<size_t>(nBoxes);
    *out = pBox;
    return 0;
}

int32_t nfCpySfP(const NfPolySurface* org, NfPolySurface** out)
{
    const char* const acName = "nfCpySfP";
    if (out) *out = nullptr;
    if (!org || !out) return NbFail(acName, 1, "illegal inputs ( orgplsurfp )");
    if (!org->patch) return NbFail(acName, 2, "poly surf without patches");
    NfPolySurface* pCopy = nullptr;
    if (nfAlcSfP(org->useg, org->vseg, org->udeg, org->vdeg, &pCopy) != 0)
        return NbFail(acName, 3, "err in nfAlcSfP()");
    pCopy->aiWord[0] = org->aiWord[0];
    pCopy->aiWord[1] = org->aiWord[1];
    const size_t nPatches = static_cast<size_t>(org->useg) * static_cast<size_t>(org->vseg);
    const size_t nCoef = 4 * (static_cast<size_t>(org->udeg) + 1) * (static_cast<size_t>(org->vdeg) + 1);
    // Goes patch by patch and leaves the copy's coef pointers alone. Copying whole patch records
    // would make them point into the source's block.
    for (size_t i = 0; i < nPatches; ++i) {
        std::memcpy(pCopy->patch[i].anWord, org->patch[i].anWord, sizeof org->patch[i].anWord);
        // A patch without coefficients is accepted; its run in the copy keeps the zeros from the
        // allocation.
        if (org->patch[i].coef) std::memcpy(pCopy->patch[i].coef, org->patch[i].coef, nCoef * sizeof(double));
    }
    *out = pCopy;
    return 0;
}

int32_t nfCpyMMB(const NfMinMaxBox* org, NfMinMaxBox** out)
{
    if (out) *out = nullptr;
    if (!org || !out) return NbFail("nfCpyMMB", 1, "illegal inputs ( orgmmboxp )");
    NfMinMaxBox* pCopy = nullptr;
    if (nfAlcMMB(org->useg, org->vseg, &pCopy) != 0) return NbFail("nfCpyMMB", 2, "err in nfAlcMMB()");
    // Size of one corner array, not both: 2 x 3 boxes give 18 doubles, 144 bytes.
    const size_t nBytes = 3 * static_cast<size_t>(org->useg) * static_cast<size_t>(org->vseg) * sizeof(double);
    // A missing corner array is not an error; the copy's array then stays zero.
    if (org->min) std::memcpy(pCopy->min, org->min, nBytes);
    if (org->max) std::memcpy(pCopy->max, org->max, nBytes);
    *out = pCopy;
    return 0;
}

} // namespace gtl
