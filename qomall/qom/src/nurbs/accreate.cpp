// The creators of the analytic records (declared in acanalytic.h).
#include "qomall/qom/src/nurbs/acanalytic.h"

#include "qomall/qom/src/nurbs/bfmatrix.h"
#include "qomall/qom/src/nurbs/nbroutine.h"
#include "qomall/qom/src/nurbs/nhthreadcontext.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace gtl {

namespace {

// The memory starts zeroed, so a record abandoned halfway has null pointers rather than garbage.
// The type word set here is the one ac_SetNbcType and ac_SetNbfType later compare with the new
// type.
template <class T> T* st_NewRecord(int32_t type)
{
    auto* p = static_cast<T*>(NbAllocZeroed(sizeof(T)));
    if (p) p->type = type;
    return p;
}

void st_CopyVector(double* pTarget, const double* pSource)
{
    std::memcpy(pTarget, pSource, 3 * sizeof(double));
}

// Unit length with the calling thread's vector tolerance; false when the vector is too short.
bool st_Unit(const double* pSource, double* pTarget)
{
    return bfVecUnt(NhGetVecTolerance(), pSource, pTarget) == 0;
}

// The creators of lines, circles, planes and spheres: every input vector must be given; fill
// copies the first vector, makes the others unit length (false when one is too short) and sets
// the parameters.
template <class T, class TFill>
int32_t st_Create(const char* acName, int32_t type, T** out, std::initializer_list<const double*> vectors, TFill fill)
{
    // The output pointer is checked first because it is cleared next; from then on every failure
    // leaves the caller with null, and the record is stored only when complete.
    if (!out) return NbFail(acName, 1, "NULL pointer for output arg");
    *out = nullptr;
    for (const double* p : vectors)
        if (!p) return NbFail(acName, 1, "NULL pointer");
    T* pRecord = st_NewRecord<T>(type);
    if (!pRecord) return NbFail(acName, 3, "Cannot allocate memory");
    // These records own no further memory, so freeing the block undoes everything. A record that
    // needs a nested copy, such as the helix, cannot use this path.
    if (!fill(*pRecord)) {
        std::free(pRecord);
        return NbFail(acName, 1, "bfVecUnt");
    }
    *out = pRecord;
    return 0;
}

} // namespace

int32_t ac_CreateLine(const double point[3], const double direction[3], double p1, double p2, NwLine** out)
{
    return st_Create("ac_CreateLine", 1, out, {point, direction}, [&](NwLine& r) {
        st_CopyVector(r.point, point);
        r.param[0] = p1;
        r.param[1] = p2;
        // The unit vector comes last because its result decides whether the record is kept; what
        // was filled in before is simply thrown away on failure.
        return st_Unit(direction, r.dir);
    });
}

int32_t ac_CreateCircle(const double center[3], const double axis1[3], const double axis2[3], double p1, double p2,
                        double p3, NwCircle** out)
{
    return st_Create("ac_CreateCircle", 3, out, {center, axis1, axis2}, [&](NwCircle& r) {
        st_CopyVector(r.center, center);
        r.param[0] = p1;
        r.param[1] = p2;
        r.param[2] = p3;
        // The second axis is not tried when the first is too short; either way the caller sees the
        // same code 1.
        return st_Unit(axis1, r.axis1) && st_Unit(axis2, r.axis2);
    });
}

int32_t ac_CreatePlane(const double origin[3], const double axis1[3], const double axis2[3], const double axis3[3],
                       double p1, double p2, double p3, double p4, NfPlane** out)
{
    return st_Create("ac_CreatePlane", 1, out, {origin, axis1, axis2, axis3}, [&](NfPlane& r) {
        st_CopyVector(r.origin, origin);
        const double adParam[4] = {p1, p2, p3, p4};
        std::memcpy(r.param, adParam, sizeof adParam);
        return st_Unit(axis1, r.axis1) && st_Unit(axis2, r.axis2) && st_Unit(axis3, r.axis3);
    });
}

int32_t ac_CreateSphere(const double center[3], const double axis1[3], const double axis2[3], const double axis3[3],
                        double s1, double s2, double s3, double s4, double s5, NfSphere** out)
{
    return st_Create("ac_CreateSphere", 4, out, {center, axis1, axis2, axis3}, [&](NfSphere& r) {
        st_CopyVector(r.center, center);
        const double adParam[5] = {s1, s2, s3, s4, s5};
        std::memcpy(r.param, adParam, sizeof adParam);
        return st_Unit(axis1, r.axis1) && st_Unit(axis2, r.axis2) && st_Unit(axis3, r.axis3);
    });
}

int32_t ac_CreateHelix(const double origin[3], const double axis1[3], const double axis2[3], const double axis3[3],
                       double q1, double q2, double q3, double q4, const Nbs* curve, double q5, NfHelix** out)
{
    const char* const acName = "ac_CreateHelix";
    // Cleared before the combined null test, so a missing vector also leaves the caller with null.
    if (out) *out = nullptr;
    if (!origin || !axis1 || !axis2 || !axis3 || !out) return NbFail(acName, 1, "NULL input");
    auto* pHelix = st_NewRecord<NfHelix>(9);
    if (!pHelix) return NbFail(acName, 2, "allocation error");
    // Used at each failure after the allocation. nfFreGeo can be given a half-built helix because
    // its type word is already 9 and its curve pointer stays zero until the copy is made.
    auto fail = [&](int32_t iCode, const char* acMessage) {
        void* pGeo = pHelix;
        nfFreGeo(&pGeo);
        return NbFail(acName, iCode, acMessage);
    };
    st_CopyVector(pHelix->origin, origin);
    // Each axis has its own code, 4 to 6, so the caller can tell which one was too short.
    if (!st_Unit(axis1, pHelix->axis1)) return fail(4, "bfVecUnt");
    if (!st_Unit(axis2, pHelix->axis2)) return fail(5, "bfVecUnt");
    if (!st_Unit(axis3, pHelix->axis3)) return fail(6, "bfVecUnt");
    if (nwCpyNbs(curve, &pHelix->curve) != 0) return fail(7, "nwCpyNbs");
    // With q1 to q5 given as 1, 2, 3, 4, 5 the record holds 4, 3, 1, 2, 5. ac_GetHelixAll undoes
    // this order, so the two arrays must change together.
    const double adParam[5] = {q4, q3, q1, q2, q5}; // the record's order
    std::memcpy(pHelix->param, adParam, sizeof adParam);
    *out = pHelix;
    return 0;
}

} // namespace gtl
