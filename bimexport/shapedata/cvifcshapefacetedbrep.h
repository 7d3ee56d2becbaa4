#pragma once
// CVIfcShapeFacetedBrep: the body shape of a pipe or duct element as one or more
// IfcFacetedBrep solids, closed shells of planar faces tessellated from the element's
// dimensions in its own frame. Points come from the value caches, so equal coordinates share
// one IfcCartesianPoint. A tessellation whose faces do not close is written as built with a
// warning; only one that cannot be written at all (see CloseFacetShell) gives no shape.

#include <vector>

#include "bimexport/shapedata/cvifcfacetshell.h"
#include "bimexport/shapedata/cvifcshapedata.h"

namespace vxbase {
class VxmPrimitiveElement;
}
class IfcCartesianPoint;
class IfcFace;
class IfcFacetedBrep;
class IfcRepresentationItem;

class CVIfcShapeFacetedBrep : public CVIfcShapeData {
public:
  // The element is not owned; it must outlive the converter.
  CVIfcShapeFacetedBrep(RoseDesign* design, const CVIfcOutputConfig* config, CVIfcValueElementArray* values,
                        const vxbase::VxmPrimitiveElement* element);

  // Representation "Body" / "Brep" of the element's breps, each styled with the element's (or
  // its group's) colour; null when the element has none (the reason is logged).
  IfcShapeRepresentation* Convert() override;

  // The breps of the element by its kind; empty for a kind without faceted form (warning) or
  // a failed conversion (warning), such as an element whose frame origin is not finite.
  ItemList CreateFacetedBreps();

  // The shared 3D Cartesian points of the points, in order.
  std::vector<IfcCartesianPoint*> CreatePointList(const CVIfcFloatList& points);
  // A face bounded by one poly loop through the points (outer bound, orientation TRUE).
  IfcFace* CreatePolyLoopFace(const std::vector<IfcCartesianPoint*>& points);
  // CreatePointList into a list of the caller's (emptied first).
  void FillPointList(const CVIfcFloatList& points, std::vector<IfcCartesianPoint*>& list);
  // The faceted brep whose closed shell holds the shell's faces in order.
  IfcFacetedBrep* CreateBrep(const CVIfcFacetShell& shell);

private:
  struct KindBuilder;
  static const KindBuilder* FindKindBuilder(int kind);

  ItemList CreateFacetedBrepCylinder();
  ItemList CreateFacetedBrepFlange();
  ItemList CreateFacetedBrepElbow();
  ItemList CreateFacetedBrepTee();
  ItemList CreateFacetedBrepBox();
  ItemList CreateFacetedBrepReducer();
  ItemList CreateFacetedBrepValve();
  ItemList CreateFacetedBrepDuctStraight();
  ItemList CreateFacetedBrepDuctElbow();
  ItemList CreateFacetedBrepDuctHopper();
  ItemList CreateFacetedBrepDuctScurve();
  ItemList CreateFacetedBrepDuctConnection();

  ItemList CreateBreps(std::vector<CVIfcFacetShell>&& shells);

  const vxbase::VxmPrimitiveElement* m_element;
};
