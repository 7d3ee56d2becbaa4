// The access layer over curve (Nbs) and surface (Nbf) records: flags, counts, single knots and
// control points, attachment of analytic records, their parameters and the creators of lines,
// circles, planes, spheres and helices.
//
// Every routine returns 0 for success; on failure it pushes one entry under its own name ("NULL
// pointer" for a null record or output, code 1 for the record and 2 for the output unless noted)
// and changes nothing. uv selects the u (0) or v (1) direction of a surface. The analytic getters
// (ac_Get*Param, ac_Get*All) push nothing and return 1 for a null record; null outputs are skipped.
// Records made by the creators belong to the caller until attached; an attached record belongs
// to its curve or surface, and the setters never free one already attached.
#pragma once

#include "qomall/qom/src/nurbs/nfsurface.h"
#include "qomall/qom/src/nurbs/nwcurve.h"

#include <cstdint>

namespace gtl {

// Curve records.
int32_t ac_CheckNbcAnalytic(const Nbs* rec, int32_t* has);
int32_t ac_GetNbcType(const Nbs* rec, int32_t* value);
int32_t ac_GetNbcOpnCls(const Nbs* rec, int32_t* value);
int32_t ac_GetNbcDimension(const Nbs* rec, int32_t* value);
int32_t ac_GetNbcRational(const Nbs* rec, int32_t* value);
int32_t ac_GetNbcPlnflg(const Nbs* rec, int32_t* value);
int32_t ac_SetNbcOpnCls(Nbs* rec, int32_t value);
int32_t ac_SetNbcPlnflg(Nbs* rec, int32_t value);
// A new type frees the analytic record (so does an attached record of another type word).
int32_t ac_SetNbcType(Nbs* rec, int32_t type);
int32_t ac_GetNbcKnot(const Nbs* rec, int32_t i, double* knot);
// Control point i as (x, y, z, w); z = 0 and w = 1 where the record keeps none.
int32_t ac_GetNbcCptHom(const Nbs* rec, int32_t i, double point[4]);
int32_t ac_GetNbcLine(const Nbs* rec, NwLine** out);
int32_t ac_GetNbcCircle(const Nbs* rec, NwCircle** out);
int32_t ac_SetNbcLine(Nbs* rec, NwLine* line);
int32_t ac_SetNbcCircle(Nbs* rec, NwCircle* circle);

// Surface records.
int32_t ac_CheckNbfAnalytic(const Nbf* rec, int32_t* has);
int32_t ac_GetNbfType(const Nbf* rec, int32_t* value);
int32_t ac_GetNbfRotationParam(const Nbf* rec, int32_t* value);
int32_t ac_GetNbfNormalDirection(const Nbf* rec, int32_t* value);
int32_t ac_GetNbfOpnCls(const Nbf* rec, int32_t uv, int32_t* value);
int32_t ac_GetNbfPoleFlag(const Nbf* rec, int32_t uv, int32_t* value);
int32_t ac_GetNbfRational(const Nbf* rec, int32_t uv, int32_t* value);
int32_t ac_GetNbfPoleFlags(const Nbf* rec, int32_t* uflag, int32_t* vflag);
int32_t ac_GetNbfKnot(const Nbf* rec, int32_t uv, int32_t i, double* knot);
int32_t ac_GetNbfCntrolPoint(const Nbf* rec, int32_t u, int32_t v, double point[4]);
int32_t ac_SetNbfType(Nbf* rec, int32_t type);
int32_t ac_SetNbfCloseFlag(Nbf* rec, int32_t uv, int32_t value);
int32_t ac_SetNbfPoleFlag(Nbf* rec, int32_t uv, int32_t value);
int32_t ac_SetNbfRationalFlag(Nbf* rec, int32_t uv, int32_t value);
int32_t ac_SetNbfRotationParam(Nbf* rec, int32_t value);
int32_t ac_SetNbfNormalDirection(Nbf* rec, int32_t value);
// The surface's type must be 1, 4 or 9; a surface of that type without a record returns -1
// (no entry) and leaves *out alone.
int32_t ac_GetNbfPlane(const Nbf* rec, NfPlane** out);
int32_t ac_GetNbfSphere(const Nbf* rec, NfSphere** out);
int32_t ac_GetNbfHelix(const Nbf* rec, NfHelix** out);
int32_t ac_SetNbfPlane(Nbf* rec, NfPlane* plane);
int32_t ac_SetNbfSphere(Nbf* rec, NfSphere* sphere);
int32_t ac_SetNbfHelix(Nbf* rec, NfHelix* helix);

// Parameters of analytic records.
int32_t ac_GetLineParam(const NwLine* line, double point[3], double direction[3], double* p1, double* p2);
int32_t ac_GetCircleParam(const NwCircle* circle, double center[3], double axis1[3], double axis2[3], double* p1,
                          double* p2, double* p3);
int32_t ac_GetPlaneAll(const NfPlane* plane, double origin[3], double axis1[3], double axis2[3], double axis3[3],
                       double* p1, double* p2, double* p3, double* p4);
// Gives s1, s2, s3, then s5, then s4 (sK: the K-th parameter of ac_CreateSphere).
int32_t ac_GetSphereAll(const NfSphere* sphere, double center[3], double axis1[3], double axis2[3], double axis3[3],
                        double* s1, double* s2, double* s3, double* s5, double* s4);
// *curve receives a copy the caller frees; a failed copy returns ten times its code plus 2.
int32_t ac_GetHelixAll(const NfHelix* helix, double origin[3], double axis1[3], double axis2[3], double axis3[3],
                       Nbs** curve, double* q1, double* q2, double* q3, double* q4, double* q5);

// Creators: the first vector is copied, the others are made unit length with the thread's
// vector tolerance (code 1 "bfVecUnt" for one too short); the record goes to *out.
int32_t ac_CreateLine(const double point[3], const double direction[3], double p1, double p2, NwLine** out);
int32_t ac_CreateCircle(const double center[3], const double axis1[3], const double axis2[3], double p1, double p2,
                        double p3, NwCircle** out);
int32_t ac_CreatePlane(const double origin[3], const double axis1[3], const double axis2[3], const double axis3[3],
                       double p1, double p2, double p3, double p4, NfPlane** out);
int32_t ac_CreateSphere(const double center[3], const double axis1[3], const double axis2[3], const double axis3[3],
                        double s1, double s2, double s3, double s4, double s5, NfSphere** out);
// Stores its own copy of the curve (code 7 "nwCpyNbs" also for a null curve).
int32_t ac_CreateHelix(const double origin[3], const double axis1[3], const double axis2[3], const double axis3[3],
                       double q1, double q2, double q3, double q4, const Nbs* curve, double q5, NfHelix** out);

} // namespace gtl
