/*
 * Builds an element's body from extruded and revolved solids. Convert calls ConvertExtrusion,
 * which finds the converter for the element's kind in a table and runs it; the resulting items are
 * wrapped in a representation of the type "SweptSolid". The sweptsolid functions work out frames
 * and sizes from the element's vectors, and the methods here turn them into IFC instances, with
 * cylinders and boxes going through two shared builders. A builder returns null when its
 * dimensions give no solid. IsStandardFittingShape stands apart: it makes no instance and only
 * judges a fitting's dimensions.
 */
#include "bimexport/shapedata/cvifcshapesweptsolid.h"

#include "bimexport/cvifclog.h"
#include "bimexport/cvifcvalueelementarray.h"
#include "bimexport/ifcutil.h"
#include "bimexport/shapedata/sweptsolidgeometry.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitiveelements.h"

using vxbase::VxbVector3;
using vxbase::VxmPrimitiveElement;

namespace {

IfcDirection* Direction3(CVIfcValueElementArray* values, const VxbVector3& d) {
  return values->GetDirection(3, d.x, d.y, d.z);
}

IfcCartesianPoint* Point3(CVIfcValueElementArray* values, const VxbVector3& p) {
  return values->GetCartesianPoint(3, p.x, p.y, p.z);
}

}  // namespace

// One row of the dispatch by kind: the step that brackets the conversion in the log (null when
// the converter writes its own) and the converter.
struct CVIfcShapeSweptSolid::KindConverter {
  int kind;
  const char* step;
  // Converters take no arguments and read the element from m_element, so one pointer type fits
  // every row.
  ItemList (CVIfcShapeSweptSolid::*convert)();
};

// Accepts a null element, but the conversion reads it without a check, so it must be set before
// Convert is called.
CVIfcShapeSweptSolid::CVIfcShapeSweptSolid(RoseDesign* design, const CVIfcOutputConfig* config,
                                           CVIfcValueElementArray* values, const VxmPrimitiveElement* element,
                                           bool arbitrarySteel)
    : CVIfcShapeData(design, config, values),
      m_element(element),
      // A custom member has no parameterized profile: it is always on the arbitrary path.
      m_arbitrarySteel(arbitrarySteel || (element && element->GetElementType() == vxbase::PRIMITIVE_STEEL_CUSTOM)) {}

// Fits a steel converter, which returns one solid, to the list signature of the table. The
// converter is a template argument, so each instantiation is an ordinary member that a row can
// point to. A null solid gives a list with one null entry, not an empty list.
template <IfcExtrudedAreaSolid* (CVIfcShapeSweptSolid::*Steel)()>
CVIfcShapeSweptSolid::ItemList CVIfcShapeSweptSolid::ConvertSteelItems() {
  return {(this->*Steel)()};
}

// Returns null for a kind without a row, such as a reducer or a valve, which ConvertExtrusion
// reports as not supported. The table is built once, on the first call, and its rows stay valid
// for the whole run.
const CVIfcShapeSweptSolid::KindConverter* CVIfcShapeSweptSolid::FindKindConverter(int kind) {
  using S = CVIfcShapeSweptSolid;
  static const KindConverter kTable[] = {
      {vxbase::PRIMITIVE_CYLINDER, "CVIfcShapeSweptSolid::ConvertCylinder", &S::ConvertCylinder},
      {vxbase::PRIMITIVE_FLANGE, nullptr, &S::ConvertFlange},
      {vxbase::PRIMITIVE_ELBOW, nullptr, &S::ConvertElbowItems},
      {vxbase::PRIMITIVE_TEE, nullptr, &S::ConvertTee},
      {vxbase::PRIMITIVE_BOX, "CVIfcShapeSweptSolid::ConvertBox", &S::ConvertBox},
      {vxbase::PRIMITIVE_STEEL_CUSTOM, nullptr, &S::ConvertSteelItems<&S::ConvertCustom2Arbitrary>},
      {vxbase::PRIMITIVE_STEEL_H_SECTION, nullptr, &S::ConvertSteelItems<&S::ConvertHSection2IShape>},
      {vxbase::PRIMITIVE_STEEL_I_SECTION, nullptr, &S::ConvertSteelItems<&S::ConvertISection2IShape>},
      {vxbase::PRIMITIVE_STEEL_T_SECTION, nullptr, &S::ConvertSteelItems<&S::ConvertTSection2TShape>},
      {vxbase::PRIMITIVE_STEEL_ANGLE, nullptr, &S::ConvertSteelItems<&S::ConvertAngle2LShape>},
      {vxbase::PRIMITIVE_STEEL_CHANNEL, nullptr, &S::ConvertSteelItems<&S::ConvertChannel2UShape>},
      {vxbase::PRIMITIVE_STEEL_FLAT, nullptr, &S::ConvertSteelItems<&S::ConvertFlat2Rectangle>},
      {vxbase::PRIMITIVE_STEEL_SQUARE_PIPE, nullptr, &S::ConvertSteelItems<&S::ConvertSquarePipe2RectangleHollow>},
      {vxbase::PRIMITIVE_DUCT_STRAIGHT, "CVIfcShapeSweptSolid::ConvertDuctStraight", &S::ConvertDuctStraight},
      {vxbase::PRIMITIVE_DUCT_CONNECTION, "CVIfcShapeSweptSolid::ConvertDuctConnection", &S::ConvertDuctConnection},
  };
  for (const KindConverter& row : kTable) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

IfcShapeRepresentation* CVIfcShapeSweptSolid::Convert() {
  // The representation is made once its items exist: one left behind without items or context
  // would be an invalid instance in the file.
  const ItemList items = ConvertExtrusion();
  if (items.empty()) return nullptr;
  for (IfcRepresentationItem* item : items) {
    if (!item) return nullptr;
  }
  // The type name has to match the items: extruded and revolved area solids are both swept solids
  // in IFC.
  return CreateRepresentation(*m_element, items, "SweptSolid");
}

CVIfcShapeSweptSolid::ItemList CVIfcShapeSweptSolid::ConvertExtrusion() {
  const KindConverter* converter = FindKindConverter(m_element->GetElementType());
  if (!converter) {
    WriteElementWarning(*m_element, "The primitive element is not supported type at swept solid.");
    return {};
  }
  ItemList items;
  // An element whose placement cannot be written gets no shape either.
  if (HasFiniteFrameOrigin(*m_element)) {
    // Writes the start and end only for rows that name a step. The other converters bracket
    // themselves, so a name in their row would log the step twice.
    if (converter->step) CVIfcLog::WriteStart(converter->step);
    items = (this->*converter->convert)();
    if (converter->step) CVIfcLog::WriteEnd(converter->step);
  }
  // A part that could not be built fails the whole element: no half shapes.
  for (IfcRepresentationItem* item : items) {
    if (!item) items.clear();
  }
  if (items.empty()) WriteElementWarning(*m_element, "Failed to convert primitive element to swept solid.");
  return items;
}

CVIfcShapeSweptSolid::ItemList CVIfcShapeSweptSolid::ConvertCylinder() {
  // The cast is unchecked. It holds because ConvertExtrusion chose this converter by the element's
  // kind, so a row must not pair a converter with another kind. The same goes for the box and the
  // two duct converters.
  const auto& cylinder = static_cast<const vxbase::VxmPrimitiveElementCylinder&>(*m_element);
  const VxbVector3& axis = cylinder.GetAxis();
  // The axis gives both the direction and the depth: an axis of (0, 0, 5) is extruded by 5. The
  // position is left at its default.
  return {CreateCylinderSolid(axis, axis.Length(), cylinder.GetRadius(), {})};
}

CVIfcShapeSweptSolid::ItemList CVIfcShapeSweptSolid::ConvertBox() {
  const auto& box = static_cast<const vxbase::VxmPrimitiveElementBox&>(*m_element);
  // The third axis goes in as w and the second as h, while ConvertDuctConnection passes its axes
  // in their own order.
  return {CreateBoxSolid(box.GetAxis1(), box.GetAxis3(), box.GetAxis2())};
}

CVIfcShapeSweptSolid::ItemList CVIfcShapeSweptSolid::ConvertDuctStraight() {
  const auto& duct = static_cast<const vxbase::VxmPrimitiveElementDuctStraight&>(*m_element);
  if (duct.IsRectangular()) {
    // The duct's width and height vectors are half vectors, so they are doubled to get the full
    // sides: a half width of 200 gives a side of 400.
    return {CreateBoxSolid(duct.GetAxis(), duct.GetVecW() * 2.0, duct.GetVecH() * 2.0)};
  }
  // The frame of a straight duct starts at the corner of its box, round ducts included, so the
  // cylinder needs a position of its own, unlike the one in ConvertCylinder.
  const sweptsolid::Cylinder round = sweptsolid::CircularDuct(duct.GetAxis(), duct.GetVecW(), duct.GetVecH());
  return {CreateCylinderSolid(round.axis, round.depth, round.radius, round.position)};
}

CVIfcShapeSweptSolid::ItemList CVIfcShapeSweptSolid::ConvertDuctConnection() {
  const auto& connection = static_cast<const vxbase::VxmPrimitiveElementDuctConnection&>(*m_element);
  return {CreateBoxSolid(connection.GetAxis1(), connection.GetAxis2(), connection.GetAxis3())};
}

// Makes no disc, one or two, depending on the flange's two connections. When neither end gets a
// disc the list stays empty and ConvertExtrusion reports the element as failed.
CVIfcShapeSweptSolid::ItemList CVIfcShapeSweptSolid::ConvertFlange() {
  static const char* const kStep = "CVIfcShapeSweptSolid::ConvertFlange";
  CVIfcLog::WriteStart(kStep);
  ItemList items;
  // Checks the kind itself before the cast, so a call that does not come through the table gets an
  // empty list.
  if (m_element->GetElementType() == vxbase::PRIMITIVE_FLANGE) {
    const auto& flange = static_cast<const vxbase::VxmPrimitiveElementFlange&>(*m_element);
    const sweptsolid::FlangeEnds ends = sweptsolid::FlangeDiscEnds(flange.GetConnection1(), flange.GetConnection2());
    // The disc at the origin comes before the one at the far end, which fixes their order in the
    // representation.
    for (const bool farEnd : {false, true}) {
      if (!(farEnd ? ends.atFarEnd : ends.atOrigin)) continue;
      const sweptsolid::Cylinder disc =
          sweptsolid::FlangeDisc(flange.GetAxis(), flange.GetWidth(), flange.GetRadius(), farEnd);
      items.push_back(CreateCylinderSolid(disc.axis, disc.depth, disc.radius, disc.position));
    }
  }
  CVIfcLog::WriteEnd(kStep);
  return items;
}

// An elbow that could not be built becomes one null entry in the list.
CVIfcShapeSweptSolid::ItemList CVIfcShapeSweptSolid::ConvertElbowItems() { return {ConvertElbow()}; }

// Sweeps a circle around an axis instead of along a line. For another kind, for axes that give no
// elbow geometry or for a radius that is not positive, it returns null before any instance is
// made, and the end of the step is still logged.
IfcRevolvedAreaSolid* CVIfcShapeSweptSolid::ConvertElbow() {
  static const char* const kStep = "CVIfcShapeSweptSolid::ConvertElbow";
  CVIfcLog::WriteStart(kStep);
  IfcRevolvedAreaSolid* solid = nullptr;
  if (m_element->GetElementType() == vxbase::PRIMITIVE_ELBOW) {
    const auto& elbow = static_cast<const vxbase::VxmPrimitiveElementElbow&>(*m_element);
    const auto geometry = sweptsolid::ElbowGeometry(elbow.GetAxis1(), elbow.GetAxis2());
    const double radius = elbow.GetRadius();
    // Written as greater than zero, the test also refuses a radius that is not a number.
    if (geometry && radius > 0.0) {
      solid = RoseObject::NewInDesign<IfcRevolvedAreaSolid>(m_design);
      IfcCircleProfileDef* circle = RoseObject::NewInDesign<IfcCircleProfileDef>(m_design);
      circle->ProfileType(IfcProfileTypeEnum::AREA);
      circle->Radius(radius);
      circle->Position(CreateProfilePlacement());
      solid->SweptArea(circle);

      IfcAxis1Placement* axis = RoseObject::NewInDesign<IfcAxis1Placement>(m_design);
      // The revolution axis is given in the solid's own coordinates: parallel to x and one major
      // radius below the circle's centre. With a major radius of 300 and a radius of 100 it lies
      // at y = -300, and the circle reaches from 200 to 400 away from it.
      axis->Location(m_values->GetCartesianPoint(3, 0.0, -static_cast<double>(elbow.GetMajorRadius()), 0.0));
      axis->Axis(m_values->GetDirection(3, 1.0, 0.0, 0.0));
      solid->Axis(axis);

      IfcAxis2Placement3D* position = RoseObject::NewInDesign<IfcAxis2Placement3D>(m_design);
      // The circle's centre sits at the origin of the element's frame, so the bend starts there;
      // only the two directions come from the computed frame.
      position->Location(m_values->GetCartesianPoint(3, 0.0, 0.0, 0.0));
      position->Axis(Direction3(m_values, geometry->frame.axis));
      position->RefDirection(Direction3(m_values, geometry->frame.refDirection));
      solid->Position(position);
      solid->Angle(geometry->angle);
    }
  }
  CVIfcLog::WriteEnd(kStep);
  return solid;
}

// Run and branch become two separate items, run first; no boolean operation joins them. If either
// cannot be built, its entry in the list is null.
CVIfcShapeSweptSolid::ItemList CVIfcShapeSweptSolid::ConvertTee() {
  static const char* const kStep = "CVIfcShapeSweptSolid::ConvertTee";
  CVIfcLog::WriteStart(kStep);
  ItemList items;
  if (m_element->GetElementType() == vxbase::PRIMITIVE_TEE) {
    const auto& tee = static_cast<const vxbase::VxmPrimitiveElementTee&>(*m_element);
    for (const sweptsolid::Cylinder& part : {sweptsolid::TeeRun(tee.GetAxis1(), tee.GetAxisRatio(), tee.GetRadius1()),
                                             sweptsolid::TeeBranch(tee.GetAxis3(), tee.GetRadius3())}) {
      items.push_back(CreateCylinderSolid(part.axis, part.depth, part.radius, part.position));
    }
  }
  CVIfcLog::WriteEnd(kStep);
  return items;
}

// Builds a circle extruded along a, starting at p. The frame is worked out before the first
// instance is made, so a refused cylinder leaves nothing behind in the design.
IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::CreateCylinderSolid(const VxbVector3& a, double depth, double radius,
                                                                const VxbVector3& p) {
  const auto frame = sweptsolid::CylinderFrame({a, depth, radius, p});
  if (!frame) return nullptr;
  IfcExtrudedAreaSolid* solid = RoseObject::NewInDesign<IfcExtrudedAreaSolid>(m_design);
  IfcCircleProfileDef* circle = RoseObject::NewInDesign<IfcCircleProfileDef>(m_design);
  circle->ProfileType(IfcProfileTypeEnum::AREA);
  circle->Radius(radius);
  circle->Position(CreateProfilePlacement());
  solid->SweptArea(circle);
  solid->Depth(depth);

  IfcAxis2Placement3D* position = RoseObject::NewInDesign<IfcAxis2Placement3D>(m_design);
  position->Location(Point3(m_values, frame->location));
  // The solid's z axis is turned onto the cylinder's axis here, which is why the extrusion
  // direction below is plain (0, 0, 1): IFC reads it in the solid's own coordinates.
  position->Axis(Direction3(m_values, frame->axis));
  position->RefDirection(Direction3(m_values, frame->refDirection));
  solid->Position(position);
  solid->ExtrudedDirection(m_values->GetDirection(3, 0.0, 0.0, 1.0));
  return solid;
}

// Builds a rectangle extruded by the box's depth; null, with no instance made, when the three edge
// vectors give no box.
IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::CreateBoxSolid(const VxbVector3& a, const VxbVector3& w,
                                                           const VxbVector3& h) {
  const auto box = sweptsolid::BoxGeometry(a, w, h);
  if (!box) return nullptr;
  IfcExtrudedAreaSolid* solid = RoseObject::NewInDesign<IfcExtrudedAreaSolid>(m_design);
  IfcRectangleProfileDef* rectangle = RoseObject::NewInDesign<IfcRectangleProfileDef>(m_design);
  rectangle->ProfileType(IfcProfileTypeEnum::AREA);
  rectangle->XDim(box->xDim);
  rectangle->YDim(box->yDim);
  rectangle->Position(CreateProfilePlacement());
  solid->SweptArea(rectangle);
  solid->Depth(box->depth);

  IfcAxis2Placement3D* position = RoseObject::NewInDesign<IfcAxis2Placement3D>(m_design);
  // IFC centres a rectangle profile on its placement, so the location is the middle of the base
  // and not a corner. For a base spanned from the origin by (4, 0, 0) and (0, 2, 0) that is (2, 1,
  // 0).
  position->Location(Point3(m_values, box->frame.location));
  position->Axis(Direction3(m_values, box->frame.axis));
  position->RefDirection(Direction3(m_values, box->frame.refDirection));
  solid->Position(position);
  solid->ExtrudedDirection(m_values->GetDirection(3, 0.0, 0.0, 1.0));
  return solid;
}

// The neutral placement of a profile: centred on the origin, x axis unturned. Each call makes a
// new placement, but its point and direction come from the caches and are shared.
IfcAxis2Placement2D* CVIfcShapeSweptSolid::CreateProfilePlacement() {
  IfcAxis2Placement2D* placement = RoseObject::NewInDesign<IfcAxis2Placement2D>(m_design);
  placement->Location(m_values->GetCartesianPoint(2, 0.0, 0.0));
  placement->RefDirection(m_values->GetDirection(2, 1.0, 0.0));
  return placement;
}

// Tells by dimensions alone whether a fitting has a standard shape. Null and kinds other than
// elbow, tee and reducer give false. The casts rely on the kind matched by the switch.
bool IsStandardFittingShape(const VxmPrimitiveElement* element) {
  if (!element) return false;
  switch (element->GetElementType()) {
    case vxbase::PRIMITIVE_ELBOW: {
      const auto& elbow = static_cast<const vxbase::VxmPrimitiveElementElbow&>(*element);
      // Copies, because Normalize changes the vector in place and the element must stay as it is.
      VxbVector3 a1 = elbow.GetAxis1(), a2 = elbow.GetAxis2();
      a1.Normalize(1.0);
      a2.Normalize(1.0);
      const double radius = elbow.GetRadius(), majorRadius = elbow.GetMajorRadius();
      // Both conditions must hold, and the comparison is strict: with a radius of 100, a major
      // radius of 150 is not standard and 151 is, given a standard angle.
      return sweptsolid::IsStandardElbowAngle(sweptsolid::AngleDegrees(a2, a1)) && majorRadius > 1.5 * radius;
    }
    case vxbase::PRIMITIVE_TEE: {
      const auto& tee = static_cast<const vxbase::VxmPrimitiveElementTee&>(*element);
      // A tee is judged only by the angle between its run and its branch; its radii play no part.
      return sweptsolid::IsStandardTeeAngle(sweptsolid::AngleDegrees(tee.GetAxis1(), tee.GetAxis3()));
    }
    case vxbase::PRIMITIVE_REDUCER:
      return static_cast<const vxbase::VxmPrimitiveElementReducer&>(*element).IsConcentric();
    default: return false;
  }
}
