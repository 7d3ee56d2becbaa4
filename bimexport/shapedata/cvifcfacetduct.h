#pragma once
// Tessellation of the duct kinds into closed shells, in single precision in the element's own
// frame (side lines of bends in double). Only rectangular sections are tessellated: a circular
// duct straight, elbow, hopper or S-curve gives nothing. W and H are the half-size vectors of
// the section; for bends W points towards the centre of the first bend.

#include <optional>

#include "bimexport/shapedata/cvifcfacetshell.h"
#include "platform/vxbase/vxbvector3.h"

struct CVIfcFacetDuctStraightData {
  bool rectangular = true;
  vxbase::VxbVector3 axis;
  vxbase::VxbVector3 vecW;
  vxbase::VxbVector3 vecH;
};

struct CVIfcFacetDuctConnectionData {
  vxbase::VxbVector3 axis1;
  vxbase::VxbVector3 axis2;
  vxbase::VxbVector3 axis3;
};

struct CVIfcFacetDuctHopperData {
  bool rectangular = true;
  vxbase::VxbVector3 axis;
  vxbase::VxbVector3 vecDeviation;
  vxbase::VxbVector3 vecW1;
  vxbase::VxbVector3 vecH1;
  vxbase::VxbVector3 vecW2;
  vxbase::VxbVector3 vecH2;
};

struct CVIfcFacetDuctElbowData {
  bool rectangular = true;
  vxbase::VxbVector3 axis1;
  vxbase::VxbVector3 axis2;
  vxbase::VxbVector3 vecW;
  vxbase::VxbVector3 vecH;
  int innerShape = 0;  // 0 arc, 1 square corner, 2 straight chamfer
  int outerShape = 0;  // 0 arc, 1 square corner
};

struct CVIfcFacetDuctScurveData {
  bool rectangular = true;
  vxbase::VxbVector3 axis1;
  vxbase::VxbVector3 axis2;
  vxbase::VxbVector3 axis3;
  vxbase::VxbVector3 vecW;
  vxbase::VxbVector3 vecH;
  int shape = 0;  // 0 arcs, any other value square corners
};

// The box spanned from the origin by the axis and twice the two half vectors.
std::optional<CVIfcFacetShell> TessellateDuctStraight(const CVIfcFacetDuctStraightData& data);
// The box spanned from the origin by the three axes.
std::optional<CVIfcFacetShell> TessellateDuctConnection(const CVIfcFacetDuctConnectionData& data);
// The frustum from the section about the origin to the section about axis + deviation.
std::optional<CVIfcFacetShell> TessellateDuctHopper(const CVIfcFacetDuctHopperData& data);
// The bend with its inner and outer walls by their shape codes; nothing for a degenerate
// section, legs that double back or a bend radius below the half width. Code pairs other than
// (0,0), (0,1), (1,0), (1,1), (2,0), (2,1) follow the same rules and give an open shell.
std::optional<CVIfcFacetShell> TessellateDuctElbow(const CVIfcFacetDuctElbowData& data);
// The two point-symmetric bends; nothing for a degenerate section, legs that double back or a
// bend radius below the half width.
std::optional<CVIfcFacetShell> TessellateDuctScurve(const CVIfcFacetDuctScurveData& data);
