#pragma once
// Draw points of a VxmPrimitiveElementTee: strips.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementTee;

class VxmPrimitiveElementTeeData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementTeeData(const VxmPrimitiveElementTee& element);

  const VxmPrimitiveElementTee& GetElement() const { return m_owner; }
  // Recomputes the draw points from the element's parameters. Tessellation of this kind is not
  // part of this build yet: the arrays are left as they are and the result is false.
  bool RecalcDrawPointArray(bool, int /*divisions*/, const VxbVector3& /*referenceDirection*/, bool) { return false; }

private:
  const VxmPrimitiveElementTee& m_owner;
};

}  // namespace vxbase
