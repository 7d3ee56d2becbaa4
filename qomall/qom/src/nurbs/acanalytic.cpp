/*
 * Reads and writes single fields of curve and surface records, and hands out or attaches the
 * analytic record that hangs from their geo pointer. The public routines are mostly thin: they
 * pass their own name and a pointer to member, a u/v table or a kind description to a shared
 * template that does the null, direction and type checks before it touches anything. The geo
 * pointer is untyped, so the type field and the type word inside the analytic record have to
 * agree. For that reason a caller sets the type first and attaches the record afterwards.
 */
#include "qomall/qom/src/nurbs/acanalytic.h"

#include "qomall/qom/src/nurbs/nbroutine.h"

#include <cstring>

namespace gtl {

namespace {

const char* const st_acNull = "NULL pointer";
const char* const st_acBadUv = "Invalid UV flag";

// One body serves each plain int32_t field: the pointer to member picks the field, and acName is
// the public routine's name, under which a failure is reported.
template <class TRecord>
int32_t st_GetField(const char* acName, const TRecord* rec, int32_t* value, int32_t TRecord::*pField)
{
    if (!rec) return NbFail(acName, 1, st_acNull);
    if (!value) return NbFail(acName, 2, st_acNull);
    *value = rec->*pField;
    return 0;
}

template <class TRecord> int32_t st_SetField(const char* acName, TRecord* rec, int32_t value, int32_t TRecord::*pField)
{
    if (!rec) return NbFail(acName, 1, st_acNull);
    rec->*pField = value;
    return 0;
}

// The u and v fields of one surface flag.
using NfUvField = int32_t Nbf::*;
// In these three tables entry 0 is the u field and entry 1 the v field. The uv argument is used
// directly as the index, so the order must not change.
const NfUvField st_aOpnCls[2] = {&Nbf::uopncls, &Nbf::vopncls};
const NfUvField st_aPole[2] = {&Nbf::upole, &Nbf::vpole};
const NfUvField st_aRational[2] = {&Nbf::urat, &Nbf::vrat};

bool st_ValidUv(int32_t uv)
{
    return uv == 0 || uv == 1;
}

// The direction is checked before it indexes aField, since any value but 0 or 1 would read past
// the two entries. Taking the table as a reference to an array of two lets the compiler reject one
// of another size.
int32_t st_GetUvField(const char* acName, const Nbf* rec, int32_t uv, int32_t* value, const NfUvField (&aField)[2])
{
    if (!rec) return NbFail(acName, 1, st_acNull);
    if (!value) return NbFail(acName, 2, st_acNull);
    if (!st_ValidUv(uv)) return NbFail(acName, 3, st_acBadUv);
    *value = rec->*aField[uv];
    return 0;
}

int32_t st_SetUvField(const char* acName, Nbf* rec, int32_t uv, int32_t value, const NfUvField (&aField)[2])
{
    if (!rec) return NbFail(acName, 1, st_acNull);
    // A bad direction is code 3 here too, the same number the getter uses, although the setter has
    // no output argument to report as code 2.
    if (!st_ValidUv(uv)) return NbFail(acName, 3, st_acBadUv);
    rec->*aField[uv] = value;
    return 0;
}

// Reads the int32_t at the very start of an analytic record, whatever its kind. This relies on the
// type being the first member of those records; pGeo must not be null, so callers test it first.
// The copy avoids reading through a pointer of the wrong type.
int32_t st_TypeWord(const void* pGeo)
{
    int32_t iType = 0;
    std::memcpy(&iType, pGeo, sizeof iType);
    return iType;
}

// Changes the type of a curve or surface: the analytic record goes when the type changes or
// when its own type word is not the new type.
template <class TRecord, class TFree> int32_t st_SetType(const char* acName, TRecord* rec, int32_t type, TFree freeGeo)
{
    if (!rec) return NbFail(acName, 1, st_acNull);
    // The record survives only if the old type, the new type and its own type word are all equal.
    // Going from 1 to 4 frees a plane; setting 4 on a surface that is already 4 still frees a
    // record whose word is 1. The record must go before the type is overwritten, because the test
    // needs the old type.
    if (rec->geo && (type != rec->type || st_TypeWord(rec->geo) != type)) freeGeo(&rec->geo);
    rec->type = type;
    return 0;
}

// The cast is not checked against rec->type, so the caller must know which kind is attached before
// choosing the line or the circle getter.
template <class TGeo> int32_t st_GetCurveGeo(const char* acName, const Nbs* rec, TGeo** out)
{
    if (!rec) return NbFail(acName, 1, st_acNull);
    if (!out) return NbFail(acName, 2, st_acNull);
    if (!rec->geo) return NbFail(acName, 3, st_acNull);
    *out = static_cast<TGeo*>(rec->geo);
    return 0;
}

int32_t st_SetCurveGeo(const char* acName, Nbs* rec, void* pGeo)
{
    if (!rec) return NbFail(acName, 1, st_acNull);
    if (!pGeo) return NbFail(acName, 2, st_acNull);
    // Neither rec->type nor the record's type word is looked at here. Set the type first: if a
    // circle (word 3) is attached while the curve's type is still 1, a later ac_SetNbcType with 3
    // sees a changed type and frees the circle.
    rec->geo = pGeo;
    return 0;
}

// Surface kinds whose analytic record can be fetched and attached.
struct NfAttachKind {
    int32_t type;
    const char* acGetName;
    const char* acSetName;
    const char* acNotGet; // code 3 of the getter
    const char* acNotSet; // code 2 of the setter
};
const NfAttachKind st_kPlane
    = {1, "ac_GetNbfPlane", "ac_SetNbfPlane", "Given surface is not plane", "Given surface is not palne"};
const NfAttachKind st_kSphere
    = {4, "ac_GetNbfSphere", "ac_SetNbfSphere", "Given surface is not sphere", "Given surface is not sphere"};
const NfAttachKind st_kHelix
    = {9, "ac_GetNbfHelix", "ac_SetNbfHelix", "Given surface is not helix", "Given surface is not helix"};

template <class TGeo> int32_t st_GetSurfaceGeo(const NfAttachKind& kind, const Nbf* rec, TGeo** out)
{
    if (!rec) return NbFail(kind.acGetName, 1, st_acNull);
    if (!out) return NbFail(kind.acGetName, 2, st_acNull);
    // This test is what justifies the cast below: the kind's number and TGeo are paired in the
    // public wrappers, and a surface of another type never gets that far.
    if (rec->type != kind.type) return NbFail(kind.acGetName, 3, kind.acNotGet);
    if (!rec->geo) return -1;
    *out = static_cast<TGeo*>(rec->geo);
    return 0;
}

int32_t st_SetSurfaceGeo(const NfAttachKind& kind, Nbf* rec, void* pGeo)
{
    if (!rec) return NbFail(kind.acSetName, 1, st_acNull);
    // The surface must already have the kind's type, so ac_SetNbfType comes before attaching.
    // Unlike the curve setter, a null pGeo is accepted and leaves the surface without an analytic
    // record.
    if (rec->type != kind.type) return NbFail(kind.acSetName, 2, kind.acNotSet);
    rec->geo = pGeo;
    return 0;
}

// These two helpers let callers of the parameter getters pass null for values they do not want;
// the source must be valid.
void st_Copy3(double* pTarget, const double* pSource)
{
    if (pTarget) std::memcpy(pTarget, pSource, 3 * sizeof(double));
}
void st_Copy1(double* pTarget, double value)
{
    if (pTarget) *pTarget = value;
}

} // namespace

int32_t ac_CheckNbcAnalytic(const Nbs* rec, int32_t* has)
{
    if (!rec) return NbFail("ac_CheckNbcAnalytic", 1, st_acNull);
    if (!has) return NbFail("ac_CheckNbcAnalytic", 2, st_acNull);
    *has = rec->geo ? 1 : 0;
    return 0;
}

int32_t ac_GetNbcType(const Nbs* rec, int32_t* value)
{
    return st_GetField("ax_GetNbcType", rec, value, &Nbs::type);
}
int32_t ac_GetNbcOpnCls(const Nbs* rec, int32_t* value)
{
    return st_GetField("ac_GetNbcOpnCls", rec, value, &Nbs::opncls);
}
int32_t ac_GetNbcDimension(const Nbs* rec, int32_t* value)
{
    return st_GetField("ac_GetNbcDimension", rec, value, &Nbs::dimension);
}
int32_t ac_GetNbcRational(const Nbs* rec, int32_t* value)
{
    return st_GetField("ac_GetNbcRational", rec, value, &Nbs::rational);
}
int32_t ac_GetNbcPlnflg(const Nbs* rec, int32_t* value)
{
    return st_GetField("ac_GetNbcPlnflg", rec, value, &Nbs::plnflg);
}
int32_t ac_SetNbcOpnCls(Nbs* rec, int32_t value)
{
    return st_SetField("ac_SetNbcOpnCls", rec, value, &Nbs::opncls);
}
int32_t ac_SetNbcPlnflg(Nbs* rec, int32_t value)
{
    return st_SetField("ac_SetNbcPlnflg", rec, value, &Nbs::plnflg);
}

int32_t ac_SetNbcType(Nbs* rec, int32_t type)
{
    // A line or circle made by the creators is one block with nothing hanging from it, so
    // releasing that block is enough. Surfaces use nfFreGeo instead.
    return st_SetType("ax_SetNbcType", rec, type, [](void** ppGeo) { bfFreMem(ppGeo); });
}

int32_t ac_GetNbcKnot(const Nbs* rec, int32_t i, double* knot)
{
    const char* const acName = "ac_GetNbcKnot";
    if (!rec) return NbFail(acName, 1, st_acNull);
    if (!knot) return NbFail(acName, 2, st_acNull);
    // A curve has order plus control point count knots: mord 4 and ncpnt 7 allow i from 0 to 10.
    // The sum is made in 64 bits so that large counts cannot overflow it.
    if (i < 0 || int64_t{i} >= int64_t{rec->mord} + rec->ncpnt) return NbFail(acName, 3, "huge index");
    *knot = rec->knot[i];
    return 0;
}

int32_t ac_GetNbcCptHom(const Nbs* rec, int32_t i, double point[4])
{
    const char* const acName = "ac_GetNbcCptHom";
    if (!rec) return NbFail(acName, 1, st_acNull);
    if (!point) return NbFail(acName, 2, st_acNull);
    if (i < 0 || i >= rec->ncpnt) return NbFail(acName, 3, "U index is out of range");
    // The components are reached through four separate pointers, so this code need not know how
    // the record lays them out or whether it stores z and w.
    double* apComponent[4];
    nwGetCptComponents(rec, i, apComponent);
    for (int k = 0; k < 4; ++k) point[k] = *apComponent[k];
    return 0;
}

int32_t ac_GetNbcLine(const Nbs* rec, NwLine** out)
{
    return st_GetCurveGeo("ac_GetNbcLine", rec, out);
}
int32_t ac_GetNbcCircle(const Nbs* rec, NwCircle** out)
{
    return st_GetCurveGeo("ac_GetNbcCircle", rec, out);
}
int32_t ac_SetNbcLine(Nbs* rec, NwLine* line)
{
    return st_SetCurveGeo("ac_SetNbcLine", rec, line);
}
int32_t ac_SetNbcCircle(Nbs* rec, NwCircle* circle)
{
    return st_SetCurveGeo("ac_SetNbcCircle", rec, circle);
}

int32_t ac_CheckNbfAnalytic(const Nbf* rec, int32_t* has)
{
    if (!rec) return NbFail("ac_CheckNbfAnalytic", 1, st_acNull);
    if (!has) return NbFail("ac_CheckNbfAnalytic", 2, st_acNull);
    *has = rec->geo ? 1 : 0;
    return 0;
}

int32_t ac_GetNbfType(const Nbf* rec, int32_t* value)
{
    return st_GetField("ac_GetNbfType", rec, value, &Nbf::type);
}
int32_t ac_GetNbfRotationParam(const Nbf* rec, int32_t* value)
{
    return st_GetField("ac_GetNbfRotationParam", rec, value, &Nbf::rotprm);
}
int32_t ac_GetNbfNormalDirection(const Nbf* rec, int32_t* value)
{
    return st_GetField("ac_GetNbfNormalDirection", rec, value, &Nbf::nrmdir);
}
int32_t ac_GetNbfOpnCls(const Nbf* rec, int32_t uv, int32_t* value)
{
    return st_GetUvField("ac_GetNbfOpnCls", rec, uv, value, st_aOpnCls);
}
int32_t ac_GetNbfPoleFlag(const Nbf* rec, int32_t uv, int32_t* value)
{
    return st_GetUvField("ac_GetNbfPoleFlag", rec, uv, value, st_aPole);
}
int32_t ac_GetNbfRational(const Nbf* rec, int32_t uv, int32_t* value)
{
    return st_GetUvField("ac_GetNbfRational", rec, uv, value, st_aRational);
}

int32_t ac_GetNbfPoleFlags(const Nbf* rec, int32_t* uflag, int32_t* vflag)
{
    // The v flag is read only if the u flag succeeded. The inner getter has already pushed its own
    // entry by then; a second one is added with the inner code, while the return value is 11
    // whatever that code was.
    int32_t iCode = ac_GetNbfPoleFlag(rec, 0, uflag);
    if (iCode == 0) iCode = ac_GetNbfPoleFlag(rec, 1, vflag);
    if (iCode == 0) return 0;
    erPush("ac_GetNbfPoleFlags", iCode, "ac_GetNbfPoleFlag");
    return 11;
}

int32_t ac_GetNbfKnot(const Nbf* rec, int32_t uv, int32_t i, double* knot)
{
    const char* const acName = "ac_GetNbfKnot";
    if (!rec) return NbFail(acName, 1, st_acNull);
    if (!knot) return NbFail(acName, 2, st_acNull);
    // The direction has to be known before the index can be checked, as each direction has its own
    // knot count. The codes tell the cases apart: 3 is a bad u index, 4 a bad v index, 5 a bad
    // direction.
    if (!st_ValidUv(uv)) return NbFail(acName, 5, st_acBadUv);
    const int64_t nKnots = uv == 0 ? int64_t{rec->uord} + rec->ucpnt : int64_t{rec->vord} + rec->vcpnt;
    if (i < 0 || i >= nKnots) return NbFail(acName, uv == 0 ? 3 : 4, "Index is out of range");
    *knot = (uv == 0 ? rec->uknot : rec->vknot)[i];
    return 0;
}

int32_t ac_GetNbfCntrolPoint(const Nbf* rec, int32_t u, int32_t v, double point[4])
{
    const char* const acName = "ac_GetNbfCntrolPoint";
    if (!rec) return NbFail(acName, 1, st_acNull);
    if (!point) return NbFail(acName, 2, st_acNull);
    if (u < 0 || u >= rec->ucpnt) return NbFail(acName, 3, "U index is out of range");
    if (v < 0 || v >= rec->vcpnt) return NbFail(acName, 4, "V index is out of range");
    // Points are stored with u running fastest, four doubles each. With ucpnt 5, u 2 and v 3 the
    // index is 3 * 5 + 2 = 17, so the copy starts at double 68. Widening before multiplying keeps
    // large grids from overflowing 32 bits.
    const size_t nIndex = static_cast<size_t>(v) * static_cast<size_t>(rec->ucpnt) + static_cast<size_t>(u);
    std::memcpy(point, rec->cpnt + 4 * nIndex, 4 * sizeof(double));
    return 0;
}

int32_t ac_SetNbfType(Nbf* rec, int32_t type)
{
    // A helix owns a copy of its curve, so surface records go through nfFreGeo rather than a plain
    // release of one block.
    return st_SetType("ac_SetNbfType", rec, type, nfFreGeo);
}
int32_t ac_SetNbfCloseFlag(Nbf* rec, int32_t uv, int32_t value)
{
    return st_SetUvField("ac_SetNbfCloseFlag", rec, uv, value, st_aOpnCls);
}
int32_t ac_SetNbfPoleFlag(Nbf* rec, int32_t uv, int32_t value)
{
    return st_SetUvField("ac_SetNbfPoleFlag", rec, uv, value, st_aPole);
}
int32_t ac_SetNbfRationalFlag(Nbf* rec, int32_t uv, int32_t value)
{
    return st_SetUvField("ac_SetNbfRationalFlag", rec, uv, value, st_aRational);
}
int32_t ac_SetNbfRotationParam(Nbf* rec, int32_t value)
{
    return st_SetField("ac_SetNbfRotationParam", rec, value, &Nbf::rotprm);
}
int32_t ac_SetNbfNormalDirection(Nbf* rec, int32_t value)
{
    return st_SetField("ac_SetNbfNormalDirection", rec, value, &Nbf::nrmdir);
}

int32_t ac_GetNbfPlane(const Nbf* rec, NfPlane** out)
{
    return st_GetSurfaceGeo(st_kPlane, rec, out);
}
int32_t ac_GetNbfSphere(const Nbf* rec, NfSphere** out)
{
    return st_GetSurfaceGeo(st_kSphere, rec, out);
}
int32_t ac_GetNbfHelix(const Nbf* rec, NfHelix** out)
{
    return st_GetSurfaceGeo(st_kHelix, rec, out);
}
int32_t ac_SetNbfPlane(Nbf* rec, NfPlane* plane)
{
    return st_SetSurfaceGeo(st_kPlane, rec, plane);
}
int32_t ac_SetNbfSphere(Nbf* rec, NfSphere* sphere)
{
    return st_SetSurfaceGeo(st_kSphere, rec, sphere);
}
int32_t ac_SetNbfHelix(Nbf* rec, NfHelix* helix)
{
    return st_SetSurfaceGeo(st_kHelix, rec, helix);
}

int32_t ac_GetLineParam(const NwLine* line, double point[3], double direction[3], double* p1, double* p2)
{
    // Any failure code of nwGetLin is folded into 1; the circle getter does the same with
    // nwGetCir.
    return nwGetLin(line, point, direction, p1, p2) != 0 ? 1 : 0;
}

int32_t ac_GetCircleParam(const NwCircle* circle, double center[3], double axis1[3], double axis2[3], double* p1,
                          double* p2, double* p3)
{
    return nwGetCir(circle, center, axis1, axis2, p1, p2, p3) != 0 ? 1 : 0;
}

int32_t ac_GetPlaneAll(const NfPlane* plane, double origin[3], double axis1[3], double axis2[3], double axis3[3],
                       double* p1, double* p2, double* p3, double* p4)
{
    if (!plane) return 1;
    st_Copy3(origin, plane->origin);
    st_Copy3(axis1, plane->axis1);
    st_Copy3(axis2, plane->axis2);
    st_Copy3(axis3, plane->axis3);
    double* const apOut[4] = {p1, p2, p3, p4};
    for (int i = 0; i < 4; ++i) st_Copy1(apOut[i], plane->param[i]);
    return 0;
}

int32_t ac_GetSphereAll(const NfSphere* sphere, double center[3], double axis1[3], double axis2[3], double axis3[3],
                        double* s1, double* s2, double* s3, double* s5, double* s4)
{
    if (!sphere) return 1;
    st_Copy3(center, sphere->center);
    st_Copy3(axis1, sphere->axis1);
    st_Copy3(axis2, sphere->axis2);
    st_Copy3(axis3, sphere->axis3);
    // The signature takes s5 before s4, but this array is in record order: param[3] goes to the
    // last argument and param[4] to the one before it. Callers must follow the signature, not the
    // numbering.
    double* const apOut[5] = {s1, s2, s3, s4, s5}; // param holds s1 .. s5
    for (int i = 0; i < 5; ++i) st_Copy1(apOut[i], sphere->param[i]);
    return 0;
}

int32_t ac_GetHelixAll(const NfHelix* helix, double origin[3], double axis1[3], double axis2[3], double axis3[3],
                       Nbs** curve, double* q1, double* q2, double* q3, double* q4, double* q5)
{
    if (!helix) return 1;
    // The copy is the only step that can fail, so it runs before any other output is written. A
    // copy code of 3 comes back as 32. A null curve argument skips the copy altogether.
    if (curve) {
        const int32_t iCode = nwCpyNbs(helix->curve, curve);
        if (iCode != 0) return 10 * iCode + 2;
    }
    st_Copy3(origin, helix->origin);
    st_Copy3(axis1, helix->axis1);
    st_Copy3(axis2, helix->axis2);
    st_Copy3(axis3, helix->axis3);
    // Must mirror the array in ac_CreateHelix: param[0] is q4, param[1] is q3, param[2] is q1,
    // param[3] is q2 and param[4] is q5.
    double* const apOut[5] = {q4, q3, q1, q2, q5}; // the record's order
    for (int i = 0; i < 5; ++i) st_Copy1(apOut[i], helix->param[i]);
    return 0;
}

} // namespace gtl
