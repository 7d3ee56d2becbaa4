// NURBS curve records (Nbs) and the nw routines that allocate, fill, query, copy, transform and
// free them, with the analytic geometry (line, circle, conic) a curve may carry.
//
// Every routine returns 0 for success; on failure it pushes one entry (its own name, the code, a
// message) on the calling thread's error stack and returns the code. Records live on the C heap:
// a record and its knots are one block, its control points a second; each cached or analytic
// record is one block of its own. The curve owns its cached data and its analytic record.
// Control points are homogeneous: a rational point holds (w x, w y, w z, w). A 2D curve keeps no
// z and a non-rational 2D curve no w; where a routine reads or writes four components, those it
// does not keep go through the scratch slots of the thread's context (z = 0, w = 1).
#pragma once

#include <cstdint>

namespace gtl {

// A cached-data block: blocks are chained through their first word and freed with their owner.
struct NbCacheBlock {
    NbCacheBlock* pNext;
};

// One segment of the piecewise-polynomial form: two words and deg + 1 coefficients (x, y, z, w).
struct NwPolySegment {
    int64_t anWord[2];
    double* coef;
};

// Cached piecewise-polynomial form of a curve; header, segments and coefficients in one block.
struct NwPolyCurve {
    int32_t nseg; // >= 1
    int32_t deg; // >= 0
    int64_t nWord; // -1 when allocated
    NwPolySegment* seg;
};

// Cached per-segment boxes; both point arrays (3 doubles each) in the same block.
struct NwMinMaxBox {
    int32_t nseg; // >= 1
    double* min;
    double* max;
};

// Analytic curve records. Each starts with its type word, which equals the curve's type.
struct NwLine { // type 1
    int32_t type;
    double point[3];
    double dir[3]; // unit length on creation
    double param[2];
};
struct NwCircle { // type 3
    int32_t type;
    double center[3];
    double axis1[3];
    double axis2[3];
    double param[3];
};
struct NwEllipse { // type 4
    int32_t type;
    double center[3];
    double axis1[3];
    double axis2[3];
    double param[4];
};
struct NwParabola { // type 5
    int32_t type;
    double center[3];
    double axis1[3];
    double axis2[3];
    double param[3];
};
struct NwHyperbola { // type 6
    int32_t type;
    double center[3];
    double axis1[3];
    double axis2[3];
    double param[4];
};

// The curve record.
struct Nbs {
    int32_t type; // 0 NURBS, 1 line, 3 circle, 4 ellipse, 5 parabola, 6 hyperbola; -1 not set
    int32_t opncls; // -1 not set, 0, 1, 2
    int32_t plnflg; // -1 not set, 0, 1
    int32_t dimension; // 2 or 3
    int32_t rational; // 0 non-rational, anything else rational
    int32_t mord; // order (degree + 1)
    int32_t ncpnt; // control points; >= 2 and >= mord
    double* knot; // mord + ncpnt knots, in the record's own block
    double* cpnt; // ncpnt x c doubles (c from nwCalCmpCtp)
    NbCacheBlock* dbr; // first cached-data block, or null
    NwPolyCurve* crp; // cached polynomial form, or null
    NwMinMaxBox* mmb; // cached boxes, or null
    void* geo; // analytic record (its type word equals type), or null
};

// Record life cycle.
int32_t nwAlcNbs2(int32_t mord, int32_t ncpnt, int32_t dimension, int32_t rational, Nbs** out);
int32_t nwFreNbs(Nbs** rec);
int32_t nwFreeCachedData(Nbs* rec);
int32_t nwFreeCachedData2(Nbs* rec, bool bWithGeometry);
int32_t nwCpyNbs(const Nbs* org, Nbs** out);

// Queries and setters.
int32_t nwGetInt(const Nbs* rec, int32_t* mord, int32_t* ncpnt, int32_t* nknot);
// points: ncpnt x (x, y, z, w), may be null; knots: mord + ncpnt, may be null.
int32_t nwSetDbl(Nbs* rec, const double* points, const double* knots);
int32_t nwCalCmpCtp(int32_t dimension, int32_t rational, int32_t* c);
int32_t nwGetCmpCtp(const Nbs* rec, int32_t* c);
int32_t nwGetLin(const NwLine* line, double point[3], double direction[3], double* p1, double* p2);
int32_t nwGetCir(const NwCircle* circle, double center[3], double axis1[3], double axis2[3], double* p1, double* p2,
                 double* p3);
// Box of the control points in Cartesian coordinates (ndim 2 or 3); 1 without an entry on failure.
int32_t nwBoxNbs2(const double tol[2], const Nbs* rec, int32_t ndim, double min[], double max[]);
int32_t nwCalBoxCtp(double tol, const Nbs* rec, int32_t ndim, double min[], double max[]);

// Pointers to the four components (x, y, z, w) of control point i: into the record, or, for the
// components it does not keep, into the thread context's scratch slots freshly set to z = 0 and
// w = 1 (writes there are dropped). i must be a valid index.
void nwGetCptComponents(const Nbs* rec, int32_t i, double* apComponent[4]);

// Copying analytic and cached data.
int32_t nwCpyGeo(int32_t type, const void* org, void** out);
int32_t nwCpyLin(const NwLine* org, NwLine** out);
int32_t nwCpyCir(const NwCircle* org, NwCircle** out);
int32_t nwCpyEll(const NwEllipse* org, NwEllipse** out);
int32_t nwCpyPar(const NwParabola* org, NwParabola** out);
int32_t nwCpyHyp(const NwHyperbola* org, NwHyperbola** out);
int32_t nwCpyCvp(const NwPolyCurve* org, NwPolyCurve** out);
int32_t nwCpyMMB(const NwMinMaxBox* org, NwMinMaxBox** out);
int32_t nwAlcCvP(int32_t nseg, int32_t deg, NwPolyCurve** out);
int32_t nwAlcMMB(int32_t nseg, NwMinMaxBox** out);
// Frees a chain of cached-data blocks (always 0).
int32_t nwFreDBR(NbCacheBlock** dbr);
// Frees *p when not null and nulls it; always 0.
int32_t bfFreMem(void** p);

// Transforming: tol[0] transform tolerance, tol[1] weight tolerance; m row-major 4x4 on columns.
int32_t nwMtxNbs(const double tol[2], const double m[16], Nbs* curve);

} // namespace gtl
