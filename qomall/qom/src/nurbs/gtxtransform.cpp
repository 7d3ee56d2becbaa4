/*
 * Applies a 4x4 transform to one point or one direction. Both functions get the homogeneous image
 * from a shared helper that checks the pointers first; a point is then divided by its weight,
 * while a direction ignores the weight and is normalised. The image is held in a local array until
 * the output is written, which is what lets input and output coincide.
 */
#include "qomall/qom/src/nurbs/gtxtransform.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/nurbs/bfmatrix.h"

#include <cmath>

namespace gtl {

namespace {

// The warning names the public transform, not this helper: the trace reports the caller's operation.
void st_WarnSmallWeight()
{
    GtxTraceIgnoredError("GtxTransformCoord", 0, "Too small weight", __FILE__, __LINE__);
}

// Checks the three arguments in order and computes M * (x, y, z, w) into adImage.
void st_HomogeneousImage(const double* adXform, const double* adOld, const double* adNew, double dW,
                         const char* acOldCheck, const char* acNewCheck, double adImage[4])
{
    GTU_REQUIRE(adXform != nullptr, "adXform != NULL");
    GTU_REQUIRE(adOld != nullptr, acOldCheck);
    GTU_REQUIRE(adNew != nullptr, acNewCheck);
    // With dW = 1 the translation column is added to the image; with dW = 0 it drops out.
    const double adVector[4] = {adOld[0], adOld[1], adOld[2], dW};
    bfMtxMul(4, 4, 1, adXform, adVector, adImage);
}

} // namespace

void GtxTransformCoord(double dTol, const double adXform[16], const double adOldCoord[3], double adNewCoord[3])
{
    GTU_TRY_BEGIN("GtxTransformCoord")
        double adImage[4];
        st_HomogeneousImage(adXform, adOldCoord, adNewCoord, 1.0, "adOldCoord != NULL", "adNewCoord != NULL", adImage);
        const double dSign = adImage[3] >= 0.0 ? 1.0 : -1.0;
        double dWeight = std::fabs(adImage[3]);
        if (!(dWeight >= dTol)) {
            st_WarnSmallWeight();
            dWeight = dTol;
        }
        for (int32_t i = 0; i < 3; ++i) {
            // With dTol = 0.001 and an image of (5000, 0, 0, 2) the bound is 5, so the weight goes
            // from 2 to 5 and the result is 1000, just 1/dTol.
            const double dBound = std::fabs(adImage[i]) * dTol;
            if (!(dWeight >= dBound)) {
                st_WarnSmallWeight();
                dWeight = dBound;
            }
        }
        const double dScale = dSign / dWeight;
        // One scale serves all three coordinates, so a raised weight shortens the result without
        // turning it.
        for (int32_t i = 0; i < 3; ++i) adNewCoord[i] = adImage[i] * dScale;
    GTU_TRY_END
}

void GtxTransformDirection(double dTol, const double adXform[16], const double adOldDir[3], double adNewDir[3])
{
    GTU_TRY_BEGIN("GtxTransformDirection")
        double adImage[4];
        st_HomogeneousImage(adXform, adOldDir, adNewDir, 0.0, "adOldDir != NULL", "adNewDir != NULL", adImage);
        GTU_REQUIRE(bfVecUntLen(dTol, adImage, adNewDir) > 0.0, "direction becomes 0-length");
    GTU_TRY_END
}

} // namespace gtl
