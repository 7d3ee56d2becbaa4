#pragma once
// Draw points of a VxmPrimitiveElementDuctStraight: strips.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementDuctStraight;

class VxmPrimitiveElementDuctStraightData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementDuctStraightData(const VxmPrimitiveElementDuctStraight& element);

  const VxmPrimitiveElementDuctStraight& GetElement() const { return m_owner; }
  // Recomputes the draw points from the element's parameters (see docs/sceneexport.md).
  virtual bool RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection);

private:
  const VxmPrimitiveElementDuctStraight& m_owner;
};

}  // namespace vxbase
