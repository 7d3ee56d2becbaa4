#pragma once
// The swept-solid converter: pipes, fittings, ducts and steel members as extruded or revolved
// area solids in the element's own frame (millimetres, degrees).
//
// Pipe and duct kinds are built from two solids: a circle extruded along an axis and a
// rectangle extruded along an axis. Steel members are one extruded profile each, either the
// parameterized profile of the section kind or an arbitrary profile traced from the member's
// section loops (chosen by the arbitrary-steel flag). Kinds without a swept form are refused
// with a warning in the conversion log.

#include <vector>

#include "bimexport/shapedata/cvifcshapedata.h"
#include "platform/vxbase/vxbvector3.h"
#include "platform/vxbase/vxmprimitiveelementsteel.h"

namespace vxbase {
class VxmPrimitiveElement;
}
class IfcRepresentationItem;
class IfcExtrudedAreaSolid;
class IfcRevolvedAreaSolid;
class IfcAxis2Placement2D;
class IfcAxis2Placement3D;
class IfcProfileDef;
class IfcParameterizedProfileDef;
class IfcArbitraryClosedProfileDef;
class IfcCompositeCurve;

class CVIfcShapeSweptSolid : public CVIfcShapeData {
public:
  // arbitrarySteel: the member takes the arbitrary profile of its section loops
  // (CVIfcOutputConfig::IsArbitrarySteel answered 1); ignored for other kinds.
  CVIfcShapeSweptSolid(RoseDesign* design, const CVIfcOutputConfig* config, CVIfcValueElementArray* values,
                       const vxbase::VxmPrimitiveElement* element, bool arbitrarySteel);

  // The "Body" / "SweptSolid" representation of the element, its items coloured by the element's
  // or its group's colour; null for a refused kind or when a solid could not be built.
  IfcShapeRepresentation* Convert() override;

  // The items of the element by its kind; empty (with a warning) for kinds without a swept form.
  ItemList ConvertExtrusion();
  // One disc per flange end: end 1 first, then end 2.
  ItemList ConvertFlange();
  // The bend as a circle revolved about the bend centre; null when the axes give no plane.
  IfcRevolvedAreaSolid* ConvertElbow();
  // The run, then the branch.
  ItemList ConvertTee();

  // A circle of the radius centred on p, normal to a, extruded along a for the depth.
  IfcExtrudedAreaSolid* CreateCylinderSolid(const vxbase::VxbVector3& a, double depth, double radius,
                                            const vxbase::VxbVector3& p);
  // The rectangle |h| x |w| centred on (w + h) / 2, its x side along h, extruded along a for |a|.
  IfcExtrudedAreaSolid* CreateBoxSolid(const vxbase::VxbVector3& a, const vxbase::VxbVector3& w,
                                       const vxbase::VxbVector3& h);
  // The position of every parameterized profile: (0,0) with x along (1,0).
  IfcAxis2Placement2D* CreateProfilePlacement();

  // Steel members: each returns the member's solid, or null when the element is not of its kind,
  // its length or a section size is not a positive length, its section frame has no direction,
  // or, on the arbitrary path, it has no section loop or its outline's points lie on one line.
  IfcExtrudedAreaSolid* ConvertCustom2Arbitrary();
  IfcExtrudedAreaSolid* ConvertHSection2IShape();
  IfcExtrudedAreaSolid* ConvertISection2IShape();
  IfcExtrudedAreaSolid* ConvertTSection2TShape();
  IfcExtrudedAreaSolid* ConvertAngle2LShape();
  IfcExtrudedAreaSolid* ConvertChannel2UShape();
  IfcExtrudedAreaSolid* ConvertFlat2Rectangle();
  IfcExtrudedAreaSolid* ConvertSquarePipe2RectangleHollow();

  // The member's profile (AREA, named after the member) extruded along z for its length; no Position.
  IfcExtrudedAreaSolid* CreateSteelExtrudedSolid(IfcProfileDef* profile);
  // The same with the section placement and the profile's own placement set.
  IfcExtrudedAreaSolid* CreateParameterizedSteelSolid(IfcParameterizedProfileDef* profile);
  // The member's section frame: z along DirU x DirV, x along DirU (arbitrary) or -DirV.
  IfcAxis2Placement3D* CreateSectionPlacement();
  // The outline (first loop) with its holes (further loops); null when there is no loop or the
  // outline's points lie on one line (it has no area). A hole whose points lie on one line is
  // left out with a warning; without any other hole the profile has no voids.
  IfcArbitraryClosedProfileDef* CreateArbitraryProfile(const std::vector<vxbase::VxmUVLoop>& loops);
  // The loop as a closed chain of two-point polylines, the last back to the first point.
  IfcCompositeCurve* CreateLoopCurve(const vxbase::VxmUVLoop& loop);

private:
  struct KindConverter;
  static const KindConverter* FindKindConverter(int kind);

  ItemList ConvertCylinder();
  ItemList ConvertBox();
  ItemList ConvertDuctStraight();
  ItemList ConvertDuctConnection();
  ItemList ConvertElbowItems();
  template <IfcExtrudedAreaSolid* (CVIfcShapeSweptSolid::*Steel)()>
  ItemList ConvertSteelItems();

  // The arbitrary or parameterized solid of a steel member of the kind.
  template <class Member, class Profile, class Fill>
  IfcExtrudedAreaSolid* ConvertSteel(const char* step, int kind, Fill fill);
  IfcExtrudedAreaSolid* ConvertArbitrarySteel();
  // Whether the steel member's length, section sizes and section frame can be written.
  bool IsSteelMemberWritable() const;

  const vxbase::VxmPrimitiveElement* m_element;
  bool m_arbitrarySteel;
};

// Whether a fitting has its standard shape: an elbow of 45 or 90 degrees (within 1 degree) with
// a bend radius above 1.5 pipe radii, a tee at right angles (within 1 degree), a concentric
// reducer. Every other kind is not standard.
bool IsStandardFittingShape(const vxbase::VxmPrimitiveElement* element);
