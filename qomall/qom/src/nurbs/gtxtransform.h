// Transforms of single points and directions by a 4x4 matrix (row-major, column vectors; see
// bfmatrix.h). The result may be the same array as the input.
#pragma once

namespace gtl {

// adNewCoord = the point adOldCoord (w = 1) transformed by adXform, divided by its weight. A weight
// below dTol in size (or NaN), or below |coordinate| * dTol, is replaced by that bound after the
// ignored warning "Too small weight", so every result stays within 1/dTol in size; the weight's
// sign is kept. Throws GtuRuntimeError for a null argument ("adXform != NULL", "adOldCoord != NULL",
// "adNewCoord != NULL", tested in that order).
void GtxTransformCoord(double dTol, const double adXform[16], const double adOldCoord[3], double adNewCoord[3]);

// adNewDir = the direction adOldDir (w = 0) transformed by adXform and normalised. Throws
// GtuRuntimeError "direction becomes 0-length" when the image is shorter than max(dTol, 1e-15)
// (adNewDir untouched), and for a null argument ("adXform != NULL", "adOldDir != NULL", "adNewDir != NULL").
void GtxTransformDirection(double dTol, const double adXform[16], const double adOldDir[3], double adNewDir[3]);

} // namespace gtl
