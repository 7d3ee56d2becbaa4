/*
 * Wraps the geometry items of one element in an IFC "Body" shape representation and colours them.
 * The colour is looked up once per element, then each item gets a styled item of its own, whose
 * surface style comes from the value element array. The representation lists the geometry items
 * themselves; a styled item refers to its item from outside. Separate helpers give the point where
 * the element's own frame starts, test it for finite coordinates and log warnings that name the
 * element.
 */
#include "bimexport/shapedata/cvifcshapedata.h"

#include <cmath>
#include <string>

#include "bimexport/cvifclog.h"
#include "bimexport/cvifcvalueelementarray.h"
#include "bimexport/ifcschemarules.h"
#include "bimexport/ifcutil.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxmprimitivegroup.h"

namespace {

// The element's own colour, else its group's; false when neither has one.
bool FindColour(const vxbase::VxmPrimitiveElement& element, vxbase::VxmColor& colour) {
  if (element.IsSetElementColor()) {
    colour = element.GetElementColor();
    return true;
  }
  const vxbase::VxmPrimitiveGroup* group = element.GetParentPrimitiveGroup();
  if (group && group->IsSetGroupColor()) {
    colour = group->GetGroupColor();
    return true;
  }
  return false;
}

}  // namespace

CVIfcShapeData::CVIfcShapeData(RoseDesign* design, const CVIfcOutputConfig* config, CVIfcValueElementArray* values)
    : m_design(design), m_config(config), m_values(values) {}

CVIfcShapeData::~CVIfcShapeData() = default;

IfcStyledItem* CVIfcShapeData::CreateStyledItem(double red, double green, double blue) {
  // The style first: a styled item left without styles would be an invalid instance in the file.
  IfcPresentationStyleAssignment* style = m_values->GetSurfaceStyle(red, green, blue);
  // Null tells CreateRepresentation to add the item without a colour, so a failed style does not
  // cost the geometry.
  if (!style) return nullptr;
  IfcStyledItem* styled = RoseObject::NewInDesign<IfcStyledItem>(m_design);
  IfcStyleAssignmentSelect* choice = RoseObject::NewInDesign<IfcStyleAssignmentSelect>(m_design);
  choice->_IfcPresentationStyleAssignment(style);
  styled->Styles()->AddUnique(choice);
  return styled;
}

// The reference point, except for a straight duct, where the W and H vectors are both taken off:
// reference point (100, 50, 0) with W (20, 0, 0) and H (0, 10, 0) gives (80, 40, 0).
vxbase::VxbCoord3 CVIfcShapeData::ElementFrameOrigin(const vxbase::VxmPrimitiveElement& element) {
  vxbase::VxbCoord3 p = element.GetRefPoint();
  if (element.GetElementType() == vxbase::PRIMITIVE_DUCT_STRAIGHT) {
    // The cast is unchecked and relies on the element type tested just above.
    const auto& duct = static_cast<const vxbase::VxmPrimitiveElementDuctStraight&>(element);
    p.x -= duct.GetVecW().x + duct.GetVecH().x;
    p.y -= duct.GetVecW().y + duct.GetVecH().y;
    p.z -= duct.GetVecW().z + duct.GetVecH().z;
  }
  return p;
}

// Tests the origin after the duct shift, so a W or H vector that is not finite fails here even
// when the reference point is finite.
bool CVIfcShapeData::HasFiniteFrameOrigin(const vxbase::VxmPrimitiveElement& element) {
  const vxbase::VxbCoord3 p = ElementFrameOrigin(element);
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

IfcShapeRepresentation* CVIfcShapeData::CreateRepresentation(const vxbase::VxmPrimitiveElement& element,
                                                             const ItemList& items, const char* representationType) {
  IfcShapeRepresentation* representation = RoseObject::NewInDesign<IfcShapeRepresentation>(m_design);
  representation->RepresentationIdentifier("Body");
  representation->RepresentationType(representationType);
  // Read only when FindColour returns true.
  vxbase::VxmColor colour;
  const bool coloured = FindColour(element, colour);
  for (IfcRepresentationItem* item : items) {
    if (coloured) {
      if (IfcStyledItem* styled = CreateStyledItem(colour.r, colour.g, colour.b)) styled->Item(item);
    }
    representation->Items()->AddUnique(item);
  }
  return representation;
}

void CVIfcShapeData::WriteElementWarning(const vxbase::VxmPrimitiveElement& element, const char* message) {
  CVIfcLog::Write(std::string(message) + " " + ElementInLog(element), CVIfcLog::LEVEL_WARNING);
}
