/*
 * Builds a cylinder's strip from the element's current axis and radius, and separately stores a
 * fitted axis that recalculation leaves untouched.
 */
#include "platform/vxbase/vxmprimitiveelementcylinderdata.h"

#include "platform/vxbase/vxmprimitiveelementcylinder.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

VxmPrimitiveElementCylinderData::VxmPrimitiveElementCylinderData(const VxmPrimitiveElementCylinder& element)
    : VxmPrimitiveElementData(element), m_owner(element) {}

int32_t VxmPrimitiveElementCylinderData::GetTextureNumber() const { return m_owner.GetTextureNumber(); }

bool VxmPrimitiveElementCylinderData::RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection,
                                                           bool) {
  SetDrawPointArray({}, {}, {});
  const VxbVector3& axis = m_owner.GetAxis();
  // Written as a negated comparison so that a NaN length is rejected too, before Unit(axis) is
  // called.
  if (!(axis.Length() > 0.0)) return false;
  VxuDrawPointBuilder builder(m_owner.GetRefPoint());
  // The same radius at both ends makes a straight tube, running from a zero offset to the axis
  // vector.
  builder.AddTube({}, m_owner.GetRadius(), axis, m_owner.GetRadius(), Unit(axis), referenceDirection,
                  ClampDivisions(divisions), true);
  // The tube has no end faces, so it is not checked as a closed solid.
  if (!builder.IsSound(false)) return false;
  // The tube is a single strip, so the first array of each list is the whole result.
  SetDrawPointArray(std::move(builder.Points().front()), std::move(builder.Normals().front()),
                    std::move(builder.TexCoords().front()));
  return true;
}

void VxmPrimitiveElementCylinderData::SetAxisEndPoints(const VxbCoord3& start, const VxbCoord3& end) {
  m_axisStart = start;
  m_axisEnd = end;
  m_fittedAxis = true;
}

}  // namespace vxbase
