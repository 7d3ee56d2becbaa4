#pragma once
// Draw points of a VxmPrimitiveElementElbow: strips.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementElbow;

class VxmPrimitiveElementElbowData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementElbowData(const VxmPrimitiveElementElbow& element);

  const VxmPrimitiveElementElbow& GetElement() const { return m_owner; }
  // Recomputes the draw points: the pipe along the arc tangent to both legs, bendDivisions strips
  // between bendDivisions + 1 rings of divisions points. The flags and the reference direction have
  // no effect (the rings start on the normal of the bend plane). False, with empty arrays, when the
  // legs give no bend (a zero leg, legs in one line).
  virtual bool RecalcDrawPointArray(bool, int divisions, int bendDivisions, const VxbVector3& referenceDirection, bool);

private:
  const VxmPrimitiveElementElbow& m_owner;
};

}  // namespace vxbase
