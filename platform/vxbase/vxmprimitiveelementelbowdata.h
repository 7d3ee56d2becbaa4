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
  // Recomputes the draw points from the element's parameters. Tessellation of this kind is not
  // part of this build yet: the arrays are left as they are and the result is false.
  bool RecalcDrawPointArray(bool, int /*divisions*/, int /*bendDivisions*/, const VxbVector3& /*referenceDirection*/, bool) { return false; }

private:
  const VxmPrimitiveElementElbow& m_owner;
};

}  // namespace vxbase
