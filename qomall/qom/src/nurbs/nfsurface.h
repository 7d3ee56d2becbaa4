// NURBS surface records (Nbf) and the nf routines that allocate, set up, query, copy, transform
// and free them, with the analytic surface records a surface may carry.
//
// Conventions as for curves (nwcurve.h): 0 for success, otherwise one error-stack entry under the
// routine's name and the code; records on the C heap. A surface is one block (header, control
// points, u knots, v knots); it owns its cached records, its four cached curves and its analytic
// record, and an analytic record of kind 6, 7 or 9 owns its curve. Control point (u, v) is the
// homogeneous (x, y, z, w) at index v * ucpnt + u.
#pragma once

#include "qomall/qom/src/nurbs/nwcurve.h"

#include <cstdint>

namespace gtl {

// Analytic surface records; each starts with its type word, which equals the surface's type.
struct NfPlane { // type 1
    int32_t type;
    double origin[3], axis1[3], axis2[3], axis3[3];
    double param[4];
};
struct NfCylinder { // type 2
    int32_t type;
    double vec[4][3];
    double param[5];
};
struct NfCone { // type 3
    int32_t type;
    double vec[4][3];
    double param[5];
};
struct NfSphere { // type 4; param holds s1 .. s5 of the creator
    int32_t type;
    double center[3], axis1[3], axis2[3], axis3[3];
    double param[5];
};
struct NfTorus { // type 5
    int32_t type;
    double vec[4][3];
    double param[6];
};
struct NfRevSurface { // type 6, owns curve
    int32_t type;
    double vec[4][3];
    Nbs* curve;
    double param[4];
};
struct NfTabCylinder { // type 7, owns curve
    int32_t type;
    double vec[3];
    Nbs* curve;
    double param[4];
};
struct NfInfPlane { // type 8
    int32_t type;
    double vec[4][3];
};
struct NfHelix { // type 9, owns curve; param holds q4, q3, q1, q2, q5 of the creator
    int32_t type;
    double origin[3], axis1[3], axis2[3], axis3[3];
    Nbs* curve;
    double param[5];
};

// One patch of the polynomial form: two words and (udeg + 1) x (vdeg + 1) coefficients (x, y, z, w).
struct NfPolyPatch {
    int64_t anWord[2];
    double* coef;
};
// Cached piecewise-polynomial form; header, patches and coefficients in one block.
struct NfPolySurface {
    int32_t useg, vseg, udeg, vdeg;
    int32_t aiWord[2]; // -1 when allocated
    NfPolyPatch* patch; // useg x vseg
};
// Cached per-patch boxes; both point arrays (3 doubles each) in the same block.
struct NfMinMaxBox {
    int32_t useg, vseg;
    double* min;
    double* max;
};

// The surface record.
struct Nbf {
    int32_t type; // 0 NURBS, 1 plane ... 9 helix; -1 not set
    int32_t uopncls, vopncls; // -1 not set, 0, 1, 2
    int32_t upole, vpole; // -1 not set, 0 to 3
    int32_t urat, vrat; // -1 not set, 0, 1
    int32_t uord, vord;
    int32_t ucpnt, vcpnt; // >= 2 and >= the order
    double* uknot; // uord + ucpnt
    double* vknot; // vord + vcpnt
    double* cpnt; // ucpnt x vcpnt x 4, point (u, v) at v * ucpnt + u
    NbCacheBlock* dbr;
    NfPolySurface* sfp;
    NfMinMaxBox* mmb;
    Nbs* crv[4]; // cached curves, owned, each may be null
    int32_t rotprm; // rotation parameter: -1 not set, 0, 1
    int32_t nrmdir; // normal direction: -1 not set, 0, 1
    void* geo; // analytic record, or null
};

int32_t nfAlcNbf(int32_t uord, int32_t vord, int32_t ucpnt, int32_t vcpnt, Nbf** out);
// Orders 2 to 25; points come u-major (input index u * vcpnt + v, four doubles each).
int32_t nfStNURB(int32_t uord, int32_t vord, int32_t ucpnt, int32_t vcpnt, const double* points, const double* uknots,
                 const double* vknots, Nbf** out);
int32_t nfGetInt(const Nbf* rec, int32_t* uord, int32_t* vord, int32_t* ucpnt, int32_t* vcpnt, int32_t* nuknot,
                 int32_t* nvknot);
int32_t nfFreNbf(Nbf** rec);
int32_t nfFreeCachedData(Nbf* rec);
// Frees an analytic surface record (and the curve of kinds 6, 7, 9); always 0.
int32_t nfFreGeo(void** geo);
int32_t nfCpyNbf(const Nbf* org, Nbf** out);
int32_t nfMtxNbf(const double tol[2], const double m[16], Nbf* surface);

int32_t nfCpyGeo(int32_t type, const void* org, void** out);
int32_t nfCpyPln(const NfPlane* org, NfPlane** out);
int32_t nfCpyCyl(const NfCylinder* org, NfCylinder** out);
int32_t nfCpyCon(const NfCone* org, NfCone** out);
int32_t nfCpySph(const NfSphere* org, NfSphere** out);
int32_t nfCpyTor(const NfTorus* org, NfTorus** out);
int32_t nfCpyRev(const NfRevSurface* org, NfRevSurface** out);
int32_t nfCpyTab(const NfTabCylinder* org, NfTabCylinder** out);
int32_t nfCpyInfPln(const NfInfPlane* org, NfInfPlane** out);
int32_t nfCpyHelix(const NfHelix* org, NfHelix** out);

int32_t nfAlcSfP(int32_t useg, int32_t vseg, int32_t udeg, int32_t vdeg, NfPolySurface** out);
int32_t nfAlcMMB(int32_t useg, int32_t vseg, NfMinMaxBox** out);
int32_t nfCpySfP(const NfPolySurface* org, NfPolySurface** out);
int32_t nfCpyMMB(const NfMinMaxBox* org, NfMinMaxBox** out);

// out = m * in for a row-major 4x4 matrix.
void bfMtxVec4(const double m[16], const double in[4], double out[4]);

} // namespace gtl
