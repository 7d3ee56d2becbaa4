#pragma once
// Tessellation of the pipe kinds into closed shells, in single precision in the element's own
// frame: 16-point rings, 8-step bends. Each function takes the element's dimensions as
// VarnoxBase gives them and returns the shells, or nothing (an empty list) when the element
// has no tessellation that can be written (see CloseFacetShell).

#include <optional>
#include <vector>

#include "bimexport/shapedata/cvifcfacetshell.h"
#include "platform/vxbase/vxbvector3.h"

struct CVIfcFacetCylinderData {
  vxbase::VxbVector3 axis;
  float radius = 0.0f;
};

struct CVIfcFacetFlangeData {
  vxbase::VxbVector3 axis;
  float radius = 0.0f;
  float width = 0.0f;
  int connection1 = -1;
  int connection2 = -1;
};

struct CVIfcFacetElbowData {
  vxbase::VxbVector3 axis1;
  vxbase::VxbVector3 axis2;
  float radius = 0.0f;  // pipe radius
};

struct CVIfcFacetTeeData {
  vxbase::VxbVector3 axis1;
  vxbase::VxbVector3 axis3;
  float axisRatio = 0.0f;
  float radius1 = 0.0f;
  float radius3 = 0.0f;
};

struct CVIfcFacetBoxData {
  vxbase::VxbVector3 axis1;
  vxbase::VxbVector3 axis2;
  vxbase::VxbVector3 axis3;
};

struct CVIfcFacetReducerData {
  vxbase::VxbVector3 axis;
  vxbase::VxbVector3 deviation;
  float radius1 = 0.0f;
  float radius2 = 0.0f;
  bool concentric = true;
};

struct CVIfcFacetValveData {
  vxbase::VxbVector3 axis1;
  vxbase::VxbVector3 axis2;
  vxbase::VxbVector3 axisHandle;
  float radius = 0.0f;
  float radiusHandle = 0.0f;
};

// A band from the origin to the end of the axis.
std::optional<CVIfcFacetShell> TessellateCylinder(const CVIfcFacetCylinderData& data);
// One disc per connected end (both when neither end is connected): end 1 first.
std::vector<CVIfcFacetShell> TessellateFlange(const CVIfcFacetFlangeData& data);
// A bend of 9 rings along the arc tangent to both legs; nothing for legs that double back.
std::optional<CVIfcFacetShell> TessellateElbow(const CVIfcFacetElbowData& data);
// Branch band, then run band.
std::vector<CVIfcFacetShell> TessellateTee(const CVIfcFacetTeeData& data);
// The parallelepiped spanned from the origin by the three axes.
std::optional<CVIfcFacetShell> TessellateBox(const CVIfcFacetBoxData& data);
// A band from radius 1 at the origin to radius 2 at the (eccentric: offset) far end.
std::optional<CVIfcFacetShell> TessellateReducer(const CVIfcFacetReducerData& data);
// Three cones sharing the valve centre as apex: end 1, end 2, handle.
std::vector<CVIfcFacetShell> TessellateValve(const CVIfcFacetValveData& data);

// Single-precision form of a VarnoxBase vector.
CVIfcFloat3 ToFloat3(const vxbase::VxbVector3& v);
