// NURBS volume records (Nbv) and the nv routines that allocate, set up, query, copy and
// transform them.
//
// Conventions as for curves (nwcurve.h). A volume is one C-heap block (header, control points,
// u, v and w knots) freed with bfFreMem; it has no analytic form and no cached data. Control
// point (u, v, w) is the homogeneous (x, y, z, w) at index (w * vcpnt + v) * ucpnt + u.
#pragma once

#include <cstdint>

namespace gtl {

struct Nbv {
    int32_t uord, vord, word;
    int32_t ucpnt, vcpnt, wcpnt; // each >= 2 and >= its order
    double* uknot; // uord + ucpnt
    double* vknot; // vord + vcpnt
    double* wknot; // word + wcpnt
    double* cpnt; // ucpnt x vcpnt x wcpnt x 4
};

int32_t nvAlcNbv(int32_t uord, int32_t vord, int32_t word, int32_t ucpnt, int32_t vcpnt, int32_t wcpnt, Nbv** out);
// Orders 2 to 25; points in the record's own order.
int32_t nvStNURB(int32_t uord, int32_t vord, int32_t word, int32_t ucpnt, int32_t vcpnt, int32_t wcpnt,
                 const double* points, const double* uknots, const double* vknots, const double* wknots, Nbv** out);
int32_t nvGetInt(const Nbv* rec, int32_t* uord, int32_t* vord, int32_t* word, int32_t* ucpnt, int32_t* vcpnt,
                 int32_t* wcpnt);
int32_t nvGetDbl(const Nbv* rec, double* points, double* uknots, double* vknots, double* wknots);
int32_t nvCpyNbv(const Nbv* org, Nbv** out);
// Every control point becomes m * (x, y, z, w); tol is not used.
int32_t nvMtxNbv(const double tol[2], const double m[16], Nbv* volume);

} // namespace gtl
