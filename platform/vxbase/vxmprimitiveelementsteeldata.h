#pragma once
// Draw points of a steel member: one array per face (GetPointArray, GetNormalArray), the two
// direction vectors of the section plane (DirU, DirV of the member) and the T-section shift value.

#include "platform/vxbase/vxbvector3.h"
#include "platform/vxbase/vxmprimitiveelementarraydata.h"

namespace vxbase {

class VxmPrimitiveElementSteel;

class VxmPrimitiveElementSteelData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementSteelData(const VxmPrimitiveElementSteel& element);

  const VxmPrimitiveElementSteel& GetElement() const { return m_owner; }
  // The first and second direction vectors: the member's DirU and DirV.
  // Recomputes the faces from the member's loops: one rectangle per loop edge along the length,
  // and the two end caps cut into triangles; made when the data object is made. No faces for a
  // member without a loop, a zero length, DirU along DirV, or more than 2048 loop points in all.
  void RecalcFaces();
  const VxbVector3& GetDirection1() const;
  const VxbVector3& GetDirection2() const;
  // Distance by which a T section's faces are moved against Direction1 x Direction2: the member's
  // value (the attribute tSectionShift of the primitive XML), 0 for other kinds.
  float GetTSectionShift() const { return m_tSectionShift; }
  void SetTSectionShift(float shift) { m_tSectionShift = shift; }

private:
  const VxmPrimitiveElementSteel& m_owner;
  float m_tSectionShift;
};

}  // namespace vxbase
